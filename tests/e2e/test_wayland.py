"""Korvalen and Pellimor on a Wayland compositor: a headless sway (Debian's), natively (SDL's
wayland driver) and through sway's Xwayland. Keys from one virtual keyboard kept for the whole
module, screenshots with grim, window state from swaymsg: the list covers the output
full-screen without a border and takes keys at start, confirmation boxes show above it, the
list takes keys after the error prompt, a clip plays full-screen and PLAY and STOP work, the
list is full-screen again after STOP, CANCEL ends with status 0, and no idle inhibitor is left
after STOP. One sway (and one keyboard) per module keeps the module fast."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import BACKGROUND, BIN, band_rows, list_order, sample_clip, wait_for, write_bmp
from wayland import Compositor, WaylandSession

WIDTH, HEIGHT = 1024, 768
LINE = 30
DIALOG_BACK = (16, 48, 96)  # 0x603010 as the configuration writes it (0x00BBGGRR)
INI = """[Config]
DirRoot={root}
BackGround=bg.bmp
DirList_LineHeight=30
DirList_FontSize=14
Dialog_BackColor=0x603010
Dialog_Margin=20
[DirList_Key]
0D=SELECT
1B=CANCEL
26=UP
28=DOWN
2E=DELETE
[Play_Key]
20=PLAY
1B=STOP
[Dialog_Key]
0D=SELECT
1B=CANCEL
"""



def setUpModule():
    Compositor.start(WIDTH, HEIGHT)


def tearDownModule():
    Compositor.stop()


class KorvalenOnSway:
    """Korvalen started on the module's sway, with a list of three non-clips and a clip, and
    what tests see of it; `native` says how it reaches the compositor."""

    native = True

    def setUp(self):
        self.sway, self.keyboard = Compositor.sway, Compositor.keyboard
        self.s = WaylandSession(self.sway, native=self.native)
        self.root = self.s.path("root")
        os.makedirs(self.root)
        for name in ("one.avi", "two.avi", "locked.avi"):
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(b"not really a clip")
        shutil.copy(sample_clip("long.avi"), os.path.join(self.root, "long.avi"))
        write_bmp(self.s.path("bg.bmp"), 640, 480, fill=BACKGROUND)
        self.s.write_ini(INI.format(root=self.root))
        os.chmod(os.path.join(self.root, "locked.avi"), 0o444)
        self.origin = ((WIDTH - 640) // 2, (HEIGHT - 480) // 2)

    def tearDown(self):
        self.s.stop()
        # The next test starts on an empty output.
        wait_for(lambda: not self.sway.views(), timeout=10, what="no window left on sway")

    # ---- the screen and the compositor ----

    def band_row(self, img=None):
        rows = band_rows(img or self.s.screenshot(), self.origin, LINE)
        return rows[0] if len(rows) == 1 else None

    def wait_band(self, row, what):
        wait_for(lambda: self.band_row() == row, timeout=10,
                 what=f"{what} (output: {self.s.output()})")

    def edges_black(self, img, sides=True):
        """The output's outer three rows (and columns) are black: no title bar, border or
        other window shows around the full-screen one."""
        w, h = img.size
        strips = [(0, 0, w, 3), (0, h - 3, w, h)]
        if sides:
            strips += [(0, 0, 3, h), (w - 3, 0, w, h)]
        return all(img.crop(box).getextrema() == ((0, 0), (0, 0), (0, 0)) for box in strips)

    def covers_output(self):
        """Korvalen has one window, in sway's full-screen state over the whole output."""
        view = self.s.view()
        if view is None or view.get("fullscreen_mode") != 1:
            return False
        r = view["rect"]
        return (r["x"], r["y"], r["width"], r["height"]) == (0, 0, WIDTH, HEIGHT)

    def wait_covers_output(self, what):
        wait_for(self.covers_output, timeout=10,
                 what=f"{what}: {[(v.get('name'), v.get('fullscreen_mode'), v.get('rect')) for v in self.s.views()]}")

    def inhibitors(self):
        """Idle inhibitors sway holds for Korvalen's windows."""
        return [v for v in self.s.views()
                if v.get("inhibit_idle") or
                v.get("idle_inhibitors", {}).get("application", "none") != "none"]

    def dialog_pixels(self, img):
        return sum(1 for p in img.crop((256, 192, 768, 576)).getdata() if p == DIALOG_BACK)

    def wait_box(self, shown, what):
        def done():
            n = self.dialog_pixels(self.s.screenshot())
            return n > 2000 if shown else n == 0
        wait_for(done, timeout=10, what=what)

    def move_to(self, name):
        """Moves the cursor from the first row to the entry `name` (the list's name order)."""
        names = list_order([n for n in os.listdir(self.root) if not n.startswith(".")])
        for _ in range(names.index(name)):
            self.keyboard.key("Down")
        self.wait_band(names.index(name), f"the cursor on {name}")

    def start(self):
        self.s.start()
        wait_for(lambda: self.band_row() == 0, timeout=20,
                 what=f"the list on screen (output: {self.s.output()})")

    def list_takes_keys(self, row, what):
        self.keyboard.key("Up" if row > 0 else "Down")
        self.wait_band(row - 1 if row > 0 else 1, what)



class KorvalenChecks(KorvalenOnSway):
    """What Korvalen must do on sway, natively and through Xwayland."""

    def test_the_list_covers_the_output_takes_keys_and_cancel_ends_with_status_0(self):
        self.start()
        self.wait_covers_output("the list full-screen")
        img = self.s.screenshot()
        self.assertTrue(self.edges_black(img), "a border or title shows around the list")
        self.assertEqual(self.band_row(img), 0)
        self.keyboard.key("Down")
        self.wait_band(1, "Down moving the cursor at start")
        self.keyboard.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0, self.s.output())

    def test_three_confirmation_boxes_in_a_row_are_each_visible_above_the_list(self):
        self.start()
        self.move_to("one.avi")
        row = self.band_row()
        for attempt in range(3):
            self.keyboard.key("Delete")
            self.wait_box(True, f"confirmation box {attempt + 1} on screen")
            self.wait_covers_output(f"the list full-screen under box {attempt + 1}")
            self.assertTrue(self.edges_black(self.s.screenshot()), "the box beside the list")
            self.keyboard.key("Escape")
            self.wait_box(False, f"confirmation box {attempt + 1} gone")
        self.assertTrue(os.path.exists(os.path.join(self.root, "one.avi")))
        self.list_takes_keys(row, "the list taking keys after the boxes")

    def test_after_the_error_prompt_the_list_takes_keys(self):
        self.start()
        self.move_to("locked.avi")
        row = self.band_row()
        self.keyboard.key("Delete")
        self.wait_box(True, "the confirmation box")
        first = self.dialog_pixels(self.s.screenshot())
        self.keyboard.key("Return")
        # The error prompt is the same box with a shorter text: fewer pixels of its colour.
        wait_for(lambda: 2000 < self.dialog_pixels(self.s.screenshot()) < first, timeout=10,
                 what="the error prompt on screen")
        self.keyboard.key("Return")
        self.wait_box(False, "the error prompt gone")
        self.assertTrue(os.path.exists(os.path.join(self.root, "locked.avi")))
        self.list_takes_keys(row, "the list taking keys after the error prompt")

    def test_a_clip_plays_full_screen_play_and_stop_work_and_the_list_comes_back(self):
        self.start()
        self.move_to("long.avi")
        row = self.band_row()
        self.keyboard.key("Return")

        def playing():
            img = self.s.screenshot()
            centre = img.getpixel((WIDTH // 2, HEIGHT // 2))
            return self.band_row(img) is None and centre != (0, 0, 0) and img
        img = wait_for(playing, timeout=20, what="the clip on screen")
        self.wait_covers_output("the player full-screen")
        # The 16:9 picture fills the width; the letterbox bands lie above and below.
        self.assertTrue(self.edges_black(img, sides=False), "the player covers the output")

        # PLAY pauses: the picture stands still; PLAY again: it moves on.
        self.keyboard.key("space")
        time.sleep(0.5)
        still = self.s.screenshot().tobytes()
        time.sleep(0.6)
        self.assertEqual(self.s.screenshot().tobytes(), still, "the clip goes on after PLAY")
        self.keyboard.key("space")
        wait_for(lambda: self.s.screenshot().tobytes() != still, timeout=10,
                 what="the clip playing again after the second PLAY")

        self.keyboard.key("Escape")
        self.wait_band(row, "the list back after STOP")
        self.wait_covers_output("the list full-screen after STOP")
        self.assertTrue(self.edges_black(self.s.screenshot()))
        wait_for(lambda: not self.inhibitors(), timeout=5,
                 what=f"no idle inhibitor after STOP: {self.inhibitors()}")
        self.list_takes_keys(row, "the list taking keys after STOP")
        self.keyboard.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0, self.s.output())


class NativeTest(KorvalenChecks, unittest.TestCase):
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
        wait_for(lambda: not self.inhibitors(), timeout=5,
                 what=f"no idle inhibitor after STOP: {self.inhibitors()}")
        # A second clip takes it again and STOP gives it back again.
        self.keyboard.key("Return")
        wait_for(self.inhibitors, timeout=20, what="an idle inhibitor for the second clip")
        self.keyboard.key("Escape")
        self.wait_band(row, "the list back after the second STOP")
        wait_for(lambda: not self.inhibitors(), timeout=5,
                 what="no idle inhibitor after the second STOP")


class XwaylandTest(KorvalenChecks, unittest.TestCase):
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
