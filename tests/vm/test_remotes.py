"""Korvalen's remote readers on the kernel's own devices, inside the test guest: an IR
receiver through rc-core's loopback (the kernel decodes the NEC frames ir-ctl sends and maps
them with the keymap ir-keytable loaded), USB-like remotes made through uinput, and the TV's
remote over HDMI-CEC (vivid). remote_keys prints what the readers deliver."""

import os
import subprocess
import threading
import time
import unittest

from devices import (Tv, grab_fails, in_guest, make_remote, modprobe, rc_loopback, send_nec, tap,
                     vivid_pair)
from harness import BIN, wait_for

if in_guest():
    from evdev import ecodes


class RemoteKeys:
    """remote_keys running, with the lines it printed."""

    def __init__(self, *patterns):
        self.proc = subprocess.Popen([os.path.join(BIN, "remote_keys"), *patterns],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_for(lambda: "ready" in self.lines, what="remote_keys ready")
        self.lines.clear()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    def presses(self):
        return [line.split()[0] for line in self.lines if line.endswith(" press")]

    def wait_presses(self, expected, timeout=10):
        try:
            wait_for(lambda: self.presses() == expected, timeout=timeout, what=f"presses {expected}")
        except AssertionError:
            raise AssertionError(f"the readers gave {self.lines}, expected presses {expected}") from None

    def stop(self):
        if not self.proc.stdin.closed:
            self.proc.stdin.close()
        status = self.proc.wait(15)
        self.reader.join(2)
        self.proc.stdout.close()
        return status


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class RemoteTest(unittest.TestCase):
    def setUp(self):
        modprobe("uinput")

    def remote_keys(self, *patterns):
        keys = RemoteKeys(*patterns)
        self.addCleanup(keys.stop)
        return keys

    def test_an_ir_receiver_gives_the_keymaps_keys_with_nothing_configured(self):
        lirc = rc_loopback()
        keys = self.remote_keys()
        for scancode in (0x0401, 0x0402, 0x0403, 0x0404):
            send_nec(lirc, scancode)
        # DOWN, OK (KEY_OK: 0x2000 + 0x160), BACK, red (0x2000 + KEY_RED 0x18E).
        keys.wait_presses(["0028", "2160", "00A6", "218E"])
        self.assertEqual(keys.stop(), 0)

    def test_a_named_remote_plugged_in_later_is_read_and_grabbed_again_after_a_replug(self):
        keys = self.remote_keys("Test Remote*")
        other = make_remote("Some Keyboard")
        self.addCleanup(other.close)
        for round in range(2):
            with self.subTest(round=round):
                remote = make_remote("Test Remote 1")
                wait_for(lambda: grab_fails(remote), what="the remote grabbed")
                tap(remote, ecodes.KEY_DOWN)
                tap(remote, ecodes.KEY_RED)
                keys.wait_presses(["0028", "218E"])
                remote.close()
                keys.lines.clear()
        # A device not named is neither read nor grabbed.
        tap(other, ecodes.KEY_UP)
        time.sleep(1)
        self.assertEqual(keys.presses(), [])
        self.assertFalse(grab_fails(other))
        self.assertEqual(keys.stop(), 0)

    def test_the_tvs_remote_reaches_korvalen_through_its_cec_adapter(self):
        tv_node, _ = vivid_pair()
        tv = Tv(tv_node)
        self.addCleanup(tv.stop)
        keys = self.remote_keys()
        tv.wait_received("ACTIVE_SOURCE", 4)
        for command in ("up", "down", "select"):
            tv.ask(4, "--user-control-pressed", f"ui-cmd={command}")
            tv.ask(4, "--user-control-released")
        keys.wait_presses(["0026", "0028", "2160"])
        self.assertEqual(keys.stop(), 0)


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class ReaderUnitTest(unittest.TestCase):
    def test_the_readers_own_tests_run_on_uinput_devices(self):
        """The reader's unit tests skip their device cases where there is no uinput; here
        every one runs."""
        modprobe("uinput")
        run = subprocess.run([os.path.join(BIN, "input_test")], capture_output=True, text=True,
                             timeout=240)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotIn("SKIPPED", run.stdout)


if __name__ == "__main__":
    unittest.main()
