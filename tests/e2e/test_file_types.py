"""DirList_Extensions: .mkv and .mp4 clips are listed and play when the key names them, and
are not listed without it (the four default types only)."""

import os
import shutil
import time
import unittest

from harness import (BACKGROUND, ListRows, XTestCase, korvalen_ini, sample_clip, wait_for,
                     write_background)


class FileTypesTest(XTestCase):
    width, height = 1024, 768

    def start(self, extensions):
        """Korvalen with DirList_Extensions set to `extensions` (None: no such key)."""
        s = self.session()
        root = s.path("root")
        os.makedirs(root)
        # 2-second clips, so that each ends by itself.
        shutil.copy(sample_clip("clip.mkv", seconds=2), os.path.join(root, "Film.MKV"))
        shutil.copy(sample_clip("clip.mp4", seconds=2), os.path.join(root, "holiday.mp4"))
        open(os.path.join(root, "notes.txt"), "wb").close()
        open(os.path.join(root, "old.avi"), "wb").close()
        write_background(s)
        s.write_ini(korvalen_ini(root, Config={"DirList_Lines": 16,
                                               "DirList_Extensions": extensions}))
        s.start()
        rows = ListRows(["Film.MKV", "holiday.mp4", "old.avi", "notes.txt"],
                        ((self.width - 640) // 2, (self.height - 480) // 2))
        return s, rows

    def player_shown(self, s):
        """Whether a window covering the screen shows a picture (the test pattern is bright
        where the list's background is a flat blue)."""
        img = s.screenshot()
        lit = sum(1 for x in range(0, self.width, 16)
                  if sum(img.getpixel((x, self.height // 2))) > 200 and
                  img.getpixel((x, self.height // 2)) != BACKGROUND)
        return lit > self.width // 64

    def test_listed_and_played_with_the_key(self):
        s, rows = self.start(".mkv, MP4;  wmv")
        rows.wait(s, ["Film.MKV", "holiday.mp4"], 0, "the mkv and mp4 clips listed")
        for row, name in ((0, "Film.MKV"), (1, "holiday.mp4")):
            with self.subTest(name):
                s.key("Return")
                wait_for(lambda: self.player_shown(s), timeout=15, what=f"{name} playing")
                # A 2-second clip: the player closes by itself at its end, and the list
                # takes keys again 0.7 s later.
                rows.wait(s, ["Film.MKV", "holiday.mp4"], row, f"the list after {name}")
                time.sleep(1.0)
                if row == 0:
                    s.key("Down")
                    rows.wait(s, ["Film.MKV", "holiday.mp4"], 1, "the cursor on the mp4")
        self.assertTrue(s.running())
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)

    def test_not_listed_without_the_key(self):
        for extensions in (None, ""):
            with self.subTest("no key" if extensions is None else "DirList_Extensions="):
                s, rows = self.start(extensions)
                rows.wait(s, ["old.avi"], 0, "only the default types listed")
                s.stop()


if __name__ == "__main__":
    unittest.main()
