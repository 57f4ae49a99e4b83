// Key codes, their text and key maps: the input scheme shared by every window of both
// programs. Pure computation; no platform library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

// Codes of the mouse buttons and the wheel; they lie above every virtual-key code.
constexpr std::uint16_t kMouseLeft = 0x1001;
constexpr std::uint16_t kMouseMiddle = 0x1002;
constexpr std::uint16_t kMouseRight = 0x1003;
constexpr std::uint16_t kWheelToward = 0x1004;  // negative wheel delta
constexpr std::uint16_t kWheelAway = 0x1005;    // positive wheel delta

// The three mouse buttons that have a code. The window framework delivers presses with it.
enum class MouseButton { Left, Right, Middle };

constexpr std::uint16_t MouseButtonCode(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return kMouseLeft;
    case MouseButton::Middle:
      return kMouseMiddle;
    case MouseButton::Right:
      return kMouseRight;
  }
  return 0;
}

// Upper-case hexadecimal, zero-padded to at least four digits: 0x0D -> "000D".
std::string KeyCodeText(std::uint32_t code);

// A key map: lines "NAME=value" in the order of their section, duplicates kept.
using KeyMap = std::vector<std::string>;

// One key map line from a key section's name and value. The name must be one or more
// hexadecimal digits and nothing else, at most eight after any leading zeros; any other name
// reads as 0. The line is the number's key code text, "=", and the value unchanged.
std::string KeyMapLine(std::string_view name, std::string_view value);

// The key map of a section's (name, value) pairs, in their order.
KeyMap BuildKeyMap(const std::vector<std::pair<std::string, std::string>>& section);

// The command word bound to code: the value of the first line whose name (the text before its
// first "=") equals the code's four-digit text, ignoring ASCII letter case, with a-z turned
// into A-Z and nothing else changed. Lines without "=" are passed over. "" when no line
// matches.
std::string LookupCommand(const KeyMap& map, std::uint16_t code);

// The four arrow keys, 0x25 to 0x28.
constexpr bool IsArrowKey(std::uint16_t code) {
  return code >= 0x25 && code <= 0x28;
}

// The code of one wheel event: kWheelToward for a negative delta, kWheelAway for a positive
// one, 0 (no code) for a zero delta, whatever the delta's size.
constexpr std::uint16_t WheelCode(int delta) {
  return delta < 0 ? kWheelToward : delta > 0 ? kWheelAway : 0;
}

}  // namespace kv
