"""Deleting real files through the confirmation dialog with real keys, checked on screen
and on disk."""

import os
import stat
import time
import unittest

from PIL import ImageChops

from harness import (BACKGROUND, BLENDED, XTestCase, band_rows, korvalen_ini, list_order, wait_for,
                     write_background)

DIALOG_BACK = (16, 48, 96)   # 0x603010 as the configuration writes it (0x00BBGGRR)
DIALOG_BORDER = (255, 0, 255)
MARGIN = 20
LINE = 30
VIDEO = (".avi", ".wmv", ".asf", ".mpg")


def listed(folder):
    """The entries as the folder list shows them at its root: in name order."""
    names = []
    for n in os.listdir(folder):
        full = os.path.join(folder, n)
        if not n.startswith(".") and (os.path.isdir(full) or os.path.splitext(n)[1].lower() in VIDEO):
            names.append(n)
    return list_order(names)


def colour_mask(img, rgb):
    """A mask that is 255 exactly where img has the colour rgb."""
    bands = [b.point(lambda v, c=c: 255 if v == c else 0) for b, c in zip(img.split(), rgb)]
    return ImageChops.darker(ImageChops.darker(bands[0], bands[1]), bands[2])


class DeleteTest(XTestCase):
    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.root = self.s.path("root")
        os.makedirs(self.root)

    def start(self, files):
        for f in files:
            with open(os.path.join(self.root, f), "wb") as out:
                out.write(b"not really a clip")
        write_background(self.s)
        self.s.write_ini(korvalen_ini(self.root, Config={
            "Dialog_BackColor": "0x603010", "Dialog_BorderColor": "0xFF00FF",
            "Dialog_FontColor": "0xFFFFFF", "Dialog_Margin": MARGIN}))
        self.s.start()
        self.s.wait_window("Korvalen")
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)
        wait_for(lambda: self.band_row() == 0, timeout=10, what="the list on screen")

    # ---- the screen ----

    def band_row(self, img=None):
        rows = band_rows(img or self.s.screenshot(), self.origin, LINE)
        return rows[0] if len(rows) == 1 else None

    def rows_with_text(self, img):
        x0, y0 = self.origin
        shown = []
        for r in range(16):
            cell = img.crop((x0 + 10, y0 + r * LINE + 3, x0 + 400, y0 + r * LINE + 25))
            if any(c not in (BACKGROUND, BLENDED) for _, c in cell.getcolors(1 << 20)):
                shown.append(r)
        return shown

    def dialog_box(self, img=None):
        """The dialog's rectangle (left, top, width, height) from a screenshot, checked to be a
        frame of the border colour on its outermost pixels around a fill of the back colour
        with text in it; None when no dialog is on screen."""
        img = img or self.s.screenshot()
        box = colour_mask(img, DIALOG_BORDER).getbbox()
        if box is None:
            self.assertIsNone(colour_mask(img, DIALOG_BACK).getbbox(), "a fill without a frame")
            return None
        left, top, right, bottom = box
        w, h = right - left, bottom - top
        for x in range(left, right):
            self.assertEqual(img.getpixel((x, top)), DIALOG_BORDER, f"top edge at {x}")
            self.assertEqual(img.getpixel((x, bottom - 1)), DIALOG_BORDER, f"bottom edge at {x}")
        for y in range(top, bottom):
            self.assertEqual(img.getpixel((left, y)), DIALOG_BORDER, f"left edge at {y}")
            self.assertEqual(img.getpixel((right - 1, y)), DIALOG_BORDER, f"right edge at {y}")
        # The fill lies exactly inside the frame: the frame is on the outermost pixels.
        self.assertEqual(colour_mask(img, DIALOG_BACK).getbbox(), (left + 1, top + 1, right - 1, bottom - 1))
        # Inside the frame: the margin is pure fill, the text sits within it.
        inner = img.crop((left + 1, top + 1, right - 1, bottom - 1))
        fill = colour_mask(inner, DIALOG_BACK)
        self.assertEqual(fill.crop((0, 0, w - 2, MARGIN - 1)).getextrema(), (255, 255), "top margin")
        self.assertEqual(fill.crop((0, 0, MARGIN - 1, h - 2)).getextrema(), (255, 255), "left margin")
        text = inner.crop((MARGIN - 1, MARGIN - 1, w - MARGIN - 1, h - MARGIN - 1))
        self.assertGreater(sum(n for n, c in text.getcolors(1 << 20) if c != DIALOG_BACK), 100,
                           "the prompt is drawn")
        return left, top, w, h

    def wait_dialog(self, other_than=None):
        def shown():
            b = self.dialog_box()
            return b if b is not None and b != other_than else None
        box = wait_for(shown, timeout=10, what="the dialog")
        left, top, w, h = box
        # Centred with halves truncated, on the one monitor of this display.
        self.assertEqual(left, (self.width - w) // 2)
        self.assertEqual(top, (self.height - h) // 2)
        return box

    def wait_no_dialog(self):
        wait_for(lambda: self.dialog_box() is None, timeout=10, what="the dialog to close")

    # ---- the keys ----

    def cursor_row(self):
        return wait_for(lambda: [r for r in [self.band_row()] if r is not None], timeout=5,
                        what="the band")[0]

    def cursor_to(self, name):
        target = listed(self.root).index(name)
        while (row := self.cursor_row()) != target:
            self.s.key("Down" if row < target else "Up")

    def delete(self, name, answer):
        self.cursor_to(name)
        self.s.key("Delete")
        box = self.wait_dialog()
        self.s.key(answer)
        return box

    # ---- the tests ----

    def test_enter_deletes_the_file_from_disk_and_list(self):
        self.start(["a.avi", "b.avi", "c.avi"])
        self.delete("b.avi", "Return")
        wait_for(lambda: not os.path.exists(os.path.join(self.root, "b.avi")), what="b.avi gone")
        self.wait_no_dialog()
        self.assertTrue(os.path.exists(os.path.join(self.root, "a.avi")))
        self.assertTrue(os.path.exists(os.path.join(self.root, "c.avi")))
        wait_for(lambda: self.rows_with_text(self.s.screenshot()) == [0, 1], timeout=5,
                 what="two rows listed")
        self.assertTrue(self.s.running())
        self.s.key("Escape")
        self.assertEqual(self.s.wait_exit(10), 0)

    def test_escape_keeps_the_file(self):
        self.start(["a.avi", "b.avi"])
        self.delete("b.avi", "Escape")
        self.wait_no_dialog()
        time.sleep(0.5)
        self.assertTrue(os.path.exists(os.path.join(self.root, "b.avi")))
        self.assertTrue(self.s.running(), "Esc reached the list, whose CANCEL ends the program")
        self.assertEqual(self.rows_with_text(self.s.screenshot()), [0, 1])

    def test_a_read_only_file_shows_the_error_and_stays(self):
        self.start(["a.avi", "locked.avi"])
        locked = os.path.join(self.root, "locked.avi")
        os.chmod(locked, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        question = self.delete("locked.avi", "Return")
        # The error is a second showing with a shorter prompt: another box, still centred.
        error = self.wait_dialog(other_than=question)
        self.assertNotEqual(error[2], question[2])
        self.s.key("Return")
        self.wait_no_dialog()
        time.sleep(0.5)
        self.assertTrue(os.path.exists(locked))
        self.assertTrue(self.s.running())
        self.assertEqual(self.rows_with_text(self.s.screenshot()), [0, 1])

    def test_awkward_names_delete_exactly_that_file(self):
        targets = ["my movie.avi", "it's \"quoted\".avi", "-rf.avi", "日本語 の題名.wmv",
                   "line\nbreak.avi"]
        siblings = ["my  movie.avi", "my.avi", "movie.avi", "it's.avi", "quoted.avi", "rf.avi",
                    "-rf .avi", "日本語.wmv", "line.avi", "break.avi", "line break.avi"]
        self.start(targets + siblings)
        for name in targets:
            with self.subTest(name=name):
                self.delete(name, "Return")
                wait_for(lambda n=name: not os.path.exists(os.path.join(self.root, n)), timeout=10,
                         what=f"{name!r} gone")
                self.wait_no_dialog()
        self.assertEqual(sorted(os.listdir(self.root)), sorted(siblings))


if __name__ == "__main__":
    unittest.main()
