"""End-to-end harness: a private X server, the built programs copied into a temp folder
beside their INI, real input through xdotool and screenshots of the root window.

Each test starts the services it needs and stops them; nothing is left running. Tests run
side by side (see CMakeLists.txt), so nothing here may take a shared name: X servers pick
their own display number (start_x_server), every folder is a fresh temp folder, and each
session keeps its state (XDG_STATE_HOME) in its own folder.

A new test usually needs three things from here:

- XTestCase: its own Xvfb per test (`desktop` = "openbox" or "xfwm4" adds a window manager,
  its panel and a session bus); `self.session()` gives a Session, stopped in tearDown.
- korvalen_ini(root, **sections): the text of a korvalen.ini. It starts from INI_DEFAULTS
  (the list in a 640x480 bg.bmp, rows of 30 pixels in 14-point type, a remote's keys in every
  form) and changes what the test names, per section and key:

      s.write_ini(korvalen_ini(root, Config={"Play_Resume": 1},
                               DirList_Key={"27": "FLUSHFF", "1B": None}, Dialog_Key=None))

  A value of None drops that key, a section of None drops the section; a section or key not
  in the defaults is added; Config=dict(PROGRAM_LIST_LAYOUT, ...) keeps the program's own
  row height and type size. write_background(s) writes the bg.bmp the defaults name.
- session_checks.py: KorvalenSession, a desktop session's fixture as a mixin (Korvalen over
  a few entries and a clip); a class for a new kind of session says how it is made
  (`new_session`), how a key is sent (`press`) and how full screen is told
  (`assert_full_screen`); screenshots come from its session's `screenshot()`. SessionChecks
  adds the checks every session must pass (the list, the boxes and the player over the whole
  screen, keys reaching every form). test_sessions.py (X) and test_wayland.py (sway) use it.

- XorgDummy: Xorg's dummy driver for what Xvfb lacks (its `conf`: outputs and their modes);
  XorgTwoMonitors gives two monitors, test_refresh_rate.py modes of several rates.

wayland.py holds the same for a headless sway; share_fs.py the test share."""

import atexit
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unicodedata
import unittest

from PIL import Image
from Xlib import X, display as xdisplay, protocol

# The list background most tests draw on, and that colour with the default green cursor band
# blended in half and half (red, green, blue).
BACKGROUND = (0, 100, 200)
BLENDED = (0, 177, 100)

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


def _name_units(name):
    """The units the list orders a name by: a run of decimal digits as one (where "0" stands
    among the characters, then by value, then the shorter run first), any other character as
    its upper-case letter. A character whose upper case is several stands for itself, as in
    Unicode's simple mapping."""
    units, i = [], 0
    while i < len(name):
        if name[i].isdecimal():
            j = i
            while j < len(name) and name[j].isdecimal():
                j += 1
            units.append((ord("0"), int("".join(str(unicodedata.decimal(c)) for c in name[i:j])),
                          j - i))
            i = j
        else:
            upper = name[i].upper()
            units.append((ord(upper if len(upper) == 1 else name[i]), 0, 0))
            i += 1
    return units


def list_order(names):
    """Names in the order the folder list shows them (ties by their UTF-8 bytes)."""
    return sorted(names, key=lambda n: (_name_units(n), n.encode("utf-8", "surrogateescape")))


def start_x_server(argv, what, timeout=20.0):
    """Starts an X server that picks a free display number itself (-displayfd): it claims
    the number as it binds the socket, so servers started side by side (by tests running in
    parallel, or sway's Xwayland) never take the same one, where a look for a free lock file
    before the start could race. Returns the process and its display name."""
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen([*argv, "-displayfd", str(write_end)], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    with os.fdopen(read_end, "rb") as pipe:
        # The server writes the number once it accepts clients; it closes the pipe if it ends.
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([pipe], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(pipe.fileno(), 16)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        proc.kill()
        proc.wait()
        raise RuntimeError(f"{what} did not start")
    return proc, ":" + number.strip().decode()


class Xvfb:
    """One Xvfb server on a free display number."""

    def __init__(self, width=1024, height=768, depth=24):
        self.width, self.height, self.depth = width, height, depth
        self.proc = None
        self.display = None

    def start(self):
        self.proc, self.display = start_x_server(
            ["Xvfb", "-screen", "0", f"{self.width}x{self.height}x{self.depth}",
             "-nolisten", "tcp", "-noreset"], "Xvfb")
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def root_property(display_name, name):
    """A property of the root window as a list of numbers, or None."""
    d = xdisplay.Display(display_name)
    try:
        prop = d.screen().root.get_full_property(d.intern_atom(name), X.AnyPropertyType)
        return list(prop.value) if prop is not None else None
    finally:
        d.close()


class Desktop:
    """What runs on an X server besides our programs: a private session bus, and a window
    manager with its panel. kind None is a bare server (a kiosk started from .xinitrc);
    "openbox" runs openbox with tint2, "xfwm4" xfwm4 with xfce4-panel. Each gets a fresh
    home, so nothing of the user's own desktop is read or written."""

    def __init__(self, display, kind=None):
        self.display, self.kind = display, kind
        self.procs = []
        self.home = tempfile.mkdtemp(prefix="kv-home-")
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=display, HOME=self.home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        for v in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(v, None)

    def _spawn(self, *argv):
        p = subprocess.Popen(list(argv), env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def start(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        if self.kind is None:
            return self
        if self.kind == "openbox":
            self._spawn("openbox", "--sm-disable")
        elif self.kind == "xfwm4":
            self._spawn("xfwm4", "--compositor=off", "--sm-client-disable")
        else:
            raise ValueError(self.kind)
        wait_for(self.manager_runs, timeout=20, what=f"{self.kind} running")
        self._spawn("tint2" if self.kind == "openbox" else "xfce4-panel")
        # A panel reserves its edge of the screen: the work area shrinks.
        wait_for(self.panel_reserved, timeout=30, what="the panel's reserved edge")
        time.sleep(1.0)  # let it paint
        return self

    def manager_runs(self):
        check = root_property(self.display, "_NET_SUPPORTING_WM_CHECK")
        return bool(check)

    def panel_reserved(self):
        area = root_property(self.display, "_NET_WORKAREA")
        screen = xdisplay.Display(self.display)
        try:
            w, h = screen.screen().width_in_pixels, screen.screen().height_in_pixels
        finally:
            screen.close()
        return area is not None and len(area) >= 4 and tuple(area[:4]) != (0, 0, w, h)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for p in self.procs:
            if p.stdout:
                p.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


class Session:
    """A temp folder holding a copy of a built program, its INI and whatever the test adds."""

    def __init__(self, display, program="korvalen", env=None):
        self.display = display
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="kv-e2e-")
        self.exe = os.path.join(self.dir, program)
        shutil.copy2(os.path.join(BIN, program), self.exe)
        self.proc = None
        self._screen = None  # the connection screenshots are read over
        # State of its own: tests run side by side, and each must find only what it wrote.
        self.env = dict(env or os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
                        XDG_STATE_HOME=self.path("state"))
        # Never the compositor of a desktop the tests run under: its sway would switch a real
        # monitor's mode.
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("SWAYSOCK", None)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write_ini(self, text):
        with open(self.path(self.program + ".ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def output(self):
        """What the program wrote to stdout and stderr so far."""
        with open(self.path("output.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def start(self, cwd=None, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        self.log = open(os.path.join(self.dir, "output.log"), "wb")
        self.proc = subprocess.Popen([self.exe], cwd=cwd or self.dir, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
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
        """The whole screen. A screen of 32 bits a pixel is read from the X server's root
        window over one connection kept for the session, a sixth of the time of a picture
        written by ImageMagick, and the tests take many; any other depth (16 bits) is left
        to ImageMagick, which widens it to 8 bits a colour."""
        if self._screen is None:
            self._screen = xdisplay.Display(self.display)
        root = self._screen.screen().root
        g = root.get_geometry()
        if g.depth == 24:
            data = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
            if len(data) == g.width * g.height * 4:
                return Image.frombytes("RGB", (g.width, g.height), data, "raw", "BGRX")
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
        if self.proc is not None:
            self.log.close()
        if self._screen is not None:
            try:
                self._screen.close()
            except Exception:  # the server may be gone already
                pass
            self._screen = None
        shutil.rmtree(self.dir, ignore_errors=True)


def send_close_request(display_name, window_id):
    """What a window manager sends when the user clicks a window's close box."""
    d = xdisplay.Display(display_name)
    w = d.create_resource_object("window", int(window_id))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    ev = protocol.event.ClientMessage(window=w, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(ev, event_mask=X.NoEventMask)
    # A round trip, not just a flush: closing the connection right after a flush lost the
    # message now and then on a loaded machine.
    d.sync()
    d.close()


def destroy_window(display_name, window_id):
    """What a misbehaving tool or a desktop's task switcher may do to a window of another
    client: destroy it outright."""
    d = xdisplay.Display(display_name)
    d.create_resource_object("window", int(window_id)).destroy()
    d.sync()
    d.close()


def near(pixel, rgb, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, rgb))


def band_rows(img, origin, line_height, rows=16, tolerance=0):
    """The list rows whose left margin shows the blended cursor band in a screenshot; a
    display of fewer colours than 24 bits shows it only to within `tolerance`."""
    x0, y0 = origin
    return [r for r in range(rows)
            if near(img.getpixel((x0 + 3, y0 + r * line_height + line_height // 2)), BLENDED,
                    tolerance)]


def write_bmp(path, width, height, fill=(40, 40, 40)):
    Image.new("RGB", (width, height), fill).save(path, "BMP")


FOLDER_RGB, FILE_RGB = (255, 255, 0), (255, 255, 255)


# What every test's korvalen.ini holds unless it says otherwise (see korvalen_ini): the list
# over a 640x480 picture, rows of 30 pixels in 14-point type, and a remote's keys in each form.
INI_DEFAULTS = {
    "Config": {"BackGround": "bg.bmp", "DirList_LineHeight": 30, "DirList_FontSize": 14},
    "DirList_Key": {"0D": "SELECT", "1B": "CANCEL", "26": "UP", "28": "DOWN", "08": "BACK",
                    "2E": "DELETE"},
    "Play_Key": {"20": "PLAY", "1B": "STOP"},
    "Dialog_Key": {"0D": "SELECT", "1B": "CANCEL"},
}


# Config keys that leave the list in the program's own row height and type size.
PROGRAM_LIST_LAYOUT = {"DirList_LineHeight": None, "DirList_FontSize": None}


def korvalen_ini(root, **sections):
    """The text of a korvalen.ini listing `root`: INI_DEFAULTS with each named section
    changed key by key (a value of None drops the key) or, given as None, dropped; a section
    or key the defaults lack is added at its end."""
    merged = {name: dict(keys) for name, keys in INI_DEFAULTS.items()}
    merged["Config"] = {"DirRoot": root, **merged["Config"]}
    for name, keys in sections.items():
        if keys is None:
            merged.pop(name, None)
            continue
        section = merged.setdefault(name, {})
        for key, value in keys.items():
            if value is None:
                section.pop(key, None)
            else:
                section[key] = value
    lines = []
    for name, keys in merged.items():
        lines.append(f"[{name}]")
        lines += [f"{key}={value}" for key, value in keys.items()]
    return "\n".join(lines) + "\n"


def write_background(session, size=(640, 480), fill=BACKGROUND):
    """The bg.bmp INI_DEFAULTS names, in the session's folder: one colour, which tests read."""
    write_bmp(session.path("bg.bmp"), *size, fill=fill)


def shown_text(entry):
    """The text the list shows for an entry written as a name, with "/" after a folder's: a
    folder's name, a file's name without its extension."""
    if entry.endswith("/"):
        return entry[:-1]
    return os.path.splitext(entry)[0]


class ScreenProbe:
    """A few pixels of the X screen read directly: quick enough to time a change to a few
    milliseconds, which a whole screenshot is not. The list, the player and the boxes are
    layers of one window, so what shows is told by the screen, not by windows."""

    def __init__(self, display_name):
        self.d = xdisplay.Display(display_name)

    def close(self):
        try:
            self.d.close()
        except Exception:  # the server may be gone already (cleanups run after tearDown)
            pass

    def pixel(self, x, y):
        raw = self.d.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return (raw[2], raw[1], raw[0])

    def shows_background(self, width, height, size=(640, 480), fill=BACKGROUND):
        """Whether a background picture of `size` in `fill`, centred on a screen of
        width x height, shows beside the list's rows (the player and the error box hide it)."""
        x0, y0 = (width - size[0]) // 2, (height - size[1]) // 2
        return all(self.pixel(x0 + dx, y0 + dy) == fill
                   for dx, dy in ((5, 200), (size[0] // 2, 300), (size[0] - 10, size[1] - 10)))


class ListRows:
    """Reads the folder list's rows off a screenshot: each row is compared pixel for pixel
    with the row as it must look, drawn by render_text (built beside the programs) with the
    project's own canvas and default face, for each entry that may show, with the cursor band
    and without. Entries are names with "/" after a folder's, in the default colours."""

    def __init__(self, entries, origin, width=640, line=30, margin=10, size=14, rows=16):
        self.origin, self.width, self.line, self.margin, self.count = origin, width, line, margin, rows
        self.refs = {}
        with tempfile.TemporaryDirectory(prefix="kv-e2e-rows-") as refdir:
            for entry in entries:
                for cursor, back in ((False, BACKGROUND), (True, BLENDED)):
                    out = os.path.join(refdir, f"{len(self.refs)}.ppm")
                    colour = FOLDER_RGB if entry.endswith("/") else FILE_RGB
                    subprocess.run([os.path.join(BIN, "render_text"), out, str(width - margin),
                                    str(line), str(size), "%02x%02x%02x" % colour,
                                    "%02x%02x%02x" % back, shown_text(entry)], check=True)
                    self.refs[(entry, cursor)] = Image.open(out).convert("RGB").tobytes()
            with Image.new("RGB", (width - margin, line), BACKGROUND) as empty:
                self.empty = empty.tobytes()

    def read(self, img):
        """(entry, whether the cursor is on it) for each row down to the last one that is not
        bare background; None for a row that is none of the entries."""
        x0, y0 = self.origin[0] + self.margin, self.origin[1]
        shown = []
        for r in range(self.count):
            row = img.crop((x0, y0 + r * self.line, x0 + self.width - self.margin,
                            y0 + (r + 1) * self.line)).tobytes()
            if row == self.empty:
                shown.append("")
                continue
            shown.append(next((key for key, ref in self.refs.items() if ref == row), None))
        while shown and shown[-1] == "":
            shown.pop()
        return shown

    def wait(self, session, entries, cursor, what, timeout=15):
        """Waits until the list shows exactly these entries with the cursor on entry
        `cursor`; fails with what it shows instead."""
        expected = [(e, i == cursor) for i, e in enumerate(entries)]
        last = []

        def shows():
            last[:] = self.read(session.screenshot())
            return last == expected

        try:
            wait_for(shows, timeout=timeout, what=what)
        except AssertionError:
            raise AssertionError(f"{what}: the list shows {last}, expected {expected}") from None


_TEST_CLIPS = {}


def sample_clip(name, size="320x180", rate=25, seconds=20, quality=5):
    """A clip of ffmpeg's test picture (MPEG-4 video, no sound), made once per process in a
    temp folder that goes when the process ends. 320x180 is 16:9: letterboxed on 4:3."""
    key = (name, size, rate, seconds, quality)
    if key not in _TEST_CLIPS:
        folder = tempfile.mkdtemp(prefix="kv-e2e-clip-")
        atexit.register(shutil.rmtree, folder, True)
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                        "-f", "lavfi", "-i", f"testsrc=size={size}:rate={rate}:duration={seconds}",
                        "-c:v", "mpeg4", "-q:v", str(quality), "-an", path],
                       check=True, capture_output=True)
        _TEST_CLIPS[key] = path
    return _TEST_CLIPS[key]


def make_clips(folder, names=None):
    """Short real clips made by ffmpeg (see tests/fixtures/make_clips.sh)."""
    subprocess.run(["bash", os.path.join(SOURCE, "tests", "fixtures", "make_clips.sh"), folder],
                   check=True, capture_output=True)


_FIXTURE_CLIPS = []


def fixture_clip(name):
    """One of make_clips' clips (clip.avi has sound), made once per process in a temp folder
    that goes when the process ends."""
    if not _FIXTURE_CLIPS:
        folder = tempfile.mkdtemp(prefix="kv-e2e-clips-")
        atexit.register(shutil.rmtree, folder, True)
        make_clips(folder)
        _FIXTURE_CLIPS.append(folder)
    return os.path.join(_FIXTURE_CLIPS[0], name)


class XTestCase(unittest.TestCase):
    """A test with its own X server; with a desktop (see Desktop) when `desktop` names one."""

    width, height, depth = 1024, 768, 24
    desktop = False  # False: a bare server and the caller's environment

    def setUp(self):
        self.x = Xvfb(self.width, self.height, self.depth).start()
        self.sessions = []
        self.desk = None
        if self.desktop is not False:
            try:
                self.desk = Desktop(self.x.display, self.desktop).start()
            except BaseException:
                self.x.stop()
                raise

    def tearDown(self):
        for s in self.sessions:
            s.stop()
        if self.desk is not None:
            self.desk.stop()
        self.x.stop()

    def session(self, program="korvalen"):
        s = Session(self.x.display, program, env=self.desk.env if self.desk else None)
        self.sessions.append(s)
        return s


def xorg_dummy_conf(modelines, first_mode, virtual):
    """An Xorg configuration for the dummy driver: the monitor's modelines (name: timings),
    the mode it starts in and the virtual screen's size."""
    lines = "".join(f'  Modeline "{name}" {timings}\n' for name, timings in modelines.items())
    return f"""Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "Monitor0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
{lines}EndSection
Section "Screen"
  Identifier "Screen0"
  Device "dummy"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "{first_mode}"
    Virtual {virtual[0]} {virtual[1]}
  EndSubSection
EndSection
"""


XORG_DUMMY_CONF = xorg_dummy_conf(
    {"1024x768": "63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync",
     "800x600": "38.25 800 832 912 1024 600 603 607 624 -hsync +vsync"},
    "1024x768", (2048, 1024))


class XorgDummy(Xvfb):
    """Xorg with the dummy driver and the configuration `conf` (its outputs, their modes),
    on a display number it picks itself."""

    conf = XORG_DUMMY_CONF

    def start(self):
        self.conf_dir = tempfile.mkdtemp(prefix="kv-xorg-")
        conf = os.path.join(self.conf_dir, "xorg.conf")
        with open(conf, "w") as f:
            f.write(self.conf)
        os.makedirs(os.path.join(self.conf_dir, "conf.d"))
        self.proc, self.display = start_x_server(
            ["Xorg", "-config", conf, "-configdir", os.path.join(self.conf_dir, "conf.d"),
             "-noreset", "-nolisten", "tcp", "-logfile", os.path.join(self.conf_dir, "log")],
            "Xorg")
        return self

    def stop(self):
        super().stop()
        shutil.rmtree(getattr(self, "conf_dir", ""), ignore_errors=True)


class XorgTwoMonitors(XorgDummy):
    """Xorg with the dummy driver and two outputs: 1024x768 at (0,0), 800x600 right of it.
    Xvfb shows SDL only one display; this gives it two."""

    def start(self):
        super().start()
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xrandr", "--addmode", "DUMMY1", "800x600"], env=env, check=True)
        subprocess.run(["xrandr", "--output", "DUMMY1", "--mode", "800x600", "--right-of", "DUMMY0"],
                       env=env, check=True)
        # One query afterwards makes the server publish the new layout; without it SDL
        # still reports a single display.
        subprocess.run(["xrandr", "-q"], env=env, check=True, capture_output=True)
        return self
