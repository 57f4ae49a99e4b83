#include "platform/os/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace kv {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at pos, or 0 when the bytes there are not one.
std::size_t Utf8SeqLen(std::string_view s, std::size_t pos) {
  char32_t c = 0;
  return DecodeUtf8(s, pos, c);
}

bool IsCp932Lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool IsCp932Trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Runs iconv over the whole input. On a character it cannot convert, appends `bad` and skips
// that character (one byte when the bytes form none), so one broken character never loses the
// text after it.
std::string Convert(const char* to, const char* from, TextEncoding fromEncoding,
                    std::string_view in, std::string_view bad) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.reserve(in.size() * 3 / 2 + 8);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buf[1024];
  while (srcLeft > 0) {
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, dst - buf);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated character at the end): replace one byte and go on.
    out.append(bad);
    const std::size_t skip = CharLength(in, in.size() - srcLeft, fromEncoding);
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t n = Utf8SeqLen(s, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view s) {
  return Convert("UTF-8", "CP932", TextEncoding::Cp932, s, kReplacementUtf8);
}

std::string Utf8ToCp932(std::string_view s) {
  return Convert("CP932", "UTF-8", TextEncoding::Utf8, s, "?");
}

std::size_t CharLength(std::string_view s, std::size_t pos, TextEncoding encoding) {
  if (pos >= s.size()) return 0;
  if (encoding == TextEncoding::Utf8) {
    const std::size_t n = Utf8SeqLen(s, pos);
    return n == 0 ? 1 : n;
  }
  const auto c = static_cast<unsigned char>(s[pos]);
  if (IsCp932Lead(c) && pos + 1 < s.size() && IsCp932Trail(static_cast<unsigned char>(s[pos + 1])))
    return 2;
  return 1;
}

std::size_t LastCharStart(std::string_view s, TextEncoding encoding) {
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += CharLength(s, pos, encoding)) last = pos;
  return last;
}

std::size_t PrefixOnCharBoundary(std::string_view s, std::size_t maxBytes, TextEncoding encoding) {
  if (s.size() <= maxBytes) return s.size();
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t n = CharLength(s, pos, encoding);
    if (pos + n > maxBytes) break;
    pos += n;
  }
  return pos;
}

bool EndsWithDelimiter(std::string_view s, char delim, TextEncoding encoding) {
  if (s.empty() || s.back() != delim) return false;
  // In UTF-8 an ASCII byte is never part of a longer character, so the walk is only needed
  // for CP932.
  return encoding == TextEncoding::Utf8 || LastCharStart(s, encoding) == s.size() - 1;
}

}  // namespace kv
