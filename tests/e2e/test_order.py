"""The folder list's order, read off the screen: every row of the list compared pixel for
pixel with that row as it must look (drawn by render_text with the project's own canvas and
face), on entering a folder, after BACK and after a deletion, on the disk's file system and on
a tmpfs, whose own orders differ from it and from each other."""

import os
import subprocess
import unittest

from harness import ListRows, XTestCase, korvalen_ini, write_background


# Created in this order, folders marked with "/", so that neither creation order nor a file
# system's order is the answer: mixed letter case, digit runs of different lengths and with
# leading zeros, Japanese, full-width letters, folders and files mixed.
CREATED = ["ep 9.avi", "アニメ/", "Concerts 2024/", "ａｂｃ.avi", "Ep 10.avi", "_extras/",
           "EP 2.avi", "映画.avi", "concerts/", "ＡＢＤ/", "Big Buck Sample.avi", "ep 02.avi",
           "ドキュメンタリー/", "Ep 1.avi", "notes.txt"]
# What the list shows, in its order (the parent entry first): by name without regard to
# case, numbers by value (equal values: the shorter first), other characters by code point.
EXPECTED = ["../", "Big Buck Sample.avi", "concerts/", "Concerts 2024/", "Ep 1.avi", "EP 2.avi",
            "ep 02.avi", "ep 9.avi", "Ep 10.avi", "_extras/", "アニメ/", "ドキュメンタリー/",
            "映画.avi", "ａｂｃ.avi", "ＡＢＤ/"]


class OrderTest(XTestCase):
    width, height = 1024, 768

    def setUp(self):
        super().setUp()
        self.mounts = []

    def tearDown(self):
        # Detached first, so that removing the session's folder finds a plain folder.
        for m in reversed(self.mounts):
            subprocess.run(["umount", "-l", m], check=False)
        super().tearDown()

    def make_library(self, s, on_tmpfs):
        """root/lib holding the entries, created in CREATED's order; lib is a fresh tmpfs
        when asked. Returns lib's path."""
        lib = s.path("root", "lib")
        os.makedirs(lib)
        if on_tmpfs:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "kv-order", lib], check=True)
            self.mounts.append(lib)
        for entry in CREATED:
            path = os.path.join(lib, entry.rstrip("/"))
            if entry.endswith("/"):
                os.makedirs(path)
            else:
                open(path, "wb").close()
        os.makedirs(os.path.join(lib, "Concerts 2024", "live"))
        own = [n + ("/" if os.path.isdir(os.path.join(lib, n)) else "") for n in os.listdir(lib)]
        own = [n for n in own if n != "notes.txt"]
        self.assertNotEqual(own, EXPECTED[1:], "the file system itself lists in the expected order")
        return lib

    def check_library(self, on_tmpfs):
        s = self.session()
        self.make_library(s, on_tmpfs)
        write_background(s)
        s.write_ini(korvalen_ini(s.path("root"),
                                 Config={"DirList_Lines": 16, "DirList_ParentDir": ".."}))
        s.start()
        rows = ListRows(EXPECTED + ["lib/", "live/"],
                        ((self.width - 640) // 2, (self.height - 480) // 2))
        rows.wait(s, ["lib/"], 0, "the root")
        s.key("Return")
        rows.wait(s, EXPECTED, 0, "the folder entered")
        # Into "Concerts 2024" and BACK: listed again, the cursor on the folder left.
        s.key("Down", "Down", "Down", "Return")
        rows.wait(s, ["../", "live/"], 0, "the folder inside")
        s.key("BackSpace")
        rows.wait(s, EXPECTED, 3, "after BACK")
        # Down to "ep 02.avi" and delete it: listed again, the cursor where it was.
        s.key("Down", "Down", "Down")
        rows.wait(s, EXPECTED, 6, "the cursor on ep 02")
        s.key("Delete")
        # The confirmation box covers the middle of the screen until it is answered.
        s.key("Return")
        remaining = [e for e in EXPECTED if e != "ep 02.avi"]
        rows.wait(s, remaining, 6, "after the deletion")
        self.assertFalse(os.path.exists(s.path("root", "lib", "ep 02.avi")))
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)

    def test_order_on_the_disk(self):
        self.check_library(on_tmpfs=False)

    def test_order_on_tmpfs(self):
        self.check_library(on_tmpfs=True)


if __name__ == "__main__":
    unittest.main()
