// Text encodings. Internal text is UTF-8; a configuration file may be saved in CP932
// (Shift-JIS), so both encodings can be converted and stepped through
// without ever splitting a multi-byte character or mistaking one of its bytes for a
// delimiter. None of these functions throws or allocates beyond its result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);

// The code point of the strict UTF-8 sequence that starts at s[pos] (pos < s.size()) and its
// length in bytes; length 0, c unchanged, where the bytes there are not one. Inline: the
// folder list's name order decodes every name with it.
constexpr std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& c) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const auto continues = [&](std::size_t k) { return (at(k) & 0xC0) == 0x80; };
  const unsigned char b = at(0);
  const std::size_t left = s.size() - pos;
  if (b < 0x80) {
    c = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    if (left < 2 || !continues(1)) return 0;
    c = (char32_t{b} & 0x1F) << 6 | (at(1) & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3 || !continues(1) || !continues(2)) return 0;
    // Overlong, or a surrogate.
    if ((b == 0xE0 && at(1) < 0xA0) || (b == 0xED && at(1) > 0x9F)) return 0;
    c = (char32_t{b} & 0x0F) << 12 | char32_t{at(1) & 0x3Fu} << 6 | (at(2) & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4 || !continues(1) || !continues(2) || !continues(3)) return 0;
    // Overlong, or above U+10FFFF.
    if ((b == 0xF0 && at(1) < 0x90) || (b == 0xF4 && at(1) > 0x8F)) return 0;
    c = (char32_t{b} & 0x07) << 18 | char32_t{at(1) & 0x3Fu} << 12 | char32_t{at(2) & 0x3Fu} << 6 |
        (at(3) & 0x3F);
    return 4;
  }
  return 0;
}

// Converts CP932 bytes to UTF-8. Each undecodable character (a lone byte when the bytes form
// no character) becomes one U+FFFD, so the rest of the text survives; never throws.
std::string Cp932ToUtf8(std::string_view s);

// Converts UTF-8 to CP932. A character CP932 cannot hold, or an invalid UTF-8 byte, becomes
// "?"; never throws.
std::string Utf8ToCp932(std::string_view s);

enum class TextEncoding { Utf8, Cp932 };

// Byte length of the character that starts at pos: 1 for a single-byte character and for a
// byte that starts no valid character (so stepping always advances), 0 when pos is at or past
// the end.
std::size_t CharLength(std::string_view s, std::size_t pos,
                       TextEncoding encoding = TextEncoding::Utf8);

// Start of the last whole character (stepping from the front with CharLength); 0 for an empty
// text. Cutting the text there removes exactly one character.
std::size_t LastCharStart(std::string_view s, TextEncoding encoding = TextEncoding::Utf8);

// Longest prefix of at most maxBytes bytes that ends on a character boundary.
std::size_t PrefixOnCharBoundary(std::string_view s, std::size_t maxBytes,
                                 TextEncoding encoding = TextEncoding::Utf8);

// True when the last character of s is the single byte delim. A byte equal to delim that is
// the second byte of a CP932 double-byte character does not count.
bool EndsWithDelimiter(std::string_view s, char delim, TextEncoding encoding = TextEncoding::Utf8);

}  // namespace kv
