// The configuration's integer conversion and the key sections' key names on any text, both read
// through the one hexadecimal rule, checked against std::from_chars for the plain forms.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keys/keys.h"
#include "korvalen/list/config.h"

namespace {

// Optional "-" and nothing but decimal digits: from_chars must agree exactly.
void CheckDecimal(std::string_view text, bool ok, std::int32_t value) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return;
  std::int32_t expected = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
  const bool refOk = r.ec == std::errc() && r.ptr == text.data() + text.size();
  if (refOk != ok || (ok && expected != value)) __builtin_trap();
}

// Nothing but hexadecimal digits: a key name binds the number's code when it is at most
// 0xFFFF and nothing otherwise, and "$" before it reads the same number as a configuration
// integer when it fits 32 bits (at most eight significant digits).
void CheckHex(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos)
    return;
  std::uint32_t expected = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), expected, 16);
  const bool fits = r.ec == std::errc() && r.ptr == text.data() + text.size();
  const std::optional<kv::KeyCode> code = kv::KeyCodeFromName(text);
  if (code.has_value() != (fits && expected <= 0xFFFF) || (code && *code != expected))
    __builtin_trap();
  std::int32_t value = 0x5A5A5A5A;
  const bool ok = kv::StrToIntConfig("$" + std::string(text), value);
  if (ok != fits || (ok && value != static_cast<std::int32_t>(expected))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 0x5A5A5A5A;
  const bool ok = kv::StrToIntConfig(text, value);
  if (!ok && value != 0x5A5A5A5A) __builtin_trap();  // a failure leaves the output alone
  CheckDecimal(text, ok, value);
  CheckHex(text);
  // A code a name binds is written in four digits, which bind the same code.
  if (const std::optional<kv::KeyCode> code = kv::KeyCodeFromName(text)) {
    const std::string shown = kv::KeyCodeText(*code);
    if (shown.size() != 4 || kv::KeyCodeFromName(shown) != code) __builtin_trap();
  }
  return 0;
}
