/*
 * Converts key codes to hexadecimal text and back, and matches command words, keeping no state
 * between calls.
 */
#include "keys/keys.h"

#include "keys/text_rules.h"

namespace kv {

std::string KeyCodeText(std::uint32_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Runs once even for 0, giving "0" before the padding.
  do {
    text.insert(text.begin(), kDigits[code & 0xF]);
    code >>= 4;
  } while (code != 0);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  std::uint32_t value = 0;
  // Without the range check, the cast would cut "1000D" down to 0x000D.
  if (!ParseHex32(name, value) || value > 0xFFFF) return std::nullopt;
  return static_cast<KeyCode>(value);
}

bool IsCommandWord(std::string_view value, std::string_view word) {
  // Equal lengths keep word[i] in range below.
  if (value.size() != word.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (AsciiUpper(value[i]) != word[i]) return false;
  return true;
}

}  // namespace kv
