// Support for driving forms in-process on SDL's offscreen driver: a temp folder that plays
// the program's folder (INI, background, tree), injected toolkit events, pixel helpers.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap/canvas.h"
#include "platform/framework/forms.h"

namespace kv::test {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

inline Rgb PixelAt(const TPixelBuffer& p, int x, int y) {
  const std::uint8_t* q = p.Bits + static_cast<std::size_t>(y) * p.Stride + 3 * x;
  return {q[2], q[1], q[0]};
}

// A 24-bit bottom-up BMP whose pixel colour is given by a function of (x, y).
template <class F>
void WriteBmp24(const std::string& path, int w, int h, F color) {
  const int stride = (w * 3 + 3) & ~3;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(stride * h);
  std::vector<std::uint8_t> b(54 + dataSize, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = color(x, y);
      std::uint8_t* q = &b[54 + static_cast<std::size_t>(h - 1 - y) * stride + 3 * x];
      q[0] = static_cast<std::uint8_t>(c.b);
      q[1] = static_cast<std::uint8_t>(c.g);
      q[2] = static_cast<std::uint8_t>(c.r);
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir_ = fs::temp_directory_path() /
           ("kv-form-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    app_ = std::make_unique<TApplication>();
    app_->OnErrorBox = [this](const std::string&, const std::string& text) {
      errors_.push_back(text);
    };
  }

  void TearDown() override {
    app_.reset();
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  std::string Dir() const { return dir_.string(); }
  std::string Path(const std::string& rel) const { return (dir_ / rel).string(); }
  std::string ExePath() const { return Path("korvalen"); }

  void WriteFile(const std::string& rel, const std::string& content = "") {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << content;
  }
  void MakeDir(const std::string& rel) { fs::create_directories(dir_ / rel); }
  void WriteIni(const std::string& text) { WriteFile("korvalen.ini", text); }

  // Toolkit events, delivered the way the window system delivers them.
  static void PushKey(SDL_Scancode sc, std::uint32_t windowId = 0, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushButton(Uint8 button, std::uint32_t windowId) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
  }
  static void PushWheel(int y, std::uint32_t windowId) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
  }
  void Pump() { app_->ProcessMessages(); }

  std::unique_ptr<TApplication> app_;
  std::vector<std::string> errors_;

 private:
  fs::path dir_;
  static inline int counter_ = 0;
};

}  // namespace kv::test
