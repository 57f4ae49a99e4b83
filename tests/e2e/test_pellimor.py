"""Pellimor started for real under Xvfb with no window manager and driven by xdotool: every
key, button and wheel turn shows its code, checked by screenshots of the client area.

The expected pictures come from render_code (built beside the programs), which draws the code
text with the project's own canvas, face, size and colours into a file. Comparing against that
is exact, needs no font knowledge in Python, and still catches a viewer that draws the wrong
text, at the wrong place, size or colour, or leaves parts of an earlier code behind."""

import os
import subprocess
import tempfile
import time
import unittest

from PIL import Image
from Xlib import display as xdisplay

from harness import BIN, XTestCase, send_close_request

ORIGIN = (192, 107)

# (what, xdotool key, code shown). No two neighbours show the same code, so each check sees a
# fresh drawing rather than the one before it.
KEYS = [
    ("Enter", "Return", "000D"),
    ("Esc", "Escape", "001B"),
    ("A", "a", "0041"),
    ("Shift alone", "Shift_L", "0010"),
    ("Shift+A", "shift+a", "0041"),
    ("Up", "Up", "0026"),
    ("F10", "F10", "0079"),
    ("play/pause", "XF86AudioPlay", "00B3"),
    # No virtual key: the kernel's key code above 0x2000, as from a remote read directly.
    ("rewind", "XF86AudioRewind", "20A8"),
]

# (what, xdotool button, code shown). X buttons 4 and 5 are the wheel turned away from and
# toward the user.
BUTTONS = [
    ("left", 1, "1001"),
    ("middle", 2, "1002"),
    ("right", 3, "1003"),
    ("wheel toward", 5, "1004"),
    ("wheel away", 4, "1005"),
]


class PellimorWindow(XTestCase):
    """Pellimor started with its client area checked against render_code's pictures of
    `codes` (and of the empty area)."""

    codes = sorted({c for _, _, c in KEYS + BUTTONS})
    extra_env = None

    @classmethod
    def setUpClass(cls):
        cls.refdir = tempfile.TemporaryDirectory(prefix="kv-codes-")
        subprocess.run([os.path.join(BIN, "render_code"), cls.refdir.name, *cls.codes],
                       check=True)
        cls.refs = {c: Image.open(os.path.join(cls.refdir.name, c + ".ppm")).convert("RGB")
                    for c in cls.codes}
        cls.refs["empty"] = Image.open(os.path.join(cls.refdir.name, "empty.ppm")).convert("RGB")
        cls.size = cls.refs["empty"].size

    @classmethod
    def tearDownClass(cls):
        cls.refdir.cleanup()

    def setUp(self):
        super().setUp()
        self.s = self.session("pellimor")
        self.s.start(extra_env=self.extra_env)
        self.win = self.s.wait_window("Pellimor")[0]
        self.wait_shows("empty")

    def client(self):
        x, y = ORIGIN
        w, h = self.size
        return self.s.screenshot().crop((x, y, x + w, y + h))

    def shown(self, img):
        """Which reference the picture is, for the failure message."""
        for name, ref in self.refs.items():
            if img.tobytes() == ref.tobytes():
                return name
        return "no expected picture"

    def wait_shows(self, name, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            img = self.client()
            if img.tobytes() == self.refs[name].tobytes():
                return
            if time.monotonic() > deadline:
                self.fail(f"client area shows {self.shown(img)}, expected {name}")
            time.sleep(0.1)


class PellimorTest(PellimorWindow):
    def test_window_sits_at_192_107_sized_to_the_code_text_and_starts_empty(self):
        # With no window manager there is no frame: the client area is the X window.
        self.assertEqual(self.s.geometry(self.win), (*ORIGIN, *self.size))
        self.assertEqual(self.s.xdo("getwindowname", self.win).stdout.strip(), "Pellimor")
        # It took the keyboard focus itself; nothing else would give it.
        self.assertEqual(self.s.xdo("getwindowfocus").stdout.strip(), self.win)

    def test_each_key_shows_its_code(self):
        for what, key, code in KEYS:
            with self.subTest(what):
                self.s.key(key)
                self.wait_shows(code)
        self.assertTrue(self.s.running())

    def test_each_button_and_wheel_turn_shows_its_code(self):
        x, y = ORIGIN
        w, h = self.size
        for what, button, code in BUTTONS:
            with self.subTest(what):
                self.s.click(button, x + w // 2, y + h // 2)
                self.wait_shows(code)

    def test_uncovering_the_window_leaves_it_empty_until_the_next_input(self):
        self.s.key("Return")
        self.wait_shows("000D")
        # A window laid over Pellimor and taken away again: the X server asks for a repaint.
        d = xdisplay.Display(self.x.display)
        screen = d.screen()
        cover = screen.root.create_window(ORIGIN[0] - 10, ORIGIN[1] - 10, 300, 200, 0,
                                          screen.root_depth, override_redirect=True,
                                          background_pixel=screen.black_pixel)
        cover.map()
        d.sync()
        time.sleep(0.3)
        cover.destroy()
        d.sync()
        d.close()
        self.wait_shows("empty")
        self.s.key("Escape")
        self.wait_shows("001B")

    def test_closing_the_window_ends_the_program(self):
        send_close_request(self.x.display, self.win)
        self.assertEqual(self.s.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
