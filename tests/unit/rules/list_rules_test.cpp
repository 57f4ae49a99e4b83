/*
 * Checks the arithmetic behind the list: moving the cursor and the top row, shortening texts,
 * blending a bar into a picture and choosing the rows to draw. The functions take plain numbers,
 * buffers and callbacks, so no font or window is needed; Width, Surface and Rows stand in for
 * measuring, the picture and the drawing. Extreme integers recur throughout because line counts
 * and positions must not overflow.
 */
#include "korvalen/list/list_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace kv {
namespace {

TEST(SettleCursor, PagingWith48LinesAnd100Entries) {
  struct Step {
    const char* word;
    std::int64_t delta;
    CursorState expected;
  };
  // A page moves by one line less than is shown, so one entry stays in view. PGUP raises the index
  // and PGDN lowers it.
  const std::int64_t pgup = PageDelta(48, true), pgdn = PageDelta(48, false);
  ASSERT_EQ(pgup, 47);
  ASSERT_EQ(pgdn, -47);
  CursorState s;
  // The steps share one state, so their order matters. The top row moves just far enough to show
  // the cursor: at 94 it is 94 - 47 = 47. The third step would reach 141 and is held at 99, with
  // the top at 52. Going back, 52 is still the top row, so the top stays.
  const Step steps[] = {
      {"PGUP", pgup, {47, 0}},  {"PGUP", pgup, {94, 47}}, {"PGUP", pgup, {99, 52}},
      {"PGDN", pgdn, {52, 52}}, {"PGDN", pgdn, {5, 5}},   {"PGDN", pgdn, {0, 0}},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.word);
    EXPECT_TRUE(SettleCursor(s, st.delta, 100, 48));
    EXPECT_EQ(s, st.expected);
  }
  // Starting from the last row of a page, PGDN goes to its first row without scrolling; only the
  // next one moves the top.
  s = {94, 47};
  EXPECT_TRUE(SettleCursor(s, pgdn, 100, 48));
  EXPECT_EQ(s, (CursorState{47, 47}));
  EXPECT_TRUE(SettleCursor(s, pgdn, 100, 48));
  EXPECT_EQ(s, (CursorState{0, 0}));
}

TEST(SettleCursor, MovesThatChangeNothingReportNoChange) {
  CursorState s{0, 0};
  EXPECT_FALSE(SettleCursor(s, -1, 100, 48));
  s = {99, 52};
  EXPECT_FALSE(SettleCursor(s, 1, 100, 48));
  EXPECT_EQ(s, (CursorState{99, 52}));
  // With no entries the last index would be -1; the cursor must stay at 0 instead.
  CursorState empty;
  EXPECT_FALSE(SettleCursor(empty, 1, 0, 48));
  EXPECT_FALSE(SettleCursor(empty, -1, 0, 48));
  EXPECT_EQ(empty, (CursorState{0, 0}));
}

TEST(SettleCursor, AShorterListPullsTheCursorBack) {
  CursorState s{9, 0};
  // A delta of 0 moves nothing by itself; it brings the cursor back into range after the list has
  // changed.
  EXPECT_TRUE(SettleCursor(s, 0, 9, 48));  // the last of ten entries was deleted
  EXPECT_EQ(s, (CursorState{8, 0}));
  CursorState only{0, 0};
  EXPECT_FALSE(SettleCursor(only, 0, 0, 48));
  EXPECT_EQ(only, (CursorState{0, 0}));
}

TEST(SettleCursor, ExtremeLineCountsNeitherOverflowNorBreakTheBounds) {
  // INT32_MIN less one does not fit in 32 bits, so the page delta has to be worked out in 64.
  for (std::int32_t lines : {INT32_MIN, -1, 0, 1, INT32_MAX}) {
    SCOPED_TRACE(lines);
    CursorState s{0, 0};
    SettleCursor(s, PageDelta(lines, true), 100, lines);
    EXPECT_GE(s.cursor, 0);
    EXPECT_LE(s.cursor, 99);
    EXPECT_GE(s.topIndex, 0);
    SettleCursor(s, PageDelta(lines, false), 100, lines);
    EXPECT_GE(s.cursor, 0);
    EXPECT_LE(s.cursor, 99);
    EXPECT_GE(s.topIndex, 0);
  }
  CursorState s{0, 0};
  SettleCursor(s, PageDelta(INT32_MAX, true), INT32_MAX, INT32_MAX);
  EXPECT_EQ(s.cursor, INT32_MAX - 1);
  EXPECT_EQ(s.topIndex, 0);
}

TEST(CursorOnLeftFolder, TheFolderLeftIsInTheMiddleRowWhereTheListAllows) {
  struct Case {
    std::int32_t index;
    CursorState expected;
  };
  // The top is the index less half the lines, held between 0 and 100 - 48 = 52. So 60 gives 36, 90
  // would give 66 and gets 52, and 5 would give -19 and gets 0.
  for (const Case& c : {Case{60, {60, 36}}, Case{90, {90, 52}}, Case{5, {5, 0}}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(CursorOnLeftFolder(c.index, 100, 48), c.expected);
  }
  EXPECT_EQ(CursorOnLeftFolder(3, 10, 48), (CursorState{3, 0}));
  // No rows are drawn with a line count below 1; the arithmetic must still not overflow.
  const CursorState extreme = CursorOnLeftFolder(0, 0, INT32_MIN);
  EXPECT_EQ(extreme.cursor, 0);
  EXPECT_GE(extreme.topIndex, 0);
}

int Width(std::string_view s) {
  return static_cast<int>(s.size()) * 10;
}

TEST(ShortenText, Table) {
  struct Case {
    const char* text;
    std::int64_t room;
    const char* expected;
  };
  // The dots count towards the room: of 60, they take 30 and leave three letters. In a room of 35
  // even one letter makes 40. The bare dots are returned even when they are wider than the room.
  const Case cases[] = {
      {"abcdef", 60, "abcdef"},                // exactly as wide as the room
      {"abcdefg", 60, "abc..."},               // too wide by one
      {"abcdefg", 35, "..."},                  // nothing fits before "..."
      {"abc", 0, "..."},                       // no room
      {"abc", -5, "..."},        {"", 0, ""},  // an empty text fits any room of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.room));
    EXPECT_EQ(ShortenText(c.text, c.room, Width), c.expected);
  }
}

TEST(ShortenText, RemovesAMultiByteCharacterWhole) {
  // Width counts characters, ten pixels each, so a half character would show as a change.
  auto chars = [](std::string_view s) {
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts each character
    // once.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 10;
  };
  EXPECT_EQ(ShortenText("日本語の名前", 60, chars), "日本語の名前");
  EXPECT_EQ(ShortenText("日本語の名前", 55, chars), "日本...");
  EXPECT_EQ(ShortenText("日本語の名前", 45, chars), "日...");
  EXPECT_EQ(ShortenText("日本語の名前", 25, chars), "...");
  EXPECT_EQ(ShortenText("aé日x", 35, chars), "...");
  // Six characters need 60, one more than there is. With the dots, two characters make 50 and a
  // third would make 60 again.
  EXPECT_EQ(ShortenText("aé日xyz", 59, chars), "aé...");
}

// A picture of three bytes per pixel, blue first, with no padding between rows.
struct Surface {
  int w, h;
  std::vector<std::uint8_t> bits;
  Surface(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r)
      : w(width), h(height), bits(static_cast<std::size_t>(width * 3) * height) {
    for (std::size_t i = 0; i < bits.size(); i += 3) {
      bits[i] = b;
      bits[i + 1] = g;
      bits[i + 2] = r;
    }
  }
  // The buffer points into bits, so it must not outlive the Surface.
  PixelBuffer Buffer() { return {bits.data(), w, h, w * 3}; }
  std::array<int, 3> At(int x, int y) const {
    const std::uint8_t* p = &bits[static_cast<std::size_t>(y * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
  int CountChanged(std::array<int, 3> before) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) != before;
    return n;
  }
};

TEST(BlendRect, HalfAndHalfWithTheRemainderDropped) {
  Surface s(4, 4, 200, 100, 0);
  // Both corners belong to the rectangle, so 1 to 2 each way is four pixels. Green is (100 + 255)
  // / 2 = 177.5, cut to 177.
  BlendRect(s.Buffer(), 1, 1, 2, 2, 0x00FF00);
  EXPECT_EQ(s.At(1, 1), (std::array<int, 3>{100, 177, 0}));
  EXPECT_EQ(s.CountChanged({200, 100, 0}), 4);
}

TEST(BlendRect, CornersInAnyOrderAndClippedAtEveryEdge) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    int changed;
  };
  // Because corners are inclusive, -5 to 0 still covers pixel (0, 0). The widest case spans more
  // than 32 bits can hold, so clipping has to come before sizes are computed in int.
  const Case cases[] = {
      {"reversed corners", 2, 2, 1, 1, 4},
      {"off the left and top", -5, -5, 0, 0, 1},
      {"off the right and bottom", 9, 9, 3, 3, 1},
      {"covering everything and more", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 16},
      {"entirely left", -9, 0, -1, 3, 0},
      {"entirely below", 0, 4, 3, 9, 0},
      {"entirely right", 4, 0, 9, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface s(4, 4, 10, 20, 30);
    BlendRect(s.Buffer(), c.x1, c.y1, c.x2, c.y2, 0xFFFFFF);
    EXPECT_EQ(s.CountChanged({10, 20, 30}), c.changed);
  }
}

// Collects the rows in the order they are visited, so the tests check the order as well as the
// choice.
std::vector<std::int32_t> Rows(std::int64_t top, std::int64_t lineHeight, std::int32_t lines,
                               std::int32_t topIndex, std::int32_t cursor, std::int32_t count,
                               int surfaceHeight, int textHeight = 12) {
  std::vector<std::int32_t> rows;
  ForEachVisibleRow(top, lineHeight, lines, topIndex, cursor, count, surfaceHeight, textHeight,
                    [&](std::int32_t r) { rows.push_back(r); });
  return rows;
}

TEST(ForEachVisibleRow, VisitsRowsWithAnEntryOrTheCursorThatTouchTheSurface) {
  using V = std::vector<std::int32_t>;
  EXPECT_EQ(Rows(0, 10, 48, 0, 0, 3, 480), (V{0, 1, 2}));
  EXPECT_EQ(Rows(0, 10, 48, 0, 7, 3, 480), (V{0, 1, 2, 7})) << "band past the last entry";
  EXPECT_EQ(Rows(0, 10, 48, 0, 0, 0, 480), (V{0})) << "empty list: band only";
  EXPECT_EQ(Rows(0, 10, 48, 0, 0, 100, 25), (V{0, 1, 2})) << "clipped by a small picture";
  // Rows 0 and 1 lie wholly above the surface; row 2's text (y -5 .. 6) reaches into it.
  EXPECT_EQ(Rows(-25, 10, 48, 0, 0, 100, 20), (V{2, 3, 4}));
  EXPECT_EQ(Rows(-25, 10, 48, 0, 0, 100, 20, 0), (V{2, 3, 4}));
  EXPECT_EQ(Rows(-16, 10, 48, 0, 0, 100, 20, 0), (V{1, 2, 3})) << "band of row 0 ends at y -7";
  EXPECT_EQ(Rows(-9, 10, 48, 0, 0, 100, 20, 0), (V{0, 1, 2})) << "band of row 0 ends at y 0";
  EXPECT_EQ(Rows(0, 10, 0, 0, 0, 100, 480), V{});
  EXPECT_EQ(Rows(0, 10, 3, 0, 2, 100, 480), (V{0, 1, 2}));
  // With a negative line height the rows climb from y 100 to y 60, yet they are still visited by
  // rising index.
  EXPECT_EQ(Rows(100, -10, 48, 0, 0, 5, 480), (V{0, 1, 2, 3, 4}));
}

TEST(ForEachVisibleRow, AHugeLineCountVisitsOnlyWhatCanDraw) {
  // The 100 entries end at y 1000, inside the surface, so all are visited. Walking the whole line
  // count would take some two billion steps.
  const auto rows = Rows(0, 10, INT32_MAX, 0, 0, 100, 1080);
  EXPECT_EQ(rows.size(), 100u);
  EXPECT_EQ(Rows(0, 10, INT32_MAX, 0, INT32_MAX - 1, 5, 1080).size(), 5u);
  // Row 0 lies far above the surface, row 1 starts at INT32_MIN + INT32_MAX = -1 and covers it,
  // and row 2 starts far below.
  EXPECT_EQ(Rows(INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 100, 1080).size(), 1u);
}

}  // namespace
}  // namespace kv
