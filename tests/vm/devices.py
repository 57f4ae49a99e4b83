"""The kernel's software devices the guest's tests drive: vivid's emulated HDMI adapters with
CEC (cec-ctl on the receiving one plays the TV), an IR receiver through rc-loopback (ir-ctl
sends NEC frames, the kernel decodes them and maps them with the keymap ir-keytable loaded)
and remotes made through uinput. Only inside the test guest (guest.py): loading modules and
configuring adapters needs its root."""

import errno
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import wait_for  # noqa: E402

# The keymap the IR tests load onto rc-loopback: NEC scancodes to the kernel's keys.
KEYMAP = """[[protocols]]
name = "korvalen-test"
protocol = "nec"
[protocols.scancodes]
0x0401 = "KEY_DOWN"
0x0402 = "KEY_OK"
0x0403 = "KEY_BACK"
0x0404 = "KEY_RED"
"""


def in_guest():
    with open("/proc/sys/kernel/hostname") as f:
        return f.read().strip() == "kv-guest"


if in_guest():  # python3-evdev, for uinput: the guest's tests only
    import evdev
    from evdev import ecodes


def modprobe(*args):
    subprocess.run(["modprobe", *args], check=True, capture_output=True)
    subprocess.run(["udevadm", "settle"], check=False)


def cec_adapters():
    """{adapter name: device node} for every CEC adapter there is."""
    found = {}
    for name in sorted(os.listdir("/dev")):
        if re.fullmatch(r"cec\d+", name):
            out = subprocess.run(["cec-ctl", "-d", f"/dev/{name}"], capture_output=True,
                                 text=True).stdout
            m = re.search(r"Adapter Name\s*:\s*(\S+)", out)
            if m:
                found[m.group(1)] = f"/dev/{name}"
    return found


def vivid_pair():
    """vivid loaded; (the HDMI input's adapter, the HDMI output's): the TV's end and the
    player's, wired to each other (the output has physical address 1.0.0.0)."""
    modprobe("vivid")
    adapters = wait_for(lambda: (lambda a: a if len(a) >= 2 else None)(cec_adapters()),
                        what="vivid's CEC adapters")
    return adapters["vivid-000-vid-cap0"], adapters["vivid-000-vid-out0"]


def adapter_info(node):
    """cec-ctl's report of an adapter: its logical address mask, OSD name, device types."""
    out = subprocess.run(["cec-ctl", "-d", node], capture_output=True, text=True).stdout
    mask = re.search(r"Logical Address Mask\s*:\s*0x([0-9a-f]+)", out)
    name = re.search(r"OSD Name\s*:\s*'([^']*)'", out)
    return {"mask": int(mask.group(1), 16) if mask else None,
            "name": name.group(1) if name else None,
            "types": re.findall(r"Primary Device Type\s*:\s*(.+)", out)}


MESSAGE = re.compile(r"^(Received|Transmitted) (?:from|by) .*\((\d+) to (\d+)\): (\w+) \(0x[0-9a-f]+\)")
OPERAND = re.compile(r"^\t([\w-]+): (.*)$")
RX_TIME = re.compile(r"Rx Timestamp: ([\d.]+)s")


class CecMessage:
    def __init__(self, direction, initiator, destination, opcode):
        self.direction, self.initiator, self.destination = direction, initiator, destination
        self.opcode, self.operands, self.received_at = opcode, {}, None

    def __repr__(self):
        return f"{self.direction} {self.initiator}->{self.destination} {self.opcode} {self.operands}"


class Tv:
    """cec-ctl playing the TV on an adapter: configured as TV (logical address 0), watched
    by a monitor whose messages the tests read. received_at is the kernel's monotonic time."""

    def __init__(self, node):
        self.node = node
        self.messages = []
        self.lock = threading.Lock()
        subprocess.run(["cec-ctl", "-d", node, "--clear"], check=True, capture_output=True)
        subprocess.run(["cec-ctl", "-d", node, "--tv", "-o", "TV"], check=True,
                       capture_output=True)
        wait_for(lambda: adapter_info(node)["mask"] == 1, what="the TV's logical address")
        self.monitor = subprocess.Popen(["cec-ctl", "-d", node, "--monitor", "-v", "-s"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        time.sleep(0.3)  # the monitor's open

    def _read(self):
        current = None
        for line in self.monitor.stdout:
            line = line.rstrip("\n")
            m = MESSAGE.match(line)
            if m:
                current = CecMessage(m.group(1), int(m.group(2)), int(m.group(3)), m.group(4))
                with self.lock:
                    self.messages.append(current)
                continue
            if current is None:
                continue
            t = RX_TIME.search(line)
            if t:
                current.received_at = float(t.group(1))
                continue
            o = OPERAND.match(line)
            if o:
                current.operands[o.group(1)] = o.group(2)

    def received(self, opcode=None, initiator=None):
        with self.lock:
            return [m for m in self.messages if m.direction == "Received"
                    and (opcode is None or m.opcode == opcode)
                    and (initiator is None or m.initiator == initiator)]

    def wait_received(self, opcode, initiator=None, timeout=15):
        try:
            return wait_for(lambda: self.received(opcode, initiator), timeout=timeout,
                            what=f"the TV receiving {opcode}")[0]
        except AssertionError as e:
            with self.lock:
                raise AssertionError(f"{e}; the TV saw {self.messages}") from None

    def ask(self, to, *args):
        """Sends a message to logical address `to` and returns cec-ctl's report of the reply."""
        return subprocess.run(["cec-ctl", "-d", self.node, "-s", "-t", str(to), *args],
                              capture_output=True, text=True, timeout=10).stdout

    def stop(self):
        self.monitor.terminate()
        self.monitor.wait()
        self.reader.join(2)
        self.monitor.stdout.close()
        subprocess.run(["cec-ctl", "-d", self.node, "--clear"], capture_output=True)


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
