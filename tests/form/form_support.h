// Support for driving forms in-process on SDL's offscreen driver: a temp folder that plays
// the program's folder (INI, background, tree), injected toolkit events, pixel helpers.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap/canvas.h"
#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "platform/framework/screen.h"
#include "tests/fixtures/bmp_builder.h"
#include "tests/fixtures/pump.h"

namespace kv::test {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

inline Rgb PixelAt(const PixelBuffer& p, int x, int y) {
  const std::uint8_t* q = p.bits + static_cast<std::size_t>(y) * p.stride +
                          static_cast<std::size_t>(x) * p.bytesPerPixel;
  return {q[2], q[1], q[0]};
}

// A 24-bit BMP file whose colour at (x, y) from the top left is color(x, y), an Rgb.
template <class F>
void WriteBmp24(const std::string& path, int w, int h, F color) {
  WriteBytes(path, Bmp24(w, h, [&color](int x, int y) {
               const Rgb c = color(x, y);
               return static_cast<Color>(c.r | c.g << 8 | c.b << 16);
             }));
}

// Names each case of a parameterised test after its `what` text: letters and digits kept,
// every run of other characters one underscore. (Each case prints itself by the same text
// through a PrintTo of its own.)
struct NameFromWhat {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    std::string name;
    for (const char c : std::string_view(info.param.what)) {
      if (std::isalnum(static_cast<unsigned char>(c)))
        name += c;
      else if (!name.empty() && name.back() != '_')
        name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
  }
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir_ = fs::temp_directory_path() /
           ("kv-form-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    app_ = std::make_unique<Application>();
    app_->onErrorBox = [this](const std::string&, const std::string& text) {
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
  static void PushKeyEvent(Uint32 type, SDL_Scancode sc, std::uint32_t windowId, Uint16 mod,
                           Uint8 repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = windowId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void PushKey(SDL_Scancode sc, std::uint32_t windowId = 0, Uint16 mod = KMOD_NONE) {
    PushKeyEvent(SDL_KEYDOWN, sc, windowId, mod, 0);
  }
  // A held key's repeat, and a key's release.
  static void PushRepeat(SDL_Scancode sc, std::uint32_t windowId) {
    PushKeyEvent(SDL_KEYDOWN, sc, windowId, KMOD_NONE, 1);
  }
  static void PushKeyUp(SDL_Scancode sc, std::uint32_t windowId) {
    PushKeyEvent(SDL_KEYUP, sc, windowId, KMOD_NONE, 0);
  }
  // A button press (or, with SDL_MOUSEBUTTONUP, release) at (10, 10) of the window.
  static void PushButton(Uint8 button, std::uint32_t windowId, Uint32 type = SDL_MOUSEBUTTONDOWN,
                         Uint8 clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = 10;
    e.button.y = 10;
    SDL_PushEvent(&e);
  }
  static void PushMotion(std::uint32_t windowId) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    SDL_PushEvent(&e);
  }
  static void PushWheel(int y, std::uint32_t windowId, int x = 0,
                        SDL_MouseWheelDirection direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = direction;
    SDL_PushEvent(&e);
  }
  void Pump() { app_->DispatchPending(); }
  // Turns the message loop until `done` holds or `seconds` have passed; whether it holds.
  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    return test::PumpUntil(done, seconds);
  }
  void PumpFor(double seconds) {
    PumpUntil([] { return false; }, seconds);
  }

  // Counts the form's paints in paints_ from now on; its paint handler goes on running.
  void CountPaints(Form& form) {
    form.onPaint = [this, paint = form.onPaint] {
      ++paints_;
      if (paint) paint();
    };
  }

  std::unique_ptr<Application> app_;
  std::vector<std::string> errors_;
  int paints_ = 0;

 private:
  fs::path dir_;
  static inline int counter_ = 0;
};

}  // namespace kv::test
