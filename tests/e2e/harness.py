"""End-to-end harness: a private X server, the built programs copied into a temp folder
beside their INI, real input through xdotool and screenshots of the root window.

Each test starts the services it needs and stops them; nothing is left running."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

BIN = os.environ.get("KV_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


class Xvfb:
    """One Xvfb server on a free display number."""

    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self.proc = None
        self.display = None

    def start(self):
        for n in range(90, 200):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            self.proc = subprocess.Popen(
                ["Xvfb", f":{n}", "-screen", "0", f"{self.width}x{self.height}x24",
                 "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}") or self.proc.poll() is not None,
                         what="Xvfb socket")
            except AssertionError:
                self.proc.kill()
                continue
            if self.proc.poll() is None:
                self.display = f":{n}"
                return self
        raise RuntimeError("no free X display")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Session:
    """A temp folder holding a copy of a built program, its INI and whatever the test adds."""

    def __init__(self, display, program="korvalen"):
        self.display = display
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="kv-e2e-")
        self.exe = os.path.join(self.dir, program)
        shutil.copy2(os.path.join(BIN, program), self.exe)
        self.proc = None
        self.env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        self.env.pop("WAYLAND_DISPLAY", None)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write_ini(self, text):
        with open(self.path(self.program + ".ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def start(self, cwd=None, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        self.proc = subprocess.Popen([self.exe], cwd=cwd or self.dir, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return self

    def xdo(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, check=check,
                              capture_output=True, text=True)

    def windows(self, name):
        r = self.xdo("search", "--onlyvisible", "--name", name, check=False)
        return [w for w in r.stdout.split()]

    def wait_window(self, name, timeout=15.0):
        return wait_for(lambda: self.windows(name), timeout=timeout, what=f"window {name!r}")

    def geometry(self, window):
        out = self.xdo("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *names, delay=0.15):
        for n in names:
            self.xdo("key", "--clearmodifiers", n)
            time.sleep(delay)

    def click(self, button=1, x=None, y=None):
        if x is not None:
            self.xdo("mousemove", str(x), str(y))
        self.xdo("click", str(button))
        time.sleep(0.15)

    def screenshot(self):
        out = os.path.join(self.dir, f"shot-{time.monotonic_ns()}.png")
        subprocess.run(["import", "-window", "root", out], env=self.env, check=True,
                       capture_output=True)
        return Image.open(out).convert("RGB")

    def wait_exit(self, timeout=10.0):
        return self.proc.wait(timeout)

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self):
        if self.running():
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def write_bmp(path, width, height, fill=(40, 40, 40)):
    Image.new("RGB", (width, height), fill).save(path, "BMP")


def make_clips(folder, names=None):
    """Short real clips made by ffmpeg (see tests/fixtures/make_clips.sh)."""
    subprocess.run(["bash", os.path.join(SOURCE, "tests", "fixtures", "make_clips.sh"), folder],
                   check=True, capture_output=True)


class XTestCase(unittest.TestCase):
    """A test with its own X server."""

    width, height = 1024, 768

    def setUp(self):
        self.x = Xvfb(self.width, self.height).start()
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.stop()
        self.x.stop()

    def session(self, program="korvalen"):
        s = Session(self.x.display, program)
        self.sessions.append(s)
        return s
