"""Quitting never waits for a share: on a share whose stalled calls ignore their caller's
interrupts, as sshfs, rclone's mount and gvfs do (a thread in such a call cannot be ended, not
even by SIGKILL), the program still ends at once, because its own threads never make those
calls: its helper processes do, the positions file's on the share (Play_StateFile) too. A
helper left stuck ends by itself once the share answers.
The stall tests of test_share_stall.py that end the program run here on such a share too."""

import ctypes
import os
import shutil
import signal
import subprocess
import time
import unittest

import dbusmock

from harness import sample_clip, wait_for
import test_share_stall

PR_SET_CHILD_SUBREAPER = 36


def descendants(pid):
    """The processes below pid, children first."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
    found, frontier = [], [pid]
    while frontier:
        children = [p for p, parent in parents.items() if parent in frontier]
        found += children
        frontier = children
    return found


def gone(pid):
    """Whether the process has ended and been reaped (by this process, when it came here)."""
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass
    return not os.path.exists(f"/proc/{pid}")


class UnansweredInterruptsTest(test_share_stall.ShareStallTest, dbusmock.DBusTestCase):
    share_options = {"ignore_interrupts": True}

    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()
        # A helper left stuck outlives the program; orphaned, it comes to the nearest
        # subreaper, as it would to a session's manager or init, which reaps it.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    @classmethod
    def tearDownClass(cls):
        dbusmock.DBusTestCase.tearDownClass()

    def cancel_ends_at_once(self):
        started = time.monotonic()
        self.s.key("Escape", delay=0)
        self.assertEqual(self.s.wait_exit(2), 0)
        self.assertLess(time.monotonic() - started, 2.0)

    def helpers_end_once_released(self, helpers):
        """The program has ended; its helper stuck on the share still waits there (the
        program did not wait for it) and ends, with every other helper, once released."""
        self.assertTrue(helpers, "the program made no helper")
        self.assertFalse(all(gone(p) for p in helpers), "no helper was stuck on the share")
        self.share.release()
        wait_for(lambda: all(gone(p) for p in helpers), timeout=5,
                 what="the program's helpers to end")

    def test_cancel_in_a_stalled_folder_ends_at_once_and_the_helpers_end_once_released(self):
        open(os.path.join(self.source, "x.avi"), "wb").close()
        self.start()
        self.enter_stalled()
        wait_for(self.note_shown, timeout=5, what="the note in place of the rows")
        helpers = descendants(self.s.proc.pid)
        self.cancel_ends_at_once()
        self.helpers_end_once_released(helpers)

    def test_delete_on_a_stalled_share_then_cancel_ends_at_once_deleting_only_what_was_asked(self):
        names = ["x.avi", "y.avi", "z.avi"]
        self.confirm_a_deletion_on_a_stalled_share(names)
        self.share.wait_blocked(1)
        wait_for(self.prompt_shown, timeout=8, what="the error prompt")
        self.s.key("Return")
        wait_for(lambda: not self.prompt_shown(), timeout=5, what="the prompt to close")
        helpers = descendants(self.s.proc.pid)
        self.cancel_ends_at_once()
        self.helpers_end_once_released(helpers)
        # Only x.avi, the one confirmed, may have gone.
        self.assertLessEqual({"y.avi", "z.avi"}, set(os.listdir(self.source)))

    def test_stop_with_the_positions_file_on_a_stalled_share_then_cancel_ends_at_once(self):
        """The positions file beside the library, on the share: STOP hands the position to
        it, whose lock, reads and writes a helper makes; stuck there, it holds no end."""
        # Local, after the share's folder: only the positions file is on the share.
        shutil.copy(sample_clip("long.avi", seconds=120), os.path.join(self.root, "video.avi"))
        shared = os.path.join(self.source, "state")
        self.start(config={"Play_Resume": 1,
                           "Play_StateFile": os.path.join(self.root, "share", "state")})
        wait_for(lambda: os.path.exists(shared), timeout=10, what="the shared file made")
        self.s.key("Down")
        self.s.key("Return")
        wait_for(lambda: self.s.screenshot().getpixel((self.width // 2, self.height // 2)) !=
                 (0, 0, 0) and self.band() == [], timeout=15, what="the clip playing")
        time.sleep(6)  # past the few seconds a resume goes back: a position worth keeping
        self.share.stall()
        self.stop_returns_at_once()
        self.share.wait_blocked(1)
        helpers = descendants(self.s.proc.pid)
        self.cancel_ends_at_once()
        self.helpers_end_once_released(helpers)

    def test_exit_mode_1_asks_the_session_to_end_and_the_program_ends(self):
        logind, logind_obj = self.spawn_server_template("logind", {}, stdout=subprocess.DEVNULL)
        self.addCleanup(logind.wait)
        self.addCleanup(logind.terminate)
        self.s.env.update(DBUS_SYSTEM_BUS_ADDRESS=os.environ["DBUS_SYSTEM_BUS_ADDRESS"],
                          XDG_SESSION_ID="c7")
        open(os.path.join(self.source, "x.avi"), "wb").close()
        self.start(config={"ExitMode": 1})
        self.enter_stalled()
        wait_for(self.note_shown, timeout=5, what="the note in place of the rows")
        started = time.monotonic()
        self.s.key("Escape", delay=0)
        wait_for(lambda: [c for c in logind_obj.GetCalls() if c[1] == "TerminateSession"],
                 timeout=2, interval=0.02, what="TerminateSession call")
        # Ending the session, logind sends its processes SIGTERM.
        self.s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.s.wait_exit(2), 0)
        self.assertLess(time.monotonic() - started, 2.0)

    # Run here as well: a stalled folder (BACK, another entry, CANCEL), a clip that stalls
    # while it plays and one whose opening stalls (STOP, CANCEL), each ending at once.
    test_the_timeout_gives_the_prompt_and_once_released_the_folder_lists = None
    test_a_share_failing_mid_clip_gives_the_error_box_and_stop_closes_the_player = None
    test_delete_on_a_stalled_share_gives_the_prompt_and_deletes_nothing_else = None


if __name__ == "__main__":
    unittest.main()
