"""Korvalen's remote readers on the kernel's own devices, inside the test guest: an IR
receiver through rc-core's loopback (the kernel decodes the NEC frames ir-ctl sends and maps
them with the keymap ir-keytable loaded), USB-like remotes made through uinput, and the TV's
remote over HDMI-CEC (vivid). remote_keys prints what the readers deliver."""

import errno
import os
import subprocess
import tempfile
import threading
import time
import unittest

from devices import Tv, in_guest, modprobe, vivid_pair
from harness import BIN, wait_for

if in_guest():
    import evdev
    from evdev import ecodes

KEYMAP = """[[protocols]]
name = "korvalen-test"
protocol = "nec"
[protocols.scancodes]
0x0401 = "KEY_DOWN"
0x0402 = "KEY_OK"
0x0403 = "KEY_BACK"
0x0404 = "KEY_RED"
"""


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


def rc_loopback():
    """rc-loopback's rc device and lirc node, with the test keymap and NEC on."""
    modprobe("rc-loopback")
    for rc in os.listdir("/sys/class/rc"):
        with open(f"/sys/class/rc/{rc}/uevent") as f:
            if "DRV_NAME=rc-loopback" in f.read():
                lirc = [n for n in os.listdir(f"/sys/class/rc/{rc}") if n.startswith("lirc")][0]
                break
    else:
        raise AssertionError("no rc-loopback device")
    with tempfile.NamedTemporaryFile("w", suffix=".toml") as keymap:
        keymap.write(KEYMAP)
        keymap.flush()
        subprocess.run(["ir-keytable", "-s", rc, "-c", "-w", keymap.name], check=True,
                       capture_output=True)
    return f"/dev/{lirc}"


def send_nec(lirc, scancode):
    subprocess.run(["ir-ctl", "-d", lirc, "--scancode", f"nec:{scancode:#06x}"], check=True)
    time.sleep(0.3)  # the kernel releases the key once no repeat follows


def make_remote(name):
    return evdev.UInput({ecodes.EV_KEY: [ecodes.KEY_UP, ecodes.KEY_DOWN, ecodes.KEY_OK,
                                         ecodes.KEY_BACK, ecodes.KEY_RED]}, name=name)


def tap(remote, key):
    remote.write(ecodes.EV_KEY, key, 1)
    remote.syn()
    remote.write(ecodes.EV_KEY, key, 0)
    remote.syn()
    time.sleep(0.1)


def grab_fails(remote):
    """Whether another program's exclusive grab of the remote is refused (someone holds it)."""
    device = evdev.InputDevice(remote.device.path)
    try:
        device.grab()
    except OSError as e:
        return e.errno == errno.EBUSY
    else:
        device.ungrab()
        return False
    finally:
        device.close()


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
