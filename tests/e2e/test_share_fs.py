"""The test share itself (share_fs.py over tests/share_fs): it shows its source folder, and each
switch really acts on what reaches a caller: latency, stall and release, unknown entry kinds
(as readdir's d_type), EIO past an offset; and it always comes down cleanly."""

import ctypes
import ctypes.util
import errno
import os
import shutil
import stat
import tempfile
import threading
import time
import unittest

from share_fs import ShareFs, _mounted

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


class _Dirent(ctypes.Structure):
    # glibc's struct dirent on 64-bit Linux.
    _fields_ = [("d_ino", ctypes.c_uint64), ("d_off", ctypes.c_int64),
                ("d_reclen", ctypes.c_ushort), ("d_type", ctypes.c_ubyte),
                ("d_name", ctypes.c_char * 256)]


_libc.opendir.restype = ctypes.c_void_p
_libc.opendir.argtypes = [ctypes.c_char_p]
_libc.readdir.restype = ctypes.POINTER(_Dirent)
_libc.readdir.argtypes = [ctypes.c_void_p]
_libc.closedir.argtypes = [ctypes.c_void_p]

DT_UNKNOWN, DT_FIFO, DT_DIR, DT_REG, DT_LNK = 0, 1, 4, 8, 10


def d_types(folder):
    """Each entry's d_type exactly as readdir(3) reports it (os.scandir hides it)."""
    d = _libc.opendir(os.fsencode(folder))
    if not d:
        raise OSError(ctypes.get_errno(), "opendir", folder)
    try:
        kinds = {}
        while True:
            e = _libc.readdir(d)
            if not e:
                break
            name = e.contents.d_name.decode()
            if name not in (".", ".."):
                kinds[name] = e.contents.d_type
        return kinds
    finally:
        _libc.closedir(d)


class Call(threading.Thread):
    """A file-system call made on a thread of its own, so a stalled one can be watched."""

    def __init__(self, fn):
        super().__init__(daemon=True)
        self.fn, self.result, self.error = fn, None, None
        self.start()

    def run(self):
        try:
            self.result = self.fn()
        except BaseException as e:  # handed to the test
            self.error = e


class ShareFsTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="kv-share-test-")
        self.src = os.path.join(self.top, "src")
        self.mnt = os.path.join(self.top, "mnt")
        os.makedirs(os.path.join(self.src, "folder"))
        os.makedirs(self.mnt)
        self.data = bytes(range(256)) * 400  # 102 400 bytes
        with open(os.path.join(self.src, "clip.bin"), "wb") as f:
            f.write(self.data)
        os.mkfifo(os.path.join(self.src, "pipe"))
        os.symlink("clip.bin", os.path.join(self.src, "link"))
        self.addCleanup(shutil.rmtree, self.top, True)

    def share(self, **switches):
        share = ShareFs(self.src, self.mnt, **switches).start()
        self.addCleanup(share.close)
        return share

    def path(self, *parts):
        return os.path.join(self.mnt, *parts)

    @staticmethod
    def read(path, size=-1):
        with open(path, "rb") as f:
            return f.read(size)

    def test_shows_the_source_and_writes_through(self):
        self.share()
        self.assertEqual(sorted(os.listdir(self.mnt)), ["clip.bin", "folder", "link", "pipe"])
        with open(self.path("link"), "rb") as f:
            self.assertEqual(f.read(), self.data)
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe")).st_mode))
        with open(self.path("folder", "new.txt"), "w") as f:
            f.write("made on the share")
        with open(os.path.join(self.src, "folder", "new.txt")) as f:
            self.assertEqual(f.read(), "made on the share")
        os.unlink(self.path("folder", "new.txt"))
        self.assertEqual(os.listdir(os.path.join(self.src, "folder")), [])

    def test_entry_kinds_reach_readdir_known_or_unknown(self):
        share = self.share()
        known = {"clip.bin": DT_REG, "folder": DT_DIR, "link": DT_LNK, "pipe": DT_FIFO}
        self.assertEqual(d_types(self.mnt), known)
        share.unknown_types(True)
        self.assertEqual(d_types(self.mnt), dict.fromkeys(known, DT_UNKNOWN))
        # A stat still tells what each one is.
        self.assertTrue(os.path.isdir(self.path("folder")))
        self.assertTrue(stat.S_ISLNK(os.lstat(self.path("link")).st_mode))
        share.unknown_types(False)
        self.assertEqual(d_types(self.mnt), known)

    def test_unknown_types_from_the_start(self):
        self.share(unknown_types=True)
        self.assertEqual(set(d_types(self.mnt).values()), {DT_UNKNOWN})

    def test_latency_delays_every_call(self):
        share = self.share()
        os.stat(self.path("clip.bin"))
        share.latency(300)
        # Nothing is cached: the same stat again meets the latency (at least one call).
        start = time.monotonic()
        os.stat(self.path("clip.bin"))
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        # Jitter adds to the latency, never takes from it.
        share.latency(100, jitter=100)
        calls = share.status()["calls"]
        start = time.monotonic()
        for _ in range(3):
            os.stat(self.path("clip.bin"))
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        self.assertGreaterEqual(share.status()["calls"] - calls, 3)
        share.latency(0)

    def test_stall_blocks_every_call_until_released(self):
        share = self.share()
        share.stall()
        calls = [Call(lambda: os.stat(self.path("clip.bin")).st_size),
                 Call(lambda: sorted(os.listdir(self.path("folder")))),
                 Call(lambda: self.read(self.path("clip.bin"), 10))]
        share.wait_blocked(3)
        time.sleep(0.3)
        self.assertTrue(all(c.is_alive() for c in calls), "a call got through a stall")
        share.release()
        for c in calls:
            c.join(10)
            self.assertFalse(c.is_alive(), "a call stayed blocked after the release")
            self.assertIsNone(c.error)
        self.assertEqual([c.result for c in calls], [len(self.data), [], self.data[:10]])
        self.assertEqual(share.blocked(), 0)

    def test_a_stall_holds_closing_only_a_file_open_for_writing(self):
        share = self.share()
        reading = os.open(self.path("clip.bin"), os.O_RDONLY)
        writing = os.open(self.path("clip.bin"), os.O_WRONLY)
        share.stall()
        closed = Call(lambda: os.close(reading))
        closed.join(5)
        self.assertFalse(closed.is_alive(), "closing a file read from waited for the stall")
        held = Call(lambda: os.close(writing))
        share.wait_blocked(1)
        self.assertTrue(held.is_alive(), "closing a file written to got through a stall")
        share.release()
        held.join(10)
        self.assertFalse(held.is_alive())

    def test_stalled_from_the_start(self):
        share = self.share(stall=True)
        call = Call(lambda: os.listdir(self.mnt))
        share.wait_blocked(1)
        self.assertTrue(call.is_alive())
        share.release()
        call.join(10)
        self.assertEqual(sorted(call.result), ["clip.bin", "folder", "link", "pipe"])

    def test_reads_fail_past_the_offset(self):
        share = self.share()
        share.eio_after(65536)
        with open(self.path("clip.bin"), "rb", buffering=0) as f:
            self.assertEqual(f.read(65536), self.data[:65536])
            with self.assertRaises(OSError) as caught:
                f.read(1)
            self.assertEqual(caught.exception.errno, errno.EIO)
            # A read across the offset hands over the bytes before it, then fails.
            f.seek(65000)
            self.assertEqual(f.read(4096), self.data[65000:65536])
            with self.assertRaises(OSError):
                f.read(4096)
        share.eio_after(None)
        with open(self.path("clip.bin"), "rb") as f:
            self.assertEqual(f.read(), self.data)

    def test_eio_from_the_start_at_zero(self):
        self.share(eio_after=0)
        with open(self.path("clip.bin"), "rb") as f, self.assertRaises(OSError) as caught:
            f.read()
        self.assertEqual(caught.exception.errno, errno.EIO)

    def test_comes_down_while_stalled_and_held(self):
        share = self.share()
        held = open(self.path("clip.bin"), "rb")
        # Closing it after the share has gone fails (no one answers): that is the point.
        self.addCleanup(lambda: self.assertRaises(OSError, held.close))
        share.stall()
        call = Call(lambda: os.stat(self.path("folder")))
        share.wait_blocked(1)
        process = share.proc
        start = time.monotonic()
        share.close()
        self.assertLess(time.monotonic() - start, 20)
        self.assertIsNotNone(process.poll(), "the daemon still runs")
        self.assertFalse(_mounted(self.mnt))
        call.join(10)
        self.assertFalse(call.is_alive(), "a call stayed blocked after the share went")
        share.close()  # twice is harmless

    def test_bad_commands_are_refused(self):
        share = self.share()
        for line in ("latency", "latency -5", "latency x", "eio-after -1", "unknown-types maybe",
                     "fly"):
            with self.subTest(line=line), self.assertRaises(RuntimeError):
                share.command(line)
        share.command("status")  # still answering

    def test_a_share_that_cannot_mount_raises(self):
        not_a_folder = os.path.join(self.top, "file")
        open(not_a_folder, "w").close()
        with self.assertRaises(RuntimeError):
            ShareFs(self.src, not_a_folder).start()
        self.assertFalse(_mounted(not_a_folder))


if __name__ == "__main__":
    unittest.main()
