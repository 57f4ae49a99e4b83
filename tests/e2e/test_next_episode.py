"""Play_Next end to end: a clip that ends by itself is followed, after the next-episode box's
countdown over its last picture, by the next video file of its folder; SELECT in the box plays
it at once, STOP returns to the list on the clip that ended; after the folder's last file the
list comes back, its cursor on the clip played last."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import ListRows, ScreenProbe, XTestCase, korvalen_ini, near, wait_for, write_background

# Three two-second clips of one colour each, so the screen tells which one plays.
CLIPS = {"a.avi": (255, 0, 0), "b.avi": (0, 255, 0), "c.avi": (0, 0, 255)}
BOX = (0x00, 0x00, 0x66)  # Dialog_BackColor's default, 0x660000
W, H = 1024, 768


def coloured_clip(folder, name, rgb, seconds=2):
    path = os.path.join(folder, name)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                    "-i", "color=c=0x%02x%02x%02x:size=160x90:rate=10:duration=%d" % (*rgb, seconds),
                    "-c:v", "mpeg4", "-q:v", "2", "-an", path], check=True, capture_output=True)


class NextEpisodeTest(XTestCase):
    width, height = W, H

    def start(self):
        s = self.session()
        root = s.path("root")
        os.makedirs(root)
        for name, rgb in CLIPS.items():
            coloured_clip(root, name, rgb)
        write_background(s)
        s.write_ini(korvalen_ini(root, Config={"Play_Next": 1}))
        s.start()
        self.rows = ListRows(list(CLIPS), ((W - 640) // 2, (H - 480) // 2))
        self.rows.wait(s, list(CLIPS), 0, "the list")
        self.probe = ScreenProbe(self.x.display)
        self.addCleanup(self.probe.close)
        return s

    def playing(self):
        """The clip whose colour fills the screen's middle, if any."""
        centre = self.probe.pixel(W // 2, H // 3)
        return next((n for n, rgb in CLIPS.items() if near(centre, rgb, 40)), None)

    def box_shown(self):
        return any(self.probe.pixel(W // 2, y) == BOX for y in range(H // 2, H, 8))

    def wait_playing(self, name, timeout=15):
        wait_for(lambda: self.playing() == name and not self.box_shown(), timeout=timeout,
                 what=f"{name} playing")

    def wait_box_over(self, name):
        """The box shows over the last picture of `name`; returns when it appeared."""
        wait_for(self.box_shown, timeout=10, what=f"the box after {name}")
        self.assertEqual(self.playing(), name, "the last picture stays under the box")
        return time.monotonic()

    def test_each_clip_follows_after_the_countdown_and_the_last_returns_to_the_list(self):
        s = self.start()
        s.key("Return")
        self.wait_playing("a.avi")
        for ended, following in (("a.avi", "b.avi"), ("b.avi", "c.avi")):
            shown = self.wait_box_over(ended)
            self.wait_playing(following, timeout=10)
            waited = time.monotonic() - shown
            self.assertGreater(waited, 4.0, f"{following} came after the countdown")
            self.assertLess(waited, 7.5)
        # After the folder's last file: the list, its cursor on that file, no box.
        self.rows.wait(s, list(CLIPS), 2, "the list after the last clip")
        self.assertFalse(self.box_shown())
        self.assertTrue(s.running())

    def test_select_plays_at_once_and_stop_returns_to_the_clip_that_ended(self):
        s = self.start()
        s.key("Return")
        self.wait_playing("a.avi")
        self.wait_box_over("a.avi")
        pressed = time.monotonic()
        s.key("Return")
        self.wait_playing("b.avi", timeout=5)
        self.assertLess(time.monotonic() - pressed, 3.0, "SELECT did not wait for the countdown")
        self.wait_box_over("b.avi")
        s.key("Escape")
        # Esc is STOP in the box: back to the list on b, the program still running (the list's
        # CANCEL is Esc too).
        self.rows.wait(s, list(CLIPS), 1, "the list on the clip that ended", timeout=5)
        time.sleep(1.0)
        self.assertTrue(s.running())
        self.assertFalse(self.box_shown())


if __name__ == "__main__":
    unittest.main()
