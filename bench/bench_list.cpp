// The folder list's speed goals, each beside the floor the same machine reaches in the same run:
//   - a whole paint of a 1920x1080 list window, background and 48 rows: within 3x one plain
//     frame copy;
//   - ReadFolder of 1 000 / 10 000 / 100 000 entries: within 1.3x a bare readdir loop, linear;
//   - start to first presented list: within 2x a bare SDL program presenting one frame.
// Runs on SDL's offscreen driver, so it needs no display.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "korvalen/list/list_form.h"
#include "korvalen/list/name_order.h"
#include "platform/framework/application.h"
#include "tests/fixtures/bmp_builder.h"

namespace fs = std::filesystem;

namespace {

struct TempTree {
  fs::path dir;
  explicit TempTree(const std::string& name) {
    dir = fs::temp_directory_path() / ("kv-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
  }
  ~TempTree() { fs::remove_all(dir); }
  std::string Exe() const { return (dir / "korvalen").string(); }
  void WriteIni(const std::string& extra) const {
    std::ofstream(dir / "korvalen.ini")
        << "[Config]\nDirRoot=" << (dir / "root").string() << "\nBackGround=bg.bmp\n"
        << extra;
  }
  void WriteBackground(int w, int h) const {
    kv::test::WriteBytes((dir / "bg.bmp").string(),
                         kv::test::Bmp24(w, h, [](int, int) { return kv::Color{0x404040}; }));
  }
};

void UseOffscreen() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// ---- paint ----

void BM_FrameCopyFloor(benchmark::State& state) {
  std::vector<std::uint8_t> src(1920 * 1080 * 3, 0x40), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameCopyFloor)->Unit(benchmark::kMillisecond);

// What the program does for a whole repaint: the background and the rows drawn into the
// window surface, and the surface presented.
void BM_ListPaint1080p48Rows(benchmark::State& state) {
  UseOffscreen();
  TempTree t("paint");
  for (int i = 0; i < 60; ++i)
    std::ofstream(t.dir / "root" /
                  ("映画 とても長い題名の動画ファイル number " + std::to_string(i) + ".avi"));
  t.WriteBackground(1920, 1080);
  t.WriteIni("DirList_LineHeight=22\nDirList_FontSize=12\nDirList_Width=1800\n");
  kv::Application app;
  app.onErrorBox = [](const std::string&, const std::string&) {};
  kv::ListForm& form = kv::CreateKorvalenForms(app, t.Exe()).list;
  form.SetBounds({0, 0, 1920, 1080});
  form.ReadFolder();
  form.Repaint();
  for (auto _ : state) {
    form.Repaint();
    benchmark::DoNotOptimize(form.GetCanvas().Target().bits);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ListPaint1080p48Rows)->Unit(benchmark::kMillisecond);

// ---- listing ----

struct ListingTree {
  TempTree tree;
  explicit ListingTree(int count) : tree("list" + std::to_string(count)) {
    for (int i = 0; i < count; ++i) {
      const char* ext = i % 3 == 0 ? ".avi" : i % 3 == 1 ? ".txt" : ".mpg";
      std::ofstream(tree.dir / "root" / ("entry" + std::to_string(i) + ext));
    }
    tree.WriteIni("");
  }
};

void BM_BareReaddir(benchmark::State& state) {
  ListingTree t(static_cast<int>(state.range(0)));
  const std::string root = (t.tree.dir / "root").string();
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* d = opendir(root.c_str());
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BareReaddir)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Name order alone, on entries in the shuffled order a hashing file system hands over: the
// whole-process benchmark's names (kind 0, "clip 000123.avi") and names shaped like a
// library's (kind 1: series, mixed case, unpadded episode numbers, Japanese).
void BM_SortByName(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names;
  char name[80];
  for (std::size_t i = 0; i < count; ++i) {
    if (state.range(1) == 0)
      std::snprintf(name, sizeof name, "clip %06zu.avi", i);
    else if (i % 3 == 0)
      std::snprintf(name, sizeof name, "Series %zu - Episode %zu.mkv", i % 97, i / 97);
    else if (i % 3 == 1)
      std::snprintf(name, sizeof name, "第%zu話 %s", i, i % 2 ? "はじまり" : "Ｆｉｎａｌ");
    else
      std::snprintf(name, sizeof name, "%s holiday %zu.MP4", i % 2 ? "Summer" : "summer", i);
    names.emplace_back(name);
  }
  std::mt19937 random(42);
  std::shuffle(names.begin(), names.end(), random);
  for (auto _ : state) {
    state.PauseTiming();
    kv::EntryList list;
    for (const auto& n : names) list.Add(n, n.size(), false);
    state.ResumeTiming();
    kv::SortByName(list);
    benchmark::DoNotOptimize(list.Name(0).data());
  }
}
BENCHMARK(BM_SortByName)->Args({300000, 0})->Args({300000, 1})->Unit(benchmark::kMillisecond);

void BM_ReadFolder(benchmark::State& state) {
  UseOffscreen();
  ListingTree t(static_cast<int>(state.range(0)));
  kv::Application app;
  kv::ListForm& form = kv::CreateKorvalenForms(app, t.tree.Exe()).list;
  for (auto _ : state) {
    form.ReadFolder();
    benchmark::DoNotOptimize(form.GetState().entries);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadFolder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- start-up ----

void BM_BareSdlFirstFrame(benchmark::State& state) {
  UseOffscreen();
  for (auto _ : state) {
    // Like the forms: the window system's own surface, no GL set up behind it. (SDL_Quit
    // clears hints, so it is set for every start.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* w = SDL_CreateWindow("bare", 0, 0, 1024, 768, SDL_WINDOW_BORDERLESS);
    SDL_Surface* s = SDL_GetWindowSurface(w);
    SDL_FillRect(s, nullptr, 0);
    SDL_UpdateWindowSurface(w);
    SDL_DestroyWindow(w);
    SDL_Quit();
  }
}
BENCHMARK(BM_BareSdlFirstFrame)->Unit(benchmark::kMillisecond);

void BM_StartToFirstList(benchmark::State& state) {
  UseOffscreen();
  TempTree t("start");
  for (int i = 0; i < 30; ++i)
    std::ofstream(t.dir / "root" / ("clip" + std::to_string(i) + ".avi"));
  t.WriteBackground(1024, 768);
  t.WriteIni("");
  for (auto _ : state) {
    kv::Application app;
    kv::ListForm& form = kv::CreateKorvalenForms(app, t.Exe()).list;
    // The background's bottom-right corner, right of the list's rows: on the window once the
    // list is painted.
    const kv::PixelBuffer window = form.GetCanvas().Target();
    const int x = (form.Width() - 1024) / 2 + 1023;
    const int y = (form.Height() - 768) / 2 + 767;
    const bool painted = window.bits != nullptr && x >= 0 && y >= 0 && x < window.width &&
                         y < window.height &&
                         std::memcmp(window.bits + static_cast<std::size_t>(y) * window.stride +
                                         static_cast<std::size_t>(x) * window.bytesPerPixel,
                                     "\x40\x40\x40", 3) == 0;
    if (!painted) state.SkipWithError("the list was not painted at start");
  }
}
BENCHMARK(BM_StartToFirstList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
