#include "keys/keys.h"

namespace kv {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The key name as a number; 0 for anything that is not 1 to 8 significant hex digits.
std::uint32_t KeyNameValue(std::string_view name) {
  if (name.empty()) return 0;
  std::uint32_t value = 0;
  int significant = 0;
  for (const char c : name) {
    const int d = HexDigit(c);
    if (d < 0) return 0;
    if (significant > 0 || d != 0) ++significant;
    if (significant > 8) return 0;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return value;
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

TKeyMap BuildKeyMap(const std::vector<std::pair<std::string, std::string>>& section) {
  TKeyMap map;
  map.reserve(section.size());
  for (const auto& [name, value] : section) map.push_back(KeyMapLine(name, value));
  return map;
}

std::string LookupCommand(const TKeyMap& map, std::uint16_t code) {
  const std::string text = KeyCodeText(code);
  for (const std::string& line : map) {
    const std::size_t eq = line.find('=');
    if (eq != text.size()) continue;  // no "=", or a name of another length
    bool same = true;
    for (std::size_t i = 0; i < eq && same; ++i) same = UpperAscii(line[i]) == text[i];
    if (!same) continue;
    std::string word = line.substr(eq + 1);
    for (char& c : word) c = UpperAscii(c);
    return word;
  }
  return {};
}

}  // namespace kv
