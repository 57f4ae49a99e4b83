/*
 * Parses what a phone sends and keeps the life of the pairing code. ParseCommandBody and
 * ParsePairingBody both take their field through SoleField, which leaves the decoding to
 * DecodeFormValue, and ParseTokenFile tests its lines with ParseToken. These functions hold no
 * state. PairingWindow does: Open starts a code, Try uses it up or counts a wrong guess against
 * it, and TakeClosedByTry reports such an end once. It is given the time by its caller and takes
 * no lock, so calls from several threads must be serialised outside it.
 */
#include "korvalen/remote/web_rules.h"

#include <cstdio>

#include "keys/text_rules.h"

namespace kv {

namespace {

// Percent-decodes a form value ("+" is a blank); none for a broken escape.
std::optional<std::string> DecodeFormValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the value: "%41" passes with i = 0 and size 3, while "%4" is
      // refused before value[i + 2] is read.
      if (i + 2 >= value.size()) return std::nullopt;
      const int hi = HexDigitValue(value[i + 1]), lo = HexDigitValue(value[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The value of a body that is exactly "<name>=<value>".
std::optional<std::string> SoleField(std::string_view body, std::string_view name) {
  // The size test comes first, because body[name.size()] is read only when the body is longer than
  // the name.
  if (body.size() <= name.size() || body.substr(0, name.size()) != name || body[name.size()] != '=')
    return std::nullopt;
  const std::string_view value = body.substr(name.size() + 1);
  // Tested before decoding, so a second field is refused while an encoded "%26" or "%3D" may still
  // be part of the value.
  if (value.find_first_of("&=") != std::string_view::npos) return std::nullopt;
  return DecodeFormValue(value);
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<WebCommand> ParseCommandBody(std::string_view body) {
  if (const auto word = SoleField(body, "word")) {
    // The length is that of the decoded word, so percent-encoding does not use up the 16 letters.
    if (word->empty() || word->size() > 16) return std::nullopt;
    WebCommand command;
    for (const char c : *word) {
      if (!IsAsciiLetter(c)) return std::nullopt;
      command.word += AsciiUpper(c);
    }
    return command;
  }
  if (const auto entry = SoleField(body, "entry")) {
    // Nine digits give at most 999999999, which fits an int32_t, so the sum below cannot overflow.
    if (entry->empty() || entry->size() > 9) return std::nullopt;
    std::int32_t index = 0;
    for (const char c : *entry) {
      if (c < '0' || c > '9') return std::nullopt;
      index = index * 10 + (c - '0');
    }
    return WebCommand{{}, index};
  }
  return std::nullopt;
}

std::optional<std::string> NormalizePairingCode(std::string_view typed) {
  std::string code;
  for (const char c : typed) {
    // Separators are dropped wherever they stand: "abcd-2345" becomes "ABCD2345".
    if (c == ' ' || c == '-') continue;
    const char upper = AsciiUpper(c);
    if (kPairingAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    // A ninth character refuses the whole input rather than being cut off.
    if (code.size() == kPairingCodeLength) return std::nullopt;
    code += upper;
  }
  if (code.size() != kPairingCodeLength) return std::nullopt;
  return code;
}

std::optional<std::string> ParsePairingBody(std::string_view body) {
  const auto value = SoleField(body, "code");
  if (!value) return std::nullopt;
  return NormalizePairingCode(*value);
}

std::optional<std::string> PairingCodeFromBytes(std::string_view randomBytes) {
  const std::size_t n = kPairingAlphabet.size();
  // With 31 characters the limit is 256 / 31 * 31 = 248. Bytes 248 to 255 are skipped, since v % n
  // would otherwise favour the first eight characters; byte 40 gives index 9, "B".
  const std::size_t limit = 256 / n * n;
  std::string code;
  for (const char b : randomBytes) {
    const auto v = static_cast<unsigned char>(b);
    if (v >= limit) continue;
    code += kPairingAlphabet[v % n];
    if (code.size() == kPairingCodeLength) return code;
  }
  return std::nullopt;
}

// Walks the pairs between semicolons and returns the first one of that name. A pair is split at
// its first "=", so the value may hold further ones, and an empty value comes back as an empty
// string, not as none.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    const std::string_view pair = Trimmed(header.substr(0, end));
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && Trimmed(pair.substr(0, eq)) == name)
      return std::string(Trimmed(pair.substr(eq + 1)));
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<RemoteToken> ParseToken(std::string_view hex) {
  RemoteToken token{};
  // Fixes the length at 64 first, so the indexing below stays inside hex.
  if (hex.size() != token.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char a = hex[2 * i], b = hex[2 * i + 1];
    // Lower case only: one token has one text.
    if ((a >= 'A' && a <= 'F') || (b >= 'A' && b <= 'F')) return std::nullopt;
    const int hi = HexDigitValue(a), lo = HexDigitValue(b);
    if (hi < 0 || lo < 0) return std::nullopt;
    token[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return token;
}

std::string HexText(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  // Two digits for each byte, leading zero included, so the text has a fixed length that
  // ParseToken can read back.
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

bool IsSameOrigin(std::string_view origin, std::string_view host) {
  constexpr std::string_view kScheme = "http://";
  // Equal lengths make the indexing below valid and keep a host that merely begins like the other
  // from matching. The scheme itself is compared with its letter case.
  if (host.empty() || origin.size() != kScheme.size() + host.size() ||
      origin.substr(0, kScheme.size()) != kScheme)
    return false;
  origin.remove_prefix(kScheme.size());
  for (std::size_t i = 0; i < host.size(); ++i)
    if (AsciiLower(origin[i]) != AsciiLower(host[i])) return false;
  return true;
}

std::string TokenFileText(const std::set<std::string>& hashes) {
  std::string text;
  for (const std::string& h : hashes) text += h + "\n";
  return text;
}

std::set<std::string> ParseTokenFile(std::string_view text) {
  std::set<std::string> hashes;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // ParseToken serves as the line's format check, as a hash has the same 64 digits as a token. A
    // line ending in "\r" has 65 characters and is dropped.
    if (ParseToken(line)) hashes.emplace(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return hashes;
}

std::string FileUrl(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    // Unsigned, because a negative char would give a negative index into kDigits. Byte 0xC3
    // becomes "%C3".
    const auto b = static_cast<unsigned char>(c);
    if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      url += c;
    } else {
      url += '%';
      url += kDigits[b >> 4];
      url += kDigits[b & 15];
    }
  }
  return url;
}

// Replaces any earlier code and starts the lifetime and the count of wrong guesses afresh.
void PairingWindow::Open(std::string code, Clock::time_point now) {
  code_ = std::move(code);
  openedAt_ = now;
  wrong_ = 0;
  closedByTry_ = false;
}

bool PairingWindow::IsOpen(Clock::time_point now) const {
  // An expired code stays stored but counts as closed from exactly kPairingLifetime on.
  return code_ && now - openedAt_ < kPairingLifetime;
}

PairingWindow::Verdict PairingWindow::Try(std::string_view code, Clock::time_point now) {
  if (!IsOpen(now)) return Verdict::Closed;
  // Every character compared, so the time taken tells nothing of where a guess went wrong.
  bool same = code.size() == code_->size();
  for (std::size_t i = 0; i < code_->size(); ++i) same &= i < code.size() && code[i] == (*code_)[i];
  if (same) {
    code_.reset();
    closedByTry_ = true;
    return Verdict::Paired;
  }
  // The fifth wrong guess voids the code yet still answers Wrong; only the next one gets Closed.
  if (++wrong_ >= kPairingAttempts) {
    code_.reset();
    closedByTry_ = true;
  }
  return Verdict::Wrong;
}

// Reading clears the flag, so one end is reported once. Close and expiry do not set it.
bool PairingWindow::TakeClosedByTry() {
  const bool closed = closedByTry_;
  closedByTry_ = false;
  return closed;
}

}  // namespace kv
