// Picture storage, format conversion and file loading; the BMP decoding itself lives in
// bmp_reader.cpp.
#include "platform/bitmap/picture.h"

#include <utility>

#include "platform/bitmap/bmp_reader.h"
#include "platform/os/files.h"

namespace kv {
namespace {

// A picture is at most kMaxDibPixels of 4 bytes, with a header and a palette well inside a
// megabyte; a larger file cannot be one we accept, and is refused before it is read.
constexpr std::int64_t kMaxBmpFileBytes = kMaxDibPixels * 4 + (std::int64_t{1} << 20);

}  // namespace

Picture::Picture() {
  image_.width = 1;
  image_.height = 1;
  image_.bitCount = 8;
  image_.stride = static_cast<int>(DibStride(1, 8));
  image_.bits.assign(static_cast<std::size_t>(image_.stride), 0);
}

void Picture::SetPixelFormat24() {
  if (image_.bitCount == 24) return;
  const int stride = static_cast<int>(DibStride(image_.width, 24));
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * image_.height, 0);
  for (int y = 0; y < image_.height; ++y) {
    const std::uint8_t* src = ScanLine(y);
    std::uint8_t* dst = bits.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < image_.width; ++x) {
      const Color c = image_.palette[src[x]];
      dst[3 * x] = BlueOf(c);
      dst[3 * x + 1] = GreenOf(c);
      dst[3 * x + 2] = RedOf(c);
    }
  }
  image_.bits = std::move(bits);
  image_.stride = stride;
  image_.bitCount = 24;
}

void Picture::SetSize(int width, int height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (static_cast<std::int64_t>(width) * height > kMaxDibPixels) {
    throw BitmapError("picture too large: " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
  }
  const int stride = static_cast<int>(DibStride(width, image_.bitCount));
  image_.bits.assign(static_cast<std::size_t>(stride) * height, 0);
  image_.width = width;
  image_.height = height;
  image_.stride = stride;
}

Color Picture::PixelColor(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return kBlack;
  const std::uint8_t* row = ScanLine(y);
  if (image_.bitCount == 8) return image_.palette[row[x]];
  const std::uint8_t* p = row + 3 * x;
  return static_cast<Color>(p[2]) | (static_cast<Color>(p[1]) << 8) |
         (static_cast<Color>(p[0]) << 16);
}

void Picture::LoadFromMemory(std::span<const std::uint8_t> data) {
  // Decode completely before touching this picture, so a fault leaves it as it was.
  image_ = DecodeBmp(data);
}

void Picture::LoadFromFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path, kMaxBmpFileBytes);
  } catch (const FileError& e) {
    throw BitmapError(e.what());
  }
  LoadFromMemory(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kv
