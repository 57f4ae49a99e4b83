"""Korvalen and Pellimor on the X sessions living-room machines run: a bare X server, openbox
with the tint2 panel, and xfwm4 with xfce4-panel, each with a private session bus. Real keys,
screenshots and exit codes: the list and the player cover the panels, keys reach every form
without a click, every confirmation box shows above the list, the focus comes back after
each box, and no close request ends a program with an error."""

import subprocess
import time
import unittest

from Xlib import display as xdisplay

from harness import XTestCase, destroy_window, send_close_request, wait_for
from session_checks import KorvalenSession, SessionChecks

ERROR_CAPTION = (0, 48, 128)  # the error box's caption bar


class XSession(KorvalenSession):
    """Korvalen on an X desktop, keys by xdotool; each test class names its desktop."""

    def new_session(self):
        return self.session()

    def press(self, *names):
        self.s.key(*names)

    def assert_full_screen(self, what):
        win = self.s.wait_window("Korvalen")[0]
        self.assertEqual(self.s.geometry(win), (0, 0, self.width, self.height), what)

    def check_before_start(self):
        if self.desktop is not None:
            self.assertFalse(self.edges_black(self.s.screenshot()), "a panel shows at start")

    def wait_error_box(self, shown, what):
        def done():
            n = self.error_box_pixels(self.s.screenshot())
            return n > 1000 if shown else n == 0
        wait_for(done, timeout=15 if shown else 10, what=what)

    def error_box_pixels(self, img):
        """Pixels of the error box's caption bar."""
        return sum(1 for p in img.getdata() if p == ERROR_CAPTION)


class XSessionChecks(SessionChecks, XSession):
    """SessionChecks, and what only X sessions show."""

    def test_after_an_error_box_over_the_player_the_player_and_then_the_list_take_keys(self):
        self.start()
        self.move_to("one.avi")  # not a clip: the player reports it while it opens
        row = self.band_row()
        self.s.key("Return")
        self.wait_error_box(True, "the error box")
        self.s.key("Return")
        self.wait_error_box(False, "the error box gone")
        self.s.key("Escape")  # STOP closes the black player
        self.wait_band(row, "the list back after STOP")
        self.list_takes_keys(row, "the list taking keys")

    def test_after_an_error_box_at_start_the_list_takes_keys(self):
        with open(self.s.path("bg.bmp"), "w") as f:
            f.write("not a picture")
        self.s.start()
        self.wait_error_box(True, "the error box at start")
        self.s.key("Return")
        self.wait_error_box(False, "the error box gone")
        self.s.wait_window("Korvalen")
        time.sleep(0.5)
        self.s.key("Escape")  # CANCEL: without a picture the list shows nothing but ends
        self.assertEqual(self.s.wait_exit(10), 0)

    def focus(self, window):
        """Hands the focus to a window as the user would: through the window manager's
        switcher where one runs, directly otherwise."""
        if self.desktop is None:
            self.s.xdo("windowfocus", "--sync", str(window))
        else:
            subprocess.run(["wmctrl", "-i", "-a", str(window)], env=self.desk.env, check=True)

    def test_keys_work_again_when_the_focus_comes_back(self):
        self.start()
        korvalen = self.s.wait_window("Korvalen")[0]
        self.s.key("Delete")
        self.wait_box(True, "the confirmation box")
        # Another program takes the focus, then the user switches back to the list.
        d = xdisplay.Display(self.x.display)
        screen = d.screen()
        other = screen.root.create_window(0, 0, 200, 200, 0, screen.root_depth,
                                          background_pixel=screen.white_pixel)
        other.set_wm_name("other")
        other.map()
        d.sync()
        try:
            time.sleep(0.5)
            self.focus(other.id)
            wait_for(lambda: d.get_input_focus().focus == other, timeout=10,
                     what="the other window focused")
            self.focus(korvalen)
            time.sleep(0.5)
        finally:
            d.close()
        self.s.key("Escape")
        self.wait_box(False, "the box answered after the focus came back")
        self.s.key("Down")
        self.wait_band(1, "the list taking keys")

    def close(self, window):
        """The window manager's close box where one runs; its message otherwise."""
        if self.desktop is None:
            send_close_request(self.x.display, window)
        else:
            subprocess.run(["wmctrl", "-i", "-c", window], env=self.desk.env, check=True)

    def test_close_requests_right_after_dialogs_end_with_status_0(self):
        self.s.start()
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                if attempt > 0:
                    self.s.start()
                wait_for(lambda: self.band_row() == 0, timeout=15, what="the list")
                self.s.key("Delete", delay=0.05)
                self.wait_box(True, "the confirmation box")
                self.s.xdo("key", "Escape")
                self.close(self.s.wait_window("Korvalen")[0])
                self.assertEqual(self.s.wait_exit(10), 0, self.s.output())
                self.s.log.close()

    def test_pellimor_closes_with_status_0_and_ends_when_its_window_is_destroyed(self):
        p = self.session("pellimor")
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                p.start()
                win = p.wait_window("Pellimor")[0]
                p.xdo("key", "a")
                self.close(win)
                self.assertEqual(p.wait_exit(10), 0)
                p.log.close()
        # Another client destroying the window: the program ends instead of running unseen.
        p.start()
        win = p.wait_window("Pellimor")[0]
        destroy_window(self.x.display, win)
        self.assertEqual(p.wait_exit(10), 0)


class NoWindowManagerTest(XSessionChecks, XTestCase):
    desktop = None


class OpenboxTint2Test(XSessionChecks, XTestCase):
    desktop = "openbox"


class Xfwm4XfcePanelTest(XSessionChecks, XTestCase):
    desktop = "xfwm4"


if __name__ == "__main__":
    unittest.main()
