// The BMP decoder behind TNkDIB::LoadFromMemory, kept apart so the picture class stays small.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap/nkdib.h"

namespace kv {

// A decoded picture in TNkDIB's own layout: rows from the top, Stride bytes each (a multiple
// of 4); 8 bits per pixel with Palette for 1-, 4- and 8-bit files, 24 bits (blue, green,
// red) for the others.
struct TDecodedBmp {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  int Stride = 0;
  std::array<TColor, 256> Palette{};
  std::vector<std::uint8_t> Bits;
};

// Accepts "BM" files with a 12-, 40-, 108- or 124-byte information header; 1, 4, 8, 16, 24
// or 32 bits per pixel; uncompressed, RLE8, RLE4 or bit fields. A palette declaring more
// colours than the bit count can address is cut to what it can address; pixels whose index
// lies beyond the palette are black. Throws EBitmapError naming the fault; never reads
// outside `data`.
TDecodedBmp DecodeBmp(std::span<const std::uint8_t> data);

}  // namespace kv
