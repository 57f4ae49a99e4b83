"""Korvalen and Pellimor driven by remotes read from the kernel, inside the test guest, with
the programs under Xvfb: the TV's remote over HDMI-CEC, an IR receiver with nothing set up
but its keymap, a named USB-like remote plugged in while the program runs, and long presses.
What the list shows is read off the screen as in the other end-to-end tests."""

import os
import subprocess
import tempfile
import time
import unittest

from PIL import Image

from devices import (Tv, grab_fails, in_guest, make_remote, modprobe, rc_loopback, send_nec, tap,
                     vivid_pair)
from harness import BIN, ListRows, XTestCase, korvalen_ini, wait_for, write_background

if in_guest():
    from evdev import ecodes

ENTRIES = ["alpha/", "beta/", "clip.avi"]
INSIDE = ["inner.avi"]
DOWN, OK, BACK, RED = 0x0401, 0x0402, 0x0403, 0x0404  # the test keymap's scancodes
DIALOG_BACK = (0, 0, 0x66)  # the box's default fill, 0x660000 as the configuration writes it


_ROWS = {}


def list_rows(x, y):
    """The rows' reference pictures, drawn once for the module: each costs a program run."""
    if (x, y) not in _ROWS:
        _ROWS[(x, y)] = ListRows(ENTRIES + INSIDE, (x, y))
    return _ROWS[(x, y)]


class RemoteListCase(XTestCase):
    def start(self, keys=None, config=None):
        s = self.s = self.session()
        root = s.path("root")
        for folder in ("alpha", "beta"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "clip.avi"), "wb").close()
        open(os.path.join(root, "beta", "inner.avi"), "wb").close()
        write_background(s)
        s.write_ini(korvalen_ini(root, Config=config or {},
                                 DirList_Key={"2160": "SELECT", "A6": "BACK", **(keys or {})}))
        s.start()
        s.wait_window("Korvalen", timeout=30)
        self.rows = list_rows((self.width - 640) // 2, (self.height - 480) // 2)
        self.shows(ENTRIES, 0, "the list at start")
        return s

    def shows(self, entries, cursor, what):
        self.rows.wait(self.s, entries, cursor, what)

    def box_shown(self):
        img = self.s.screenshot().crop((256, 192, 768, 576))
        return sum(1 for p in img.getdata() if p == DIALOG_BACK) > 2000


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class CecRemoteTest(RemoteListCase):
    def test_the_tvs_up_down_and_select_work_in_the_list(self):
        tv_node, player_node = vivid_pair()
        subprocess.run(["cec-ctl", "-d", player_node, "--clear"], check=True, capture_output=True)
        tv = Tv(tv_node)
        self.addCleanup(tv.stop)
        self.start()
        tv.wait_received("ACTIVE_SOURCE", 4)

        def press(command):
            tv.ask(4, "--user-control-pressed", f"ui-cmd={command}")
            tv.ask(4, "--user-control-released")

        press("down")
        self.shows(ENTRIES, 1, "the band on beta")
        press("up")
        self.shows(ENTRIES, 0, "the band back on alpha")
        press("down")
        self.shows(ENTRIES, 1, "the band on beta again")
        press("select")
        self.shows(INSIDE, 0, "beta's clip")


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class IrRemoteTest(RemoteListCase):
    def setUp(self):
        super().setUp()
        self.lirc = rc_loopback()

    def test_down_ok_and_back_with_nothing_set_up_but_the_keymap(self):
        self.start()
        send_nec(self.lirc, DOWN)
        self.shows(ENTRIES, 1, "the band on beta")
        send_nec(self.lirc, OK)
        self.shows(INSIDE, 0, "beta's clip")
        send_nec(self.lirc, BACK)
        self.shows(ENTRIES, 1, "back at the root, on beta")


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class NamedRemoteTest(RemoteListCase):
    def setUp(self):
        super().setUp()
        modprobe("uinput")

    def test_a_named_remote_plugged_in_after_start_works_grabbed_and_again_after_a_replug(self):
        self.start(config={"Remote_Devices": "Test Remote*"})
        other = make_remote("Some Keyboard")
        self.addCleanup(other.close)
        for cursor in (1, 2):
            with self.subTest(cursor=cursor):
                remote = make_remote("Test Remote 1")
                wait_for(lambda: grab_fails(remote), what="the remote grabbed")
                tap(remote, ecodes.KEY_DOWN)
                self.shows(ENTRIES, cursor, f"the band on row {cursor}")
                remote.close()
        # A device not named is not read.
        tap(other, ecodes.KEY_UP)
        time.sleep(1)
        self.shows(ENTRIES, 2, "the band where it was")
        self.assertFalse(grab_fails(other))

    def test_a_held_ok_gives_its_long_code_a_short_one_selects(self):
        self.start(keys={"A160": "DELETE"}, config={"Remote_Devices": "Test Remote*"})
        remote = make_remote("Test Remote 1")
        self.addCleanup(remote.close)
        wait_for(lambda: grab_fails(remote), what="the remote grabbed")
        tap(remote, ecodes.KEY_DOWN)
        tap(remote, ecodes.KEY_DOWN)
        self.shows(ENTRIES, 2, "the band on the clip")
        remote.write(ecodes.EV_KEY, ecodes.KEY_OK, 1)
        remote.syn()
        time.sleep(1.5)
        self.assertTrue(self.box_shown(), "the confirmation box while OK is held")
        remote.write(ecodes.EV_KEY, ecodes.KEY_OK, 0)
        remote.syn()
        self.s.key("Escape")
        wait_for(lambda: not self.box_shown(), what="the box gone")
        tap(remote, ecodes.KEY_UP)
        tap(remote, ecodes.KEY_OK)
        self.shows(INSIDE, 0, "beta's clip after a short OK")

    def test_with_no_long_code_bound_ok_acts_on_its_press(self):
        self.start(config={"Remote_Devices": "Test Remote*"})
        remote = make_remote("Test Remote 1")
        self.addCleanup(remote.close)
        wait_for(lambda: grab_fails(remote), what="the remote grabbed")
        tap(remote, ecodes.KEY_DOWN)
        self.shows(ENTRIES, 1, "the band on beta")
        remote.write(ecodes.EV_KEY, ecodes.KEY_OK, 1)
        remote.syn()
        self.shows(INSIDE, 0, "beta's clip while OK is still down")
        remote.write(ecodes.EV_KEY, ecodes.KEY_OK, 0)
        remote.syn()


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class PellimorRemoteTest(XTestCase):
    ORIGIN = (192, 107)

    @classmethod
    def setUpClass(cls):
        cls.refdir = tempfile.TemporaryDirectory(prefix="kv-codes-")
        subprocess.run([os.path.join(BIN, "render_code"), cls.refdir.name, "2160", "218E"],
                       check=True)
        cls.refs = {c: Image.open(os.path.join(cls.refdir.name, c + ".ppm")).convert("RGB")
                    for c in ("2160", "218E")}

    @classmethod
    def tearDownClass(cls):
        cls.refdir.cleanup()

    def shows(self, s, code):
        x, y = self.ORIGIN
        w, h = self.refs[code].size

        def matches():
            return s.screenshot().crop((x, y, x + w, y + h)).tobytes() == self.refs[code].tobytes()

        wait_for(matches, what=f"Pellimor showing {code}")

    def test_ok_from_the_ir_receiver_and_a_remotes_red_key(self):
        lirc = rc_loopback()
        modprobe("uinput")
        s = self.session("pellimor")
        s.start(extra_env={"PELLIMOR_REMOTE_DEVICES": "Test Remote*"})
        s.wait_window("Pellimor", timeout=30)
        send_nec(lirc, OK)
        self.shows(s, "2160")
        remote = make_remote("Test Remote 1")
        self.addCleanup(remote.close)
        wait_for(lambda: grab_fails(remote), what="the remote grabbed")
        tap(remote, ecodes.KEY_RED)
        self.shows(s, "218E")


if __name__ == "__main__":
    unittest.main()
