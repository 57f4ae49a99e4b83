#!/usr/bin/python3
"""Runs one command inside a QEMU guest that has the kernel devices this machine lacks.

The guest boots Debian's own kernel (an installed linux-image whose modules lie on disk),
with this machine's root file system shared read-only over 9p under a tmpfs overlay: every
program, library and build folder is there, and anything written goes to the guest's memory.
A small initramfs made here from busybox-static loads the virtio, 9p and overlay modules,
mounts that root and hands over to guest_init, which runs the command with the environment
passed in and powers off. The command's output comes back over the serial console, its exit
status through a writable 9p folder of the run's own.

    guest.py [--timeout S] [--cache DIR] [--env NAME]... [--cwd DIR] [--modprobe MODULE]...
             -- command args...
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

# The kernel's own lines as the guest powers off, which say nothing about the command.
KERNEL_POWER_OFF = re.compile(rb"^\[ *[0-9.]+\] (sysrq: Power Off|reboot: Power down)\n", re.M)

HERE = os.path.dirname(os.path.abspath(__file__))

# What the initramfs loads, each after what it needs (modules.dep gives the rest).
BOOT_MODULES = ["virtio_pci", "9pnet_virtio", "9p", "overlay"]

# The environment that reaches the command unless told otherwise: the sanitizers' options,
# the project's own switches, the locale.
PASSED_ENV = re.compile(r"^(ASAN_OPTIONS|LSAN_OPTIONS|UBSAN_OPTIONS|KV_\w+|PYTHON\w*|LANG|LC_\w+|TZ)$")


def debian_kernel():
    """The newest installed kernel image whose modules are on disk: the guest loads modules
    from this root, so the running kernel of the host (which may have none here) won't do."""
    found = []
    for name in os.listdir("/boot"):
        if name.startswith("vmlinuz-"):
            version = name[len("vmlinuz-"):]
            if os.path.isfile(os.path.join("/lib/modules", version, "modules.dep")):
                found.append(version)
    if not found:
        raise SystemExit("guest: no /boot/vmlinuz-* with its /lib/modules (install linux-image-amd64)")

    def order(v):
        return [int(p) if p.isdigit() else p for p in re.split(r"[.-]", v)]

    return sorted(found, key=order)[-1]


def module_files(version, names):
    """The module files to load for `names`, each after its dependencies."""
    root = os.path.join("/lib/modules", version)
    deps = {}
    with open(os.path.join(root, "modules.dep")) as f:
        for line in f:
            path, _, rest = line.partition(":")
            deps[path] = rest.split()
    by_name = {}
    for path in deps:
        base = os.path.basename(path).split(".ko")[0]
        by_name[base.replace("-", "_")] = path
    ordered = []

    def add(path):
        if path in ordered:
            return
        for dep in reversed(deps[path]):
            add(dep)
        ordered.append(path)

    for name in names:
        path = by_name.get(name.replace("-", "_"))
        if path is None:
            builtin = os.path.join(root, "modules.builtin")
            if os.path.exists(builtin) and any(
                    os.path.basename(l.strip()).split(".ko")[0].replace("-", "_") == name.replace("-", "_")
                    for l in open(builtin)):
                continue
            raise SystemExit(f"guest: kernel {version} has no module {name}")
        add(path)
    return [os.path.join(root, p) for p in ordered]


class Cpio:
    """An uncompressed newc archive, which the kernel unpacks as its first root."""

    def __init__(self):
        self.data = bytearray()
        self.ino = 1

    def _entry(self, name, mode, body=b"", rdev=(0, 0)):
        name_bytes = name.encode() + b"\0"
        fields = [self.ino, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1], len(name_bytes), 0]
        self.ino += 1
        self.data += b"070701" + b"".join(b"%08X" % v for v in fields) + name_bytes
        self.data += b"\0" * (-len(self.data) % 4) + body
        self.data += b"\0" * (-len(self.data) % 4)

    def folder(self, name):
        self._entry(name, 0o040755)

    def file(self, name, body, mode=0o644):
        self._entry(name, 0o100000 | mode, body)

    def char_device(self, name, major, minor):
        self._entry(name, 0o020600, rdev=(major, minor))

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t devtmpfs dev /dev
for m in {modules}; do insmod "$m" || exec echo "guest: insmod $m failed"; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=1048576,cache=loose kvroot /lower ||
  exec echo "guest: no 9p root"
mount -t tmpfs -o mode=0755 upper /upper
mkdir /upper/data /upper/work
mount -t overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work root /newroot ||
  exec echo "guest: no overlay"
umount /dev /proc
exec switch_root /newroot "$kvinit"
"""


def build_initramfs(version, cache):
    """The initramfs for `version`, made once into `cache`; a kernel package installed again
    under the same version (a rebuild) gets a new one, its modules matching."""
    stamp = int(os.stat(os.path.join("/lib/modules", version, "modules.dep")).st_mtime)
    path = os.path.join(cache, f"initramfs-{version}-{stamp}.cpio")
    if os.path.exists(path):
        return path
    modules = module_files(version, BOOT_MODULES)
    archive = Cpio()
    for folder in ("bin", "dev", "proc", "lower", "upper", "newroot", "modules"):
        archive.folder(folder)
    archive.char_device("dev/console", 5, 1)
    with open(shutil.which("busybox", path="/bin:/usr/bin") or "/bin/busybox", "rb") as f:
        archive.file("bin/busybox", f.read(), 0o755)
    names = []
    for i, module in enumerate(modules):
        name = f"modules/{i:02d}-{os.path.basename(module)}"
        with open(module, "rb") as f:
            archive.file(name, f.read())
        names.append("/" + name)
    archive.file("init", INIT.format(modules=" ".join(names)).encode(), 0o755)
    os.makedirs(cache, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=cache, delete=False) as f:
        f.write(archive.finish())
    os.replace(f.name, path)
    return path


# The guest gets a fresh /tmp (the host's holds X servers' locks and sockets that would look
# taken there), so a tree the job needs that lies in the host's /tmp (a clone CI made there,
# say) is bound back into it.
HOST_TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def kept_in_tmp(paths):
    """The paths, of those given, that lie in /tmp, outermost first, none inside another."""
    inside = sorted({os.path.abspath(p) for p in paths if os.path.abspath(p).startswith("/tmp/")})
    kept = []
    for path in inside:
        if not any(path.startswith(k + "/") or path == k for k in kept):
            kept.append(path)
    return kept


def write_job(job, argv, env, cwd, modules=()):
    """The run's folder: what guest_init reads (argv, env, cwd, NUL-separated; the modules
    to load first and the folders of the host's /tmp to keep, one a line)."""
    with open(os.path.join(job, "argv"), "wb") as f:
        f.write(b"".join(a.encode() + b"\0" for a in argv))
    with open(os.path.join(job, "env"), "wb") as f:
        f.write(b"".join(f"{k}={v}".encode() + b"\0" for k, v in env.items()))
    with open(os.path.join(job, "cwd"), "w") as f:
        f.write(cwd)
    with open(os.path.join(job, "modules"), "w") as f:
        f.write("".join(m + "\n" for m in modules))
    keep = [HOST_TREE, cwd] + [v for k, v in env.items() if k.startswith("KV_") and v.startswith("/")]
    with open(os.path.join(job, "keep"), "w") as f:
        f.write("".join(k + "\n" for k in kept_in_tmp(keep)))


def firmware():
    """qboot where QEMU ships it: it starts the kernel about a second sooner than SeaBIOS."""
    qboot = "/usr/share/qemu/qboot.rom"
    return ["-bios", qboot] if os.path.exists(qboot) else []


def qemu_command(version, initramfs, job, memory, cpus):
    append = " ".join([
        "console=ttyS0", "quiet", "loglevel=3", "panic=-1", "8250.nr_uarts=1",
        "mitigations=off", "random.trust_cpu=on", "rdinit=/init",
        f"kvinit={os.path.join(HERE, 'guest_init')}"])
    return [
        "qemu-system-x86_64", "-nodefaults", "-no-reboot", "-display", "none",
        "-machine", "q35,accel=tcg", *firmware(), "-cpu", "max", "-m", memory, "-smp", str(cpus),
        "-kernel", f"/boot/vmlinuz-{version}", "-initrd", initramfs, "-append", append,
        "-serial", "stdio",
        "-virtfs", "local,path=/,mount_tag=kvroot,security_model=none,readonly=on,multidevs=remap",
        "-virtfs", f"local,path={job},mount_tag=kvjob,security_model=none",
        "-device", "virtio-rng-pci",
    ]


def run(argv, env, cwd, timeout, cache, memory="2G", cpus=2, modules=(), out=sys.stdout.buffer):
    """Boots the guest, runs argv there and returns its exit status (124 on timeout)."""
    version = debian_kernel()
    initramfs = build_initramfs(version, cache)
    job = tempfile.mkdtemp(prefix="kv-vm-")
    try:
        write_job(job, argv, env, cwd, modules)
        started = time.monotonic()
        qemu = subprocess.Popen(qemu_command(version, initramfs, job, memory, cpus),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        deadline = started + timeout
        pending = b""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                qemu.kill()
                qemu.wait()
                out.write(b"\nguest: timed out\n")
                return 124
            ready, _, _ = select.select([qemu.stdout], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(qemu.stdout.fileno(), 65536)
                if not chunk:
                    out.write(pending)
                    break
                lines, _, pending = (pending + chunk.replace(b"\r", b"")).rpartition(b"\n")
                if lines:
                    out.write(KERNEL_POWER_OFF.sub(b"", lines + b"\n"))
                    out.flush()
        qemu.wait()
        status_file = os.path.join(job, "status")
        if not os.path.exists(status_file):
            out.write(b"guest: ended without a status\n")
            return 125
        with open(status_file) as f:
            status = int(f.read().strip() or 125)
        times = []
        for name in ("booted", "ended"):
            with open(os.path.join(job, name)) as f:
                times.append(float(f.read()))
        ran = times[1] - times[0]
        out.write(b"guest: the command started %.1f s after qemu, ran %.1f s, status %d\n"
                  % (time.monotonic() - started - ran, ran, status))
        return status
    finally:
        shutil.rmtree(job, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "kv-vm-cache"),
                        help="where the initramfs is kept between runs")
    parser.add_argument("--env", action="append", default=[],
                        help="a further environment variable to pass (NAME or NAME=VALUE)")
    parser.add_argument("--cwd", default=os.getcwd())
    parser.add_argument("--memory", default="2G")
    parser.add_argument("--cpus", type=int, default=2)
    parser.add_argument("--modprobe", action="append", default=[],
                        help="a kernel module to load before the command (uinput, rc-loopback...)")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    env = {k: v for k, v in os.environ.items() if PASSED_ENV.match(k)}
    for item in args.env:
        name, eq, value = item.partition("=")
        if eq:
            env[name] = value
        elif name in os.environ:
            env[name] = os.environ[name]
    sys.exit(run(args.command, env, os.path.abspath(args.cwd), args.timeout, args.cache,
                 args.memory, args.cpus, args.modprobe))


if __name__ == "__main__":
    main()
