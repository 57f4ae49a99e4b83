#include "keys/keys.h"

#include "keys/text_rules.h"

namespace kv {
namespace {

// The key name as a number; 0 for anything that is not 1 to 8 significant hex digits.
std::uint32_t KeyNameValue(std::string_view name) {
  std::uint32_t value = 0;
  return ParseHex32(name, value) ? value : 0;
}

}  // namespace

std::string KeyCodeText(std::uint32_t code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[code & 0xF]);
    code >>= 4;
  } while (code != 0);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

std::string KeyMapLine(std::string_view name, std::string_view value) {
  std::string line = KeyCodeText(KeyNameValue(name));
  line += '=';
  line += value;
  return line;
}

KeyMap BuildKeyMap(const std::vector<std::pair<std::string, std::string>>& section) {
  KeyMap map;
  map.reserve(section.size());
  for (const auto& [name, value] : section) map.push_back(KeyMapLine(name, value));
  return map;
}

std::string LookupCommand(const KeyMap& map, std::uint16_t code) {
  const std::string text = KeyCodeText(code);
  for (const std::string& line : map) {
    const std::size_t eq = line.find('=');
    if (eq != text.size()) continue;  // no "=", or a name of another length
    bool same = true;
    for (std::size_t i = 0; i < eq && same; ++i) same = AsciiUpper(line[i]) == text[i];
    if (!same) continue;
    std::string word = line.substr(eq + 1);
    for (char& c : word) c = AsciiUpper(c);
    return word;
  }
  return {};
}

}  // namespace kv
