// Picture: a device-independent bitmap held in memory, and its BMP reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/common/types.h"

namespace kv {

// Raised by the BMP reader; the message names the fault ("not a BMP file: bad signature").
class BitmapError : public Error {
 public:
  using Error::Error;
};

// The largest picture accepted, in pixels: 2^28 is a 16384 x 16384 picture, far more than any
// screen, and keeps every byte count well inside 64 bits.
constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 28;

// Bytes in one row of a picture `width` pixels wide at `bitCount` bits a pixel: rows are
// padded to a multiple of 4 bytes, in memory as in a BMP file.
constexpr std::int64_t DibStride(std::int64_t width, int bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

// A picture's pixels: rows from the top, Stride bytes each; 8 bits a pixel (indices into
// Palette) or 24 bits a pixel (bytes blue, green, red).
struct PictureData {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  int stride = 0;
  std::array<Color, 256> palette{};
  std::vector<std::uint8_t> bits;
};

// A picture of 8 bits per pixel (palette indices, one byte per pixel whatever the file's
// 1, 4 or 8 bits) or 24 bits per pixel (bytes blue, green, red). Rows are addressed from
// the top through ScanLine; each row is Stride() bytes, a multiple of 4.
//
// A new Picture is a 1 x 1 picture of 8 bits per pixel whose palette is all black and whose
// one pixel is 0: one black pixel.
class Picture {
 public:
  Picture();

  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  int BitCount() const { return image_.bitCount; }  // 8 or 24
  int Stride() const { return image_.stride; }

  std::uint8_t* ScanLine(int y) { return image_.bits.data() + RowOffset(y); }
  const std::uint8_t* ScanLine(int y) const { return image_.bits.data() + RowOffset(y); }

  // Palette of an 8-bit picture, as Color (0x00BBGGRR).
  const std::array<Color, 256>& Palette() const { return image_.palette; }

  // Converts the picture to 24 bits per pixel, keeping what it shows.
  void SetPixelFormat24();
  // Sets the size of a 24-bit picture; the new content is black. Sizes below 1 become 1.
  // (An 8-bit picture keeps its format; its new pixels are index 0.) More than kMaxDibPixels
  // throws BitmapError and changes nothing.
  void SetSize(int width, int height);

  // The colour of one pixel, whatever the pixel format; for tests and drawing. Outside the
  // picture: black.
  Color PixelColor(int x, int y) const;

  // Replaces the picture with a BMP file's. Throws BitmapError naming the fault, and then
  // leaves the picture as it was. 16- and 32-bit files become 24-bit pictures; 1-, 4- and
  // 8-bit files 8-bit pictures with their palette. What is accepted: bmp_reader.h. A file
  // that cannot be opened or read, or is not a regular file, throws BitmapError naming
  // the path.
  void LoadFromFile(const std::string& path);
  void LoadFromMemory(std::span<const std::uint8_t> data);

 private:
  std::size_t RowOffset(int y) const { return static_cast<std::size_t>(y) * image_.stride; }

  PictureData image_;
};

}  // namespace kv
