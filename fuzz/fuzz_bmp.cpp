// libFuzzer target for the BMP reader: any bytes either load or raise PictureError; anything
// else (a crash, a sanitizer report, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bitmap/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::Picture picture;
  try {
    picture.ReadBmp(std::span<const std::uint8_t>(data, size));
  } catch (const kv::PictureError&) {
    return 0;
  }
  // Touch every pixel so a decoded size that disagrees with the storage shows up.
  unsigned sum = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) sum += picture.ColorAt(x, y);
  }
  return sum == 0xFFFFFFFFu ? 0 : 0;
}
