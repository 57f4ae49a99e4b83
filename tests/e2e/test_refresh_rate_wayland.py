"""Play_MatchRefreshRate on sway: a headless sway's 1920x1080 output, which lists no modes and
takes any (Korvalen offers it the usual video rates), asked and set over sway's IPC natively
and through Xwayland (whose RandR modes are not the output's). The output's mode, as
`swaymsg -t get_outputs` reports it, is the clip's rate when its first picture shows and 60 Hz
again after STOP, after the clip's end and on SIGTERM; a 60 fps or 17 fps clip, or the key
off, change nothing. One sway and one keyboard for the module."""

import signal
import subprocess
import time
import unittest

from harness import wait_for
from refresh_rate import is_magenta, prepare, rate_clip
from wayland import Compositor, WaylandSession, as_user

WIDTH, HEIGHT = 1920, 1080


def setUpModule():
    Compositor.start(WIDTH, HEIGHT)


def tearDownModule():
    Compositor.stop()


class RefreshRateOnSway:
    native = True

    def setUp(self):
        self.sway, self.keyboard = Compositor.sway, Compositor.keyboard
        self.s = None
        self.new_session()

    def new_session(self):
        if self.s is not None:
            self.s.stop()
        self.s = WaylandSession(self.sway, native=self.native)
        # What sway's own `exec` gives the programs it starts.
        self.s.env["SWAYSOCK"] = self.sway.socket()

    def tearDown(self):
        self.s.stop()
        wait_for(lambda: not self.sway.views(), timeout=10, what="no window left on sway")
        self.sway.msg("output", "HEADLESS-1", "mode", "--", "--custom", "1920x1080@60Hz")

    def refresh(self):
        return self.sway.outputs()[0]["current_mode"]["refresh"]

    def picture_shown(self):
        """The clip's magenta at two places of the output (grim reads only those)."""
        for x, y in ((100, 100), (WIDTH // 2, HEIGHT // 2)):
            shot = subprocess.run(as_user(["grim", "-g", f"{x},{y} 1x1", "-t", "ppm", "-"]),
                                  env=self.sway.env, capture_output=True, timeout=10)
            if shot.returncode != 0 or not is_magenta(tuple(shot.stdout[-3:])):
                return False
        return True

    def start(self, rate, seconds=20, match=True):
        prepare(self.s, rate_clip(rate, seconds), match)
        self.s.start()
        wait_for(self.s.view, timeout=20, what=f"Korvalen's window ({self.s.output()})")
        time.sleep(0.5)
        self.assertEqual(self.refresh(), 60000)

    def play(self):
        """SELECT; the output's rate read right after the screen first showed the picture."""
        self.keyboard.key("Return", delay=0)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.picture_shown():
                return self.refresh()
        self.fail(f"the clip's picture never showed: {self.s.output()}")

    def wait_refresh(self, millihertz, what):
        wait_for(lambda: self.refresh() == millihertz, timeout=10, interval=0.02,
                 what=f"{millihertz} mHz {what} (now {self.refresh()})")

    def test_a_24_fps_clip_plays_at_24_hz_and_stop_gives_60_back(self):
        self.start("24")
        self.assertEqual(self.play(), 24000, "the first picture showed at the old rate")
        self.keyboard.key("Escape", delay=0)
        self.wait_refresh(60000, "after STOP")
        wait_for(lambda: not self.picture_shown(), timeout=10, what="the list again")
        # 23.976 Hz is offered too.
        self.new_session()
        self.start("24000/1001", seconds=2)
        self.assertEqual(self.play(), 23976)
        self.wait_refresh(60000, "after the clip's end")
        self.assertTrue(self.s.running())

    def test_sigterm_gives_60_back_before_the_program_ends(self):
        self.start("25")
        self.assertEqual(self.play(), 25000)
        self.s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.s.wait_exit(10), 0)
        self.assertEqual(self.refresh(), 60000)

    def test_no_change_where_60_hz_fits_or_no_rate_does_or_the_key_is_off(self):
        for rate, match in (("60", True), ("17", True), ("24", False)):
            with self.subTest(rate=rate, match=match):
                self.new_session()
                self.start(rate, match=match)
                self.assertEqual(self.play(), 60000)
                time.sleep(0.5)
                self.assertEqual(self.refresh(), 60000)
                self.keyboard.key("Escape")
                wait_for(lambda: not self.picture_shown(), timeout=10, what="the list again")


class NativeTest(RefreshRateOnSway, unittest.TestCase):
    native = True


class XwaylandTest(RefreshRateOnSway, unittest.TestCase):
    native = False

    def test_without_swaysock_xwaylands_made_up_modes_are_left_alone(self):
        del self.s.env["SWAYSOCK"]
        self.start("24")
        self.assertEqual(self.play(), 60000)
        time.sleep(0.5)
        self.assertEqual(self.refresh(), 60000)


if __name__ == "__main__":
    unittest.main()
