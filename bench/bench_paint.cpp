// Paint speed of the list picture: a full-HD frame composed from the background picture and
// 48 rows of text, against the floor of one plain copy of such a frame. The goal is Compose
// within 3x of FrameCopyFloor. New paint cases build on PaintScene and are compared with
// the same floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "korvalen/list/list_rules.h"
#include "platform/bitmap/canvas.h"
#include "platform/bitmap/fonts.h"
#include "platform/bitmap/picture.h"

namespace kv {
namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kRows = 48;
constexpr int kLineHeight = kFrameHeight / kRows;

// What one paint of the list works from: a background picture and the row texts.
struct PaintScene {
  Picture background;
  std::vector<std::string> rows;

  PaintScene() {
    background.ConvertTo24Bits();
    background.SetSize(kFrameWidth, kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y) {
      std::uint8_t* row = background.Row(y);
      for (int x = 0; x < kFrameWidth * 3; ++x) row[x] = static_cast<std::uint8_t>(x ^ y);
    }
    // About 40 characters each, ASCII and Japanese mixed, all different.
    for (int r = 0; r < kRows; ++r) {
      const std::string n = std::to_string(r);
      rows.push_back(r % 3 == 0 ? "第" + n + "話 ビデオファイル sample_movie_" + n + ".avi"
                     : r % 3 == 1 ? "Holiday recordings " + n + " 夏休みの旅行記録.mpg"
                                  : "録画フォルダ " + n + " - Evening News Broadcast");
    }
  }
};

const PaintScene& Scene() {
  static const PaintScene scene;
  return scene;
}

void FrameCopyFloor(benchmark::State& state) {
  const Picture& src = Scene().background;
  const std::size_t bytes = static_cast<std::size_t>(src.Stride()) * src.Height();
  std::vector<std::uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.Row(0), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(FrameCopyFloor)->Unit(benchmark::kMillisecond);

// The surface a paint composes on, made once per case as the frame of the floor is; a paint
// handler that makes its own adds that cost in its own case.
Picture FrameSurface() {
  Picture surface;
  surface.ConvertTo24Bits();
  surface.SetSize(kFrameWidth, kFrameHeight);
  return surface;
}

// The start of every paint: the background drawn through the canvas, then the list's font
// (9 points) with no fill and no stroke for the rows.
void BeginPaint(PictureCanvas& canvas) {
  canvas.DrawPicture(0, 0, Scene().background);
  canvas.font.name = kDefaultFontFace;
  canvas.font.size = 9;
  canvas.brush.fill = Fill::None;
  canvas.pen.stroke = Stroke::None;
}

// The list picture: the background drawn onto a same-size surface through a canvas, then
// every row's text.
void Compose(benchmark::State& state) {
  const PaintScene& scene = Scene();
  Picture surface = FrameSurface();
  for (auto _ : state) {
    PictureCanvas canvas(surface);
    BeginPaint(canvas);
    for (int r = 0; r < kRows; ++r) {
      canvas.font.color = r % 2 ? 0xFFFFFF : 0x00FFFF;
      canvas.DrawText(10, r * kLineHeight, scene.rows[r]);
    }
    benchmark::DoNotOptimize(surface.Row(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Compose)->Unit(benchmark::kMillisecond);

// Names too long for their row, shortened by the list's own ShortenText: the name measured,
// then the name less one character at a time with "..." until it fits. Default list geometry
// (640 pixels less two 10-pixel margins, 9 points) with names of about 160 characters: about
// fifty measurements a row, 2 500 a paint, all of which a repaint must find in the line cache.
// No goal of its own; compare it with Compose.
void ComposeShortened(benchmark::State& state) {
  const PaintScene& scene = Scene();
  std::vector<std::string> names;
  for (const std::string& row : scene.rows)
    names.push_back(row + " " + row + " " + row + " " + row);
  Picture surface = FrameSurface();
  int measured = 0;
  for (auto _ : state) {
    PictureCanvas canvas(surface);
    BeginPaint(canvas);
    measured = 0;
    const auto width = [&canvas, &measured](std::string_view s) {
      ++measured;
      return canvas.MeasureText(s).width;
    };
    for (int r = 0; r < kRows; ++r)
      canvas.DrawText(10, r * kLineHeight, ShortenText(names[r], 620, width));
    benchmark::DoNotOptimize(surface.Row(0));
    benchmark::ClobberMemory();
  }
  state.counters["measured"] = measured;
}
BENCHMARK(ComposeShortened)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
