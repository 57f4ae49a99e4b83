"""The Debian package as a user gets it: what it installs, its sample configuration against
the README, and the programs run from the extracted package under Xvfb: Korvalen with the
sample configuration, the "Korvalen" X session entry, and the Wayland session entry in a
headless sway."""

import configparser
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image
from harness import SOURCE, Session, XTestCase, sample_clip, wait_for
from wayland import Keyboard, Sway, give_to_user

PACKAGE_DIR = os.environ.get("KV_PACKAGE_DIR", os.path.join(SOURCE, "build"))
OPT = "/opt/korvalen"
SESSION_ENTRY = "/usr/share/xsessions/korvalen.desktop"
WAYLAND_SESSION_ENTRY = "/usr/share/wayland-sessions/korvalen.desktop"
UDEV_RULE = "/lib/udev/rules.d/60-korvalen-remotes.rules"
CURSOR = (0, 255, 0)  # the sample's DirList_CursorCol 0x00FF00, as red, green, blue


def package():
    debs = glob.glob(os.path.join(PACKAGE_DIR, "korvalen_*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected one korvalen_*.deb in {PACKAGE_DIR}, found {debs}")
    return debs[0]


def extract():
    """A fresh copy of the package's files in a temp folder (its root)."""
    root = tempfile.mkdtemp(prefix="kv-e2e-deb-")
    subprocess.run(["dpkg-deb", "-x", package(), root], check=True)
    return root


def clip():
    """A 10-second clip: the screen checks must not race the end of the clip."""
    return sample_clip("clip.avi", seconds=10)


def read_ini(path):
    ini = configparser.ConfigParser(delimiters=("=",), comment_prefixes=(";",),
                                    interpolation=None)
    ini.optionxform = str
    with open(path, encoding="utf-8") as f:
        ini.read_file(f)
    return ini


def readme():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return f.read()


def readme_config_table():
    """The README's [Config] table: (key, default as written) in table order."""
    rows = re.findall(r"^\| `(\w+)` \| (.+?) \|", readme(), re.M)
    return [(key, default.strip("`")) for key, default in rows]


def readme_example():
    block = re.search(r"^Example\b[^\n]*\n\n```ini\n(.*?)^```", readme(), re.M | re.S)
    return read_ini_text(block[1])


def read_ini_text(text):
    ini = configparser.ConfigParser(delimiters=("=",), interpolation=None)
    ini.optionxform = str
    ini.read_string(text)
    return ini


class PackageContentsTest(unittest.TestCase):
    def test_programs_sample_files_and_session_entry_are_installed(self):
        listing = subprocess.run(["dpkg-deb", "-c", package()], check=True, capture_output=True,
                                 text=True).stdout
        entries = {}
        for line in listing.splitlines():
            mode, owner, *_, path = line.split()
            entries[path.removeprefix(".")] = (mode, owner)
        for path, mode in ((f"{OPT}/korvalen", "-rwxr-xr-x"), (f"{OPT}/pellimor", "-rwxr-xr-x"),
                           (f"{OPT}/korvalen-session", "-rwxr-xr-x"),
                           (f"{OPT}/korvalen-wayland-session", "-rwxr-xr-x"),
                           (f"{OPT}/sway-kiosk.conf", "-rw-r--r--"),
                           (WAYLAND_SESSION_ENTRY, "-rw-r--r--"),
                           (f"{OPT}/korvalen.ini", "-rw-r--r--"),
                           (f"{OPT}/background.bmp", "-rw-r--r--"),
                           (SESSION_ENTRY, "-rw-r--r--"),
                           (UDEV_RULE, "-rw-r--r--")):
            with self.subTest(path=path):
                self.assertEqual(entries.get(path), (mode, "root/root"))

    def test_the_ini_is_a_configuration_file_and_dependencies_are_computed(self):
        control = tempfile.mkdtemp(prefix="kv-e2e-deb-control-")
        self.addCleanup(shutil.rmtree, control, ignore_errors=True)
        subprocess.run(["dpkg-deb", "-e", package(), control], check=True)
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read().split(), [f"{OPT}/korvalen.ini"])
        depends = subprocess.run(["dpkg-deb", "-f", package(), "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        # dpkg-shlibdeps names the package of every library the programs link; the package
        # names those opened when first needed (libmpv, the web remote's) itself.
        for library in ("libsdl2-2.0-0", "libmpv2", "libpango-1.0-0", "libsystemd0", "libc6",
                        "libmicrohttpd12", "libqrencode4", "libssl3"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= ", library)

    def test_sample_ini_names_every_key_with_the_readme_default_and_the_readme_bindings(self):
        root = extract()
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        path = os.path.join(root, OPT.lstrip("/"), "korvalen.ini")
        sample = read_ini(path)
        table = readme_config_table()
        self.assertEqual(len(table), 43)
        self.assertEqual(list(sample["Config"]), [key for key, _ in table])
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for key, default in table:
            with self.subTest(key=key):
                # The comment just above each key ends with "Default: <value>".
                stated = re.search(rf"Default: ([^\n]*)\n{key}=", text)
                self.assertIsNotNone(stated, f"no default stated for {key}")
                self.assertEqual(stated[1].split(" (")[0].strip(), default)
        example = readme_example()
        for section in ("DirList_Key", "Play_Key", "Dialog_Key"):
            with self.subTest(section=section):
                self.assertEqual(list(sample[section].items()), list(example[section].items()))


def desktop_entry(root, path):
    entry = os.path.join(root, path.lstrip("/"))
    subprocess.run(["desktop-file-validate", entry], check=True)
    desktop = configparser.ConfigParser(interpolation=None)
    desktop.optionxform = str
    desktop.read(entry, encoding="utf-8")
    return desktop["Desktop Entry"]


def point_ini_at(path, folder):
    """The sample INI with only its root folder changed."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text, n = re.subn(r"^DirRoot=.*$", f"DirRoot={folder}", text, flags=re.M)
    assert n == 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def korvalen_bus(launcher):
    """The session bus address of the Korvalen a session launcher (process `launcher`)
    started, as its environment holds it."""
    children = subprocess.run(["pgrep", "-P", str(launcher)], capture_output=True,
                              text=True).stdout.split()
    for pid in children:
        with open(f"/proc/{pid}/comm") as f:
            if f.read().strip() != "korvalen":
                continue
        with open(f"/proc/{pid}/environ", "rb") as f:
            for variable in f.read().split(b"\0"):
                if variable.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                    return variable.split(b"=", 1)[1].decode()
    raise AssertionError(f"no Korvalen with a session bus among {children}")


class PackagedKorvalen(Session):
    """A program of a freshly extracted package, run from where the package put it."""

    def __init__(self, display, command):
        super().__init__(display, "korvalen")
        shutil.rmtree(self.dir, ignore_errors=True)
        self.root = extract()
        self.dir = os.path.join(self.root, OPT.lstrip("/"))
        self.exe = os.path.join(self.root, command.lstrip("/"))

    def point_ini_at(self, folder):
        point_ini_at(self.path("korvalen.ini"), folder)

    def stop(self):
        super().stop()
        shutil.rmtree(self.root, ignore_errors=True)


class PackagedRunTest(XTestCase):
    """The extracted programs on a 720p screen: the sample's 1920x1080 background is
    centred, so its middle 1280x720 shows, and the sample puts the list there."""

    width, height = 1280, 720

    def packaged(self, command):
        s = PackagedKorvalen(self.x.display, command)
        self.sessions.append(s)
        self.tree = s.path("videos")
        os.makedirs(self.tree)
        shutil.copy(clip(), os.path.join(self.tree, "clip.avi"))
        s.point_ini_at(self.tree)
        config = read_ini(s.path("korvalen.ini"))["Config"]
        self.assertEqual(config["ExitMode"], "0")
        background = Image.open(s.path(config["BackGround"])).convert("RGB")
        # The surface is centred; its offset in the window (negative: cut off).
        dx = int((self.width - background.width) / 2)
        dy = int((self.height - background.height) / 2)
        left, top = int(config["DirList_Left"]), int(config["DirList_Top"])
        width, line = int(config["DirList_Width"]), int(config["DirList_LineHeight"])
        # Points at the right end of rows 0 and 1, far from any text: row 0 carries the
        # cursor band blended into the background, row 1 the background alone.
        self.probes = []
        for row in (0, 1):
            x, y = left + width - 8, top + row * line + line // 2
            pixel = background.getpixel((x, y))
            if row == 0:
                pixel = tuple((p + c) // 2 for p, c in zip(pixel, CURSOR))
            self.probes.append(((x + dx, y + dy), pixel))
        # Where the first entry's text stands, from the left margin on.
        margin = int(config["DirList_Margin"])
        self.text_box = (left + margin + dx, top + dy, left + width // 2 + dx, top + line + dy)
        return s

    def list_shown(self, s):
        img = s.screenshot()
        if any(img.getpixel(at) != want for at, want in self.probes):
            return False
        # The entry's name is drawn in white over the band.
        x0, y0, x1, y1 = self.text_box
        return any(min(img.getpixel((x, y))) > 200
                   for y in range(y0, y1, 2) for x in range(x0, x1, 2))

    def windows(self, s):
        """The program's visible windows with their geometry."""
        found = {}
        for w in s.windows("Korvalen"):
            try:
                found[w] = s.geometry(w)
            except subprocess.CalledProcessError:
                pass  # gone meanwhile
        return found

    def player_shown(self, s, list_window):
        """The program's one window covers the screen and shows a picture in its middle (the
        player is a layer of it)."""
        covering = [w for w, g in self.windows(s).items()
                    if w == list_window and g == (0, 0, self.width, self.height)]
        if not covering or self.list_shown(s):
            return False
        img = s.screenshot()
        y = self.height // 2
        return sum(1 for x in range(0, self.width, 8) if sum(img.getpixel((x, y))) > 60) > 40

    def test_sample_configuration_lists_plays_and_cancel_ends(self):
        s = self.packaged(OPT + "/korvalen")
        s.start()
        wait_for(lambda: self.list_shown(s), timeout=15, what="the list with the sample layout")
        list_window = wait_for(lambda: len(self.windows(s)) == 1 and list(self.windows(s))[0],
                               what="one window")
        s.key("Return")  # SELECT
        wait_for(lambda: self.player_shown(s, list_window), timeout=15, what="the clip playing")
        s.key("Escape")  # STOP
        wait_for(lambda: list(self.windows(s)) == [list_window], timeout=10,
                 what="the player to close")
        wait_for(lambda: self.list_shown(s), timeout=10, what="the list again")
        s.key("Escape")  # CANCEL, ExitMode 0
        self.assertEqual(s.wait_exit(10), 0)

    def test_session_entry_starts_the_shipped_launcher_which_ends_with_korvalen(self):
        root = extract()
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        fields = desktop_entry(root, SESSION_ENTRY)
        self.assertEqual(fields["Type"], "Application")
        self.assertEqual(fields["Name"], "Korvalen")
        command = fields["Exec"]
        self.assertEqual(fields["TryExec"], command)
        self.assertTrue(command.startswith(OPT + "/"), command)
        self.assertTrue(os.access(os.path.join(root, command.lstrip("/")), os.X_OK), command)

        # The session as the display manager runs it: the X server is new, so nothing but
        # the launcher set its screen saver; and the login gave no session bus.
        s = self.packaged(command)
        runtime = tempfile.mkdtemp(prefix="kv-run-")
        self.addCleanup(shutil.rmtree, runtime, True)
        s.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        s.start(extra_env={"KORVALEN_BLANK_SECONDS": "300", "XDG_RUNTIME_DIR": runtime})
        wait_for(lambda: self.list_shown(s), timeout=15, what="Korvalen started by the session")
        xset = subprocess.run(["xset", "q"], env=s.env, check=True, capture_output=True,
                              text=True).stdout
        self.assertRegex(xset, r"timeout:\s+300\s")
        # Korvalen runs under a bus of the session's own, where the desktop's media controls
        # find it.
        bus = korvalen_bus(s.proc.pid)
        status = subprocess.run(["playerctl", "-p", "korvalen", "status"], capture_output=True,
                                text=True, env=dict(s.env, DBUS_SESSION_BUS_ADDRESS=bus))
        self.assertEqual(status.stdout.strip(), "Stopped", status.stderr)
        # CANCEL quits Korvalen, and with it the launcher: the session is over.
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)


class WaylandSessionTest(unittest.TestCase):
    """The Wayland session entry as a display manager runs it: its launcher starts sway with
    the package's kiosk configuration, Korvalen alone is shown, and CANCEL ends the session."""

    def test_the_wayland_session_runs_korvalen_alone_and_ends_with_it(self):
        root = extract()
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        fields = desktop_entry(root, WAYLAND_SESSION_ENTRY)
        self.assertEqual(fields["Type"], "Application")
        self.assertTrue(fields["Name"].startswith("Korvalen"), fields["Name"])
        # Offered where sway is installed.
        self.assertEqual(fields["TryExec"], "sway")
        command = fields["Exec"]
        self.assertTrue(command.startswith(OPT + "/"), command)
        launcher = os.path.join(root, command.lstrip("/"))
        self.assertTrue(os.access(launcher, os.X_OK), command)

        videos = os.path.join(root, "videos")
        os.makedirs(videos)
        shutil.copy(clip(), os.path.join(videos, "clip.avi"))
        opt = os.path.join(root, OPT.lstrip("/"))
        point_ini_at(os.path.join(opt, "korvalen.ini"), videos)
        give_to_user(root)
        os.chmod(root, 0o755)

        sway = Sway()
        self.addCleanup(sway.stop)
        sway.run_session([launcher])
        self.assertIsNone(sway.proc.poll(), sway.log_text())
        keyboard = Keyboard(sway)
        self.addCleanup(keyboard.stop)

        def korvalen_alone():
            views = sway.views()
            return len(views) == 1 and views[0].get("name") == "Korvalen" and views[0]
        view = wait_for(korvalen_alone, timeout=20, what=f"Korvalen alone: {sway.views()}")
        output = sway.outputs()[0]["rect"]
        # Full-screen over the whole output, no bar beside it.
        wait_for(lambda: (korvalen_alone() or {}).get("fullscreen_mode") == 1, timeout=10,
                 what="Korvalen full-screen")
        r = korvalen_alone()["rect"]
        self.assertEqual((r["x"], r["y"], r["width"], r["height"]),
                         (0, 0, output["width"], output["height"]))
        self.assertEqual(json.loads(sway.msg("-r", "-t", "get_bar_config").stdout), [])
        # The sample background, centred: a corner of the output shows its pixel there.
        background = Image.open(os.path.join(opt, "background.bmp")).convert("RGB")
        corner = ((background.width - output["width"]) // 2 + 4,
                  (background.height - output["height"]) // 2 + 4)
        wait_for(lambda: sway.screenshot().getpixel((4, 4)) == background.getpixel(corner),
                 timeout=15, what="the list's background on the output")
        self.assertEqual(view.get("shell"), "xwayland")

        keyboard.last_key("Escape")  # CANCEL, ExitMode 0: Korvalen ends, and the session with it
        self.assertEqual(sway.proc.wait(15), 0, sway.log_text())


if __name__ == "__main__":
    unittest.main()
