// The configuration's integer conversion on any text, checked against a reference for the
// plain decimal form.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "selector/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 0x5A5A5A5A;
  const bool ok = kv::StrToIntConfig(text, value);
  if (!ok && value != 0x5A5A5A5A) __builtin_trap();  // a failure leaves the output alone

  // Optional "-" and nothing but decimal digits: from_chars must agree exactly.
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    std::int32_t expected = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    const bool refOk = r.ec == std::errc() && r.ptr == text.data() + text.size();
    if (refOk != ok || (ok && expected != value)) __builtin_trap();
  }
  return 0;
}
