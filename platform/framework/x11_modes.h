// A monitor's mode on an X server, through RandR. Internal to the platform.
#pragma once

#include <functional>

#include "platform/framework/display_mode.h"

namespace kv::x11 {

// Switches the RandR CRTC that shows `monitor` (its bounds, or the one holding their centre)
// to the mode `choose` picks among those every output on it offers. Returns the call that
// puts the CRTC's own mode back (which does nothing if the mode was changed by someone else
// meanwhile); empty when nothing was switched: no X display, no RandR 1.2, no CRTC there,
// nothing chosen, or the server refused.
std::function<void()> SwitchMode(const Rect& monitor, const DisplayModeChoice& choose);

}  // namespace kv::x11
