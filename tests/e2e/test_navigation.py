"""Moving through a real folder tree with real keys, checked by screenshots."""

import os
import time
import unittest

from harness import (BACKGROUND, BLENDED, XTestCase, band_rows, korvalen_ini, list_order, near,
                     wait_for, write_background)

LINE = 30
VIDEO = (".avi", ".wmv", ".asf", ".mpg")


def listed(folder, at_root):
    """The entries as the folder list shows them: in name order, parent entry first."""
    names = []
    for n in os.listdir(folder):
        if n.startswith("."):
            continue
        full = os.path.join(folder, n)
        if os.path.isdir(full) or os.path.splitext(n)[1].lower() in VIDEO:
            names.append(n)
    return ([] if at_root else [".."]) + list_order(names)


class NavigationTest(XTestCase):
    def setUp(self):
        super().setUp()
        s = self.s = self.session()
        self.root = s.path("root")
        for d in ("アニメ", "movies", "zz"):
            os.makedirs(os.path.join(self.root, d))
        for f in ("a.avi", "日本語の題名.wmv", "notes.txt"):
            open(os.path.join(self.root, f), "wb").close()
        for f in ("x.mpg", "y.asf"):
            open(os.path.join(self.root, "movies", f), "wb").close()
        write_background(s)
        s.write_ini(korvalen_ini(self.root, Config={"DirList_ParentDir": ".."}))
        s.start()
        s.wait_window("Korvalen")
        time.sleep(0.5)
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)

    tolerance = 0

    def band_row(self):
        """The row whose left margin shows the blended band, from a screenshot."""
        img = self.s.screenshot()
        rows = band_rows(img, self.origin, LINE, tolerance=self.tolerance)
        self.assertEqual(len(rows), 1, f"band rows {rows}")
        return rows[0], img

    def ink(self, pixel):
        """Whether a pixel is text: neither the background nor the band."""
        return not (near(pixel, BACKGROUND, self.tolerance) or near(pixel, BLENDED, self.tolerance))

    def wait_band(self, row):
        wait_for(lambda: self.band_row()[0] == row, timeout=5, what=f"band on row {row}")

    def test_down_enter_back_and_escape(self):
        entries = listed(self.root, at_root=True)
        self.assertEqual(self.band_row()[0], 0)
        self.s.key("Down")
        self.wait_band(1)
        movies = entries.index("movies")
        while self.band_row()[0] != movies:
            self.s.key("Down" if self.band_row()[0] < movies else "Up")
        self.s.key("Return")
        # Inside: parent entry, then the two clips; the cursor is back on row 0.
        self.wait_band(0)
        img = self.band_row()[1]
        x0, y0 = self.origin
        ink_rows = [r for r in range(6) if any(self.ink(img.getpixel((x0 + x, y0 + r * LINE + y)))
                                               for x in range(10, 120, 1) for y in range(4, 24, 2))]
        self.assertEqual(ink_rows, [0, 1, 2])
        self.s.key("BackSpace")
        self.wait_band(movies)
        self.s.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0)

    def test_japanese_names_are_drawn(self):
        entries = listed(self.root, at_root=True)
        img = self.band_row()[1]
        x0, y0 = self.origin
        for name in ("アニメ", "日本語の題名.wmv"):
            r = entries.index(name)
            ink = [x for x in range(10, 400) for y in range(2, 26)
                   if self.ink(img.getpixel((x0 + x, y0 + r * LINE + y)))]
            self.assertTrue(ink, name)
            # Full-width glyphs at 14 points: several characters' worth of ink, not one box.
            self.assertGreater(max(ink) - min(ink), 40, name)


class SixteenBitDisplayTest(NavigationTest):
    """A display of 16-bit colour: the window's pixels are not the canvas's own, so the
    picture goes through a back buffer and is converted; the list must look and move the same
    to within what 16 bits can show."""

    depth = 16
    tolerance = 8


if __name__ == "__main__":
    unittest.main()
