// Internal to platform/bitmap: pixel helpers shared by the canvas's drawing files.
#pragma once

#include <cstdint>

#include "platform/bitmap/canvas.h"

namespace kv::detail {

// The part of [left, right) x [top, bottom) inside a width x height surface; coordinates are
// 64-bit so callers may add text sizes to any int without overflow. Empty when nothing is
// left (Right <= Left or Bottom <= Top).
TRect ClipToSurface(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                    int width, int height);

// Fills an already clipped rectangle of the target with one colour.
void FillClipped(const TPixelBuffer& target, const TRect& r, TColor color);

}  // namespace kv::detail
