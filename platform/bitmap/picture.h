// Picture: a picture held in memory, rows of pixels as a BMP file stores them, and its reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/common/types.h"

namespace kv {

// Raised by the BMP reader; the message names the fault ("not a BMP file: bad signature").
class PictureError : public Error {
 public:
  using Error::Error;
};

// The largest picture accepted, in pixels: 2^28 is a 16384 x 16384 picture, far more than any
// screen, and keeps every byte count well inside 64 bits.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 28;

// Bytes in one row of a picture `width` pixels wide at `bitsPerPixel`: rows are padded to a
// multiple of 4 bytes, in memory as in a BMP file.
constexpr std::int64_t RowStride(std::int64_t width, int bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

// A picture's pixels: rows from the top, stride bytes each; 8 bits a pixel (indices into
// palette) or 24 bits a pixel (bytes blue, green, red).
struct PicturePixels {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int stride = 0;
  std::array<Color, 256> palette{};
  std::vector<std::uint8_t> bytes;
};

// A picture of 8 bits per pixel (palette indices, one byte per pixel whatever the file's
// 1, 4 or 8 bits) or 24 bits per pixel (bytes blue, green, red). Rows are addressed from
// the top through Row; each row is Stride() bytes, a multiple of 4.
//
// A new Picture is a 1 x 1 picture of 8 bits per pixel whose palette is all black and whose
// one pixel is 0: one black pixel.
class Picture {
 public:
  Picture();

  int Width() const { return pixels_.width; }
  int Height() const { return pixels_.height; }
  int BitsPerPixel() const { return pixels_.bitsPerPixel; }  // 8 or 24
  int Stride() const { return pixels_.stride; }

  // The bytes of row y, counted from the top.
  std::uint8_t* Row(int y) { return pixels_.bytes.data() + RowOffset(y); }
  const std::uint8_t* Row(int y) const { return pixels_.bytes.data() + RowOffset(y); }

  // Palette of an 8-bit picture, as Color (0x00BBGGRR).
  const std::array<Color, 256>& Palette() const { return pixels_.palette; }

  // Converts the picture to 24 bits per pixel, keeping what it shows.
  void ConvertTo24Bits();
  // Sets the size of a 24-bit picture; the new content is black. Sizes below 1 become 1.
  // (An 8-bit picture keeps its format; its new pixels are index 0.) More than
  // kMaxPicturePixels throws PictureError and changes nothing.
  void SetSize(int width, int height);

  // The colour of one pixel, whatever the pixel format; for tests and drawing. Outside the
  // picture: black.
  Color ColorAt(int x, int y) const;

  // Replaces the picture with a BMP file's. Throws PictureError naming the fault, and then
  // leaves the picture as it was. 16- and 32-bit files become 24-bit pictures; 1-, 4- and
  // 8-bit files 8-bit pictures with their palette. What is accepted: bmp_reader.h. A file
  // that cannot be opened or read, is not a regular file or is larger than any accepted
  // picture, throws PictureError naming the path.
  void ReadBmpFile(const std::string& path);
  void ReadBmp(std::span<const std::uint8_t> data);

 private:
  std::size_t RowOffset(int y) const { return static_cast<std::size_t>(y) * pixels_.stride; }

  PicturePixels pixels_;
};

}  // namespace kv
