"""Remote controls read straight from the kernel: a virtual remote (uinput) named in
PELLIMOR_REMOTE_DEVICES, whose keys Pellimor shows whatever window has the focus, the held
OK as its long code, while the display server gets none of them; and one named in Korvalen's
Remote_Devices, whose OK moves the list's cursor at its release and whose held OK acts as
its long code. Needs a writable /dev/uinput, which the test guest has; skipped elsewhere."""

import errno
import os
import time
import unittest

from Xlib import X, display as xdisplay

from harness import XTestCase, band_rows, korvalen_ini, wait_for, write_background
from test_pellimor import PellimorWindow

try:
    import evdev
    from evdev import ecodes
except ImportError:
    evdev = None

NAME = "Korvalen E2E Remote"


def have_uinput():
    return evdev is not None and os.access("/dev/uinput", os.W_OK)


class VirtualRemote:
    """A remote control the kernel has, with an OK, a red and an F24 key."""

    def __init__(self, name):
        keys = [ecodes.KEY_OK, ecodes.KEY_RED, ecodes.KEY_F24]
        self.uinput = evdev.UInput({ecodes.EV_KEY: keys}, name=name)

    def close(self):
        self.uinput.close()

    def key(self, code, value):
        self.uinput.write(ecodes.EV_KEY, code, value)
        self.uinput.syn()

    def tap(self, code):
        self.key(code, 1)
        self.key(code, 0)


@unittest.skipUnless(have_uinput(), "no /dev/uinput on this machine: runs in the test guest")
class RemoteKeysTest(PellimorWindow):
    codes = ["0087", "2160", "218E", "A160"]
    extra_env = {"PELLIMOR_REMOTE_DEVICES": "nothing; korvalen e2e*"}

    def setUp(self):
        self.remote = VirtualRemote(NAME)
        self.addCleanup(self.remote.close)
        super().setUp()
        # Pellimor reads the remote once it has found it: F24 (0087) until it shows.
        deadline = time.monotonic() + 10
        while self.client().tobytes() != self.refs["0087"].tobytes():
            self.assertLess(time.monotonic(), deadline, "Pellimor never read the remote")
            self.remote.tap(ecodes.KEY_F24)
            time.sleep(0.2)

    def key(self, code, value):
        self.remote.key(code, value)

    def tap(self, code):
        self.remote.tap(code)

    def test_a_remote_key_shows_its_code_and_held_its_long_code(self):
        self.tap(ecodes.KEY_OK)
        self.wait_shows("2160")
        self.tap(ecodes.KEY_RED)
        self.wait_shows("218E")
        self.key(ecodes.KEY_OK, 1)
        self.wait_shows("2160")
        self.wait_shows("A160")
        self.key(ecodes.KEY_OK, 0)
        self.assertTrue(self.s.running())

    def test_the_remote_is_grabbed_and_read_without_the_focus(self):
        device = evdev.InputDevice(self.remote.uinput.device.path)
        self.addCleanup(device.close)
        with self.assertRaises(OSError) as grab:
            device.grab()
        self.assertEqual(grab.exception.errno, errno.EBUSY)
        # Another window takes the keyboard focus; the remote's keys still reach Pellimor.
        # (Closed before the X server goes at the test's end.)
        d = xdisplay.Display(self.x.display)
        try:
            screen = d.screen()
            other = screen.root.create_window(600, 400, 100, 100, 0, screen.root_depth)
            other.map()
            d.sync()
            other.set_input_focus(X.RevertToParent, X.CurrentTime)
            d.sync()
            self.assertNotEqual(self.s.xdo("getwindowfocus").stdout.strip(), self.win)
            self.tap(ecodes.KEY_RED)
            self.wait_shows("218E")
        finally:
            d.close()


@unittest.skipUnless(have_uinput(), "no /dev/uinput on this machine: runs in the test guest")
class KorvalenRemoteTest(XTestCase):
    LINE = 30

    def setUp(self):
        super().setUp()
        self.remote = VirtualRemote(NAME)
        self.addCleanup(self.remote.close)
        s = self.s = self.session()
        root = s.path("root")
        os.makedirs(root)
        for name in ("a.avi", "b.avi", "c.avi"):
            open(os.path.join(root, name), "wb").close()
        write_background(s)
        # F24 (0087) moves down, so the test sees when the remote is read; OK does too, and
        # held it moves up.
        s.write_ini(korvalen_ini(root, Config={"Remote_Devices": "Korvalen E2E*"},
                                 DirList_Key={"87": "DOWN", "2160": "DOWN", "A160": "UP"}))
        s.start()
        s.wait_window("Korvalen")
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)

    def band(self):
        rows = band_rows(self.s.screenshot(), self.origin, self.LINE)
        return rows[0] if len(rows) == 1 else None

    def test_a_short_ok_and_a_held_one_act_as_their_codes(self):
        wait_for(lambda: self.band() == 0, what="the list with its band on the first row")
        deadline = time.monotonic() + 10
        while self.band() != 1:
            self.assertLess(time.monotonic(), deadline, "Korvalen never read the remote")
            self.remote.tap(ecodes.KEY_F24)
            time.sleep(0.3)
        self.remote.tap(ecodes.KEY_OK)
        wait_for(lambda: self.band() == 2, timeout=5, what="a short OK: DOWN")
        self.remote.key(ecodes.KEY_OK, 1)
        wait_for(lambda: self.band() == 1, timeout=5, what="OK held: UP")
        self.remote.key(ecodes.KEY_OK, 0)
        time.sleep(0.3)
        self.assertEqual(self.band(), 1, "the release of a held OK does nothing more")
        self.assertTrue(self.s.running())


if __name__ == "__main__":
    unittest.main()
