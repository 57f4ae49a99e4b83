"""Keyboards that come and go on a Wayland seat, as a remote's USB or Bluetooth receiver that
sleeps and wakes does, while Korvalen runs on a headless sway and before it starts.

SDL 2.26's Wayland driver crashes (SIGSEGV, nothing on standard error) in a program that
starts after a keyboard went from the seat, every time on sway 1.7; X clients of the
compositor's Xwayland do not. So where an X display exists Korvalen is an X client, and
natively it runs only where there is none (these tests run it there without one)."""

import time
import unittest

from harness import wait_for
from test_wayland import KorvalenOnSway
from wayland import Compositor


def setUpModule():
    Compositor.start()


def tearDownModule():
    Compositor.stop()


def another_keyboard_comes_and_goes(layout=None):
    """A second keyboard joins the seat, types, and goes; the first stays."""
    Compositor.keyboard.add(layout)
    Compositor.keyboard.key("F5")
    Compositor.keyboard.remove()


def the_only_keyboard_goes_and_comes_back():
    Compositor.keyboard.remove()
    time.sleep(0.2)
    Compositor.keyboard.add()


CHANGES = [
    ("another keyboard with the same keymap", another_keyboard_comes_and_goes),
    ("another keyboard with another keymap", lambda: another_keyboard_comes_and_goes("de")),
    ("the only keyboard going and coming back", the_only_keyboard_goes_and_comes_back),
]


class KeyboardChecks(KorvalenOnSway):
    def test_keyboards_coming_and_going_while_it_runs(self):
        self.start()
        row = 0
        for what, change in CHANGES:
            with self.subTest(what):
                for _ in range(3):
                    change()
                time.sleep(0.3)
                self.assertTrue(self.s.running(),
                                f"ended ({self.s.proc.returncode}): {self.s.output()}")
                self.list_takes_keys(row, f"the list taking keys after {what}")
                row = 1 - row
        self.keyboard.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0, self.s.output())


class NativeKeyboardTest(KeyboardChecks, unittest.TestCase):
    native = True


class XwaylandKeyboardTest(KeyboardChecks, unittest.TestCase):
    native = False

    def test_starting_after_a_keyboard_went(self):
        for what, change in CHANGES:
            with self.subTest(what):
                change()
                time.sleep(0.3)
                self.start()
                self.list_takes_keys(0, f"the list taking keys after {what}")
                self.keyboard.key("Escape")
                self.assertEqual(self.s.wait_exit(10), 0, self.s.output())
                self.s.log.close()
                wait_for(lambda: not self.sway.views(), timeout=10, what="Korvalen gone")


class DriverChoiceTest(KorvalenOnSway, unittest.TestCase):
    """Given both an X display and a Wayland display, Korvalen is an Xwayland client."""

    def test_korvalen_takes_xwayland_where_it_exists(self):
        self.s.env["DISPLAY"] = self.sway.xdisplay
        self.start()
        view = wait_for(self.s.view, timeout=10, what="Korvalen's window")
        self.assertEqual(view.get("shell"), "xwayland")
        self.keyboard.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0, self.s.output())


if __name__ == "__main__":
    unittest.main()
