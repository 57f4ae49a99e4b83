/*
 * Works out where the list's cursor and first shown row go, how a text is cut to fit, and which
 * rows and pixels need drawing. The functions keep no state of their own: results go back through
 * the return value, the cursor state, the surface or a callback. Blending and the row walk are cut
 * to the surface before they loop.
 */
#include "korvalen/list/list_rules.h"

#include <algorithm>

#include "platform/os/encoding.h"

namespace kv {
namespace {

// C++ division rounds toward zero, so an inexact quotient of operands with opposite signs goes one
// down: -7 / 2 gives -3, corrected to -4. b must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return -FloorDiv(-a, b);
}

}  // namespace

bool SettleCursor(CursorState& s, std::int64_t delta, std::int32_t count, std::int32_t lines) {
  std::int64_t n = static_cast<std::int64_t>(s.cursor) + delta;
  if (n > static_cast<std::int64_t>(count) - 1) n = static_cast<std::int64_t>(count) - 1;
  // The lower bound last, so an empty list keeps the cursor at 0.
  if (n < 0) n = 0;
  if (n == s.cursor) return false;
  s.cursor = static_cast<std::int32_t>(n);
  std::int64_t top = s.topIndex;
  if (n < top) top = n;
  // Scrolls just far enough to put the cursor on the last row: with 5 lines, top 0 and n 7, top
  // becomes 3.
  if (n >= top + lines) top = n - lines + 1;
  if (top < 0) top = 0;
  s.topIndex = ClampToInt(top);
  return true;
}

std::int64_t PageDelta(std::int32_t lines, bool towardEnd) {
  const std::int64_t page = static_cast<std::int64_t>(lines) - 1;
  return towardEnd ? page : -page;
}

CursorState CursorOnLeftFolder(std::int32_t index, std::int32_t count, std::int32_t lines) {
  // The line count halves toward zero, a negative one too (-3 gives -1, not -2).
  std::int64_t top = static_cast<std::int64_t>(index) - static_cast<std::int64_t>(lines) / 2;
  // Keeps the last page full: index 10 of 12 with 5 lines asks for top 8 and gets 7. With fewer
  // entries than lines it is negative, and top ends at 0.
  const std::int64_t last = static_cast<std::int64_t>(count) - lines;
  if (top > last) top = last;
  if (top < 0) top = 0;
  return {index, ClampToInt(top)};
}

std::string ShortenText(std::string_view text, std::int64_t room,
                        const std::function<int(std::string_view)>& width) {
  if (width(text) <= room) return std::string(text);
  std::string s(text);
  while (!s.empty()) {
    if (width(s + "...") <= room) break;
    s.resize(LastCharStart(s));
  }
  return s + "...";
}

void BlendRect(const PixelBuffer& surface, int x1, int y1, int x2, int y2, Color color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The corners are included: the rectangle ends one past the second corner.
  const Rect area =
      Rect{x1, y1, ClampToInt(std::int64_t{x2} + 1), ClampToInt(std::int64_t{y2} + 1)}.Intersection(
          {0, 0, surface.width, surface.height});
  if (area.IsEmpty()) return;
  const unsigned blue = BlueOf(color), green = GreenOf(color), red = RedOf(color);
  const int bpp = surface.bytesPerPixel;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint8_t* p = surface.bits + static_cast<std::size_t>(y) * surface.stride +
                      static_cast<std::size_t>(area.left) * bpp;
    for (int x = area.left; x < area.right; ++x, p += bpp) {
      // The sum is formed in a wider type than a byte, and halving rounds down: 200 and 101 give
      // 150.
      p[0] = static_cast<std::uint8_t>((p[0] + blue) >> 1);
      p[1] = static_cast<std::uint8_t>((p[1] + green) >> 1);
      p[2] = static_cast<std::uint8_t>((p[2] + red) >> 1);
    }
  }
}

void ForEachVisibleRow(std::int64_t top, std::int64_t lineHeight, std::int32_t lines,
                       std::int32_t topIndex, std::int32_t cursor, std::int32_t count,
                       int surfaceHeight, int textHeight,
                       const std::function<void(std::int32_t row)>& visit) {
  if (lines <= 0) return;
  // A row at y0 draws its band over y0 .. y0 + lineHeight - 1 (either order) and its text
  // over y0 .. y0 + textHeight - 1; it can touch the surface exactly when y0 lies in [a, b].
  const std::int64_t a = -std::max<std::int64_t>({textHeight - 1, lineHeight - 1, 0});
  // With textHeight 20, lineHeight 30 and a surface of 100, a is -29 and b is 99; top -40 then
  // leaves rows 1 to 4, at y -10 to 80.
  const std::int64_t b = surfaceHeight - 1 - std::min<std::int64_t>(0, lineHeight - 1);
  std::int64_t rLo = 0, rHi = static_cast<std::int64_t>(lines) - 1;
  if (lineHeight > 0) {
    rLo = std::max(rLo, CeilDiv(a - top, lineHeight));
    rHi = std::min(rHi, FloorDiv(b - top, lineHeight));
  } else if (lineHeight < 0) {
    // Dividing by a negative line height turns the inequality round, so b bounds the first row and
    // a the last.
    rLo = std::max(rLo, CeilDiv(b - top, lineHeight));
    rHi = std::min(rHi, FloorDiv(a - top, lineHeight));
  } else if (top < a || top > b) {
    return;
  }
  // Rows with an entry: topIndex + r < count.
  const std::int64_t entryEnd =
      std::min<std::int64_t>(rHi, static_cast<std::int64_t>(count) - topIndex - 1);
  const std::int64_t cursorRow = static_cast<std::int64_t>(cursor) - topIndex;
  const bool cursorVisible = cursorRow >= rLo && cursorRow <= rHi;
  bool cursorDone = !cursorVisible;
  for (std::int64_t r = rLo; r <= entryEnd; ++r) {
    if (!cursorDone && cursorRow < r) {
      visit(static_cast<std::int32_t>(cursorRow));
      cursorDone = true;
    }
    if (r == cursorRow) cursorDone = true;
    visit(static_cast<std::int32_t>(r));
  }
  // Reached when the cursor's row lies past the last entry: in an empty list entryEnd is -1, the
  // loop visits nothing, and row 0 still gets its band.
  if (!cursorDone) visit(static_cast<std::int32_t>(cursorRow));
}

}  // namespace kv
