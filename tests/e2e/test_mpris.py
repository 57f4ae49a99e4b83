"""The desktop's media controls: Korvalen as an MPRIS player on a private session bus, driven
and read by playerctl while keys drive it too: the status in the list and the player, pause
and play (the picture stops and moves on), a seek, the title, a skip, the volume's steps,
Seeked for each jump, STOP, the clip's end, and playerctl --follow seeing each change; with
Play_Next on, Next and Previous play the folder's neighbours."""

import os
import subprocess
import threading
import time

from harness import BACKGROUND, ListRows, XTestCase, korvalen_ini, wait_for, write_background


def make_clip(path, seconds=60):
    """A moving test picture with a tone, long enough for a seek and a skip."""
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                    "-f", "lavfi", "-i", f"testsrc=size=160x90:rate=25:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={seconds}",
                    "-c:v", "mpeg4", "-q:v", "10", "-c:a", "libmp3lame", "-b:a", "32k",
                    "-shortest", path], check=True, capture_output=True)


class MprisTest(XTestCase):
    desktop = None  # a bare X server with a private session bus

    def playerctl(self, *args):
        r = subprocess.run(["playerctl", "-p", "korvalen", *args], env=self.desk.env,
                           capture_output=True, text=True, timeout=10)
        return r.stdout.strip() if r.returncode == 0 else None

    def wait_status(self, status):
        wait_for(lambda: self.playerctl("status") == status, timeout=10,
                 what=f"playerctl status {status} (is {self.playerctl('status')})")

    def position(self):
        return float(self.playerctl("position"))

    def picture(self, s):
        """The screen: the clip's test picture, its counter ticking while it plays."""
        return s.screenshot().tobytes()

    def picture_moves(self, s):
        first = self.picture(s)
        time.sleep(0.5)
        return self.picture(s) != first

    def shows_list(self, s):
        img = s.screenshot()
        x0, y0 = (self.width - 640) // 2, (self.height - 480) // 2
        return all(img.getpixel((x0 + dx, y0 + dy)) == BACKGROUND
                   for dx, dy in ((5, 200), (320, 300), (630, 470)))

    def seeked(self):
        """The positions of the Seeked signals on the bus, gathered as they come."""
        proc = subprocess.Popen(["dbus-monitor", "--session", "type='signal',member='Seeked'"],
                                env=self.desk.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        return self.gather(proc, lambda line: line.startswith("int64 "),
                           lambda line: int(line.split()[1]))

    def gather(self, proc, wanted, value):
        lines = []

        def read():
            for line in proc.stdout:
                if wanted(line.strip()):
                    lines.append(value(line.strip()))
        reader = threading.Thread(target=read, daemon=True)
        reader.start()

        def stop():
            proc.terminate()
            proc.wait(5)
            reader.join(5)
            proc.stdout.close()
        self.addCleanup(stop)
        return lines

    def follow(self):
        """playerctl --follow status, its lines gathered as they come."""
        proc = subprocess.Popen(["playerctl", "-p", "korvalen", "--follow", "status"],
                                env=self.desk.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        return self.gather(proc, lambda line: True, lambda line: line)

    def test_playerctl_reads_and_drives_the_player(self):
        s = self.session()
        root = s.path("root")
        os.makedirs(root)
        make_clip(os.path.join(root, "夏の海.avi"))
        write_background(s)
        s.write_ini(korvalen_ini(root, Config={"Play_FlushSec": 15},
                                 Play_Key={"26": "VOLUP", "27": "FLUSHFF", "28": "VOLDOWN"}))
        s.start()
        # SELECT is taken once the listing is there.
        rows = ListRows(["夏の海.avi"], ((self.width - 640) // 2, (self.height - 480) // 2))
        rows.wait(s, ["夏の海.avi"], 0, "the list")

        self.wait_status("Stopped")
        # No clip: MPRIS's "no track", which playerctl reports as no metadata at all.
        self.assertIsNone(self.playerctl("metadata"))
        # The list takes no play: it stays the list.
        self.playerctl("play")
        time.sleep(0.5)
        self.assertEqual(self.playerctl("status"), "Stopped")
        self.assertTrue(self.shows_list(s))

        seen = self.follow()
        jumps = self.seeked()
        wait_for(lambda: seen == ["Stopped"], timeout=5, what=f"--follow's first line: {seen}")
        s.key("Return")  # SELECT
        self.wait_status("Playing")
        wait_for(lambda: self.picture_moves(s), timeout=10, what="the clip moving")
        self.assertEqual(self.playerctl("metadata", "title"), "夏の海")
        self.assertTrue(self.playerctl("metadata", "xesam:url").startswith("file:///"))
        self.assertAlmostEqual(int(self.playerctl("metadata", "mpris:length")), 60_000_000,
                               delta=200_000)
        s.key("space", "space")  # PLAY twice: paused, then on again
        wait_for(lambda: seen[-3:] == ["Playing", "Paused", "Playing"], timeout=5,
                 what=f"--follow seeing the keys: {seen}")

        self.playerctl("pause")
        self.wait_status("Paused")
        time.sleep(0.3)
        self.assertFalse(self.picture_moves(s), "the picture stands while paused")
        self.playerctl("play")
        self.wait_status("Playing")
        wait_for(lambda: self.picture_moves(s), timeout=5, what="the clip moving on")

        self.playerctl("position", "10")
        wait_for(lambda: 10 <= self.position() < 13, timeout=5,
                 what=f"the seek to 10 s (at {self.position()})")
        self.playerctl("next")  # FLUSHFF, 15 s on
        wait_for(lambda: 25 <= self.position() < 29, timeout=5,
                 what=f"the skip to 25 s (at {self.position()})")

        s.key("Down", "Down")  # VOLDOWN twice: -20 dB
        wait_for(lambda: self.playerctl("volume") == "0.800000", timeout=5,
                 what=f"volume 0.8 (is {self.playerctl('volume')})")
        s.key("Up")
        wait_for(lambda: self.playerctl("volume") == "0.900000", timeout=5,
                 what=f"volume 0.9 after VOLUP (is {self.playerctl('volume')})")
        self.playerctl("volume", "0.47")  # the nearest step: -50 dB
        wait_for(lambda: self.playerctl("volume") == "0.500000", timeout=5,
                 what=f"volume 0.5 (is {self.playerctl('volume')})")

        # The seeks and a skip by key are told as Seeked, where each landed.
        s.key("Right")  # FLUSHFF
        wait_for(lambda: len(jumps) == 3, timeout=5, what=f"three Seeked signals: {jumps}")
        for jump, landed in zip(jumps, (10, 25, 40)):
            self.assertGreaterEqual(jump, (landed - 1) * 1_000_000, jumps)
            self.assertLess(jump, (landed + 3) * 1_000_000, jumps)

        track = self.playerctl("metadata", "mpris:trackid")
        self.playerctl("stop")
        self.wait_status("Stopped")
        rows.wait(s, ["夏の海.avi"], 0, "the list again")

        # The same clip again is a track of its own; its end, reached by itself, is told too.
        s.key("Return")
        self.wait_status("Playing")
        wait_for(lambda: self.playerctl("metadata", "mpris:length") is not None, timeout=10,
                 what="the clip open again")
        self.assertNotEqual(self.playerctl("metadata", "mpris:trackid"), track)
        self.playerctl("position", "58")
        self.wait_status("Stopped")
        wait_for(lambda: self.shows_list(s), timeout=10, what="the list after the clip's end")
        wait_for(lambda: seen[-1:] == ["Stopped"], timeout=5, what=f"--follow: {seen}")
        self.assertEqual(seen, ["Stopped", "Playing", "Paused", "Playing", "Paused", "Playing",
                                "Stopped", "Playing", "Stopped"])
        time.sleep(1)  # the list drops keys for a moment after a clip's end
        self.assertTrue(s.running(), "nothing over the bus ends Korvalen")
        s.key("Escape")  # CANCEL: the bus is left as the program ends (and nothing leaks)
        self.assertEqual(s.wait_exit(10), 0)

    def can_go(self, which):
        """CanGoNext or CanGoPrevious, as a desktop's applet reads it."""
        r = subprocess.run(["dbus-send", "--session", "--print-reply",
                            "--dest=org.mpris.MediaPlayer2.korvalen", "/org/mpris/MediaPlayer2",
                            "org.freedesktop.DBus.Properties.Get",
                            "string:org.mpris.MediaPlayer2.Player", f"string:CanGo{which}"],
                           env=self.desk.env, capture_output=True, text=True, timeout=10)
        return r.stdout.split()[-1] if r.returncode == 0 else None

    def test_with_play_next_next_and_previous_play_the_folders_neighbours(self):
        s = self.session()
        root = s.path("root")
        os.makedirs(root)
        names = ["第1話.avi", "第2話.avi", "第3話.avi"]
        for name in names:
            make_clip(os.path.join(root, name), seconds=20)
        write_background(s)
        s.write_ini(korvalen_ini(root, Config={"Play_Next": 1}))
        s.start()
        rows = ListRows(names, ((self.width - 640) // 2, (self.height - 480) // 2))
        rows.wait(s, names, 0, "the list")
        s.key("Return")  # SELECT: the first clip
        wait_for(lambda: self.playerctl("metadata", "title") == "第1話", timeout=10,
                 what="the first clip")
        wait_for(lambda: self.can_go("Next") == "true", timeout=5, what="CanGoNext")
        self.assertEqual(self.can_go("Previous"), "false", "nothing before the first")
        self.playerctl("next")
        wait_for(lambda: self.playerctl("metadata", "title") == "第2話", timeout=10,
                 what=f"the second clip (title {self.playerctl('metadata', 'title')})")
        self.wait_status("Playing")
        wait_for(lambda: self.can_go("Previous") == "true", timeout=5, what="CanGoPrevious")
        self.playerctl("previous")
        wait_for(lambda: self.playerctl("metadata", "title") == "第1話", timeout=10,
                 what=f"the first clip again (title {self.playerctl('metadata', 'title')})")
        self.wait_status("Playing")
        self.assertLess(self.position(), 10, "a clip of its own, not a skip")
        s.key("Escape")  # STOP: the list, its cursor on the clip played last
        rows.wait(s, names, 0, "the list after the first clip")
        s.key("Escape")
        self.assertEqual(s.wait_exit(10), 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
