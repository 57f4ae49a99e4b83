"""Korvalen and Pellimor on the X sessions living-room machines run: a bare X server, openbox
with the tint2 panel, and xfwm4 with xfce4-panel, each with a private session bus. Real keys,
screenshots and exit codes: the list and the player cover the panels, keys reach every form
without a click, every confirmation box shows above the list, the focus comes back after
each box, and no close request ends a program with an error."""

import os
import shutil
import subprocess
import time
import unittest

from Xlib import display as xdisplay

from harness import (BACKGROUND, XTestCase, band_rows, list_order, send_close_request, sample_clip,
                     wait_for, write_bmp)

LINE = 30
DIALOG_BACK = (16, 48, 96)  # 0x603010 as the configuration writes it (0x00BBGGRR)
ERROR_CAPTION = (0, 48, 128)  # the error box's caption bar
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
1B=STOP
[Dialog_Key]
0D=SELECT
1B=CANCEL
"""

class SessionChecks:
    """The checks every session must pass; each subclass names its desktop."""

    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.root = self.s.path("root")
        os.makedirs(self.root)
        for name in ("one.avi", "two.avi", "locked.avi"):
            with open(os.path.join(self.root, name), "wb") as f:
                f.write(b"not really a clip")
        os.chmod(os.path.join(self.root, "locked.avi"), 0o444)
        shutil.copy(sample_clip("long.avi"), os.path.join(self.root, "long.avi"))
        write_bmp(self.s.path("bg.bmp"), 640, 480, fill=BACKGROUND)
        self.s.write_ini(INI.format(root=self.root))
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)

    # ---- the screen ----

    def band_row(self, img=None):
        rows = band_rows(img or self.s.screenshot(), self.origin, LINE)
        return rows[0] if len(rows) == 1 else None

    def wait_band(self, row, what):
        wait_for(lambda: self.band_row() == row, timeout=10, what=what)

    def edges_black(self, img, sides=True):
        """Every pixel of the screen's outer three rows (and columns, with `sides`) is black:
        nothing, a panel above all, shows over the full-screen window there."""
        w, h = img.size
        strips = [(0, 0, w, 3), (0, h - 3, w, h)]
        if sides:
            strips += [(0, 0, 3, h), (w - 3, 0, w, h)]
        return all(img.crop(box).getextrema() == ((0, 0), (0, 0), (0, 0)) for box in strips)

    def list_takes_keys(self, row, what):
        """A key moves the cursor from `row` to a neighbour: the list has the keys."""
        self.s.key("Up" if row > 0 else "Down")
        self.wait_band(row - 1 if row > 0 else 1, what)

    def wait_box(self, shown, what):
        """Waits for the confirmation box (or the error prompt, the same box) to be on
        screen, or to be wholly gone."""
        self._wait_pixels(self.dialog_pixels, 2000, shown, 10, what)

    def wait_error_box(self, shown, what):
        self._wait_pixels(self.error_box_pixels, 1000, shown, 15, what)

    def _wait_pixels(self, count, least, shown, timeout, what):
        def done():
            n = count(self.s.screenshot())
            return n > least if shown else n == 0
        wait_for(done, timeout=timeout if shown else 10, what=what)

    def dialog_pixels(self, img):
        return sum(1 for p in img.crop((256, 192, 768, 576)).getdata() if p == DIALOG_BACK)

    def move_to(self, name):
        """Moves the cursor from the first row to the entry `name` (in the list's order)."""
        names = list_order([n for n in os.listdir(self.root) if not n.startswith(".")])
        for _ in range(names.index(name)):
            self.s.key("Down")
        self.wait_band(names.index(name), f"the cursor on {name}")

    def start(self):
        self.s.start()
        wait_for(lambda: self.band_row() == 0, timeout=15, what="the list on screen")

    # ---- the checks ----

    def test_the_list_covers_the_panel_and_takes_keys_without_a_click(self):
        if self.desktop is not None:
            self.assertFalse(self.edges_black(self.s.screenshot()), "a panel shows at start")
        self.start()
        win = self.s.wait_window("Korvalen")[0]
        self.assertEqual(self.s.geometry(win), (0, 0, self.width, self.height))
        self.assertTrue(self.edges_black(self.s.screenshot()))
        self.s.key("Down")
        self.wait_band(1, "Down moving the cursor")

    def test_three_confirmation_boxes_in_a_row_are_each_visible(self):
        self.start()
        self.move_to("one.avi")
        row = self.band_row()
        for attempt in range(3):
            self.s.key("Delete")
            self.wait_box(True, f"confirmation box {attempt + 1} on screen")
            self.assertTrue(self.edges_black(self.s.screenshot()), "the list stays over the panel")
            self.s.key("Escape")
            self.wait_box(False, f"confirmation box {attempt + 1} gone")
        self.assertTrue(os.path.exists(os.path.join(self.root, "one.avi")))
        self.list_takes_keys(row, "the list taking keys again")

    def test_after_the_error_prompt_the_list_takes_keys(self):
        self.start()
        self.move_to("locked.avi")
        row = self.band_row()
        self.s.key("Delete")
        self.wait_box(True, "the confirmation box")
        first = self.dialog_pixels(self.s.screenshot())
        self.s.key("Return")
        # The error prompt is the same box with a shorter text: fewer pixels of its colour.
        wait_for(lambda: 2000 < self.dialog_pixels(self.s.screenshot()) < first, timeout=10,
                 what="the error prompt on screen")
        self.s.key("Return")
        self.wait_box(False, "the error prompt gone")
        self.assertTrue(os.path.exists(os.path.join(self.root, "locked.avi")))
        self.list_takes_keys(row, "the list taking keys after the error prompt")

    def test_the_player_covers_the_panel_and_the_list_takes_keys_after_stop(self):
        self.start()
        self.move_to("long.avi")
        row = self.band_row()
        self.s.key("Return")

        def playing():
            img = self.s.screenshot()
            centre = img.getpixel((self.width // 2, self.height // 2))
            return self.band_row(img) is None and centre != (0, 0, 0) and img
        img = wait_for(playing, timeout=15, what="the clip on screen")
        # The 16:9 picture fills the width; the letterbox bands lie where panels would be.
        self.assertTrue(self.edges_black(img, sides=False), "the player covers the panel")
        self.s.key("Escape")
        self.wait_band(row, "the list back after STOP")
        self.list_takes_keys(row, "the list taking keys after the player")

    def error_box_pixels(self, img):
        """Pixels of the error box's caption bar."""
        return sum(1 for p in img.getdata() if p == ERROR_CAPTION)

    def test_after_an_error_box_over_the_player_the_player_and_then_the_list_take_keys(self):
        self.start()
        self.move_to("one.avi")  # not a clip: the player reports it while it opens
        row = self.band_row()
        self.s.key("Return")
        self.wait_error_box(True, "the error box")
        self.s.key("Return")
        self.wait_error_box(False, "the error box gone")
        self.s.key("Escape")  # STOP closes the black player
        self.wait_band(row, "the list back after STOP")
        self.list_takes_keys(row, "the list taking keys")

    def test_after_an_error_box_at_start_the_list_takes_keys(self):
        with open(self.s.path("bg.bmp"), "w") as f:
            f.write("not a picture")
        self.s.start()
        self.wait_error_box(True, "the error box at start")
        self.s.key("Return")
        self.wait_error_box(False, "the error box gone")
        self.s.wait_window("Korvalen")
        time.sleep(0.5)
        self.s.key("Escape")  # CANCEL: without a picture the list shows nothing but ends
        self.assertEqual(self.s.wait_exit(10), 0)

    def focus(self, window):
        """Hands the focus to a window as the user would: through the window manager's
        switcher where one runs, directly otherwise."""
        if self.desktop is None:
            self.s.xdo("windowfocus", "--sync", str(window))
        else:
            subprocess.run(["wmctrl", "-i", "-a", str(window)], env=self.desk.env, check=True)

    def test_keys_work_again_when_the_focus_comes_back(self):
        self.start()
        korvalen = self.s.wait_window("Korvalen")[0]
        self.s.key("Delete")
        self.wait_box(True, "the confirmation box")
        # Another program takes the focus, then the user switches back to the list.
        d = xdisplay.Display(self.x.display)
        screen = d.screen()
        other = screen.root.create_window(0, 0, 200, 200, 0, screen.root_depth,
                                          background_pixel=screen.white_pixel)
        other.set_wm_name("other")
        other.map()
        d.sync()
        try:
            time.sleep(0.5)
            self.focus(other.id)
            wait_for(lambda: d.get_input_focus().focus == other, timeout=10,
                     what="the other window focused")
            self.focus(korvalen)
            time.sleep(0.5)
        finally:
            d.close()
        self.s.key("Escape")
        self.wait_box(False, "the box answered after the focus came back")
        self.s.key("Down")
        self.wait_band(1, "the list taking keys")

    def close(self, window):
        """The window manager's close box where one runs; its message otherwise."""
        if self.desktop is None:
            send_close_request(self.x.display, window)
        else:
            subprocess.run(["wmctrl", "-i", "-c", window], env=self.desk.env, check=True)

    def test_close_requests_right_after_dialogs_end_with_status_0(self):
        self.s.start()
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                if attempt > 0:
                    self.s.start()
                wait_for(lambda: self.band_row() == 0, timeout=15, what="the list")
                self.s.key("Delete", delay=0.05)
                self.wait_box(True, "the confirmation box")
                self.s.xdo("key", "Escape")
                self.close(self.s.wait_window("Korvalen")[0])
                self.assertEqual(self.s.wait_exit(10), 0, self.log())
                self.s.log.close()

    def test_pellimor_closes_with_status_0_and_ends_when_its_window_is_destroyed(self):
        p = self.session("pellimor")
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                p.start()
                win = p.wait_window("Pellimor")[0]
                p.xdo("key", "a")
                self.close(win)
                self.assertEqual(p.wait_exit(10), 0)
                p.log.close()
        # Another client destroying the window: the program ends instead of running unseen.
        p.start()
        win = p.wait_window("Pellimor")[0]
        d = xdisplay.Display(self.x.display)
        d.create_resource_object("window", int(win)).destroy()
        d.sync()
        d.close()
        self.assertEqual(p.wait_exit(10), 0)

    def log(self):
        with open(os.path.join(self.s.dir, "output.log"), "rb") as f:
            return f.read().decode(errors="replace")


class NoWindowManagerTest(SessionChecks, XTestCase):
    desktop = None


class OpenboxTint2Test(SessionChecks, XTestCase):
    desktop = "openbox"


class Xfwm4XfcePanelTest(SessionChecks, XTestCase):
    desktop = "xfwm4"


if __name__ == "__main__":
    unittest.main()
