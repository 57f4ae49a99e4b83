// Internal to platform/bitmap: pixel helpers shared by the canvas's drawing files.
#pragma once

#include <cstdint>

#include "platform/bitmap/canvas.h"

namespace kv::detail {

// Fills an already clipped rectangle of the target with one colour.
void FillClipped(const PixelBuffer& target, const Rect& r, Color color);

// The first byte of pixel (x, y) of the target.
inline std::uint8_t* PixelAddress(const PixelBuffer& target, int x, int y) {
  return target.bits + static_cast<std::size_t>(y) * target.stride +
         static_cast<std::size_t>(x) * target.bytesPerPixel;
}

}  // namespace kv::detail
