"""A share that stops answering never freezes the remote: folders, clips and deletions on the
project's FUSE share (share_fs.py) stalled, with real keys, checked on screen, on disk and by
the program's exit."""

import os
import shutil
import time
import unittest

from PIL import ImageChops

from harness import (ScreenProbe, XTestCase, band_rows, korvalen_ini, sample_clip, wait_for,
                     write_background)
from share_fs import ShareFs

LINE = 30
FOLDER = (255, 255, 0)  # the default folder colour, yellow
FILE = (255, 255, 255)  # the default file colour (and the note's), white
BORDER = (255, 0, 255)
ERROR_CAPTION = (0, 48, 128)  # the error box's caption bar


class ShareStallTest(XTestCase):
    """The root holds one folder, "share", where the share is mounted."""

    share_options = {}  # ShareFs's switches, for a subclass's kind of share

    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.root = self.s.path("root")
        self.source = self.s.path("source")
        os.makedirs(self.source)
        os.makedirs(os.path.join(self.root, "share"))
        self.share = None

    def tearDown(self):
        # The program first (it may hold the stalled mount), then the share, and only then
        # the session's folder, which holds the mount point: removing it earlier would walk
        # into the stalled share, and through it delete the source.
        if self.s.running():
            self.s.proc.kill()
        if self.share is not None:
            self.share.close()
        if self.s.proc is not None:
            self.s.proc.wait(10)
        super().tearDown()

    def start(self, timeout=15, config=None):
        """config: more [Config] keys and values."""
        self.share = ShareFs(self.source, os.path.join(self.root, "share"), **self.share_options)
        self.share.__enter__()
        write_background(self.s)
        self.s.write_ini(korvalen_ini(self.root, Config={
            "DirList_ParentDir": "..", "DirList_Timeout": timeout,
            "Dialog_BorderColor": "0xFF00FF", **(config or {})}))
        self.s.start()
        self.s.wait_window("Korvalen")
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)
        wait_for(lambda: self.row_colours(0) == {FOLDER} and self.band() == [0], timeout=15,
                 what="the root listed")

    # ---- the screen ----

    def band(self, img=None):
        return band_rows(img or self.s.screenshot(), self.origin, LINE)

    def row_colours(self, row, img=None):
        """The text colours (folder or file) drawn in a row."""
        img = img or self.s.screenshot()
        x0, y0 = self.origin
        cell = img.crop((x0 + 10, y0 + row * LINE + 2, x0 + 400, y0 + row * LINE + 28))
        return {c for _, c in cell.getcolors(1 << 20) if c in (FOLDER, FILE)}

    def rows_with_text(self, img=None):
        img = img or self.s.screenshot()
        return [r for r in range(12) if self.row_colours(r, img)]

    def note_shown(self):
        """The note stands in the first row, in the file colour, with no band and no rows."""
        img = self.s.screenshot()
        return self.band(img) == [] and self.row_colours(0, img) == {FILE} and \
            self.rows_with_text(img) == [0]

    def prompt_shown(self):
        img = self.s.screenshot()
        mask = ImageChops.darker(ImageChops.darker(
            img.split()[0].point(lambda v: 255 if v == BORDER[0] else 0),
            img.split()[1].point(lambda v: 255 if v == BORDER[1] else 0)),
            img.split()[2].point(lambda v: 255 if v == BORDER[2] else 0))
        return mask.getbbox() is not None

    def error_box_shown(self):
        return sum(1 for p in self.s.screenshot().getdata() if p == ERROR_CAPTION) > 1000

    def stop_returns_at_once(self):
        """STOP closes the player within a second (timed by a few pixels of the screen, which
        are quick to read; a screenshot may take longer than that on a loaded machine), and
        the list shows again with the cursor on the clip."""
        probe = ScreenProbe(self.x.display)
        self.addCleanup(probe.close)
        self.assertFalse(probe.shows_background(self.width, self.height), "the player is shown")
        started = time.monotonic()
        self.s.key("Escape", delay=0)
        wait_for(lambda: probe.shows_background(self.width, self.height), timeout=5,
                 interval=0.02, what="the player to close")
        self.assertLess(time.monotonic() - started, 1.5, "STOP returned to the list late")
        wait_for(lambda: self.band() == [1], timeout=5, what="the list again")

    def enter_stalled(self):
        self.share.stall()
        self.s.key("Return")
        self.share.wait_blocked(1)

    def confirm_a_deletion_on_a_stalled_share(self, names):
        """Lists a share holding names (three), asks to delete the first and stalls the share
        before the answer is confirmed."""
        for n in names:
            open(os.path.join(self.source, n), "wb").close()
        self.start(timeout=2)
        self.s.key("Return")
        wait_for(lambda: self.rows_with_text() == [0, 1, 2, 3], timeout=10, what="the share listed")
        self.s.key("Down")
        self.s.key("Delete")
        wait_for(self.prompt_shown, timeout=5, what="the question")
        self.share.stall()
        self.s.key("Return")

    # ---- the tests ----

    def test_a_stalled_folder_shows_the_note_back_leaves_it_and_cancel_ends_at_once(self):
        for n in ("x.avi", "y.avi"):
            open(os.path.join(self.source, n), "wb").close()
        self.start()
        self.enter_stalled()
        wait_for(self.note_shown, timeout=5, what="the note in place of the rows")
        # Other keys are ignored meanwhile; BACK returns to the root, its list as it was.
        self.s.key("Down")
        self.s.key("BackSpace")
        wait_for(lambda: self.row_colours(0) == {FOLDER} and self.band() == [0], timeout=5,
                 what="the root again")
        # Enter again, still stalled: CANCEL ends the program at once with status 0.
        self.s.key("Return")
        wait_for(self.note_shown, timeout=5, what="the note again")
        started = time.monotonic()
        self.s.key("Escape", delay=0)
        self.assertEqual(self.s.wait_exit(2), 0)
        self.assertLess(time.monotonic() - started, 2.0)

    def test_the_timeout_gives_the_prompt_and_once_released_the_folder_lists(self):
        for n in ("x.avi", "y.avi"):
            open(os.path.join(self.source, n), "wb").close()
        self.start(timeout=2)
        self.enter_stalled()
        wait_for(self.prompt_shown, timeout=8, what="the error prompt")
        self.s.key("Return")
        wait_for(lambda: not self.prompt_shown(), timeout=5, what="the prompt to close")
        wait_for(lambda: self.row_colours(0) == {FOLDER} and self.band() == [0], timeout=5,
                 what="the list where it was")
        self.assertTrue(self.s.running())
        self.share.release()
        self.s.key("Return")
        # The parent entry and the two clips.
        wait_for(lambda: self.rows_with_text() == [0, 1, 2], timeout=10, what="the share listed")

    def test_stop_during_a_stalled_clip_returns_at_once_and_the_list_takes_keys(self):
        shutil.copy(sample_clip("long.avi", seconds=120), os.path.join(self.source, "long.avi"))
        self.start()
        self.s.key("Return")
        wait_for(lambda: self.rows_with_text() == [0, 1], timeout=10, what="the share listed")
        self.s.key("Down")
        self.s.key("Return")
        # The picture fills the screen's middle; then every read stalls.
        wait_for(lambda: self.s.screenshot().getpixel((self.width // 2, self.height // 2)) !=
                 (0, 0, 0) and self.band() == [], timeout=15, what="the clip playing")
        self.share.stall()
        self.share.wait_blocked(1)
        self.stop_returns_at_once()
        # The list still takes keys while libmpv's reader is stuck, and CANCEL ends the
        # program at once all the same.
        self.s.key("BackSpace")
        wait_for(lambda: self.row_colours(0) == {FOLDER} and self.band() == [0], timeout=5,
                 what="the root again")
        self.assertTrue(self.s.running())
        self.s.key("Escape", delay=0)
        self.assertEqual(self.s.wait_exit(2), 0)

    def test_a_share_failing_mid_clip_gives_the_error_box_and_stop_closes_the_player(self):
        clip = os.path.join(self.source, "long.avi")
        shutil.copy(sample_clip("long.avi", seconds=120), clip)
        self.start()
        self.s.key("Return")
        wait_for(lambda: self.rows_with_text() == [0, 1], timeout=10, what="the share listed")
        # The share's disk fails some six seconds into the clip.
        self.share.eio_after(os.path.getsize(clip) // 20)
        self.s.key("Down")
        self.s.key("Return")
        wait_for(lambda: self.s.screenshot().getpixel((self.width // 2, self.height // 2)) !=
                 (0, 0, 0) and self.band() == [], timeout=15, what="the clip playing")
        wait_for(self.error_box_shown, timeout=30, what="the error box")
        self.s.key("Return")
        wait_for(lambda: not self.error_box_shown(), timeout=5, what="the error box to close")
        # The player stays, black, until STOP; the list has not come back by itself.
        self.assertEqual(self.band(), [])
        self.s.key("Escape")
        wait_for(lambda: self.band() == [1], timeout=5, what="the list again")
        self.assertFalse(self.error_box_shown())
        self.assertTrue(self.s.running())

    def test_stop_while_a_stalled_clip_opens_returns_at_once(self):
        shutil.copy(sample_clip("long.avi"), os.path.join(self.source, "long.avi"))
        self.start()
        self.s.key("Return")
        wait_for(lambda: self.rows_with_text() == [0, 1], timeout=10, what="the share listed")
        self.s.key("Down")
        self.enter_stalled()  # SELECT on the clip: opening it blocks, the list stays black
        self.s.key("Escape", delay=0)
        wait_for(lambda: self.band() == [1], timeout=5, what="the list again")
        self.s.key("Escape")
        self.assertEqual(self.s.wait_exit(2), 0)

    def test_delete_on_a_stalled_share_gives_the_prompt_and_deletes_nothing_else(self):
        names = ["x.avi", "y.avi", "z.avi"]
        self.confirm_a_deletion_on_a_stalled_share(names)
        wait_for(lambda: not self.prompt_shown(), timeout=5, what="the question to close")
        self.share.wait_blocked(1)
        wait_for(self.prompt_shown, timeout=8, what="the error prompt")
        self.s.key("Return")
        wait_for(lambda: not self.prompt_shown(), timeout=5, what="the prompt to close")
        self.assertTrue(self.s.running())
        self.share.release()
        # The one deletion asked for may complete now; nothing else goes.
        time.sleep(0.5)
        self.assertGreaterEqual(len(os.listdir(self.source)), len(names) - 1)
        self.assertTrue(self.s.running())


if __name__ == "__main__":
    unittest.main()
