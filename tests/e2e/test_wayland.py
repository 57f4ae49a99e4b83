"""Korvalen and Pellimor on a Wayland compositor: a headless sway (Debian's), natively (SDL's
wayland driver) and through sway's Xwayland. Keys from one virtual keyboard kept for the whole
module, screenshots with grim, window state from swaymsg: the list covers the output
full-screen without a border and takes keys at start, confirmation boxes show above it, the
list takes keys after the error prompt, a clip plays full-screen and PLAY and STOP work, the
list is full-screen again after STOP, CANCEL ends with status 0, and no idle inhibitor is left
after STOP. One sway (and one keyboard) per module keeps the module fast."""

import os
import subprocess
import tempfile
import unittest

from harness import BIN, wait_for
from session_checks import KorvalenSession, SessionChecks
from wayland import Compositor, WaylandSession

WIDTH, HEIGHT = 1024, 768


def setUpModule():
    Compositor.start(WIDTH, HEIGHT)


def tearDownModule():
    Compositor.stop()


class KorvalenOnSway(KorvalenSession):
    """Korvalen on the module's sway, keys from the module's keyboard, window state from
    swaymsg; `native` says how it reaches the compositor."""

    native = True
    width, height = WIDTH, HEIGHT
    start_timeout = 20

    def new_session(self):
        self.sway, self.keyboard = Compositor.sway, Compositor.keyboard
        return WaylandSession(self.sway, native=self.native)

    def tearDown(self):
        self.s.stop()
        # The next test starts on an empty output.
        wait_for(lambda: not self.sway.views(), timeout=10, what="no window left on sway")

    def press(self, *names):
        self.keyboard.key(*names)

    def covers_output(self):
        """Korvalen has one window, in sway's full-screen state over the whole output."""
        view = self.s.view()
        if view is None or view.get("fullscreen_mode") != 1:
            return False
        r = view["rect"]
        return (r["x"], r["y"], r["width"], r["height"]) == (0, 0, WIDTH, HEIGHT)

    def assert_full_screen(self, what):
        wait_for(self.covers_output, timeout=10,
                 what=f"{what}: {[(v.get('name'), v.get('fullscreen_mode'), v.get('rect')) for v in self.s.views()]}")

    def inhibitors(self):
        """Idle inhibitors sway holds for Korvalen's windows."""
        return [v for v in self.s.views()
                if v.get("inhibit_idle") or
                v.get("idle_inhibitors", {}).get("application", "none") != "none"]

    def check_after_stop(self):
        wait_for(lambda: not self.inhibitors(), timeout=5,
                 what=f"no idle inhibitor after STOP: {self.inhibitors()}")


class NativeTest(SessionChecks, KorvalenOnSway, unittest.TestCase):
    native = True

    def test_the_screen_may_blank_in_the_list_and_not_while_a_clip_plays(self):
        self.start()
        self.assertEqual(self.inhibitors(), [], "an idle inhibitor while the list shows")
        self.move_to("long.avi")
        row = self.band_row()
        self.keyboard.key("Return")
        wait_for(self.inhibitors, timeout=20, what="an idle inhibitor while the clip plays")
        self.keyboard.key("Escape")
        self.wait_band(row, "the list back after STOP")
        self.check_after_stop()
        # A second clip takes it again and STOP gives it back again.
        self.keyboard.key("Return")
        wait_for(self.inhibitors, timeout=20, what="an idle inhibitor for the second clip")
        self.keyboard.key("Escape")
        self.wait_band(row, "the list back after the second STOP")
        wait_for(lambda: not self.inhibitors(), timeout=5,
                 what="no idle inhibitor after the second STOP")


class XwaylandTest(SessionChecks, KorvalenOnSway, unittest.TestCase):
    native = False


class PellimorTest(unittest.TestCase):
    """Pellimor is an ordinary titled window, which sway may tile, and shows the codes the
    keys have, natively and through Xwayland."""

    KEYS = [("Return", "000D"), ("a", "0041"), ("A", "0041"), ("Escape", "001B"),
            ("Up", "0026"), ("F10", "0079"), ("XF86AudioPlay", "00B3")]

    @classmethod
    def setUpClass(cls):
        from PIL import Image
        cls.refdir = tempfile.TemporaryDirectory(prefix="kv-codes-")
        codes = sorted({c for _, c in cls.KEYS})
        subprocess.run([os.path.join(BIN, "render_code"), cls.refdir.name, *codes], check=True)
        cls.refs = {c: Image.open(os.path.join(cls.refdir.name, c + ".ppm")).convert("RGB")
                    for c in codes + ["empty"]}

    @classmethod
    def tearDownClass(cls):
        cls.refdir.cleanup()

    def setUp(self):
        self.sway, self.keyboard = Compositor.sway, Compositor.keyboard

    def client(self, p, view):
        """The code's picture in the window's content, which starts at its top-left corner."""
        r, inner = view["rect"], view["window_rect"]
        x, y = r["x"] + inner["x"], r["y"] + inner["y"]
        w, h = self.refs["empty"].size
        return p.screenshot().crop((x, y, x + w, y + h))

    def wait_shows(self, p, code):
        def shows():
            view = p.view()
            return view is not None and \
                self.client(p, view).tobytes() == self.refs[code].tobytes()
        wait_for(shows, timeout=10, what=f"Pellimor showing {code}")

    def check(self, native):
        p = WaylandSession(self.sway, "pellimor", native=native)
        try:
            p.start()
            view = wait_for(p.view, timeout=20, what=f"Pellimor's window ({p.output()})")
            self.assertEqual(view.get("name"), "Pellimor")
            self.assertEqual(view.get("fullscreen_mode"), 0)
            # A title bar: sway draws it (a "normal" border) for a window that does not
            # decorate itself, once the window has said so.
            wait_for(lambda: (p.view() or {}).get("border") == "normal" and
                     p.view()["deco_rect"]["height"] > 0, timeout=10,
                     what=f"Pellimor's title bar: {p.view()}")
            self.wait_shows(p, "empty")
            for key, code in self.KEYS:
                with self.subTest(key=key):
                    self.keyboard.key(key)
                    self.wait_shows(p, code)
            p.sway.msg(f"[pid={p.proc.pid}] kill")
            self.assertEqual(p.wait_exit(10), 0, p.output())
        finally:
            p.stop()
        wait_for(lambda: not self.sway.views(), timeout=10, what="no window left on sway")

    def test_natively(self):
        self.check(native=True)

    def test_through_xwayland(self):
        self.check(native=False)


if __name__ == "__main__":
    unittest.main()
