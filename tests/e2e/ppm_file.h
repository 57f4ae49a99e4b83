// A picture written as a binary PPM (P6), the form the end-to-end tests read reference
// pictures in.
#pragma once

#include <fstream>
#include <string>

#include "platform/bitmap/picture.h"

namespace kv::test {

// False when the file cannot be written.
inline bool WritePpm(const std::string& path, const Picture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.Width() << " " << picture.Height() << "\n255\n";
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      const char rgb[3] = {static_cast<char>(row[3 * x + 2]), static_cast<char>(row[3 * x + 1]),
                           static_cast<char>(row[3 * x])};
      out.write(rgb, 3);
    }
  }
  return static_cast<bool>(out);
}

}  // namespace kv::test
