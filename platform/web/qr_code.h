// QR codes, for the address a phone opens to pair.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// A QR symbol: size × size modules, row by row, true for dark. No quiet zone around it.
struct QrSymbol {
  int size = 0;
  std::vector<bool> modules;

  bool Dark(int x, int y) const { return modules[static_cast<std::size_t>(y * size + x)]; }
};

// The symbol of `text` (8-bit mode, error correction level M, the smallest version that
// holds it); none when the text does not fit.
std::optional<QrSymbol> EncodeQr(std::string_view text);

}  // namespace kv
