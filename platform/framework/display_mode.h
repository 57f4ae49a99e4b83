// A monitor's display modes, and switching a monitor to another of them for a while (a clip
// shown at its own rate) and back.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "platform/common/types.h"

namespace kv {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int millihertz = 0;  // the refresh rate in thousandths of a hertz: 23976 for 23.976 Hz

  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// Given a monitor's mode and the modes it offers, the mode to switch to; none to keep it.
using DisplayModeChoice = std::function<std::optional<DisplayMode>(
    const DisplayMode& current, std::span<const DisplayMode> offered)>;

// One monitor's mode switched for a while. The monitor's own mode comes back at Restore, at a
// later Switch, or when the object goes. Where the display server offers no way to change
// modes (an X server without RandR, the offscreen driver, a Wayland compositor other than
// sway) nothing is switched.
//
// Under sway (SWAYSOCK set, natively or through Xwayland, where X's modes are not the
// output's) the modes are the output's, asked over sway's IPC; an output that lists none (a
// headless or nested one) takes any mode, and offers its size at the usual video rates:
// 23.976, 24, 25, 29.97, 30, 47.952, 48, 50, 59.94 and 60 Hz. On X they are the RandR modes
// of the output whose CRTC shows the monitor, interlaced ones left out.
class DisplayModeSwitch {
 public:
  DisplayModeSwitch();
  ~DisplayModeSwitch();
  DisplayModeSwitch(const DisplayModeSwitch&) = delete;
  DisplayModeSwitch& operator=(const DisplayModeSwitch&) = delete;

  // Switches the monitor whose bounds are `monitor` (as Monitors::Bounds gives them) to the
  // mode `choose` picks; whether it switched. A failure of the display server is no error:
  // the monitor keeps its mode. Both calls wait for the display server's answers (sway's for
  // 2 s at most), on the calling thread.
  bool Switch(const Rect& monitor, const DisplayModeChoice& choose);
  // Puts the monitor's own mode back, unless someone else changed the mode meanwhile.
  void Restore();

 private:
  std::function<void()> restore_;  // empty while nothing is switched
};

}  // namespace kv
