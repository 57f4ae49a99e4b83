// The BMP decoder behind Picture::ReadBmp, kept apart so the picture class stays small.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bitmap/picture.h"

namespace kv {

// Decodes a BMP file into Picture's layout: 8 bits a pixel with the palette for 1-, 4- and
// 8-bit files, 24 bits for the others. Accepts "BM" files with a 12-, 40-, 108- or 124-byte
// information header; 1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, RLE8, RLE4 or bit
// fields. A palette declaring more
// colours than the bit count can address is cut to what it can address; pixels whose index
// lies beyond the palette are black. Throws PictureError naming the fault; never reads
// outside `data`.
PicturePixels DecodeBmp(std::span<const std::uint8_t> data);

}  // namespace kv
