// The folder list's pure rules: cursor settling and paging, the cursor after leaving a folder,
// text shortening, the cursor band blend and which list rows can draw anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/bitmap/canvas.h"
#include "platform/common/types.h"

namespace kv {

// How long the list drops keys after the player closed by itself at the end of a clip: a STOP
// pressed just as the clip ends (50 to 130 ms after, measured) must not reach the list as
// another command, such as CANCEL bound to the same key.
constexpr std::chrono::milliseconds kKeysDroppedAfterClipEnd{700};

struct CursorState {
  std::int32_t cursor = 0;
  std::int32_t topIndex = 0;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// Moves the cursor by delta within count entries and keeps it among the `lines` rows shown.
// Returns true when the cursor changed (and so the picture). Computed in 64 bits, so no
// delta or line count overflows.
bool SettleCursor(CursorState& s, std::int64_t delta, std::int32_t count, std::int32_t lines);

// The cursor delta of PGUP (toward the end of the list) and PGDN (toward the start).
std::int64_t PageDelta(std::int32_t lines, bool towardEnd);

// After leaving a folder: the cursor on entry `index` (the folder left), shown in the middle
// row where the list allows.
CursorState CursorOnLeftFolder(std::int32_t index, std::int32_t count, std::int32_t lines);

// Shortens text to fit `room` pixels as measured by `width`, removing whole characters from
// its end and appending "..."; a text that fits is returned unchanged; when nothing fits the
// result is "..." alone.
std::string ShortenText(std::string_view text, std::int64_t room,
                        const std::function<int(std::string_view)>& width);

// Mixes colour half and half into the rectangle with corners (x1, y1) and (x2, y2), both
// included, in either order; clipped to the surface, never touching a pixel outside it.
void BlendRect(const PixelBuffer& surface, int x1, int y1, int x2, int y2, Color color);

// The rows of the list that can draw something: those holding an entry or the cursor band,
// and lying where a band or a text of textHeight pixels can touch the surface. Calls
// visit(row) in ascending order; never walks rows that can draw nothing, so a huge line
// count costs no more than the entries it shows.
void ForEachVisibleRow(std::int64_t top, std::int64_t lineHeight, std::int32_t lines,
                       std::int32_t topIndex, std::int32_t cursor, std::int32_t count,
                       int surfaceHeight, int textHeight,
                       const std::function<void(std::int32_t row)>& visit);

}  // namespace kv
