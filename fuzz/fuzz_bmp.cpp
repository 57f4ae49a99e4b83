// libFuzzer target for the BMP reader: any bytes either load or raise BitmapError; anything
// else (a crash, a sanitizer report, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bitmap/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::Picture dib;
  try {
    dib.LoadFromMemory(std::span<const std::uint8_t>(data, size));
  } catch (const kv::BitmapError&) {
    return 0;
  }
  // Touch every pixel so a decoded size that disagrees with the storage shows up.
  unsigned sum = 0;
  for (int y = 0; y < dib.Height(); ++y) {
    for (int x = 0; x < dib.Width(); ++x) sum += dib.PixelColor(x, y);
  }
  return sum == 0xFFFFFFFFu ? 0 : 0;
}
