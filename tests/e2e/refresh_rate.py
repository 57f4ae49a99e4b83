"""Shared by the refresh-rate tests on X and on sway: the clips (a magenta picture, so that
the player's first picture is told from the list at a glance, made by ffmpeg at the rate each
test names) and a Korvalen whose root holds the one clip a test plays."""

import atexit
import os
import shutil
import subprocess
import tempfile

from harness import korvalen_ini, write_background

# The picture every clip shows, and how near a pixel must be to it (the codec's rounding).
MAGENTA = (255, 0, 255)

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
