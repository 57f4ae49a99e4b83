// The canvas on the 32-bit surfaces windows have, and clipped to a rectangle as a form's
// partial repaint clips it: every operation must give the pixels it gives on a 24-bit picture,
// and touch nothing outside the clip rectangle.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/bitmap/canvas.h"
#include "platform/bitmap/picture.h"
#include "tests/fixtures/bmp_builder.h"

namespace kv {
namespace {

// Each test applies the operations in kOps to two buffers that start with the same background and
// canvas settings, and then compares them pixel by pixel. One test varies the bytes per pixel, the
// other the clip rectangle, so the unclipped or 24-bit result serves as the reference and no
// expected drawing has to be written down. Canvases draw straight into a Buffer through its View,
// and the checks read the same bytes back through At and Pixel.
constexpr int kW = 48, kH = 32;
constexpr std::uint8_t kUnused = 0xA5;  // the fourth byte of a 32-bit pixel, never written

// A background that differs from pixel to pixel, so blends show what they read.
Color Background(int x, int y) {
  // Each term must stay below 256 or it spills into the next channel. The largest are 47 * 5 =
  // 235, 31 * 7 = 217 and 78 * 3 = 234, so enlarging kW or kH means checking these factors again.
  return static_cast<Color>((x * 5) | (y * 7) << 8 | ((x + y) * 3) << 16);
}

// The byte vector is filled with kUnused first and the constructor then writes three bytes per
// pixel, so in a 4-byte buffer the fourth keeps the marker. With three bytes per pixel the marker
// is overwritten, as rows of 144 bytes need no padding.
struct Buffer {
  explicit Buffer(int bytesPerPixel)
      : bpp(bytesPerPixel), stride((kW * bytesPerPixel + 3) & ~3), bytes(stride * kH, kUnused) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        std::uint8_t* p = Pixel(x, y);
        const Color c = Background(x, y);
        p[0] = BlueOf(c);
        p[1] = GreenOf(c);
        p[2] = RedOf(c);
      }
    }
  }
  // Coordinates are not checked, so callers stay within kW and kH. Row 0 is the first in memory.
  std::uint8_t* Pixel(int x, int y) {
    return bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bpp;
  }
  // Puts the stored blue, green, red bytes back into a Color with red lowest: bytes 00 C0 FF give
  // 0x00C0FF.
  Color At(int x, int y) {
    const std::uint8_t* p = Pixel(x, y);
    return static_cast<Color>(p[2] | p[1] << 8 | p[0] << 16);
  }
  // The view points into `bytes`, so the Buffer has to outlive each canvas made from it and the
  // vector must not be resized meanwhile.
  PixelBuffer View() { return {bytes.data(), kW, kH, stride, bpp}; }

  // Members are initialized in declaration order, and the size of `bytes` uses `stride`, so
  // `stride` has to stay above it.
  int bpp;
  int stride;
  std::vector<std::uint8_t> bytes;
};

// Both depths show the same 9 x 7 colours; only the storage differs, which sends DrawPicture
// through direct colours or through a palette.
Picture MakePicture(int bitCount) {
  auto color = [](int x, int y) { return static_cast<Color>(0x400000 + x * 0x20 + y * 0x2000); };
  Picture picture;
  if (bitCount == 24) {
    picture.ReadBmp(test::Bmp24(9, 7, color));
  } else {
    std::vector<Color> palette(256);
    std::vector<std::vector<int>> rows;
    for (int y = 6; y >= 0; --y) {
      rows.emplace_back();
      for (int x = 0; x < 9; ++x) {
        // x * 7 + y gives each pixel its own index, from 0 to 8 * 7 + 6 = 62, so a wrong lookup or
        // offset changes the colour. Rows are built from y = 6 down because the file stores the
        // bottom one first.
        palette[x * 7 + y] = color(x, y);
        rows.back().push_back(x * 7 + y);
      }
    }
    picture.ReadBmp(test::BmpFile{.width = 9,
                                  .height = 7,
                                  .bitCount = 8,
                                  .palette = palette,
                                  .pixels = test::IndexRows(rows, 8)}
                        .Build());
  }
  return picture;
}

// Some operations change the canvas, such as clearing the brush, and do not restore it, so each
// needs a freshly prepared one. Several reach past an edge: the 8-bit picture covers rows 28 to 34
// of a surface with 32.
const struct Op {
  const char* what;
  std::function<void(Canvas&)> draw;
} kOps[] = {
    {"fill",
     [](Canvas& c) {
       c.FillArea({3, 2, 40, 20});
     }},
    {"rectangle with pen and brush",
     [](Canvas& c) {
       c.DrawBox({-2, 1, 30, 25});
     }},
    {"24-bit picture", [](Canvas& c) { c.DrawPicture(5, 4, MakePicture(24)); }},
    {"8-bit picture past the edges", [](Canvas& c) { c.DrawPicture(-3, 28, MakePicture(8)); }},
    {"text on a clear brush",
     [](Canvas& c) {
       c.brush.fill = Fill::None;
       c.DrawText(2, 3, "Ag漢字");
     }},
    {"text on a solid brush past the left edge", [](Canvas& c) { c.DrawText(-6, 12, "Wy日"); }},
};

// Must run on both canvases of a comparison, or their pixels would differ for reasons unrelated to
// the surface or the clipping.
void Prepare(Canvas& c) {
  c.brush.color = 0x00C0FF;
  c.pen.color = 0xFF0080;
  c.font.size = 14;
  c.font.color = 0x2080F0;
}

TEST(CanvasSurfaceTest, ThirtyTwoBitSurfacesGetTheSamePixelsAndKeepTheirFourthByte) {
  for (const Op& op : kOps) {
    SCOPED_TRACE(op.what);
    Buffer picture(3), window(4);
    Canvas onPicture(picture.View()), onWindow(window.View());
    Prepare(onPicture);
    Prepare(onWindow);
    op.draw(onPicture);
    op.draw(onWindow);
    // Two untouched buffers would also compare equal, so the test demands at least one pixel that
    // differs from the background. Looking at one buffer is enough, as the other has just been
    // found equal.
    bool changed = false;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(window.At(x, y), picture.At(x, y)) << "pixel (" << x << ", " << y << ")";
        ASSERT_EQ(window.Pixel(x, y)[3], kUnused) << "pixel (" << x << ", " << y << ")";
        changed = changed || picture.At(x, y) != Background(x, y);
      }
    }
    EXPECT_TRUE(changed) << "the operation drew nothing to compare";
  }
}

TEST(CanvasSurfaceTest, DrawingTouchesOnlyTheClipRectangle) {
  // The expected rectangle is the requested one cut to the surface: {40, 20, 100, 100} becomes
  // {40, 20, 48, 32}. A rectangle without width is reported as the default Rect.
  const struct {
    const char* what;
    Rect clip;
    Rect expected;  // what ClipRect reports
  } clips[] = {
      {"a band inside", {0, 8, kW, 16}, {0, 8, kW, 16}},
      {"a box across the picture and text", {4, 3, 20, 14}, {4, 3, 20, 14}},
      {"past the surface's corner", {40, 20, 100, 100}, {40, 20, kW, kH}},
      {"empty", {10, 10, 10, 20}, {}},
  };
  for (const auto& clip : clips) {
    for (const Op& op : kOps) {
      SCOPED_TRACE(std::string(clip.what) + ", " + op.what);
      Buffer whole(4), clipped(4);
      Canvas onWhole(whole.View()), onClipped(clipped.View());
      Prepare(onWhole);
      Prepare(onClipped);
      // Only the second canvas is clipped, and before it draws. The first gives the picture that
      // the clipped one must match inside the rectangle.
      onClipped.SetClipRect(clip.clip);
      EXPECT_EQ(onClipped.ClipRect(), clip.expected);
      op.draw(onWhole);
      op.draw(onClipped);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const bool inside = x >= clip.expected.left && x < clip.expected.right &&
                              y >= clip.expected.top && y < clip.expected.bottom;
          // Comparing with the unclipped result also catches drawing that starts over at the clip
          // edge instead of being cut there. For the empty rectangle no pixel is inside, so the
          // whole buffer must remain background.
          ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : Background(x, y))
              << "pixel (" << x << ", " << y << ")";
        }
      }
    }
  }
}

// The bottom-right pixel is the one checked, since it lies far outside the earlier 1 x 1 clip and
// is reached only if the reset took effect.
TEST(CanvasSurfaceTest, ResettingTheClipRectangleDrawsEverywhereAgain) {
  Buffer b(4);
  Canvas c(b.View());
  c.SetClipRect({0, 0, 1, 1});
  c.ResetClipRect();
  EXPECT_EQ(c.ClipRect(), (Rect{0, 0, kW, kH}));
  c.brush.color = 0x123456;
  c.FillArea({0, 0, kW, kH});
  EXPECT_EQ(b.At(kW - 1, kH - 1), 0x123456u);
}

}  // namespace
}  // namespace kv
