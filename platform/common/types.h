// Small value types shared by every layer: colours, rectangles, modal results and the
// exception type that carries failures to the application's error box.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kv {

// A colour as the configuration file writes it: 0x00BBGGRR, red in the low byte.
using Color = std::uint32_t;

constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;
// The plain look of the windows no configuration paints (the error box, Pellimor's window):
// black text on light grey. A form fills its background with kPlainBackground unless it
// sets a colour of its own.
constexpr Color kPlainBackground = 0xF0F0F0;
constexpr Color kPlainText = 0x000000;

constexpr std::uint8_t RedOf(Color c) {
  return c & 0xFF;
}
constexpr std::uint8_t GreenOf(Color c) {
  return (c >> 8) & 0xFF;
}
constexpr std::uint8_t BlueOf(Color c) {
  return (c >> 16) & 0xFF;
}

// A 64-bit result held within int, for coordinates and sizes computed from configured numbers
// of any value (drawing clips what lies outside anyway).
constexpr int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive: a rectangle holds the pixels x in [left, right) and y in
// [top, bottom), so adjacent rectangles share no pixel and a width is right - left.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  // The part both rectangles hold; the zero rectangle when they share no pixel, so every
  // empty result compares equal.
  constexpr Rect Intersection(const Rect& other) const {
    const Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                 std::min(bottom, other.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  // The same rectangle moved by (dx, dy).
  constexpr Rect Offset(int dx, int dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  constexpr Rect Union(const Rect& other) const {
    if (IsEmpty()) return other;
    if (other.IsEmpty()) return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A width x height rectangle centred on `area`, each half of the difference truncated toward
// zero (a box 5 px wider than the area starts 2 px left of it). The sizes may be anything a
// 64-bit computation holds; coordinates beyond int are held at its limits.
constexpr Rect CentredRect(const Rect& area, std::int64_t width, std::int64_t height) {
  const std::int64_t left = area.left + (std::int64_t{area.Width()} - width) / 2;
  const std::int64_t top = area.top + (std::int64_t{area.Height()} - height) / 2;
  return {ClampToInt(left), ClampToInt(top), ClampToInt(left + width), ClampToInt(top + height)};
}

struct Size {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// How a form shown with ShowModal ended (None: not yet). A box answers Ok or Cancel; a close
// request and the application's end give Cancel. The player ends Stopped (STOP), PlayedToEnd
// (the clip ended by itself) or Failed (STOP after the clip failed, its error shown).
enum class ModalResult { None, Ok, Cancel, Stopped, PlayedToEnd, Failed };

// Every failure the program reports travels as this exception (or a subclass) up to the
// application's top-level handler, which shows its message in the error box.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kv
