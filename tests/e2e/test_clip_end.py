"""The end of a clip as the user meets it: Esc, bound to STOP in the player and to CANCEL in
the list, pressed just after a clip ended by itself does not quit; and a clip played on a
machine without a sound device writes nothing on stderr."""

import os
import shutil
import tempfile
import time
import unittest

from harness import (ListRows, ScreenProbe, XTestCase, fixture_clip, korvalen_ini, wait_for,
                     write_background)


class ClipEndTest(XTestCase):
    width, height = 1024, 768

    def start(self, extra_env=None, drop_env=()):
        """Korvalen on a root holding the 2-second clip.avi (with sound) alone."""
        s = self.session()
        for name in drop_env:
            s.env.pop(name, None)
        root = s.path("root")
        os.makedirs(root)
        shutil.copy(fixture_clip("clip.avi"), root)
        write_background(s)
        s.write_ini(korvalen_ini(root))
        s.start(extra_env=extra_env)
        rows = ListRows(["clip.avi"], ((self.width - 640) // 2, (self.height - 480) // 2))
        rows.wait(s, ["clip.avi"], 0, "the list")
        self.probe = ScreenProbe(self.x.display)
        self.addCleanup(self.probe.close)
        return s, rows

    def list_shown(self):
        return self.probe.shows_background(self.width, self.height)

    def play(self, s):
        """SELECT; returns once the player covers the list."""
        s.key("Return")
        wait_for(lambda: not self.list_shown(), timeout=15, what="the player")

    def wait_closed(self, timeout=15):
        """Watches the screen closely; returns the time the list showed again."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.list_shown():
                return time.monotonic()
            time.sleep(0.005)
        self.fail("the player did not close by itself")

    def test_escape_just_after_the_end_does_not_quit(self):
        s, rows = self.start()
        self.play(s)
        ended = self.wait_closed()
        time.sleep(max(0.0, ended + 0.1 - time.monotonic()))
        s.xdo("key", "Escape")
        pressed = time.monotonic() - ended
        self.assertLess(pressed, 0.5, "Esc was pressed too late to test the drop")
        time.sleep(1.5)
        self.assertTrue(s.running(), f"Esc {pressed:.2f} s after the end quit the program")
        rows.wait(s, ["clip.avi"], 0, "the list after the end")
        # Later, Esc is CANCEL again.
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)

    def test_a_clip_played_without_a_sound_device_writes_nothing(self):
        # No sound server either: a private runtime folder, and SDL's audio as the system has it.
        runtime = tempfile.mkdtemp(prefix="kv-e2e-run-")
        self.addCleanup(shutil.rmtree, runtime, True)
        os.chmod(runtime, 0o700)
        self.assertFalse(os.path.exists("/dev/snd/controlC0"), "this machine has a sound card")
        s, rows = self.start(extra_env={"XDG_RUNTIME_DIR": runtime},
                             drop_env=("SDL_AUDIODRIVER", "PULSE_SERVER", "PIPEWIRE_REMOTE",
                                       "PIPEWIRE_DEBUG"))
        self.play(s)
        self.wait_closed()
        rows.wait(s, ["clip.avi"], 0, "the list after the clip")
        time.sleep(1.0)
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)
        with open(s.path("output.log"), "rb") as f:
            self.assertEqual(f.read().decode(errors="replace"), "")


if __name__ == "__main__":
    unittest.main()
