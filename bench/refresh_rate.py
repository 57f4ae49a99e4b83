"""bench/run's display for the refresh-rate row: Xorg's dummy driver with one 1920x1080
output at 60 Hz that also offers 24 Hz (Xvfb has no modes to switch), and its rate."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import XorgDummy  # noqa: E402

W, H = 1920, 1080

XORG_CONF = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "Monitor0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1920x1080_24" 74.25 1920 2558 2602 2750 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "Screen0"
  Device "dummy"
  Monitor "Monitor0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 1920 1080
  EndSubSection
EndSection
"""


class XorgRates(XorgDummy):
    conf = XORG_CONF


def rate(env):
    """The output's rate in hertz, as xrandr prints the mode in use."""
    out = subprocess.run(["xrandr"], env=env, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        for word in line.split()[1:]:
            if "*" in word:
                return float(word.rstrip("*+"))
    return None
