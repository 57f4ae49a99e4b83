"""End-to-end harness on Wayland: a headless sway (Debian's, with Xwayland) run as an
unprivileged user, since sway refuses root, with a private XDG_RUNTIME_DIR; keys from one
virtual keyboard kept for the whole test (tests/wayland_keys); screenshots with grim; window
state from swaymsg. The programs run as that same user, natively or through Xwayland.

Everything is started and stopped by the test; nothing is left running."""

import glob
import io
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image

from harness import BIN, Session, wait_for

# The user sway and the programs run as when the tests run as root: nobody.
USER_ID = 65534
GROUP_ID = 65534

SWAY_CONFIG = """# sway's own defaults (titles, borders) stay: the programs must cover them themselves.
output HEADLESS-1 mode {width}x{height} position 0 0
xwayland {xwayland}
"""


def as_user(argv):
    """A command line run as the tests' unprivileged user (as is when not root)."""
    if os.getuid() != 0:
        return list(argv)
    return ["setpriv", f"--reuid={USER_ID}", f"--regid={GROUP_ID}", "--clear-groups", *argv]


def give_to_user(path):
    if os.getuid() != 0:
        return
    for folder, dirs, files in os.walk(path):
        os.chown(folder, USER_ID, GROUP_ID)
        for name in dirs + files:
            os.lchown(os.path.join(folder, name), USER_ID, GROUP_ID)


def stop_process(proc, timeout=5):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Sway:
    """One headless sway with one output of a fixed size. `xwayland` is "force" (Xwayland
    runs from the start: `xdisplay` names it), "enable" (started when an X client comes) or
    "disable". `config` replaces the test configuration (a kiosk configuration, say)."""

    def __init__(self, width=1024, height=768, xwayland="force", config=None):
        self.width, self.height = width, height
        self.xwayland = xwayland
        self.config = config
        self.proc = None
        self.xdisplay = None
        # Readable by the user (the programs' folders lie below it), the runtime folder private.
        self.base = tempfile.mkdtemp(prefix="kv-sway-")
        os.chmod(self.base, 0o755)
        self.home = os.path.join(self.base, "home")
        self.runtime = os.path.join(self.base, "run")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        give_to_user(self.home)
        give_to_user(self.runtime)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LANG": "C.UTF-8",
        }
        # The sanitizers' settings of a sanitized build reach its programs.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def sway_env(self):
        return dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                    WLR_RENDERER="pixman")

    def start(self):
        try:
            return self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        conf = os.path.join(self.base, "sway.conf")
        with open(conf, "w") as f:
            f.write(self.config if self.config is not None else
                    SWAY_CONFIG.format(width=self.width, height=self.height,
                                       xwayland=self.xwayland))
        os.chmod(conf, 0o644)
        self.log = open(os.path.join(self.base, "sway.log"), "wb")
        self.proc = subprocess.Popen(as_user(["sway", "-c", conf]), env=self.sway_env(),
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        wait_for(lambda: self.socket() is not None or self.proc.poll() is not None,
                 timeout=20, what="sway's IPC socket")
        if self.proc.poll() is not None:
            raise AssertionError(f"sway ended at start: {self.log_text()}")
        wait_for(lambda: self.outputs(), timeout=10, what="sway's output")
        self.env["WAYLAND_DISPLAY"] = wait_for(self.wayland_display, what="sway's Wayland socket")
        if self.xwayland != "disable":
            self.xdisplay = wait_for(self.find_xwayland, timeout=20, what="Xwayland")
        return self

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def run_session(self, argv, env=None):
        """Runs a whole session (a session entry's command) as sway itself, in place of the
        test's own start(): the session ends when that process ends."""
        self.log = open(os.path.join(self.base, "sway.log"), "wb")
        self.proc = subprocess.Popen(as_user(argv), env=dict(self.sway_env(), **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        wait_for(lambda: self.socket() is not None or self.proc.poll() is not None,
                 timeout=20, what="sway's IPC socket")
        if self.proc.poll() is None:
            self.env["WAYLAND_DISPLAY"] = wait_for(self.wayland_display,
                                                   what="sway's Wayland socket")
        return self

    def log_text(self):
        with open(os.path.join(self.base, "sway.log"), "rb") as f:
            return f.read().decode(errors="replace")[-3000:]

    def socket(self):
        found = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        return found[0] if found else None

    def wayland_display(self):
        for path in sorted(glob.glob(os.path.join(self.runtime, "wayland-*"))):
            if not path.endswith(".lock"):
                return os.path.basename(path)
        return None

    def find_xwayland(self):
        """The display of this sway's Xwayland: wlroots holds its X socket and lock itself
        (Xwayland may start only when an X client comes), so the lock names sway."""
        for lock in glob.glob("/tmp/.X*-lock"):
            try:
                with open(lock) as f:
                    pid = int(f.read().strip("\0 \n"))
            except (OSError, ValueError):
                continue
            number = os.path.basename(lock)[2:-5]
            if pid == self.proc.pid and os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return f":{number}"
        return None

    def msg(self, *args, check=True):
        r = subprocess.run(["swaymsg", "-s", self.socket(), *args], capture_output=True,
                           text=True, timeout=10)
        if check and r.returncode != 0:
            raise AssertionError(f"swaymsg {args}: {r.stdout}{r.stderr}")
        return r

    def outputs(self):
        r = self.msg("-r", "-t", "get_outputs", check=False)
        return json.loads(r.stdout) if r.returncode == 0 and r.stdout.strip() else []

    def tree(self):
        return json.loads(self.msg("-r", "-t", "get_tree").stdout)

    def views(self):
        """Every window sway manages: nodes with a client's pid."""
        found = []

        def walk(node):
            if node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return found

    def views_of(self, pid):
        return [v for v in self.views() if v.get("pid") == pid]

    def screenshot(self):
        shot = subprocess.run(as_user(["grim", "-"]), env=self.env, check=True, timeout=20,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return Image.open(io.BytesIO(shot.stdout)).convert("RGB")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                self.msg("exit", check=False)
                self.proc.wait(5)
            except (subprocess.TimeoutExpired, OSError, TypeError):
                pass
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, signal.SIGTERM)
                try:
                    self.proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                    self.proc.wait()
        if self.proc is not None:
            self.kill_left_over()
            self.log.close()
        shutil.rmtree(self.base, ignore_errors=True)

    def kill_left_over(self):
        """Ends whatever still runs in this sway's runtime folder once sway has ended: sway
        starts its `exec` commands in sessions of their own, so a program a kiosk
        configuration started (Korvalen, say, when a test failed before it was quit)
        outlives sway. Each is told by its XDG_RUNTIME_DIR, which is this sway's alone."""
        mark = f"XDG_RUNTIME_DIR={self.runtime}".encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        os.kill(int(pid), signal.SIGKILL)
            except OSError:  # gone meanwhile, or not ours to read
                continue


class Keyboard:
    """Virtual keyboards of the seat, through one wayland_keys process for the whole test:
    one keyboard from the start; `add` and `remove` change how many the seat has."""

    def __init__(self, sway):
        self.proc = subprocess.Popen(as_user([os.path.join(BIN, "wayland_keys")]), env=sway.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise AssertionError(f"wayland_keys did not start: {line} {self.proc.stderr.read()}")

    def command(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError(f"wayland_keys: {text!r} answered {answer!r}")

    def key(self, *names, delay=0.15):
        for name in names:
            self.command(f"key {name}")
            time.sleep(delay)

    def last_key(self, name):
        """A key that ends the compositor (the session's last): its release may find the
        compositor gone, which the tool answers with an error."""
        self.proc.stdin.write(f"key {name}\n")
        self.proc.stdin.flush()
        self.proc.stdout.readline()

    def add(self, layout=None):
        """Another keyboard, with the keymap of an xkb layout (us unless given)."""
        self.command(f"add {layout}" if layout else "add")

    def remove(self):
        self.command("remove")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class WaylandSession(Session):
    """A program copied into a folder of the tests' user, run as that user on sway: natively
    (SDL's wayland driver, no X display at all) or through sway's Xwayland."""

    def __init__(self, sway, program="korvalen", native=True):
        super().__init__("", program)
        give_to_user(self.dir)
        os.chmod(self.dir, 0o755)
        self.sway = sway
        self.native = native
        self.env = dict(sway.env, SDL_AUDIODRIVER="dummy")
        if native:
            self.env.pop("DISPLAY", None)
            # SDL's Wayland driver and the EGL driver it loads (and unloads at exit) keep
            # allocations to the end, which LeakSanitizer reports and no suppression can name
            # (the driver's module is gone by then): leaks are checked in the X runs.
            if "ASAN_OPTIONS" in self.env:
                self.env["ASAN_OPTIONS"] += ":detect_leaks=0"
        else:
            self.env.pop("WAYLAND_DISPLAY", None)
            self.env["DISPLAY"] = sway.xdisplay

    def write_ini(self, text):
        super().write_ini(text)
        give_to_user(self.dir)

    def start(self, cwd=None, extra_env=None):
        give_to_user(self.dir)
        env = dict(self.env, **(extra_env or {}))
        self.log = open(os.path.join(self.dir, "output.log"), "wb")
        self.proc = subprocess.Popen(as_user([self.exe]), cwd=cwd or self.dir, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        return self

    def views(self):
        return self.sway.views_of(self.proc.pid)

    def view(self):
        """The program's one window; None while it has none or more than one."""
        views = self.views()
        return views[0] if len(views) == 1 else None

    def screenshot(self):
        return self.sway.screenshot()


class Compositor:
    """The sway and the keyboard a test module shares: started by its setUpModule
    (`start`), stopped by its tearDownModule (`stop`)."""

    sway = None
    keyboard = None

    @classmethod
    def start(cls, width=1024, height=768):
        cls.sway = Sway(width, height, xwayland="force").start()
        try:
            cls.keyboard = Keyboard(cls.sway)
        except BaseException:
            cls.sway.stop()
            cls.sway = None
            raise

    @classmethod
    def stop(cls):
        if cls.keyboard is not None:
            cls.keyboard.stop()
        if cls.sway is not None:
            cls.sway.stop()
        cls.sway = cls.keyboard = None
