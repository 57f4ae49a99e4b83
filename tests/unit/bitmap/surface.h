// A small 24-bit surface filled with one colour and a canvas on it that counts its changes;
// the bitmap tests draw on a fresh one for each case.
#pragma once

#include <memory>

#include "platform/bitmap/canvas.h"
#include "platform/bitmap/picture.h"

namespace kv::test {

class CountingCanvas : public PictureCanvas {
 public:
  using PictureCanvas::PictureCanvas;
  void AfterDraw() override { ++changes; }
  int changes = 0;
};

template <int Width, int Height>
struct TestSurface {
  static constexpr int kW = Width, kH = Height;

  explicit TestSurface(Color background) {
    picture.ConvertTo24Bits();
    picture.SetSize(kW, kH);
    canvas = std::make_unique<CountingCanvas>(picture);
    canvas->brush.color = background;
    canvas->FillArea({0, 0, kW, kH});
    canvas->changes = 0;
  }
  Color At(int x, int y) const { return picture.ColorAt(x, y); }

  Picture picture;
  std::unique_ptr<CountingCanvas> canvas;
};

}  // namespace kv::test
