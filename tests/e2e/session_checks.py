"""The checks every desktop session Korvalen runs in must pass, whatever draws the screen and
however keys reach it: the list covers the screen full-screen and takes keys without a
click, confirmation boxes show above it, the list takes keys after the error prompt, a clip
plays full-screen and PLAY and STOP work, and the list comes back full-screen after STOP.

KorvalenSession is the fixture, a mixin: a class for one kind of session (an X desktop in
test_sessions.py, sway in test_wayland.py) derives from it and says

- new_session(): the Session (or WaylandSession) Korvalen runs in, stopped by the class;
- press(*names): how a key reaches the program (xdotool, a virtual keyboard...);
- assert_full_screen(what): how the window's full-screen state is read and checked;

and may add to check_before_start() and check_after_stop(). Screenshots are taken by the
session's own screenshot(); the screen is `width` x `height`. SessionChecks adds the checks:

    class NativeTest(SessionChecks, KorvalenOnSway, unittest.TestCase): ...

A test of its own can use the fixture alone (test_wayland_keyboard.py does)."""

import os
import shutil
import time

from harness import (band_rows, korvalen_ini, list_order, sample_clip, wait_for,
                     write_background)

LINE = 30
DIALOG_BACK = (16, 48, 96)  # 0x603010 as the configuration writes it (0x00BBGGRR)
SESSION_INI = {"Config": {"Dialog_BackColor": "0x603010", "Dialog_Margin": 20}}


class KorvalenSession:
    """Korvalen over a list of three non-clips (one of them read-only) and a clip, and what
    tests see of it."""

    width, height = 1024, 768
    start_timeout = 15  # seconds until the list (or a clip) is first on screen

    # ---- what each kind of session says ----

    def new_session(self):
        raise NotImplementedError

    def press(self, *names):
        raise NotImplementedError

    def assert_full_screen(self, what):
        raise NotImplementedError

    def check_before_start(self):
        """What the screen shows before Korvalen starts."""

    def check_after_stop(self):
        """What must hold once STOP has brought the list back."""

    # ---- the fixture ----

    def setUp(self):
        super().setUp()
        self.s = self.new_session()
        self.root = self.s.path("root")
        os.makedirs(self.root)
        for name in ("one.avi", "two.avi", "locked.avi"):
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(b"not really a clip")
        os.chmod(os.path.join(self.root, "locked.avi"), 0o444)
        shutil.copy(sample_clip("long.avi"), os.path.join(self.root, "long.avi"))
        write_background(self.s)
        self.s.write_ini(korvalen_ini(self.root, **SESSION_INI))
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)

    # ---- the screen ----

    def band_row(self, img=None):
        rows = band_rows(img or self.s.screenshot(), self.origin, LINE)
        return rows[0] if len(rows) == 1 else None

    def wait_band(self, row, what):
        wait_for(lambda: self.band_row() == row, timeout=10,
                 what=f"{what} (output: {self.s.output()})")

    def edges_black(self, img, sides=True):
        """Every pixel of the screen's outer three rows (and columns, with `sides`) is black:
        nothing (a panel, a title bar, a border, another window) shows around the
        full-screen window."""
        w, h = img.size
        strips = [(0, 0, w, 3), (0, h - 3, w, h)]
        if sides:
            strips += [(0, 0, 3, h), (w - 3, 0, w, h)]
        return all(img.crop(box).getextrema() == ((0, 0), (0, 0), (0, 0)) for box in strips)

    def dialog_pixels(self, img):
        return sum(1 for p in img.crop((256, 192, 768, 576)).getdata() if p == DIALOG_BACK)

    def wait_box(self, shown, what):
        """Waits for the confirmation box (or the error prompt, the same box) to be on
        screen, or to be wholly gone."""
        def done():
            n = self.dialog_pixels(self.s.screenshot())
            return n > 2000 if shown else n == 0
        wait_for(done, timeout=10, what=what)

    def move_to(self, name):
        """Moves the cursor from the first row to the entry `name` (in the list's order)."""
        names = list_order([n for n in os.listdir(self.root) if not n.startswith(".")])
        for _ in range(names.index(name)):
            self.press("Down")
        self.wait_band(names.index(name), f"the cursor on {name}")

    def start(self):
        self.s.start()
        wait_for(lambda: self.band_row() == 0, timeout=self.start_timeout,
                 what=f"the list on screen (output: {self.s.output()})")

    def list_takes_keys(self, row, what):
        """A key moves the cursor from `row` to a neighbour: the list has the keys."""
        self.press("Up" if row > 0 else "Down")
        self.wait_band(row - 1 if row > 0 else 1, what)


class SessionChecks(KorvalenSession):
    """What Korvalen must do in every session; put before the session's own class."""

    def test_the_list_covers_the_screen_takes_keys_without_a_click_and_cancel_ends_it(self):
        self.check_before_start()
        self.start()
        self.assert_full_screen("the list full-screen")
        img = self.s.screenshot()
        self.assertTrue(self.edges_black(img), "something shows around the list")
        self.assertEqual(self.band_row(img), 0)
        self.press("Down")
        self.wait_band(1, "Down moving the cursor at start")
        self.press("Escape")
        self.assertEqual(self.s.wait_exit(10), 0, self.s.output())

    def test_three_confirmation_boxes_in_a_row_are_each_visible_above_the_list(self):
        self.start()
        self.move_to("one.avi")
        row = self.band_row()
        for attempt in range(3):
            self.press("Delete")
            self.wait_box(True, f"confirmation box {attempt + 1} on screen")
            self.assert_full_screen(f"the list full-screen under box {attempt + 1}")
            self.assertTrue(self.edges_black(self.s.screenshot()), "the list stays full-screen")
            self.press("Escape")
            self.wait_box(False, f"confirmation box {attempt + 1} gone")
        self.assertTrue(os.path.exists(os.path.join(self.root, "one.avi")))
        self.list_takes_keys(row, "the list taking keys after the boxes")

    def test_after_the_error_prompt_the_list_takes_keys(self):
        self.start()
        self.move_to("locked.avi")
        row = self.band_row()
        self.press("Delete")
        self.wait_box(True, "the confirmation box")
        first = self.dialog_pixels(self.s.screenshot())
        self.press("Return")
        # The error prompt is the same box with a shorter text: fewer pixels of its colour.
        wait_for(lambda: 2000 < self.dialog_pixels(self.s.screenshot()) < first, timeout=10,
                 what="the error prompt on screen")
        self.press("Return")
        self.wait_box(False, "the error prompt gone")
        self.assertTrue(os.path.exists(os.path.join(self.root, "locked.avi")))
        self.list_takes_keys(row, "the list taking keys after the error prompt")

    def test_a_clip_plays_full_screen_play_and_stop_work_and_the_list_comes_back(self):
        self.start()
        self.move_to("long.avi")
        row = self.band_row()
        self.press("Return")

        def playing():
            img = self.s.screenshot()
            centre = img.getpixel((self.width // 2, self.height // 2))
            return self.band_row(img) is None and centre != (0, 0, 0) and img
        img = wait_for(playing, timeout=self.start_timeout, what="the clip on screen")
        self.assert_full_screen("the player full-screen")
        # The 16:9 picture fills the width; the letterbox bands lie where panels would be.
        self.assertTrue(self.edges_black(img, sides=False), "the player covers the screen")

        # PLAY pauses: the picture stands still; PLAY again: it moves on.
        self.press("space")
        time.sleep(0.5)
        still = self.s.screenshot().tobytes()
        time.sleep(0.6)
        self.assertEqual(self.s.screenshot().tobytes(), still, "the clip goes on after PLAY")
        self.press("space")
        wait_for(lambda: self.s.screenshot().tobytes() != still, timeout=10,
                 what="the clip playing again after the second PLAY")

        self.press("Escape")
        self.wait_band(row, "the list back after STOP")
        self.assert_full_screen("the list full-screen after STOP")
        self.assertTrue(self.edges_black(self.s.screenshot()))
        self.check_after_stop()
        self.list_takes_keys(row, "the list taking keys after STOP")
        self.press("Escape")
        self.assertEqual(self.s.wait_exit(10), 0, self.s.output())
