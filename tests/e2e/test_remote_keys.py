"""Remote controls read straight from the kernel: a virtual remote (uinput) named in
PELLIMOR_REMOTE_DEVICES, whose keys Pellimor shows whatever window has the focus, the held
OK as its long code, while the display server gets none of them. Needs a writable
/dev/uinput, which the test guest has; skipped elsewhere."""

import errno
import os
import time
import unittest

from Xlib import X, display as xdisplay

from test_pellimor import PellimorWindow

try:
    import evdev
    from evdev import ecodes
except ImportError:
    evdev = None

NAME = "Korvalen E2E Remote"


def have_uinput():
    return evdev is not None and os.access("/dev/uinput", os.W_OK)


@unittest.skipUnless(have_uinput(), "no /dev/uinput on this machine: runs in the test guest")
class RemoteKeysTest(PellimorWindow):
    codes = ["0087", "2160", "218E", "A160"]
    extra_env = {"PELLIMOR_REMOTE_DEVICES": "nothing; korvalen e2e*"}

    def setUp(self):
        keys = [ecodes.KEY_OK, ecodes.KEY_RED, ecodes.KEY_F24]
        self.remote = evdev.UInput({ecodes.EV_KEY: keys}, name=NAME)
        self.addCleanup(self.remote.close)
        super().setUp()
        # Pellimor reads the remote once it has found it: F24 (0087) until it shows.
        deadline = time.monotonic() + 10
        while self.client().tobytes() != self.refs["0087"].tobytes():
            self.assertLess(time.monotonic(), deadline, "Pellimor never read the remote")
            self.tap(ecodes.KEY_F24)
            time.sleep(0.2)

    def key(self, code, value):
        self.remote.write(ecodes.EV_KEY, code, value)
        self.remote.syn()

    def tap(self, code):
        self.key(code, 1)
        self.key(code, 0)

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
        device = evdev.InputDevice(self.remote.device.path)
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


if __name__ == "__main__":
    unittest.main()
