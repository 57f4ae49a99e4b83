"""Language=en end to end: the confirmation and the error prompt in English, read back off the
screen by comparing the box's text with the same text drawn by render_text in the English
default face, DejaVu Sans (and not in the Japanese one). Without the key every text stays
Japanese, which the other tests read."""

import os
import stat
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import BIN, XTestCase, korvalen_ini, wait_for, write_background
from test_delete import DIALOG_BACK, DIALOG_BORDER, MARGIN, DeleteTest

WHITE = (255, 255, 255)


def rendered(text, width, height, face):
    """The prompt as the box must draw it: white on the box's fill, at the face's default
    size."""
    with tempfile.TemporaryDirectory(prefix="kv-e2e-lang-") as folder:
        out = os.path.join(folder, "text.ppm")
        subprocess.run([os.path.join(BIN, "render_text"), out, str(width), str(height), "0",
                        "%02x%02x%02x" % WHITE, "%02x%02x%02x" % DIALOG_BACK, text, face],
                       check=True)
        with Image.open(out) as img:
            return img.convert("RGB").tobytes()


class LanguageTest(XTestCase):
    width, height = 1024, 768
    dialog_box = DeleteTest.dialog_box
    wait_dialog = DeleteTest.wait_dialog

    def start(self):
        self.s = self.session()
        self.root = self.s.path("root")
        os.makedirs(self.root)
        for name in ("a.avi", "locked.avi"):
            with open(os.path.join(self.root, name), "wb") as out:
                out.write(b"not really a clip")
        os.chmod(os.path.join(self.root, "locked.avi"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        write_background(self.s)
        self.s.write_ini(korvalen_ini(self.root, Config={
            "Language": "en", "Dialog_BackColor": "0x603010", "Dialog_BorderColor": "0xFF00FF",
            "Dialog_FontColor": "0xFFFFFF", "Dialog_Margin": MARGIN}))
        self.s.start()
        self.s.wait_window("Korvalen")

    def prompt_reads(self, box, text):
        """Whether the box's text is `text` in DejaVu Sans, pixel for pixel; the same text in
        the Japanese default face must look otherwise, or the check would prove nothing."""
        left, top, w, h = box
        size = (w - 2 * MARGIN, h - 2 * MARGIN)
        shown = self.s.screenshot().crop((left + MARGIN, top + MARGIN, left + MARGIN + size[0],
                                          top + MARGIN + size[1])).tobytes()
        latin = rendered(text, *size, "DejaVu Sans")
        self.assertNotEqual(latin, rendered(text, *size, "ＭＳ Ｐゴシック"))
        return shown == latin

    def test_the_confirmation_and_the_error_prompt_are_english(self):
        self.start()
        self.s.key("Down", "Delete")  # locked.avi, the second row
        question = self.wait_dialog()
        self.assertTrue(self.prompt_reads(question, 'Delete "locked.avi"?'))
        self.s.key("Return")
        error = self.wait_dialog(other_than=question)
        self.assertTrue(self.prompt_reads(error, "An error occurred"))
        self.s.key("Return")
        wait_for(lambda: self.dialog_box() is None, timeout=10, what="the error box to close")
        self.assertTrue(self.s.running())


if __name__ == "__main__":
    unittest.main()
