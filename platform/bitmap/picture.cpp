// Picture storage, format conversion and file loading; the BMP decoding itself lives in
// bmp_reader.cpp.
#include "platform/bitmap/picture.h"

#include <utility>

#include "platform/bitmap/bmp_reader.h"
#include "platform/os/files.h"

namespace kv {
namespace {

// A picture is at most kMaxPicturePixels of 4 bytes, with a header and a palette well
// inside a megabyte; a larger file cannot be one we accept, and is refused before it is read.
constexpr std::int64_t kMaxBmpFileBytes = kMaxPicturePixels * 4 + (std::int64_t{1} << 20);

}  // namespace

Picture::Picture() {
  pixels_.width = 1;
  pixels_.height = 1;
  pixels_.bitsPerPixel = 8;
  pixels_.stride = static_cast<int>(RowStride(1, 8));
  pixels_.bytes.assign(static_cast<std::size_t>(pixels_.stride), 0);
}

void Picture::ConvertTo24Bits() {
  if (pixels_.bitsPerPixel == 24) return;
  const int stride = static_cast<int>(RowStride(pixels_.width, 24));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * pixels_.height, 0);
  for (int y = 0; y < pixels_.height; ++y) {
    const std::uint8_t* src = Row(y);
    std::uint8_t* dst = bytes.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < pixels_.width; ++x) {
      const Color c = pixels_.palette[src[x]];
      dst[3 * x] = BlueOf(c);
      dst[3 * x + 1] = GreenOf(c);
      dst[3 * x + 2] = RedOf(c);
    }
  }
  pixels_.bytes = std::move(bytes);
  pixels_.stride = stride;
  pixels_.bitsPerPixel = 24;
}

void Picture::SetSize(int width, int height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) {
    throw PictureError("picture too large: " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  }
  const int stride = static_cast<int>(RowStride(width, pixels_.bitsPerPixel));
  pixels_.bytes.assign(static_cast<std::size_t>(stride) * height, 0);
  pixels_.width = width;
  pixels_.height = height;
  pixels_.stride = stride;
}

Color Picture::ColorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixels_.width || y >= pixels_.height) return kBlack;
  const std::uint8_t* row = Row(y);
  if (pixels_.bitsPerPixel == 8) return pixels_.palette[row[x]];
  const std::uint8_t* p = row + 3 * x;
  return static_cast<Color>(p[2]) | (static_cast<Color>(p[1]) << 8) |
         (static_cast<Color>(p[0]) << 16);
}

void Picture::ReadBmp(std::span<const std::uint8_t> data) {
  // Decode completely before touching this picture, so a fault leaves it as it was.
  pixels_ = DecodeBmp(data);
}

void Picture::ReadBmpFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path, kMaxBmpFileBytes);
  } catch (const FileError& e) {
    throw PictureError(e.what());
  }
  ReadBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kv
