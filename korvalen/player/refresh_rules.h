// Which display mode shows a clip at its own frame rate.
#pragma once

#include <optional>
#include <span>

#include "platform/framework/display_mode.h"

namespace kv {

// How far a mode's rate may lie from a multiple of the clip's frame rate and still fit it:
// under 0.1 %. A whole rate and its NTSC sibling (24 Hz and 23.976 Hz: 1000/1001 of it) lie
// exactly 0.1 % apart and must not pass for each other, so the bound stops just short.
inline constexpr double kRateTolerance = 0.00099;

// The multiple of `frameRate` (in hertz) that a rate fits: 1 for the rate itself, 2 for its
// double…; none when it fits none.
std::optional<int> FittingMultiple(int millihertz, double frameRate);

// The mode a clip of `frameRate` hertz is best shown in, among the offered modes of the
// current mode's size: the one that fits the smallest multiple (the rate itself before its
// double), the closest among those. None (the monitor keeps its mode) when the current mode
// fits already (a 30 fps clip on a 60 Hz screen), when no offered mode fits, or when the
// rate is unknown (zero, negative, not a number).
std::optional<DisplayMode> ModeForFrameRate(const DisplayMode& current,
                                            std::span<const DisplayMode> offered, double frameRate);

}  // namespace kv
