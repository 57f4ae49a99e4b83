"""Korvalen's one window: another client destroying it ends the program with status 0,
whatever layer shows (the list, the confirmation box, the player, the error box), and
nothing hangs."""

import os
import shutil
import unittest

from harness import BACKGROUND, XTestCase, destroy_window, sample_clip, wait_for, write_bmp

DIALOG_BACK = (16, 48, 96)  # 0x603010 as the configuration writes it (0x00BBGGRR)
ERROR_CAPTION = (0, 48, 128)  # the error box's caption bar
INI = """[Config]
DirRoot={root}
BackGround=bg.bmp
Dialog_BackColor=0x603010
[DirList_Key]
0D=SELECT
2E=DELETE
[Play_Key]
1B=STOP
[Dialog_Key]
0D=SELECT
1B=CANCEL
"""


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
        write_bmp(self.s.path("bg.bmp"), 640, 480, fill=BACKGROUND)
        self.s.write_ini(INI.format(root=root))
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


if __name__ == "__main__":
    unittest.main()
