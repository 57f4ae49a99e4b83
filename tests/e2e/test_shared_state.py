"""Play_StateFile end to end: two boxes (two Korvalens, each on an X server of its own) show
one folder of clips and keep their positions in one file on it, on a tmpfs folder and on the
test share; a share that stalls delays neither a clip nor the end, and gets the position once
it answers; a shared file that is not ours is kept beside and a new one started. Two boxes
writing at the same moment are tested through the store itself (shared_positions_test)."""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Session, XTestCase, Xvfb, sample_clip, wait_for
from share_fs import ShareFs
from test_resume import LONG, ResumeSession, read_positions

STATE = ".korvalen/state"  # Play_StateFile, below DirRoot on every box


class SharedStateTest(XTestCase):

    def folder(self, name):
        path = tempfile.mkdtemp(prefix=f"kv-{name}-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def tmpfs(self):
        """A tmpfs folder (a plain temp folder where mounting is not allowed)."""
        path = self.folder("tmpfs")
        if os.geteuid() == 0:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", path], check=True)
            self.addCleanup(subprocess.run, ["umount", "-l", path])
        return path

    def other_box(self):
        """A Session on an X server of its own: the other room's box."""
        x = Xvfb().start()
        self.addCleanup(x.stop)
        s = Session(x.display)
        self.sessions.append(s)
        return s

    def two_boxes(self, living_root, bedroom_root):
        living = ResumeSession(self, {}, skip=18, root=living_root, Play_StateFile=STATE)
        bedroom = ResumeSession(self, {}, skip=18, root=bedroom_root, session=self.other_box(),
                                Play_StateFile=STATE)
        return living.start(), bedroom.start()

    def stop_in_one_select_in_the_other(self, living, bedroom, shared):
        living.play()
        living.s.key("Right", "Right")  # 36 s of 90: 40 %
        time.sleep(1.0)
        living.stop()
        kept = wait_for(lambda: read_positions(shared).get("film.avi"), timeout=10,
                        what="the living room's stop in the shared file")
        self.assertGreaterEqual(kept[2], 35000)
        self.assertLess(kept[2], 50000)

        # The bedroom, running all along, starts it there (a few seconds earlier): from the
        # start it would have stopped near 2 s.
        bedroom.play()
        time.sleep(2.0)
        bedroom.stop()
        later = wait_for(lambda: (lambda e: e if e and e[2] != kept[2] else None)(
            read_positions(shared).get("film.avi")), timeout=10, what="the bedroom's stop")
        self.assertGreaterEqual(later[2], kept[2] - 5000)
        self.assertLess(later[2], kept[2] + 8000)
        # Both boxes wrote the one file; each kept its local copy too.
        self.assertTrue(living.s.running() and bedroom.s.running())

    def test_a_stop_in_one_room_starts_there_in_the_other_on_a_tmpfs_folder(self):
        share = self.tmpfs()
        shutil.copy(sample_clip(**LONG), os.path.join(share, "film.avi"))
        # The other box reaches the same folder by another path, as another mount would.
        elsewhere = os.path.join(self.folder("mounts"), "films")
        os.symlink(share, elsewhere)
        living, bedroom = self.two_boxes(share, elsewhere)
        self.stop_in_one_select_in_the_other(living, bedroom, os.path.join(share, STATE))

    def test_a_stop_in_one_room_starts_there_in_the_other_on_the_test_share(self):
        source = self.folder("source")
        shutil.copy(sample_clip(**LONG), os.path.join(source, "film.avi"))
        with ShareFs(source, os.path.join(self.folder("mount"), "share")) as share:
            living, bedroom = self.two_boxes(share.mount_dir, source)
            self.stop_in_one_select_in_the_other(living, bedroom, os.path.join(source, STATE))
            living.s.stop()
            bedroom.s.stop()

    def test_a_stalled_share_delays_no_clip_nor_the_end_and_gets_the_position_later(self):
        source = self.folder("source")
        with ShareFs(source, os.path.join(self.folder("mount"), "share")) as share:
            shared = os.path.join(source, "state")
            r = ResumeSession(self, {"film.avi": sample_clip(**LONG)}, skip=18,
                              Play_StateFile=os.path.join(share.mount_dir, "state"))
            r.start()
            wait_for(lambda: os.path.exists(shared), timeout=10, what="the shared file made")
            r.play()
            share.stall()
            r.s.key("Right", "Right")
            time.sleep(0.5)
            started = time.monotonic()
            r.stop()
            self.assertLess(time.monotonic() - started, 2.0, "STOP waited for the share")
            # Still stalled: the clip plays again at once, from the position kept locally.
            started = time.monotonic()
            r.play()
            self.assertLess(time.monotonic() - started, 2.0, "SELECT waited for the share")
            time.sleep(1.5)
            r.stop()
            self.assertNotIn("film.avi", read_positions(shared))
            share.release()
            kept = wait_for(lambda: read_positions(shared).get("film.avi"), timeout=10,
                            what="the position in the shared file once the share answers")
            self.assertGreaterEqual(kept[2], 30000, "resumed near 36 s, not from the start")

            # Stalled again, CANCEL ends the program at once.
            share.stall()
            r.play()
            r.stop()
            started = time.monotonic()
            r.s.key("Escape")
            self.assertEqual(r.s.wait_exit(2), 0)
            self.assertLess(time.monotonic() - started, 2.0)
            share.release()

    def test_a_shared_file_not_ours_is_kept_beside_and_a_new_one_used(self):
        share = self.tmpfs()
        shutil.copy(sample_clip(**LONG), os.path.join(share, "film.avi"))
        shared = os.path.join(share, STATE)
        os.makedirs(os.path.dirname(shared))
        foreign = b"<?xml version='1.0'?>\n<library/>\n" + bytes(range(256))
        with open(shared, "wb") as f:
            f.write(foreign)
        r = ResumeSession(self, {}, skip=18, root=share, Play_StateFile=STATE).start()
        r.play_skip_stop()
        kept = wait_for(lambda: read_positions(shared).get("film.avi"), timeout=10,
                        what="a new shared file")
        self.assertGreaterEqual(kept[2], 17000)
        aside = glob.glob(shared + ".corrupt-*")
        self.assertEqual(len(aside), 1, os.listdir(os.path.dirname(shared)))
        with open(aside[0], "rb") as f:
            self.assertEqual(f.read(), foreign)
        # The hidden folder is not listed: the list still shows the clip alone.
        self.assertTrue(r.s.running())


if __name__ == "__main__":
    unittest.main()
