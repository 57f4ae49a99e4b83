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

from harness import (PROGRAM_LIST_LAYOUT, XTestCase, korvalen_ini, send_close_request, wait_for,
                     write_background)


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


if __name__ == "__main__":
    unittest.main()
