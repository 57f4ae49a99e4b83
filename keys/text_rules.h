// The two text rules under the key bindings and the configuration, kept in one place for every
// layer: case folding is ASCII only (A to Z, byte by byte, nothing else folded), and a
// hexadecimal number has at most eight significant digits. Pure; no library.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 0 to 15 for a hexadecimal digit in either letter case, -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads digits as an unsigned 32-bit number: one or more hexadecimal digits and nothing else,
// at most eight of them after any leading zeros. Anything else (an empty text, a sign, a
// prefix, a blank, a ninth significant digit) returns false and leaves value unchanged.
constexpr bool ParseHex32(std::string_view digits, std::uint32_t& value) {
  if (digits.empty()) return false;
  std::uint32_t v = 0;
  int significant = 0;
  for (const char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    if (significant > 0 || d != 0) ++significant;
    if (significant > 8) return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  value = v;
  return true;
}

}  // namespace kv
