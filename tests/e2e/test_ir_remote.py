"""An IR remote read without any configuration: rc-core's loopback receiver (rc-loopback), its
keymap loaded by ir-keytable, sent NEC frames by ir-ctl as a remote would; Pellimor, named no
device, shows the OK key's code as it comes in and the held OK's long code. Needs the loopback
receiver, which the test guest has; skipped elsewhere."""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from test_pellimor import PellimorWindow

KEYMAP = """[[protocols]]
name = "korvalen-test"
protocol = "nec"
[protocols.scancodes]
0x0408 = "KEY_OK"
0x0409 = "KEY_RED"
"""


def loopback_receiver():
    """(rc device, its lirc node) of rc-core's loopback receiver, or None."""
    if not (shutil.which("ir-keytable") and shutil.which("ir-ctl")):
        return None
    for rc in sorted(glob.glob("/sys/class/rc/rc*")):
        with open(os.path.join(rc, "uevent")) as f:
            if "DRV_NAME=rc-loopback\n" not in f.read():
                continue
        lirc = glob.glob(os.path.join(rc, "lirc*"))
        node = "/dev/" + os.path.basename(lirc[0]) if lirc else None
        if node and os.access(node, os.W_OK):
            return os.path.basename(rc), node
    return None


RECEIVER = loopback_receiver()


@unittest.skipUnless(RECEIVER, "no rc-core loopback receiver on this machine: runs in the test guest")
class IrRemoteTest(PellimorWindow):
    codes = ["2160", "218E", "A160"]

    def setUp(self):
        rc, self.lirc = RECEIVER
        with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as keymap:
            keymap.write(KEYMAP)
        self.addCleanup(os.unlink, keymap.name)
        subprocess.run(["ir-keytable", "-s", rc, "-c", "-w", keymap.name], check=True,
                       capture_output=True)
        super().setUp()

    def send(self, scancode, frames=1):
        # Frames 30 ms apart keep the key down; rc-core lets it go once they stop.
        args = [a for _ in range(frames) for a in ("-S", f"nec:{scancode:#x}")]
        subprocess.run(["ir-ctl", "-d", self.lirc, "-g", "30000", *args], check=True)

    def test_the_receivers_keys_show_without_configuration_and_held_ok_its_long_code(self):
        # Pellimor reads the receiver once it has found it: red (218E) until it shows.
        deadline = time.monotonic() + 10
        while self.client().tobytes() != self.refs["218E"].tobytes():
            self.assertLess(time.monotonic(), deadline, "Pellimor never read the receiver")
            self.send(0x409)
            time.sleep(0.3)
        self.send(0x408)
        self.wait_shows("2160")
        self.send(0x409)
        self.wait_shows("218E")
        self.send(0x408, frames=14)
        self.wait_shows("A160")
        self.assertTrue(self.s.running())


if __name__ == "__main__":
    unittest.main()
