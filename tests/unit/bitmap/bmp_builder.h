// Builds BMP files in memory for the reader tests: headers written field by field, pixel
// rows packed and padded the way the file format stores them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/common/types.h"

// Files are described with designated initializers naming only the fields a case changes;
// GCC 12 warns about every member left to its default initializer there.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kv::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct BmpFile {
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 3;
  std::int32_t Height = 2;
  std::uint16_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::uint32_t ColorsUsed = 0;
  std::vector<TColor> Palette;  // written as blue, green, red (+ 0 unless 12-byte header)
  std::optional<std::array<std::uint32_t, 3>> Masks;  // red, green, blue
  Bytes Gap;                                          // bytes between the palette and the pixels
  Bytes Pixels;
  std::optional<std::uint32_t> OffBits;  // default: where the pixels really start

  Bytes Build() const {
    Bytes info;
    Put32(info, HeaderSize);
    if (HeaderSize == 12) {
      Put16(info, static_cast<std::uint32_t>(Width));
      Put16(info, static_cast<std::uint32_t>(Height));
      Put16(info, 1);
      Put16(info, BitCount);
    } else {
      Put32(info, static_cast<std::uint32_t>(Width));
      Put32(info, static_cast<std::uint32_t>(Height));
      Put16(info, 1);
      Put16(info, BitCount);
      Put32(info, Compression);
      Put32(info, static_cast<std::uint32_t>(Pixels.size()));
      Put32(info, 2835);
      Put32(info, 2835);
      Put32(info, ColorsUsed);
      Put32(info, 0);
      // V4/V5 headers carry the masks inside; a 40-byte header has them after it.
      if (HeaderSize >= 108 || Masks) {
        const auto m = Masks.value_or(std::array<std::uint32_t, 3>{});
        for (std::uint32_t v : m) Put32(info, v);
      }
      while (info.size() < HeaderSize && HeaderSize >= 108) info.push_back(0);
    }
    for (TColor c : Palette) {
      info.push_back(BlueOf(c));
      info.push_back(GreenOf(c));
      info.push_back(RedOf(c));
      if (HeaderSize != 12) info.push_back(0);
    }
    info.insert(info.end(), Gap.begin(), Gap.end());
    Bytes file{'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + Pixels.size()));
    Put32(file, 0);
    Put32(file, OffBits.value_or(static_cast<std::uint32_t>(14 + info.size())));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), Pixels.begin(), Pixels.end());
    return file;
  }
};

inline void PadRow(Bytes& b, std::size_t rowStart) {
  while ((b.size() - rowStart) % 4 != 0) b.push_back(0);
}

// Rows as given (the caller puts them in file order), packed at `bits` per index.
inline Bytes IndexRows(const std::vector<std::vector<int>>& rows, int bits) {
  Bytes b;
  for (const auto& row : rows) {
    const std::size_t start = b.size();
    int acc = 0, used = 0;
    for (int v : row) {
      acc = (acc << bits) | v;
      used += bits;
      if (used == 8) {
        b.push_back(static_cast<std::uint8_t>(acc));
        acc = used = 0;
      }
    }
    if (used > 0) b.push_back(static_cast<std::uint8_t>(acc << (8 - used)));
    PadRow(b, start);
  }
  return b;
}

inline Bytes ColorRows24(const std::vector<std::vector<TColor>>& rows) {
  Bytes b;
  for (const auto& row : rows) {
    const std::size_t start = b.size();
    for (TColor c : row) {
      b.push_back(BlueOf(c));
      b.push_back(GreenOf(c));
      b.push_back(RedOf(c));
    }
    PadRow(b, start);
  }
  return b;
}

inline Bytes WordRows(const std::vector<std::vector<std::uint32_t>>& rows, int bytesPerPixel) {
  Bytes b;
  for (const auto& row : rows) {
    const std::size_t start = b.size();
    for (std::uint32_t v : row) (bytesPerPixel == 2 ? Put16(b, v) : Put32(b, v));
    PadRow(b, start);
  }
  return b;
}

}  // namespace kv::testing
