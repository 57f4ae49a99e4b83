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
  void Changed() override { ++changes; }
  int changes = 0;
};

template <int Width, int Height>
struct TestSurface {
  static constexpr int kW = Width, kH = Height;

  explicit TestSurface(Color background) {
    dib.SetPixelFormat24();
    dib.SetSize(kW, kH);
    canvas = std::make_unique<CountingCanvas>(dib);
    canvas->brush.color = background;
    canvas->FillRect({0, 0, kW, kH});
    canvas->changes = 0;
  }
  Color At(int x, int y) const { return dib.PixelColor(x, y); }

  Picture dib;
  std::unique_ptr<CountingCanvas> canvas;
};

}  // namespace kv::test
