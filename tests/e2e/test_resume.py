"""Play_Resume end to end: where a clip stopped is kept in the state file (on STOP, on SIGTERM,
every 10 s while it plays) and the next SELECT starts it there; a replaced file and a clip
stopped near its end start over; a damaged state file or one that cannot be written never
stops a clip; a clip played to its end is drawn in DirList_FontPlayedColor, one with a kept
position in DirList_FontResumeColor, a deleted or replaced one in DirList_FontColor again."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from harness import ScreenProbe, XTestCase, korvalen_ini, sample_clip, wait_for, write_background


def resume_ini(root, skip, resume=1, **config):
    """Play_Resume on (or off), skips of `skip` seconds, and rows big enough to tell the
    played colour; `config` adds [Config] keys."""
    return korvalen_ini(root, Config={
        "Play_Resume": resume, "Play_FlushSec": skip, "DirList_Top": 40, "DirList_Left": 20,
        "DirList_LineHeight": 40, "DirList_FontSize": 24, "DirList_FontColor": "0xFFFFFF",
        "DirList_FontPlayedColor": "0x0000FF", "DirList_FontResumeColor": "0x00FF00",
        **config}, Play_Key={"27": "FLUSHFF"})


PLAYED = (255, 0, 0)  # 0x0000FF: red, blue, green from the low byte up
HALF_WATCHED = (0, 255, 0)
NORMAL = (255, 255, 255)
ORIGIN = ((1024 - 640) // 2 + 20, (768 - 480) // 2 + 40)  # the list's first row on screen

# A clip long enough to skip around in (90 s of a small test picture, quick to make).
LONG = dict(name="resume.avi", size="160x90", rate=10, seconds=90)


def read_positions(path):
    """The state file as {clip key: (size, mtime ns, position ms, played)}: its "clip" lines
    (the key is the full path, or the path below DirRoot in a shared file); lines that do not
    read are left out, as the program leaves them out."""
    entries = {}
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return entries
    for line in data.split(b"\n"):
        fields = line.split(b"\t")
        if len(fields) < 7 or fields[0] != b"clip":
            continue
        name = fields[1].decode("utf-8", "replace").replace("\\t", "\t").replace("\\n", "\n")
        try:
            entries[name.replace("\\\\", "\\")] = (int(fields[2]), int(fields[3]),
                                                  int(fields[4]), fields[5] == b"1")
        except ValueError:
            continue
    return entries


def read_text(path):
    with open(path) as f:
        return f.read()


class ResumeSession:
    """Korvalen over a root folder of clips, its state folder inside the session's folder."""

    def __init__(self, case, clips, skip=20, state_home=None, session=None, root=None,
                 **config):
        """`session` and `root` (a folder holding the clips already) for a box of its own on
        another X server over a shared folder; `config` adds [Config] keys."""
        self.case = case
        self.s = session or case.session()
        self.root = root or self.s.path("root")
        if root is None:
            os.makedirs(self.root)
            for name, source in clips.items():
                shutil.copy(source, os.path.join(self.root, name))
        write_background(self.s)
        self.s.write_ini(resume_ini(self.root, skip, **config))
        self.probe = None
        self.state_home = state_home or self.s.path("state")
        self.positions = os.path.join(self.state_home, "korvalen", "positions")

    def clip(self, name):
        return os.path.join(self.root, name)

    def play_skip_stop(self):
        """SELECT, the player shown with no error box, one skip forward, then STOP."""
        self.play()
        time.sleep(1.5)
        self.case.assertTrue(self.player_shown(), "the player, no error box")
        self.s.key("Right")
        time.sleep(0.5)
        self.stop()

    def start(self):
        self.s.start(extra_env={"XDG_STATE_HOME": self.state_home})
        wait_for(lambda: len(self.s.windows("Korvalen")) == 1, timeout=15, what="the list")
        time.sleep(0.3)
        return self

    def player_shown(self):
        if self.probe is None:
            self.probe = ScreenProbe(self.s.display)
            self.case.addCleanup(self.probe.close)
        return not self.probe.shows_background(1024, 768)

    def play(self):
        self.s.key("Return")
        wait_for(self.player_shown, timeout=15, what="the player")

    def stop(self):
        self.s.key("Escape")
        wait_for(lambda: not self.player_shown(), timeout=10, what="the player to close")

    def kept(self, name):
        return read_positions(self.positions).get(self.clip(name))

    def wait_kept(self, name, predicate, what):
        return wait_for(lambda: (lambda e: e if e and predicate(e) else None)(self.kept(name)),
                        timeout=10, what=what)

    def played_rows(self, rows=2, colour=PLAYED):
        """Which of the first rows show text in the played colour (or another)."""
        img = self.s.screenshot()
        x0, y0 = ORIGIN
        found = []
        for r in range(rows):
            box = img.crop((x0, y0 + r * 40, x0 + 300, y0 + r * 40 + 40))
            if any(p == colour for p in box.getdata()):
                found.append(r)
        return found

    def first_row_in(self, colour):
        """Waits until the first row's text is in this one of the three colours alone."""
        others = [c for c in (PLAYED, HALF_WATCHED, NORMAL) if c != colour]
        wait_for(lambda: self.played_rows(1, colour) == [0] and
                 not any(self.played_rows(1, c) for c in others),
                 timeout=10, what=f"the first row in {colour}")


class ResumeTest(XTestCase):

    def test_stop_keeps_the_position_and_select_starts_a_few_seconds_earlier(self):
        r = ResumeSession(self, {"film.avi": sample_clip(**LONG)}).start()
        r.play()
        r.s.key("Right", "Right")  # 40 s in
        time.sleep(1.0)
        r.stop()
        _, _, first, played = r.wait_kept("film.avi", lambda e: e[2] >= 39000, "the stop kept")
        self.assertFalse(played)
        self.assertLess(first, 60000)
        self.assertEqual(os.stat(r.positions).st_mode & 0o777, 0o600)
        r.first_row_in(HALF_WATCHED)

        r.play()
        time.sleep(1.5)
        r.stop()
        # Started a few seconds before where it stopped; from the start it would be near 0
        # (and then nothing would be kept at all).
        _, _, second, _ = r.wait_kept("film.avi", lambda e: e[2] != first, "the second stop")
        self.assertGreaterEqual(second, first - 5000)
        self.assertLess(second, first + 10000)
        self.assertTrue(r.s.running())

        # Deleted, the clip is forgotten: put back under its name, it is a new clip.
        r.s.key("Delete")
        time.sleep(0.5)
        r.s.key("Return")
        wait_for(lambda: not os.path.exists(r.clip("film.avi")), timeout=10, what="the deletion")
        wait_for(lambda: r.kept("film.avi") is None, timeout=10, what="the position forgotten")
        shutil.copy(sample_clip(**LONG), r.clip("film.avi"))
        r.s.proc.send_signal(signal.SIGTERM)
        r.s.wait_exit(10)
        r.start()
        r.first_row_in(NORMAL)

    def test_sigterm_while_playing_keeps_the_position_and_so_do_ten_seconds_of_play(self):
        r = ResumeSession(self, {"film.avi": sample_clip(**LONG)}).start()
        r.play()
        r.s.key("Right", "Right")
        time.sleep(1.0)
        r.s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(r.s.wait_exit(10), 0)
        _, _, kept, _ = r.wait_kept("film.avi", lambda e: e[2] >= 39000, "the position on SIGTERM")

        # Started again, the clip resumes there; killed outright after more than ten seconds
        # of play, the position written meanwhile is still there.
        r.s.start(extra_env={"XDG_STATE_HOME": r.state_home})
        wait_for(lambda: len(r.s.windows("Korvalen")) == 1, timeout=15, what="the list again")
        time.sleep(0.3)
        r.play()
        time.sleep(12.5)
        r.s.proc.send_signal(signal.SIGKILL)
        r.s.proc.wait()
        _, _, later, _ = r.wait_kept("film.avi", lambda e: e[2] != kept, "a position written while playing")
        self.assertGreaterEqual(later, kept - 5000 + 8000)
        self.assertLess(later, kept + 15000)

    def test_a_replaced_file_starts_over(self):
        r = ResumeSession(self, {"film.avi": sample_clip(**LONG)}).start()
        r.play()
        r.s.key("Right", "Right")
        time.sleep(0.5)
        r.stop()
        size, mtime, _, _ = r.wait_kept("film.avi", lambda e: e[2] >= 39000, "the stop kept")
        # The same name, other bytes: a copy of another clip.
        shutil.copy(sample_clip("other.avi", size="160x90", rate=10, seconds=80), r.clip("film.avi"))
        r.play()
        time.sleep(1.5)
        r.stop()
        # Started from the start: stopped within its first seconds, nothing is kept for it.
        wait_for(lambda: r.kept("film.avi") is None or r.kept("film.avi")[2] < 10000,
                 timeout=10, what="the replaced file's position to go")
        self.assertTrue(r.s.running())
        r.first_row_in(NORMAL)

    def test_a_clip_stopped_near_its_end_starts_over_and_is_marked_played(self):
        r = ResumeSession(self, {"film.avi": sample_clip(**LONG)}, skip=43).start()
        r.play()
        r.s.key("Right", "Right")  # 86 s of 90: within the last 5 %
        r.stop()
        entry = r.wait_kept("film.avi", lambda e: e[3], "the clip marked played")
        self.assertEqual(entry[2], 0)
        wait_for(lambda: r.played_rows(1) == [0], timeout=10, what="the played colour")
        r.play()
        time.sleep(1.5)
        r.stop()
        # It started from the start: stopped 1.5 s in.
        _, _, position, played = r.wait_kept("film.avi", lambda e: e[2] > 0, "the second stop")
        self.assertLess(position, 10000)
        self.assertTrue(played)

    def test_a_clip_played_to_its_end_is_drawn_in_the_played_colour(self):
        short = sample_clip("short.avi", size="160x90", rate=10, seconds=2)
        r = ResumeSession(self, {"a.avi": short}).start()
        self.assertEqual(r.played_rows(1), [])
        r.play()
        wait_for(lambda: not r.player_shown(), timeout=15, what="the end of the clip")
        self.assertTrue(r.kept("a.avi")[3])
        r.first_row_in(PLAYED)
        # The mark is kept across runs.
        r.s.proc.send_signal(signal.SIGTERM)
        r.s.wait_exit(10)
        r.s.start(extra_env={"XDG_STATE_HOME": r.state_home})
        wait_for(lambda: r.played_rows(1) == [0], timeout=15, what="the mark after a restart")
        # Without Play_Resume nothing is marked.
        r.s.proc.send_signal(signal.SIGTERM)
        r.s.wait_exit(10)
        r.s.write_ini(resume_ini(r.root, 20, resume=0))
        r.start()
        time.sleep(1.0)
        self.assertEqual(r.played_rows(1), [])

    def _plays_untouched(self, r):
        """SELECT plays the clip: the player shows, no error box, STOP returns to the list."""
        r.start()
        r.play_skip_stop()
        time.sleep(0.5)
        self.assertFalse(r.player_shown())
        self.assertTrue(r.s.running())

    def test_a_damaged_state_file_is_ignored_and_rewritten(self):
        r = ResumeSession(self, {"film.avi": sample_clip(**LONG)})
        os.makedirs(os.path.dirname(r.positions))
        with open(r.positions, "wb") as f:
            f.write(os.urandom(4096) + b"\n/x\t1\t2\n" + bytes(range(256)))
        self._plays_untouched(r)
        entry = r.wait_kept("film.avi", lambda e: e[2] >= 19000, "the rewritten file")
        self.assertFalse(entry[3])

    def test_a_read_only_state_folder_never_stops_a_clip(self):
        r = ResumeSession(self, {"film.avi": sample_clip(**LONG)})
        folder = os.path.dirname(r.positions)
        os.makedirs(folder)
        with open(r.positions, "w") as f:
            f.write(f"{r.clip('film.avi')}\t1\t2\t600000\t0\n")
        before = read_text(r.positions)
        if os.geteuid() == 0:
            # Root writes through mode bits: a read-only file system holding the same file.
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder], check=True)
            undo = ["umount", folder]
            with open(r.positions, "w") as f:
                f.write(before)
            subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
        else:
            os.chmod(folder, 0o555)
            undo = ["chmod", "755", folder]
        try:
            self._plays_untouched(r)
            self.assertEqual(read_text(r.positions), before)
            self.assertEqual(sorted(os.listdir(folder)), ["positions"], "no temporary file left")
        finally:
            r.s.stop()
            subprocess.run(undo, check=True)


if __name__ == "__main__":
    unittest.main()
