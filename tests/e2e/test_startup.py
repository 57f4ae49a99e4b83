"""Korvalen started for real under Xvfb: the window, the background, and every way of ending."""

import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest

import dbusmock
from Xlib import display as xdisplay

from harness import (BIN, PROGRAM_LIST_LAYOUT, XTestCase, korvalen_ini, send_close_request,
                     wait_for, write_background)


def startup_ini(root, exit_mode):
    """The list in the program's own row height (the tests read its first row off the
    screen), ending by ExitMode."""
    return korvalen_ini(root, Config=dict(PROGRAM_LIST_LAYOUT, ExitMode=exit_mode))


def autolaunched_bus_owner(display_name):
    """The window owning the selection by which dbus-launch publishes a session bus it
    autolaunched on this X server for this user; 0 when there is none."""
    machine_id = None
    for path in ("/var/lib/dbus/machine-id", "/etc/machine-id"):
        if os.path.exists(path):
            with open(path) as f:
                machine_id = f.read().strip()
            break
    if not machine_id:
        raise unittest.SkipTest("no machine id: the D-Bus library cannot autolaunch a bus")
    d = xdisplay.Display(display_name)
    try:
        atom = d.intern_atom(f"_DBUS_SESSION_BUS_SELECTION_{pwd.getpwuid(os.getuid()).pw_name}_{machine_id}")
        owner = d.get_selection_owner(atom)
        return owner.id if hasattr(owner, "id") else int(owner)
    finally:
        d.close()


class StartupTest(XTestCase):
    def start(self, exit_mode=0, extra_env=None):
        s = self.session()
        os.makedirs(s.path("root"))
        write_background(s, (400, 300), fill=(200, 30, 60))
        s.write_ini(startup_ini(s.path("root"), exit_mode))
        s.start(extra_env=extra_env)
        s.wait_window("Korvalen")
        time.sleep(0.5)
        return s

    def test_window_covers_the_screen_with_the_background_centred(self):
        s = self.start()
        win = s.wait_window("Korvalen")[0]
        self.assertEqual(s.geometry(win), (0, 0, self.width, self.height))
        img = s.screenshot()
        left, top = (self.width - 400) // 2, (self.height - 300) // 2
        # Row 0 carries the cursor band: the default green blended half and half.
        self.assertEqual(img.getpixel((left, top)), (100, 142, 30))
        self.assertEqual(img.getpixel((left, top + 10)), (200, 30, 60))
        self.assertEqual(img.getpixel((left + 399, top + 299)), (200, 30, 60))
        self.assertEqual(img.getpixel((left - 1, top)), (0, 0, 0))
        self.assertEqual(img.getpixel((left + 400, top + 299)), (0, 0, 0))
        self.assertEqual(img.getpixel((left, top + 300)), (0, 0, 0))

    def test_escape_bound_to_cancel_ends_with_status_0(self):
        s = self.start()
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)

    def test_without_a_session_bus_none_is_autolaunched(self):
        # A kiosk started from .xinitrc: no bus address, none at the standard place. Asking
        # for one would make the D-Bus library autolaunch a bus on the X server, which takes
        # seconds on a fresh server and leaves its mark there: the owner of a selection.
        runtime = tempfile.mkdtemp(prefix="kv-run-")
        self.addCleanup(shutil.rmtree, runtime, True)
        env = dict(os.environ)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        s = self.session()
        s.env = dict(env, DISPLAY=self.x.display, SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=runtime)
        os.makedirs(s.path("root"))
        s.write_ini(startup_ini(s.path("root"), 0))
        s.start()
        s.wait_window("Korvalen")
        time.sleep(0.5)
        self.assertEqual(autolaunched_bus_owner(self.x.display), 0)
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)

    def test_close_request_from_the_window_system_ends_it(self):
        s = self.start()
        send_close_request(self.x.display, s.wait_window("Korvalen")[0])
        self.assertEqual(s.wait_exit(10), 0)


class SessionEndTest(StartupTest, dbusmock.DBusTestCase):
    """ExitMode 1 and 2 against a mock logind on a private system bus."""

    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()

    @classmethod
    def tearDownClass(cls):
        dbusmock.DBusTestCase.tearDownClass()

    def spawn_logind(self, **parameters):
        self.logind, self.logind_obj = self.spawn_server_template(
            "logind", parameters, stdout=subprocess.DEVNULL)
        self.addCleanup(self.stop_logind)

    def stop_logind(self):
        self.logind.terminate()
        self.logind.wait()

    def calls(self, method):
        return [c for c in self.logind_obj.GetCalls() if c[1] == method]

    def env(self):
        return {"DBUS_SYSTEM_BUS_ADDRESS": os.environ["DBUS_SYSTEM_BUS_ADDRESS"],
                "XDG_SESSION_ID": "c7"}

    def test_exit_mode_2_powers_off_through_logind(self):
        self.spawn_logind()
        s = self.start(exit_mode=2, extra_env=self.env())
        s.key("Escape")
        wait_for(lambda: self.calls("PowerOff"), what="PowerOff call")
        self.assertEqual([bool(a) for a in self.calls("PowerOff")[0][2]], [False])
        # The program waits for the system to end it.
        self.assertTrue(s.running())

    def test_refused_power_off_leaves_the_program_running(self):
        self.spawn_logind(CanPowerOff="no")
        s = self.start(exit_mode=2, extra_env=self.env())
        s.key("Escape")
        wait_for(lambda: self.calls("CanPowerOff"), what="CanPowerOff call")
        time.sleep(0.5)
        self.assertEqual(self.calls("PowerOff"), [])
        self.assertTrue(s.running())

    def test_exit_mode_1_terminates_the_session(self):
        self.spawn_logind()
        s = self.start(exit_mode=1, extra_env=self.env())
        s.key("Escape")
        wait_for(lambda: self.calls("TerminateSession"), what="TerminateSession call")
        self.assertEqual(str(self.calls("TerminateSession")[0][2][0]), "c7")
        self.assertTrue(s.running())

    # The plain start-up cases run once, in StartupTest.
    test_window_covers_the_screen_with_the_background_centred = None
    test_escape_bound_to_cancel_ends_with_status_0 = None
    test_close_request_from_the_window_system_ends_it = None


class NoDisplayTest(unittest.TestCase):
    """Started where no display server can be reached (a text console, ssh, a unit before the
    display server, a dead kiosk X server), both programs end at once and say why; the
    toolkit's offscreen driver is theirs only when SDL_VIDEODRIVER asks for it."""

    MESSAGE = "no display to show on: start it in an X session or a Wayland compositor ("

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kv-nodisplay-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        self.env["SDL_AUDIODRIVER"] = "dummy"

    def unused_display(self):
        """A display number no server has: servers side by side take the lowest free ones."""
        n = 64999
        while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            n -= 1
        return f":{n}"

    def run_program(self, program, env):
        started = time.monotonic()
        r = subprocess.run([os.path.join(BIN, program)], cwd=self.dir, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=10)
        return r, time.monotonic() - started

    def test_without_a_display_server_each_program_ends_at_once_and_says_so(self):
        runtime = tempfile.mkdtemp(prefix="kv-run-")
        self.addCleanup(shutil.rmtree, runtime, True)
        x = self.unused_display()
        cases = [
            ({}, "DISPLAY and WAYLAND_DISPLAY are unset)"),
            # Set, but pointing at nothing: the ones tried are named, with the toolkit's reason.
            ({"DISPLAY": x}, f"tried DISPLAY={x}: "),
            ({"DISPLAY": x, "WAYLAND_DISPLAY": "kv-nowhere", "XDG_RUNTIME_DIR": runtime},
             f"tried DISPLAY={x}: "),
            ({"WAYLAND_DISPLAY": "kv-nowhere"}, "tried WAYLAND_DISPLAY=kv-nowhere: "),
        ]
        for program in ("korvalen", "pellimor"):
            for extra, detail in cases:
                with self.subTest(program=program, env=extra):
                    env = dict(self.env, **extra)
                    if "XDG_RUNTIME_DIR" not in extra:
                        env.pop("XDG_RUNTIME_DIR", None)
                    r, took = self.run_program(program, env)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertLess(took, 2.0)
                    lines = r.stderr.splitlines()
                    self.assertEqual(len(lines), 1, r.stderr)
                    self.assertTrue(lines[0].startswith(f"{program}: {self.MESSAGE}{detail}"),
                                    lines[0])
                    self.assertTrue(lines[0].endswith(")"), lines[0])
                    if "WAYLAND_DISPLAY" in extra:
                        self.assertIn("WAYLAND_DISPLAY=kv-nowhere: ", lines[0])

    def test_on_the_offscreen_driver_when_asked_each_program_runs(self):
        with open(os.path.join(self.dir, "korvalen.ini"), "w") as f:
            f.write(f"[Config]\nDirRoot={self.dir}\n")
        for program in ("korvalen", "pellimor"):
            with self.subTest(program=program):
                exe = os.path.join(self.dir, program)
                shutil.copy2(os.path.join(BIN, program), exe)
                p = subprocess.Popen([exe], cwd=self.dir, env=dict(self.env, SDL_VIDEODRIVER="offscreen"),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
                time.sleep(1.5)
                self.assertIsNone(p.poll(), p.stderr.read() if p.poll() is not None else "")
                p.terminate()
                _, err = p.communicate(timeout=10)
                self.assertEqual(p.returncode, 0, err)


if __name__ == "__main__":
    unittest.main()
