"""Shared by the refresh-rate tests on X and on sway (and bench/run): Xorg's dummy driver with
one 1920x1080 output at 60, 50, 24 and 23.976 Hz, the clips (a magenta picture, so that the
player's first picture is told from the list at a glance, made by ffmpeg at the rate each test
names) and a Korvalen whose root holds the one clip a test plays."""

import atexit
import os
import shutil
import subprocess
import tempfile

from harness import XorgDummy, korvalen_ini, write_background, xorg_dummy_conf

XORG_RATES_CONF = xorg_dummy_conf(
    {"1920x1080": "148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync",
     "1920x1080_50": "148.50 1920 2448 2492 2640 1080 1084 1089 1125 +hsync +vsync",
     "1920x1080_24": "74.25 1920 2558 2602 2750 1080 1084 1089 1125 +hsync +vsync"},
    "1920x1080", (1920, 1080))

# Added at run time (a mode of the server's own configuration cannot be taken away).
FILM_MODE = ["1920x1080_23.976", "74.176", "1920", "2558", "2602", "2750", "1080", "1084", "1089",
             "1125", "+hsync", "+vsync"]


class XorgRates(XorgDummy):
    conf = XORG_RATES_CONF

    def start(self):
        super().start()
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xrandr", "--newmode", *FILM_MODE], env=env, check=True)
        subprocess.run(["xrandr", "--addmode", "DUMMY0", FILM_MODE[0]], env=env, check=True)
        return self


_CLIPS = {}


def rate_clip(rate, seconds=20):
    """A 320x180 clip of `rate` frames a second ("24000/1001" for 23.976), made once."""
    key = (rate, seconds)
    if key not in _CLIPS:
        folder = tempfile.mkdtemp(prefix="kv-e2e-rate-")
        atexit.register(shutil.rmtree, folder, True)
        path = os.path.join(folder, f"film-{rate.replace('/', '_')}-{seconds}s.avi")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                        "-f", "lavfi", "-i",
                        f"color=c=magenta:size=320x180:rate={rate}:duration={seconds}",
                        "-c:v", "mpeg4", "-q:v", "5", "-an", path],
                       check=True, capture_output=True)
        _CLIPS[key] = path
    return _CLIPS[key]


def is_magenta(pixel):
    """The clips' colour, within the codec's rounding."""
    r, g, b = pixel[:3]
    return r > 200 and g < 60 and b > 200


def prepare(session, clip, match=True, root=None):
    """The session's root (or `root`) holds `clip` alone; the key is on unless `match` is
    False. Returns the root."""
    root = root or session.path("root")
    os.makedirs(root, exist_ok=True)
    if clip is not None:
        shutil.copy(clip, root)
    write_background(session)
    config = {"Play_MatchRefreshRate": 1} if match else {}
    session.write_ini(korvalen_ini(root, Config=config))
    return root
