"""A share for tests: the project's FUSE file system (tests/share_fs/share_fs.cpp) mounted over
a source folder, answering slowly, stalling, hiding entry kinds or failing reads on demand.

Usage:

    from share_fs import ShareFs

    with ShareFs(source_dir, mount_dir, latency=2, unknown_types=True) as share:
        ...                      # mount_dir shows source_dir's tree
        share.latency(20, jitter=10)   # every call waits 20 ms plus up to 10 ms more
        share.stall()            # every call from now on blocks ...
        share.wait_blocked(1)    # ... (wait until a caller is stuck in one)
        share.release()          # ... until released: every blocked call goes on
        share.unknown_types(False)     # listings report kinds again (True: DT_UNKNOWN)
        share.eio_after(65536)   # reads of bytes at or past offset 65536 fail with EIO
        share.eio_after(None)    # reads never fail
        share.ignore_interrupts()      # a stalled call no longer gives way to an interrupted
                                       # caller (sshfs, rclone, gvfs): it holds its caller in
                                       # the kernel, SIGKILL or not, until release (reads
                                       # still give way); ignore_interrupts(False) undoes it
        share.status()           # {"blocked": calls blocked now, "calls": calls so far,
                                 #  "in_flight": calls being answered now,
                                 #  "peak": the most answered at once since start/reset_peak}
        share.reset_peak()

Every switch can also be given to the constructor (latency, jitter, stall, unknown_types,
eio_after, ignore_interrupts). Each method returns once the file system has taken the change.
The kernel caches nothing between calls (no names, attributes, listings or file contents), so
every stat, listing and read meets the switches. Leaving the block (or close()) releases a stall, unmounts
(lazily when a caller still holds the mount) and ends the daemon, killing it if it must:
nothing is left mounted or running, even when the test failed while the share was stalled.
Never touch mount_dir yourself while the share is stalled unless the test means to block.

The file system is the built program `share_fs`, found like the other built programs: in
$KV_BIN (CTest sets it) or build/bin; `program=` names another. A share that cannot be mounted
raises RuntimeError (the test fails; it never skips). Tests run as root."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BIN = os.environ.get("KV_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))


def _mounted(mount_dir):
    """Whether mount_dir is a mount point, from the kernel's table: never touches the mount
    itself, so it answers while the share is stalled."""
    target = os.path.abspath(mount_dir)
    with open("/proc/self/mountinfo", encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.split()
            # The mount point is the fifth field, with spaces and the like escaped in octal.
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), fields[4])
            if point == target:
                return True
    return False


class ShareFs:
    def __init__(self, source_dir, mount_dir, latency=0, jitter=0, stall=False,
                 unknown_types=False, eio_after=None, ignore_interrupts=False, program=None):
        self.source_dir = os.path.abspath(source_dir)
        self.mount_dir = os.path.abspath(mount_dir)
        self.program = program or os.path.join(BIN, "share_fs")
        self.proc = None
        self.control = None
        self.work = None
        self.argv = [self.program, "--source", self.source_dir]
        if latency or jitter:
            self.argv += ["--latency", f"{int(latency)}:{int(jitter)}"]
        if stall:
            self.argv.append("--stall")
        if unknown_types:
            self.argv.append("--unknown-types")
        if eio_after is not None:
            self.argv += ["--eio-after", str(int(eio_after))]
        if ignore_interrupts:
            self.argv.append("--ignore-interrupts")

    # The daemon's own messages, for a failure's report.
    def log(self):
        try:
            with open(os.path.join(self.work, "share_fs.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except (OSError, TypeError):
            return ""

    def start(self, timeout=15.0):
        if not os.path.exists(self.program):
            raise RuntimeError(f"share_fs is not built: {self.program}")
        if not os.path.isdir(self.mount_dir):
            try:
                os.makedirs(self.mount_dir)
            except OSError as e:
                raise RuntimeError(f"no folder to mount the share on: {e}") from e
        self.work = tempfile.mkdtemp(prefix="kv-share-")
        socket_path = os.path.join(self.work, "control")
        with open(os.path.join(self.work, "share_fs.log"), "wb") as log:
            self.proc = subprocess.Popen(
                self.argv + ["--control", socket_path, self.mount_dir],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        # The socket appears once the mount is made.
        deadline = time.monotonic() + timeout
        while True:
            if self.proc.poll() is not None:
                log = self.log()
                self.close()
                raise RuntimeError(f"share_fs could not mount {self.mount_dir}: {log}")
            if os.path.exists(socket_path):
                try:
                    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    s.settimeout(10.0)
                    s.connect(socket_path)
                    self.control = s
                    self._reader = s.makefile("r", encoding="utf-8")
                    break
                except OSError:
                    s.close()
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"share_fs did not mount {self.mount_dir} in {timeout} s")
            time.sleep(0.02)
        if not _mounted(self.mount_dir):
            self.close()
            raise RuntimeError(f"share_fs answers but {self.mount_dir} is not mounted")
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()
        return False

    def command(self, line):
        """Sends one control command; returns the answer after "ok" (raises on an error)."""
        if self.control is None:
            raise RuntimeError("share_fs is not running")
        self.control.sendall((line + "\n").encode())
        answer = self._reader.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError(f"share_fs refused {line!r}: {answer!r}")
        return answer[2:].strip()

    def latency(self, ms, jitter=0):
        self.command(f"latency {int(ms)} {int(jitter)}")

    def stall(self):
        self.command("stall")

    def release(self):
        self.command("release")

    def unknown_types(self, on=True):
        self.command("unknown-types " + ("on" if on else "off"))

    def eio_after(self, offset):
        self.command("eio-after " + ("off" if offset is None else str(int(offset))))

    def ignore_interrupts(self, on=True):
        self.command("interrupts " + ("ignore" if on else "honour"))

    def status(self):
        return {k: int(v) for k, v in (w.split("=") for w in self.command("status").split())}

    def reset_peak(self):
        self.command("reset-peak")

    def blocked(self):
        return self.status()["blocked"]

    def wait_blocked(self, count=1, timeout=10.0):
        """Waits until at least `count` calls are blocked by the stall."""
        deadline = time.monotonic() + timeout
        while self.blocked() < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"no {count} call(s) blocked on the share in {timeout} s")
            time.sleep(0.02)

    def close(self):
        """Releases, unmounts and ends the daemon; safe to call twice and while stalled."""
        if self.control is not None:
            try:
                self.release()
            except (OSError, RuntimeError):
                pass
            self._reader.close()
            self.control.close()
            self.control = None
        if self.proc is not None:
            held = False
            if _mounted(self.mount_dir):
                r = subprocess.run(["fusermount3", "-u", self.mount_dir], capture_output=True,
                                   timeout=30)
                if r.returncode != 0:
                    # Still held by a caller: detach it now; the connection lives on while the
                    # caller holds it, so the daemon is asked to end too.
                    held = True
                    subprocess.run(["fusermount3", "-uz", self.mount_dir], capture_output=True,
                                   timeout=30)
            for sig, wait in ((None, 10), (signal.SIGTERM, 5), (signal.SIGKILL, None)):
                if held and sig is None:
                    continue
                if sig is not None:
                    # Killing the daemon aborts the connection: every call still waiting fails.
                    self.proc.send_signal(sig)
                try:
                    self.proc.wait(wait)
                    break
                except subprocess.TimeoutExpired:
                    pass
            if _mounted(self.mount_dir):
                subprocess.run(["fusermount3", "-uz", self.mount_dir], capture_output=True,
                               timeout=30)
            self.proc = None
        if self.work is not None:
            shutil.rmtree(self.work, ignore_errors=True)
            self.work = None
