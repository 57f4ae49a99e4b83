"""Korvalen's one window: another client destroying it ends the program with status 0,
whatever layer shows (the list, the confirmation box, the player, the error box), and
nothing hangs; a window manager that comes up after the window still makes it full-screen."""

import os
import shutil
import unittest

from Xlib import Xatom, display as xdisplay

from harness import (BACKGROUND, PROGRAM_LIST_LAYOUT, Desktop, XTestCase, destroy_window,
                     korvalen_ini, sample_clip, wait_for, write_background)

DIALOG_BACK = (16, 48, 96)  # 0x603010 as the configuration writes it (0x00BBGGRR)
ERROR_CAPTION = (0, 48, 128)  # the error box's caption bar
# The list in the program's own row height, the boxes in a colour of their own.
CONFIG = dict(PROGRAM_LIST_LAYOUT, Dialog_BackColor="0x603010")


class DestroyedWindowTest(XTestCase):
    def start(self, clip=None):
        """Korvalen on a folder holding only `clip` (the cursor starts on it), or a file
        that is no clip at all."""
        self.s = self.session()
        root = self.s.path("root")
        os.makedirs(root)
        if clip is not None:
            shutil.copy(clip, os.path.join(root, os.path.basename(clip)))
        else:
            with open(os.path.join(root, "broken.avi"), "wb") as f:
                f.write(b"not really a clip")
        write_background(self.s)
        self.s.write_ini(korvalen_ini(root, Config=CONFIG))
        self.s.start()
        self.window = self.s.wait_window("Korvalen")[0]
        wait_for(lambda: self.shows_list(self.s.screenshot()), timeout=15, what="the list")

    def shows_list(self, img):
        x0, y0 = (self.width - 640) // 2, (self.height - 480) // 2
        return all(img.getpixel((x0 + dx, y0 + dy)) == BACKGROUND
                   for dx, dy in ((5, 200), (320, 300), (630, 470)))

    @staticmethod
    def count(img, colour):
        return sum(1 for p in img.getdata() if p == colour)

    def destroy_and_expect_exit(self):
        destroy_window(self.x.display, self.window)
        self.assertEqual(self.s.wait_exit(timeout=5), 0)

    def test_destroyed_under_the_list(self):
        self.start(sample_clip("long.avi"))
        self.destroy_and_expect_exit()

    def test_destroyed_under_the_confirmation_box(self):
        self.start(sample_clip("long.avi"))
        self.s.key("Delete")
        wait_for(lambda: self.count(self.s.screenshot(), DIALOG_BACK) > 2000, timeout=10,
                 what="the confirmation box")
        self.destroy_and_expect_exit()
        self.assertTrue(os.path.exists(self.s.path("root", "long.avi")), "nothing was deleted")

    def test_destroyed_under_the_player(self):
        self.start(sample_clip("long.avi"))
        self.s.key("Return")
        # The picture replaces the list.
        wait_for(lambda: not self.shows_list(self.s.screenshot()), timeout=15, what="the player")
        self.destroy_and_expect_exit()

    def test_destroyed_under_the_error_box(self):
        self.start()
        self.s.key("Return")
        wait_for(lambda: self.count(self.s.screenshot(), ERROR_CAPTION) > 1000, timeout=15,
                 what="the error box")
        self.destroy_and_expect_exit()


class ManagerComesLaterTest(XTestCase):
    """Korvalen as the first client of a display whose window manager comes up after it (an
    on-demand Xwayland, a session whose manager starts late)."""

    def test_a_manager_that_comes_up_later_makes_the_window_full_screen(self):
        s = self.session()
        root = s.path("root")
        os.makedirs(root)
        write_background(s)
        s.write_ini(korvalen_ini(root, Config=CONFIG))
        s.start()
        window = int(s.wait_window("Korvalen")[0])
        d = xdisplay.Display(self.x.display)
        try:
            self.check_full_screen_after_manager(s, d, window)
        finally:
            d.close()

    def check_full_screen_after_manager(self, s, d, window):
        w = d.create_resource_object("window", window)
        state = d.intern_atom("_NET_WM_STATE")
        full = d.intern_atom("_NET_WM_STATE_FULLSCREEN")
        # The state asked for at the map is lost (as when a manager reads it before the
        # program wrote it): only a request made once the manager runs can bring it back.
        wait_for(lambda: w.get_full_property(state, Xatom.ATOM) is not None, timeout=10,
                 what="the full-screen state asked for at the map")
        w.delete_property(state)
        d.sync()
        self.desk = Desktop(self.x.display, "openbox").start()

        def full_screen():
            prop = w.get_full_property(state, Xatom.ATOM)
            return prop is not None and full in prop.value

        wait_for(full_screen, timeout=15, what="the window full-screen under the manager")
        img = s.screenshot()
        # Nothing, the panel above all, shows over the window's edges.
        for box in ((0, 0, self.width, 3), (0, self.height - 3, self.width, self.height)):
            self.assertEqual(img.crop(box).getextrema(), ((0, 0), (0, 0), (0, 0)))
        self.assertTrue(s.running())


if __name__ == "__main__":
    unittest.main()
