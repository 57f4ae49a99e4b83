// Canvas fills, frames and picture copies, checked pixel by pixel, clipping at every edge.
#include "platform/bitmap/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/bitmap/picture.h"
#include "tests/fixtures/bmp_builder.h"
#include "tests/unit/bitmap/surface.h"

namespace kv {
namespace {

// Each test draws on a fresh 10 x 8 surface and then compares every pixel with a small function
// that computes what it should be. Inside, Framed and PictureColor are those models: they decide
// per pixel and never clip, so they share no arithmetic with the drawing being tested. The
// `changes` counter is checked beside the pixels in most of the surface tests, and must read 1
// after one operation even when nothing was visible. The last two tests cover a canvas bound to a
// picture and one without a target.
constexpr Color kBg = 0x102030;
constexpr Color kBrush = 0x00C0FF;
constexpr Color kPen = 0xFF0080;

// The whole surface is compared, not just the drawn area, so a stray pixel anywhere fails. The
// assertion stops at the first mismatch and leaves only Expect, so a table-driven test goes on
// with its next row.
struct Surface : test::TestSurface<10, 8> {
  Surface() : TestSurface(kBg) {}
  // Every pixel must be what `expected` says for it.
  void Expect(const std::function<Color(int, int)>& expected) const {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(At(x, y), expected(x, y)) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
};
constexpr int kW = Surface::kW, kH = Surface::kH;

// Right and bottom are exclusive, so an inverted rectangle such as {5, 5, 2, 2} contains no pixel.
// It only compares and never subtracts, which keeps it correct for the rectangle at the extremes
// of int.
bool Inside(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The last rectangle is 4294967295 wide, more than an int can hold, so drawing must clip before it
// computes a width. The lowest int is written as -2147483647 - 1 because 2147483648 itself does
// not fit an int.
const struct {
  const char* name;
  Rect rect;
} kRects[] = {
    {"inside", {2, 3, 5, 6}},
    {"past the left and top edges", {-3, -2, 2, 2}},
    {"past the right and bottom edges", {8, 6, 20, 20}},
    {"covering everything", {-5, -5, 50, 50}},
    {"one pixel at the far corner", {9, 7, 10, 8}},
    {"inverted", {5, 5, 2, 2}},
    {"left of the surface", {-10, 0, 0, 5}},
    {"below the surface", {0, 8, 10, 20}},
    {"at the extremes of int", {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}},
};

TEST(CanvasTest, FillRectFillsExactlyTheClippedRectangle) {
  for (const auto& row : kRects) {
    SCOPED_TRACE(row.name);
    Surface s;
    s.canvas->brush.color = kBrush;
    s.canvas->FillArea(row.rect);
    // Expected for each row, including those that lie wholly outside or are inverted: the call
    // counts as a change, not the pixels it reached.
    EXPECT_EQ(s.canvas->changes, 1);
    s.Expect([&](int x, int y) { return Inside(row.rect, x, y) ? kBrush : kBg; });
  }
}

// A clear brush leaves the pixels alone, yet the call still counts as one change.
TEST(CanvasTest, FillRectWithClearBrushDrawsNothing) {
  Surface s;
  s.canvas->brush = {kBrush, Fill::None};
  s.canvas->FillArea({0, 0, kW, kH});
  EXPECT_EQ(s.canvas->changes, 1);
  s.Expect([](int, int) { return kBg; });
}

// The frame sits on the rectangle's own outermost pixels, even where they are clipped away.
Color Framed(const Rect& r, int x, int y, bool pen, bool brush) {
  // This test comes first for a reason: once a pixel is known to be inside, right - 1 and bottom -
  // 1 cannot underflow. For {-3, -2, 2, 2} the visible frame is column 1 and row 1; the left and
  // top sides lie off the surface and must not be moved to its edge.
  if (!Inside(r, x, y)) return kBg;
  const bool edge = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
  if (edge && pen) return kPen;
  return brush ? kBrush : kBg;
}

// Crosses the four pen and brush styles with all nine rectangles. With a clear pen the brush also
// covers the outermost pixels, as Framed falls through to it.
TEST(CanvasTest, RectangleFramesOutermostPixelsAndFillsInside) {
  const struct {
    const char* name;
    bool pen, brush;
  } styles[] = {{"pen and brush", true, true},
                {"clear brush", true, false},
                {"clear pen", false, true},
                {"both clear", false, false}};
  for (const auto& style : styles) {
    for (const auto& row : kRects) {
      SCOPED_TRACE(std::string(style.name) + ", " + row.name);
      Surface s;
      s.canvas->brush = {kBrush, style.brush ? Fill::Solid : Fill::None};
      s.canvas->pen = {kPen, style.pen ? Stroke::Solid : Stroke::None};
      s.canvas->DrawBox(row.rect);
      EXPECT_EQ(s.canvas->changes, 1);
      s.Expect([&](int x, int y) { return Framed(row.rect, x, y, style.pen, style.brush); });
    }
  }
}

// All four sides fall on the same pixel, so the frame leaves no inside for the brush.
TEST(CanvasTest, RectangleOfOnePixelIsThePen) {
  Surface s;
  s.canvas->pen.color = kPen;
  s.canvas->brush.color = kBrush;
  s.canvas->DrawBox({4, 4, 5, 5});
  s.Expect([](int x, int y) { return x == 4 && y == 4 ? kPen : kBg; });
}

// A picture whose every pixel differs, so any offset or row mix-up shows.
Color PictureColor(int x, int y) {
  // Colours are distinct as long as y stays below 16: the 4 x 3 picture uses offsets 0 to 3 * 16 +
  // 2 = 50. None of them equals kBg.
  return 0x0A0000u + static_cast<Color>(x * 16 + y);
}

TEST(CanvasTest, DrawCopiesPicturesClippedAtEveryEdge) {
  using test::BmpFile;
  // A 4 x 3 picture in both formats: 24-bit, and 8-bit whose palette maps index i to a colour.
  std::vector<std::vector<Color>> rows;
  // Counts down from the last row because the file holds the bottom row first; the indexed version
  // below does the same.
  for (int y = 2; y >= 0; --y) {
    rows.emplace_back();
    for (int x = 0; x < 4; ++x) rows.back().push_back(PictureColor(x, y));
  }
  Picture rgb;
  rgb.ReadBmp(BmpFile{.width = 4, .height = 3, .pixels = test::ColorRows24(rows)}.Build());
  std::vector<Color> palette(256);
  std::vector<std::vector<int>> indices;
  for (int y = 2; y >= 0; --y) {
    indices.emplace_back();
    for (int x = 0; x < 4; ++x) {
      // Gives the twelve pixels the indices 1 to 12. Index 0 stays unused and black, so a pixel
      // wrongly read as zero does not pass for picture content.
      const int i = 1 + x * 3 + y;
      palette[i] = PictureColor(x, y);
      indices.back().push_back(i);
    }
  }
  Picture indexed;
  indexed.ReadBmp(BmpFile{.width = 4,
                          .height = 3,
                          .bitCount = 8,
                          .palette = palette,
                          .pixels = test::IndexRows(indices, 8)}
                      .Build());
  // If loading had turned the picture into 24 bits, the loop would test the same copy path twice.
  ASSERT_EQ(indexed.BitsPerPixel(), 8);

  // The picture is 4 x 3, so at (8, 6) only its top-left 2 x 2 pixels remain visible. At the far
  // position, adding the height to y would exceed an int.
  const struct {
    const char* name;
    int x, y;
  } places[] = {{"inside", 3, 2},
                {"past the top-left", -2, -1},
                {"past the bottom-right", 8, 6},
                {"wholly outside", 10, 0},
                {"far outside", -2147483647, 2147483647}};
  for (const Picture* picture : {&rgb, &indexed}) {
    for (const auto& place : places) {
      SCOPED_TRACE(std::to_string(picture->BitsPerPixel()) + " bits, " + place.name);
      Surface s;
      s.canvas->DrawPicture(place.x, place.y, *picture);
      EXPECT_EQ(s.canvas->changes, 1);
      s.Expect([&](int x, int y) {
        // Works in 64 bits because 9 - (-2147483647) = 2147483656 does not fit an int. The range
        // is checked in that width before the casts back.
        const std::int64_t px = std::int64_t{x} - place.x, py = std::int64_t{y} - place.y;
        if (px < 0 || py < 0 || px >= 4 || py >= 3) return kBg;
        return PictureColor(static_cast<int>(px), static_cast<int>(py));
      });
    }
  }
}

// The depth is checked before any drawing, so the conversion must happen when the canvas is
// constructed.
TEST(Canvas, PictureCanvasOnAPalettePictureConvertsIt) {
  Picture picture;  // 1 x 1, 8 bits
  PictureCanvas canvas(picture);
  EXPECT_EQ(picture.BitsPerPixel(), 24);
  canvas.brush.color = kBrush;
  canvas.FillArea({0, 0, 1, 1});
  EXPECT_EQ(picture.ColorAt(0, 0), kBrush);
}

// The drawing calls pass simply by returning, as there are no pixels to look at. Measuring text
// must still give a width, since it needs a font but no surface.
TEST(Canvas, CanvasWithoutTargetDrawsNothing) {
  Canvas canvas;
  canvas.FillArea({0, 0, 10, 10});
  canvas.DrawBox({0, 0, 10, 10});
  canvas.DrawPicture(0, 0, Picture());
  canvas.DrawText(0, 0, "abc");
  EXPECT_GT(canvas.MeasureText("abc").width, 0);
}

}  // namespace
}  // namespace kv
