"""Play_MatchRefreshRate on X: Xorg's dummy driver with one 1920x1080 output offering 60, 50,
24 and (added through xrandr) 23.976 Hz. A clip switches the monitor to the mode of its frame rate before its first
picture shows, and the monitor's own 60 Hz comes back after STOP, after the clip's end, after
a failure's error box and STOP, and on SIGTERM before the program ends; a clip whose rate the
60 Hz fits already, or that no mode fits, and any clip with the key off, change nothing."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from Xlib import X, display as xdisplay
from Xlib.ext import randr

from harness import Session, wait_for
from refresh_rate import XorgRates, is_magenta, prepare, rate_clip
from share_fs import ShareFs

WIDTH, HEIGHT = 1920, 1080

class Monitor:
    """The dummy's first output as RandR tells it: its mode's rate, and a few pixels of the
    screen, each read over one connection in well under a millisecond."""

    def __init__(self, display_name):
        self.d = xdisplay.Display(display_name)
        self.root = self.d.screen().root

    def close(self):
        self.d.close()

    def rate(self):
        """The CRTC at (0, 0)'s refresh rate in hertz, to the thousandth."""
        resources = randr.get_screen_resources_current(self.root)
        modes = {m.id: m for m in resources.modes}
        for crtc in resources.crtcs:
            info = randr.get_crtc_info(self.d, crtc, resources.config_timestamp)
            if info.mode and (info.x, info.y) == (0, 0):
                m = modes[info.mode]
                return round(m.dot_clock / (m.h_total * m.v_total), 3)
        return None

    def picture_shown(self):
        """The clip's magenta in a corner the list leaves black and in the middle."""
        for x, y in ((100, 100), (WIDTH // 2, HEIGHT // 2)):
            data = self.root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
            if not is_magenta((data[2], data[1], data[0])):
                return False
        return True


class RefreshRateOnXTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XorgRates(WIDTH, HEIGHT).start()
        cls.env = dict(os.environ, DISPLAY=cls.x.display)
        cls.monitor = Monitor(cls.x.display)

    @classmethod
    def tearDownClass(cls):
        cls.monitor.close()
        cls.x.stop()

    def setUp(self):
        self.s = Session(self.x.display)
        self.share = None

    def new_session(self):
        self.s.stop()
        self.s = Session(self.x.display)

    def tearDown(self):
        # The program, then the share, then the session's folder, which holds the mount
        # point (removing it first would delete the source through the share).
        if self.share is not None:
            if self.s.running():
                self.s.proc.kill()
                self.s.proc.wait(10)
            self.share.close()
        self.s.stop()
        # The next test starts at 60 Hz, whatever this one left.
        subprocess.run(["xrandr", "--output", "DUMMY0", "--mode", "1920x1080"], env=self.env,
                       check=True)

    def xrandr(self, *args):
        subprocess.run(["xrandr", *args], env=self.env, check=True, capture_output=True)

    def start(self, rate, seconds=20, match=True, root=None, extra_env=None):
        prepare(self.s, rate_clip(rate, seconds), match, root)
        self.s.start(extra_env=extra_env)
        self.s.wait_window("Korvalen")
        time.sleep(0.5)
        self.assertEqual(self.monitor.rate(), 60.0)

    def play(self):
        """SELECT; returns the monitor's rate read right after the first screen showing the
        clip's picture (the screen read first, then the rate: 60 Hz there means the picture
        was shown at the wrong rate)."""
        self.s.key("Return", delay=0)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.monitor.picture_shown():
                return self.monitor.rate()
            time.sleep(0.001)
        self.fail(f"the clip's picture never showed: {self.s.output()}")

    def wait_rate(self, hertz, what):
        wait_for(lambda: self.monitor.rate() == hertz, timeout=10, interval=0.01,
                 what=f"{hertz} Hz {what} (now {self.monitor.rate()})")

    def assert_stays(self, what, seconds=1.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.monitor.rate(), 60.0, what)
            time.sleep(0.02)

    def stop_and_back(self):
        self.s.key("Escape", delay=0)
        self.wait_rate(60.0, "after STOP")
        wait_for(lambda: not self.monitor.picture_shown(), timeout=10, what="the list again")

    def test_a_24_fps_clip_plays_at_24_hz_from_its_first_picture_and_stop_restores_60(self):
        self.start("24")
        self.assertEqual(self.play(), 24.0, "the first picture showed at the old rate")
        time.sleep(0.5)
        self.assertEqual(self.monitor.rate(), 24.0)
        self.stop_and_back()
        # The next clip switches again.
        self.assertEqual(self.play(), 24.0)
        self.stop_and_back()
        self.s.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0)
        self.assertEqual(self.monitor.rate(), 60.0)

    def test_the_clips_end_restores_the_mode(self):
        self.start("24", seconds=2)
        self.assertEqual(self.play(), 24.0)
        wait_for(lambda: not self.monitor.picture_shown(), timeout=10, what="the clip's end")
        self.wait_rate(60.0, "after the clip's end")
        self.assertTrue(self.s.running())

    def test_sigterm_while_playing_restores_the_mode_before_the_program_ends(self):
        self.start("24")
        self.assertEqual(self.play(), 24.0)
        self.s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.s.wait_exit(10), 0)
        # No wait: the mode was back before the program was gone.
        self.assertEqual(self.monitor.rate(), 60.0)

    def test_sigint_too(self):
        self.start("24")
        self.assertEqual(self.play(), 24.0)
        self.s.proc.send_signal(signal.SIGINT)
        self.s.wait_exit(10)
        self.assertEqual(self.monitor.rate(), 60.0)

    def test_a_failure_keeps_the_mode_until_stop_closes_the_player(self):
        clip = rate_clip("24", seconds=60)
        source = self.s.path("source")
        os.makedirs(source)
        shutil.copy(clip, source)
        mount = self.s.path("share")
        self.share = ShareFs(source, mount).__enter__()
        # The share fails some three seconds into the clip.
        self.share.eio_after(os.path.getsize(clip) // 20)
        prepare(self.s, None, root=mount)
        self.s.start()
        self.s.wait_window("Korvalen")
        time.sleep(0.5)
        self.assertEqual(self.play(), 24.0)
        error_box = (0, 48, 128)  # its caption bar
        wait_for(lambda: error_box in {self.s.screenshot().getpixel((x, HEIGHT // 2 - 60))
                                        for x in range(WIDTH // 2 - 50, WIDTH // 2 + 50, 10)},
                 timeout=30, what="the error box")
        self.s.key("Return")
        self.assertEqual(self.monitor.rate(), 24.0, "the black player is still shown")
        self.stop_and_back()
        self.assertTrue(self.s.running())

    def test_each_rate_its_mode(self):
        for rate, hertz in (("25", 50.0), ("24000/1001", 23.976)):
            with self.subTest(rate=rate):
                self.new_session()
                self.start(rate)
                self.assertEqual(self.play(), hertz)
                self.stop_and_back()

    def test_no_change_where_60_hz_fits_or_no_mode_does_or_the_key_is_off(self):
        for rate, match in (("60", True), ("17", True), ("24", False)):
            with self.subTest(rate=rate, match=match):
                self.new_session()
                self.start(rate, match=match)
                self.assertEqual(self.play(), 60.0)
                self.assert_stays(f"a {rate} fps clip changed the mode")
                self.stop_and_back()

    def test_a_swaysock_left_from_another_session_leaves_it_to_randr(self):
        self.start("24", extra_env={"SWAYSOCK": self.s.path("no-sway.sock")})
        self.assertEqual(self.play(), 24.0)
        self.stop_and_back()

    def test_24_hz_is_no_mode_for_23_976(self):
        self.xrandr("--delmode", "DUMMY0", "1920x1080_23.976")
        self.addCleanup(self.xrandr, "--addmode", "DUMMY0", "1920x1080_23.976")
        self.start("24000/1001")
        self.assertEqual(self.play(), 60.0)
        self.assert_stays("a 23.976 fps clip went to another mode")


if __name__ == "__main__":
    unittest.main()
