// Text on the canvas: measured on the layout it draws, opaque and transparent backgrounds,
// clipping, font sizes and the Japanese face names found through the alias file. Checked
// against the canvas itself, never against pixel dumps of one font version.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/bitmap/canvas.h"
#include "platform/bitmap/fonts.h"
#include "platform/bitmap/picture.h"
#include "tests/unit/bitmap/surface.h"

namespace kv {
namespace {

constexpr Color kBg = 0xFFFFFF;
constexpr Color kInk = 0x0000FF;  // pure red: a blend keeps red at 255, green equal to blue
constexpr Color kBrush = 0x40C000;

// Text is drawn in kInk with a clear brush unless a case says otherwise.
struct Surface : test::TestSurface<220, 60> {
  Surface() : TestSurface(kBg) {
    canvas->brush.fill = Fill::None;
    canvas->font.color = kInk;
  }
};

struct Box {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
  int count = 0;
};

Box InkBox(const Surface& s) {
  Box b;
  for (int y = 0; y < Surface::kH; ++y) {
    for (int x = 0; x < Surface::kW; ++x) {
      if (s.At(x, y) == kBg) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      ++b.count;
    }
  }
  return b;
}

// Ink may reach a pixel past the line's logical box (IPAPGothic's comma does: text is not
// clipped to its cell); this sample stays inside it.
const char* const kSample = "Hello World 日本語";

TEST(Text, TransparentInkLiesInsideTheExtentAndSpansIt) {
  Surface s;
  const int x = 9, y = 7;
  const Size extent = s.canvas->MeasureText(kSample);
  s.canvas->DrawText(x, y, kSample);
  EXPECT_EQ(s.canvas->changes, 1);
  const Box ink = InkBox(s);
  ASSERT_GT(ink.count, 50);
  EXPECT_GE(ink.left, x);
  EXPECT_LT(ink.right, x + extent.width);
  EXPECT_GE(ink.top, y);
  EXPECT_LT(ink.bottom, y + extent.height);
  // Only the side bearings of the first and last glyph lie between ink and extent.
  EXPECT_LE(ink.left - x, 3);
  EXPECT_LE(x + extent.width - 1 - ink.right, 3);
  // Anti-aliased blend of red over white, in the right byte order.
  bool partial = false;
  for (int py = 0; py < Surface::kH; ++py) {
    for (int px = 0; px < Surface::kW; ++px) {
      const Color c = s.At(px, py);
      if (c == kBg) continue;
      ASSERT_EQ(RedOf(c), 255) << px << "," << py;
      ASSERT_EQ(GreenOf(c), BlueOf(c)) << px << "," << py;
      partial = partial || GreenOf(c) != 0;
    }
  }
  EXPECT_TRUE(partial) << "no anti-aliased edge pixels";
}

TEST(Text, OpaqueBackgroundFillsExactlyTheExtent) {
  for (Color ink : {kBrush, kInk}) {
    SCOPED_TRACE(ink == kBrush ? "ink in the brush colour" : "red ink");
    Surface s;
    s.canvas->brush = {kBrush, Fill::Solid};
    s.canvas->font.color = ink;
    const int x = 11, y = 5;
    const Size extent = s.canvas->MeasureText(kSample);
    s.canvas->DrawText(x, y, kSample);
    EXPECT_EQ(s.canvas->changes, 1);
    int inked = 0;
    for (int py = 0; py < Surface::kH; ++py) {
      for (int px = 0; px < Surface::kW; ++px) {
        const bool inside = px >= x && px < x + extent.width && py >= y && py < y + extent.height;
        const Color c = s.At(px, py);
        if (!inside) {
          ASSERT_EQ(c, kBg) << px << "," << py;
        } else if (ink == kBrush) {
          ASSERT_EQ(c, kBrush) << px << "," << py;
        } else {
          ASSERT_NE(c, kBg) << px << "," << py;
          inked += c != kBrush;
        }
      }
    }
    if (ink != kBrush) {
      EXPECT_GT(inked, 50);
    }
  }
}

// Drawing partly off the surface shows exactly the visible part of the unclipped drawing.
TEST(Text, ClippedTextIsTheUnclippedTextShifted) {
  Surface reference;
  reference.canvas->DrawText(0, 0, kSample);
  const Size extent = reference.canvas->MeasureText(kSample);
  ASSERT_LT(extent.width, Surface::kW);
  const struct {
    const char* name;
    int x, y;
  } places[] = {
      {"past the top-left", -7, -5},
      {"past the bottom-right", Surface::kW - extent.width / 2, Surface::kH - extent.height / 2},
      {"past the right only", Surface::kW - 20, 3},
      {"wholly outside", Surface::kW + 5, 0},
      {"far outside", INT_MIN + 3, INT_MAX - 3}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    for (bool opaque : {false, true}) {
      Surface s;
      reference = Surface();
      if (opaque) {
        s.canvas->brush = reference.canvas->brush = {kBrush, Fill::Solid};
      }
      reference.canvas->DrawText(0, 0, kSample);
      s.canvas->DrawText(place.x, place.y, kSample);
      EXPECT_EQ(s.canvas->changes, 1);
      for (int y = 0; y < Surface::kH; ++y) {
        for (int x = 0; x < Surface::kW; ++x) {
          const std::int64_t rx = std::int64_t{x} - place.x, ry = std::int64_t{y} - place.y;
          const bool covered = rx >= 0 && ry >= 0 && rx < Surface::kW && ry < Surface::kH;
          const Color expected =
              covered ? reference.At(static_cast<int>(rx), static_cast<int>(ry)) : kBg;
          ASSERT_EQ(s.At(x, y), expected) << (opaque ? "opaque " : "") << x << "," << y;
        }
      }
    }
  }
}

TEST(Text, FontPixelSizeRoundsPointsAt96Dpi) {
  const struct {
    int size, pixels;
  } rows[] = {{0, 16},
              {12, 16},
              {9, 12},
              {40, 53},
              {1, 1},
              {2, 3},
              {-9, 12},
              {INT_MAX, kMaxFontPixelSize},
              {INT_MIN, kMaxFontPixelSize}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    EXPECT_EQ(FontPixelSize(row.size), row.pixels);
  }
}

TEST(Text, ExtentFollowsTheFontSize) {
  Surface s;
  s.canvas->font.size = 12;
  const Size twelve = s.canvas->MeasureText(kSample);
  s.canvas->font.size = 0;
  EXPECT_EQ(s.canvas->MeasureText(kSample), twelve);
  s.canvas->font.size = 24;
  const Size big = s.canvas->MeasureText(kSample);
  EXPECT_NEAR(static_cast<double>(big.height) / twelve.height, 2.0, 0.25);
  EXPECT_NEAR(static_cast<double>(big.width) / twelve.width, 2.0, 0.25);
  s.canvas->font.size = 9;
  EXPECT_LT(s.canvas->MeasureText(kSample).height, twelve.height);
}

TEST(Text, OneLineWhateverTheText) {
  Surface s;
  const Size line = s.canvas->MeasureText("ab");
  EXPECT_EQ(s.canvas->MeasureText("a\nb").height, line.height);
  const Size empty = s.canvas->MeasureText("");
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, line.height);
  // Bytes that are not UTF-8 are drawn as something rather than dropped or crashing.
  EXPECT_GT(s.canvas
                ->MeasureText("a\xff\xfe"
                              "b")
                .width,
            s.canvas->MeasureText("ab").width);
  s.canvas->DrawText(0, 0, "\xff\xfe");
  EXPECT_GT(InkBox(s).count, 0);
}

TEST(Fonts, JapaneseFaceNamesResolveToIpaFaces) {
  const struct {
    const char* name;
    const char* family;
  } rows[] = {{"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
              {"ＭＳ ゴシック", "IPAGothic"},    {"MS Gothic", "IPAGothic"},
              {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
              {"ＭＳ 明朝", "IPAMincho"},        {"MS Mincho", "IPAMincho"}};
  LoadFontAliases();
  LoadFontAliases();  // a second load changes nothing
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ResolveFontFamily(row.name), row.family);
  }
}

// The canvas measures with the face the alias picks: fixed pitch for ＭＳ ゴシック,
// proportional for ＭＳ Ｐゴシック; switching the name back and forth on one canvas.
TEST(Fonts, CanvasUsesTheAliasedFaces) {
  Surface s;
  s.canvas->font.size = 40;
  for (int round = 0; round < 2; ++round) {
    s.canvas->font.name = "ＭＳ ゴシック";
    const int zeros = s.canvas->MeasureText("0000").width;
    EXPECT_GT(zeros, 0);
    EXPECT_EQ(s.canvas->MeasureText("WWWW").width, zeros);
    EXPECT_EQ(s.canvas->MeasureText("iiii").width, zeros);
    s.canvas->font.name = "ＭＳ Ｐゴシック";
    EXPECT_LT(s.canvas->MeasureText("iiii").width, s.canvas->MeasureText("WWWW").width);
  }
}

// Japanese text draws real glyphs: two different strings of the same length give different
// pictures (missing-glyph boxes would look alike).
TEST(Fonts, JapaneseTextDrawsGlyphs) {
  for (const char* face : {"ＭＳ Ｐゴシック", "ＭＳ ゴシック"}) {
    SCOPED_TRACE(face);
    Surface first, second;
    first.canvas->font.name = second.canvas->font.name = face;
    first.canvas->DrawText(2, 2, "日本語");
    second.canvas->DrawText(2, 2, "映像再");
    const Box a = InkBox(first), b = InkBox(second);
    EXPECT_GT(a.count, 30);
    EXPECT_GT(b.count, 30);
    int differing = 0;
    for (int y = 0; y < Surface::kH; ++y) {
      for (int x = 0; x < Surface::kW; ++x) differing += first.At(x, y) != second.At(x, y);
    }
    EXPECT_GT(differing, 30);
  }
}

// A repaint blends the coverage kept from the first draw; once other lines have pushed that
// coverage out of the cache the line is rasterised again, the same.
TEST(TextCache, LineDrawnAgainAfterEvictionIsTheSame) {
  const char* const text = "Evicted and drawn again 再描画";
  Surface first;
  first.canvas->DrawText(3, 4, text);
  ASSERT_GT(InkBox(first).count, 50);
  {
    // Each line's coverage is over a megabyte; together far past the cache's budget.
    Picture big;
    big.ConvertTo24Bits();
    big.SetSize(64, 64);
    PictureCanvas filler(big);
    filler.font.size = 100;
    for (int i = 0; i < 64; ++i) {
      const std::string line = "Filler line " + std::to_string(i) + " 埋め草 that is rather long";
      // Middle of the line on the surface, so some ink is drawn and the line rasterised.
      filler.DrawText(0, -filler.MeasureText(line).height / 2, line);
    }
  }
  Surface again;
  again.canvas->DrawText(3, 4, text);
  for (int y = 0; y < Surface::kH; ++y) {
    for (int x = 0; x < Surface::kW; ++x)
      ASSERT_EQ(again.At(x, y), first.At(x, y)) << x << "," << y;
  }
}

// A line too large to keep is rasterised clipped at each draw, with its origin where a kept
// line's would be: a bar drawn alone (small, kept) and the same bar followed by spaces and
// another bar far off the surface (huge, not kept) show the same pixels.
TEST(TextCache, HugeLineDrawsWhereAKeptLineWould) {
  const std::string bar = "|";
  const std::string wide = bar + std::string(40, ' ') + bar;
  const struct {
    const char* name;
    int x, y;
  } places[] = {{"bar whole across", 5, -300},
                {"bar cut on the left", -90, -200},
                {"bar cut on the right and its foot", 150, -930}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    Surface kept, huge;
    kept.canvas->font.size = huge.canvas->font.size = 700;
    kept.canvas->DrawText(place.x, place.y, bar);
    huge.canvas->DrawText(place.x, place.y, wide);
    ASSERT_GT(InkBox(kept).count, 20);
    for (int y = 0; y < Surface::kH; ++y) {
      for (int x = 0; x < Surface::kW; ++x)
        ASSERT_EQ(huge.At(x, y), kept.At(x, y)) << x << "," << y;
    }
  }
}

// Lines are shaped on one layout: a line drawn after other texts, faces or sizes were measured
// must still be its own. The reference is drawn afterwards under another name of the same
// face, which makes it a line of its own in the cache.
TEST(TextCache, DrawingAfterMeasuringSomethingElseDrawsItsOwnLine) {
  const struct {
    const char* name;
    const char* face;
    int size;
    const char* text;  // measured just before the draw; null: the drawn text itself
  } rows[] = {{"nothing else", "ＭＳ Ｐゴシック", 20, nullptr},
              {"another text", "ＭＳ Ｐゴシック", 20, "WWWWWWWWWWWWWWWWWWWW"},
              {"another face", "ＭＳ ゴシック", 20, nullptr},
              {"another size", "ＭＳ Ｐゴシック", 30, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = std::string("iiii probe ") + row.name;
    Surface s, reference;
    s.canvas->font.name = row.face;
    s.canvas->font.size = row.size;
    s.canvas->MeasureText(row.text != nullptr ? row.text : text);
    s.canvas->font.name = "ＭＳ Ｐゴシック";
    s.canvas->font.size = 20;
    s.canvas->DrawText(2, 2, text);
    reference.canvas->font.name = "MS PGothic";
    reference.canvas->font.size = 20;
    // Then the layout holds neither the face nor the text.
    reference.canvas->MeasureText(std::string("unrelated ") + row.name);
    reference.canvas->DrawText(2, 2, text);
    ASSERT_GT(InkBox(reference).count, 50);
    for (int y = 0; y < Surface::kH; ++y) {
      for (int x = 0; x < Surface::kW; ++x)
        ASSERT_EQ(s.At(x, y), reference.At(x, y)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kv
