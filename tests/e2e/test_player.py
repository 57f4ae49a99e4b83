"""The player started from the list for real: Enter on a clip, the picture on screen,
Esc and the end of the clip back to the list, and the player on the second of two monitors."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import (BACKGROUND, PROGRAM_LIST_LAYOUT, Desktop, XTestCase, XorgTwoMonitors,
                     korvalen_ini, make_clips, sample_clip, wait_for, write_background)

ERROR_CAPTION = (0, 48, 128)  # the error box's caption bar


_CLIPS = None


def clips():
    """The fixture clips, made once for this module."""
    global _CLIPS
    if _CLIPS is None:
        _CLIPS = tempfile.mkdtemp(prefix="kv-e2e-clips-")
        make_clips(_CLIPS)
        # A longer clip: the screen checks must not race the end of a 2-second one. A
        # minute of 4096x2160 pictures takes the player a second or more to open.
        shutil.copy(sample_clip("long.avi"), _CLIPS)
        shutil.copy(sample_clip("big.avi", size="4096x2160", rate=1, seconds=60, quality=10), _CLIPS)
    return _CLIPS


def tearDownModule():
    if _CLIPS is not None:
        shutil.rmtree(_CLIPS, ignore_errors=True)


def sdl_display_count(display):
    """How many displays SDL itself sees on the server, asked in a child process so that
    this one never initialises SDL."""
    code = ("import ctypes,sys\n"
            "sdl = ctypes.CDLL('libSDL2-2.0.so.0')\n"
            "if sdl.SDL_Init(0x20) != 0: sys.exit(1)\n"
            "print(sdl.SDL_GetNumVideoDisplays())\n")
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
    out = subprocess.run(["/usr/bin/python3", "-c", code], env=env, capture_output=True,
                         text=True, timeout=30)
    return int(out.stdout.strip()) if out.returncode == 0 else 0


def row_is_black(img, y, x0, x1):
    return all(img.getpixel((x, y)) == (0, 0, 0) for x in range(x0, x1, 4))


def row_is_lit(img, y, x0, x1):
    return sum(1 for x in range(x0, x1, 4) if sum(img.getpixel((x, y))) > 60) > (x1 - x0) // 8


class PlayerSession:
    """Korvalen with a root folder holding exactly one clip, so the cursor starts on it."""

    def __init__(self, case, clip, monitor=0, extra_env=None):
        self.s = case.session()
        root = self.s.path("root")
        os.makedirs(root)
        shutil.copy(os.path.join(clips(), clip), os.path.join(root, clip))
        write_background(self.s)
        # No Dialog_Key section: the error box is answered with the box's own keys.
        self.s.write_ini(korvalen_ini(root, Config=dict(PROGRAM_LIST_LAYOUT, Monitor=monitor),
                                      Dialog_Key=None))
        self.s.start(extra_env=extra_env)
        self.list_window, self.monitor = wait_for(self._settled_list, timeout=15, what="the list")

    def _settled_list(self):
        # A first window may flash up and go while the program starts: take the one that
        # stays.
        ws = self.s.windows("Korvalen")
        if len(ws) != 1:
            return None
        try:
            g = self.s.geometry(ws[0])
        except subprocess.CalledProcessError:
            return None
        time.sleep(0.3)
        return (ws[0], g) if self.s.windows("Korvalen") == ws else None

    # The program has one window: the list, the player and the error box are layers of it,
    # told apart by what the window shows.

    def _window_shot(self):
        """The program window's part of the screen."""
        x, y, w, h = self.monitor
        return self.s.screenshot().crop((x, y, x + w, y + h))

    @staticmethod
    def _shows_list(img):
        """The centred background shows, at points far from the cursor band of row 0."""
        x0, y0 = (img.width - 640) // 2, (img.height - 480) // 2
        return all(img.getpixel((x0 + dx, y0 + dy)) == BACKGROUND
                   for dx, dy in ((5, 200), (320, 300), (630, 470)))

    @staticmethod
    def _shows_error_box(img):
        return sum(1 for p in img.getdata() if p == ERROR_CAPTION) > 1000

    def player_window(self):
        """The window while it shows the player (neither the list nor an error box over
        it); None while the player is hidden."""
        if self.s.windows("Korvalen") != [self.list_window]:
            return None
        img = self._window_shot()
        if self._shows_list(img) or self._shows_error_box(img):
            return None
        return self.list_window

    def error_box(self):
        """The window while it shows the error box; None otherwise."""
        if self.s.windows("Korvalen") != [self.list_window]:
            return None
        return self.list_window if self._shows_error_box(self._window_shot()) else None

    def play(self):
        self.s.key("Return")
        return wait_for(self.player_window, timeout=15, what="the player window")


class PlayerTest(XTestCase):
    width, height = 1024, 768

    def background_visible(self, s):
        img = s.screenshot()
        x0, y0 = (self.width - 640) // 2, (self.height - 480) // 2
        # Rows far from the cursor band of row 0 show the plain picture.
        return all(img.getpixel((x0 + dx, y0 + dy)) == BACKGROUND
                   for dx, dy in ((5, 200), (320, 300), (630, 470)))

    def letterboxed(self, s):
        """A 16:9 picture on the 4:3 screen: 1024x576 in the middle, 96 black rows above
        and below it."""
        img = s.screenshot()
        w, h = self.width, self.height
        bands = all(row_is_black(img, y, 0, w) for y in (0, 40, 90, h - 91, h - 41, h - 1))
        picture = all(row_is_lit(img, y, 0, w) for y in (110, h // 2, h - 110))
        return bands and picture

    def test_select_plays_letterboxed_over_the_screen_and_escape_returns_to_the_list(self):
        # The second case: GLX answers, but the driver behind it is missing, so making a GL
        # context would fail with an X protocol error. The clip plays all the same.
        broken_gl = {"LIBGL_DRIVERS_PATH": "/nonexistent", "MESA_LOADER_DRIVER_OVERRIDE": "nonexistent"}
        for what, env in (("the display's GL", None), ("a GL driver that cannot load", broken_gl)):
            with self.subTest(what):
                p = PlayerSession(self, "long.avi", extra_env=env)
                wait_for(lambda: self.background_visible(p.s), timeout=10, what="the list")
                player = p.play()
                self.assertEqual(p.s.geometry(player), (0, 0, self.width, self.height))
                wait_for(lambda: self.letterboxed(p.s), timeout=15, what="a letterboxed picture")
                p.s.key("Escape")
                wait_for(lambda: p.player_window() is None, timeout=10, what="the player to close")
                wait_for(lambda: self.background_visible(p.s), timeout=10, what="the list again")
                self.assertTrue(p.s.running())
                p.s.stop()

    def test_end_of_the_clip_returns_to_the_list(self):
        p = PlayerSession(self, "clip.wmv")
        p.play()
        # A 2-second clip: the player closes by itself.
        wait_for(lambda: p.player_window() is None, timeout=15, what="the end of the clip")
        wait_for(lambda: self.background_visible(p.s), timeout=10, what="the list again")
        self.assertTrue(p.s.running())

    def test_a_broken_clip_shows_one_error_and_a_black_player_that_escape_closes(self):
        p = PlayerSession(self, "corrupt.avi")
        p.s.key("Return")
        # The failure is reported while the player opens; Enter answers the box.
        wait_for(p.error_box, timeout=15, what="the error box")
        p.s.key("Return")
        player = wait_for(p.player_window, timeout=10, what="the player window")
        self.assertEqual(p.s.geometry(player), (0, 0, self.width, self.height))
        self.assertIsNone(p.error_box(), "exactly one error box")
        img = p.s.screenshot()
        self.assertTrue(all(row_is_black(img, y, 0, self.width) for y in (10, 384, 700)))
        p.s.key("Escape")
        wait_for(lambda: p.player_window() is None, timeout=10, what="the player to close")
        wait_for(lambda: self.background_visible(p.s), timeout=10, what="the list again")
        self.assertIsNone(p.error_box())

    def test_stop_pressed_right_after_select_stops_a_clip_that_opens_slowly(self):
        p = PlayerSession(self, "big.avi")
        wait_for(lambda: self.background_visible(p.s), timeout=10, what="the list")
        p.s.xdo("key", "Return")
        p.s.xdo("key", "Escape")  # while the player still opens its file
        # Well within the minute the clip would play for, the list is back for good.
        time.sleep(12)
        self.assertIsNone(p.player_window(), "the clip plays on")
        self.assertTrue(self.background_visible(p.s))
        self.assertTrue(p.s.running())


class TwoMonitorPlayerTest(XTestCase):
    """Monitor=1 on a server with 1024x768 at (0,0) and 800x600 at (1024,0)."""

    def setUp(self):
        self.sessions = []
        self.desk = None
        self.x = XorgTwoMonitors()
        try:
            self.x.start()
        except (RuntimeError, subprocess.CalledProcessError, OSError) as e:
            self.x.stop()
            self.skipTest(f"Xorg with the dummy driver cannot start: {e}")
        # SDL reads the outputs without asking the server to probe them; one full query
        # makes the second output known to it.
        subprocess.run(["xrandr", "-q"], env=dict(os.environ, DISPLAY=self.x.display),
                       check=True, capture_output=True)

    def test_player_covers_monitor_1_exactly(self):
        self.assertEqual(sdl_display_count(self.x.display), 2, "SDL must see two displays")
        p = PlayerSession(self, "long.avi", monitor=1)
        self.assertEqual(p.s.geometry(p.list_window), (1024, 0, 800, 600))
        player = p.play()
        self.assertEqual(p.s.geometry(player), (1024, 0, 800, 600))
        p.s.key("Escape")
        wait_for(lambda: p.player_window() is None, timeout=10, what="the player to close")
        # A second show covers the same monitor again.
        player = p.play()
        self.assertEqual(p.s.geometry(player), (1024, 0, 800, 600))
        p.s.key("Escape")
        wait_for(lambda: p.player_window() is None, timeout=10, what="the player to close")

    def test_under_window_managers_list_and_player_cover_monitor_1(self):
        for kind in ("openbox", "xfwm4"):
            with self.subTest(kind=kind):
                self.desk = Desktop(self.x.display, kind).start()
                try:
                    p = PlayerSession(self, "long.avi", monitor=1)
                    self.assertEqual(p.s.geometry(p.list_window), (1024, 0, 800, 600))
                    player = p.play()
                    self.assertEqual(p.s.geometry(player), (1024, 0, 800, 600))
                    p.s.key("Escape")
                    wait_for(lambda: p.player_window() is None, timeout=10,
                             what="the player to close")
                    self.assertEqual(p.s.geometry(p.list_window), (1024, 0, 800, 600))
                finally:
                    for s in self.sessions:
                        s.stop()
                    self.sessions = []
                    self.desk.stop()
                    self.desk = None


if __name__ == "__main__":
    unittest.main()
