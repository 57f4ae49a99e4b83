// Key codes, their text and the key names of the configuration: the input scheme shared by
// every window of both programs. Pure computation; no platform library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The one code of a key press, a mouse button press or a wheel turn, as the configuration
// writes it: keyboard keys 0x01 to 0xFE (letters 0x41-0x5A, digits 0x30-0x39, arrows
// 0x25-0x28, ...), mouse buttons and the wheel 0x1001 to 0x1005. 0 is no key: no input
// delivers it.
using KeyCode = std::uint16_t;

// Codes of the mouse buttons and the wheel; they lie above every keyboard key's code.
constexpr KeyCode kMouseLeft = 0x1001;
constexpr KeyCode kMouseMiddle = 0x1002;
constexpr KeyCode kMouseRight = 0x1003;
constexpr KeyCode kWheelToward = 0x1004;  // a wheel step toward the user
constexpr KeyCode kWheelAway = 0x1005;    // a wheel step away from the user

// Keyboard keys the programs name themselves (the error box's answers).
constexpr KeyCode kKeyEnter = 0x0D;
constexpr KeyCode kKeyEscape = 0x1B;
constexpr KeyCode kKeySpace = 0x20;

// The three mouse buttons that have a code. The window framework delivers presses with it.
enum class MouseButton { Left, Right, Middle };

// A key goes down (a held key repeats as more presses) or comes up.
enum class KeyAction { Press, Release };

// One wheel event's direction, whatever its size: a fast turn is still one step.
enum class WheelStep { Toward, Away };

constexpr KeyCode MouseButtonCode(MouseButton button) {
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

// Upper-case hexadecimal, zero-padded to at least four digits: 0x0D -> "000D". Any 32-bit
// number is written whole; a key code always gives four digits.
std::string KeyCodeText(std::uint32_t code);

// The key code a key section's name binds. The name is one or more hexadecimal digits in
// either letter case and nothing else (no "0x", "$", sign or blank), with any number of
// leading zeros, and its value is at most 0xFFFF. Any other name gives nullopt: its line
// binds nothing any input can press.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);

// Whether a key section's value is the command word `word` (written in upper case): the same
// bytes, an ASCII letter matching in either case. Nothing else is folded or trimmed, so
// "select" is SELECT but " SELECT" and "SELECT X" are no word.
bool IsCommandWord(std::string_view value, std::string_view word);

// The code of one wheel step.
constexpr KeyCode WheelStepCode(WheelStep step) {
  return step == WheelStep::Toward ? kWheelToward : kWheelAway;
}

}  // namespace kv
