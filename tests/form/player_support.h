// What the player's form tests share: the test clips (made once per test program), a modal
// show scripted from inside (a wake-up ticks on the user-interface thread and runs the next
// step once its condition holds), and the player fixture over a session with null outputs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "korvalen/player/player_form.h"
#include "platform/common/scope_exit.h"
#include "platform/media/media_session.h"
#include "tests/fixtures/clips.h"
#include "tests/fixtures/media_switches.h"
#include "tests/form/form_support.h"

namespace kv::test {

// ---- clips, made once per test program ----

class ClipEnvironment : public ::testing::Environment {
 public:
  static const std::string& Dir() {
    if (dir_.empty()) {
      const TestClips clips = PrepareClips();
      dir_ = clips.dir;
      owned_ = clips.owned;
    }
    return dir_;
  }
  void TearDown() override {
    std::error_code ec;
    if (owned_) fs::remove_all(dir_, ec);
  }

 private:
  static inline std::string dir_;
  static inline bool owned_ = false;
};

inline const auto* const kClipsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClipEnvironment);

inline std::string Clip(const std::string& name) {
  return ClipEnvironment::Dir() + "/" + name;
}

inline int CountEntries(const char* dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

inline double StepSecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// ---- a scripted modal show ----

// Steps run in order on the user-interface thread while the player's modal loop turns: each
// waits until its condition holds, then acts. Past the time limit the script fails the test
// and ends the modal loop itself, so no test can hang.
class ModalScript {
 public:
  ModalScript& Until(std::string what, std::function<bool()> condition) {
    steps_.push_back({std::move(what), std::move(condition), {}});
    return *this;
  }
  ModalScript& Do(std::function<void()> action) {
    steps_.push_back({"act", [] { return true; }, std::move(action)});
    return *this;
  }
  ModalScript& Wait(double seconds) {
    return Until("wait", [this, seconds] { return StepSeconds() >= seconds; });
  }

  // Shows the form modally with the script running; returns the modal result, none when the
  // script gave up.
  std::optional<ModalResult> Run(Form& form, double limitSeconds = 20) {
    ModalResult result = ModalResult::None;
    Drive(
        form, [&] { result = form.ShowModal(); }, limitSeconds);
    if (timedOut_) return std::nullopt;
    return result;
  }

  // Runs `enter`, which shows the form modally somehow (the list's SELECT), with the
  // script running while the form is shown.
  void Drive(Form& form, const std::function<void()>& enter, double limitSeconds = 20) {
    form_ = &form;
    index_ = 0;
    timedOut_ = false;
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(limitSeconds));
    stepStart_ = Clock::now();
    Wakeup tick([this] { Advance(); });
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
      while (!stop) {
        tick.Post();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    enter();
    stop = true;
    ticker.join();
  }

  // Whether every step ran before the window closed.
  bool Finished() const { return index_ == steps_.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Step {
    std::string what;
    std::function<bool()> condition;
    std::function<void()> action;
  };

  double StepSeconds() const {
    return std::chrono::duration<double>(Clock::now() - stepStart_).count();
  }

  void Advance() {
    // A step's keys may wait for the player (a seek) while the message loop turns, which
    // ticks again: the steps still run one at a time.
    if (advancing_ || !form_->Visible() || form_->Result() != ModalResult::None) return;
    advancing_ = true;
    const ScopeExit done([this] { advancing_ = false; });
    while (index_ < steps_.size()) {
      Step& s = steps_[index_];
      if (!s.condition()) break;
      if (s.action) s.action();
      ++index_;
      stepStart_ = Clock::now();
      if (form_->Result() != ModalResult::None) return;
    }
    if (Clock::now() > deadline_) {
      ADD_FAILURE() << "timed out waiting for: "
                    << (index_ < steps_.size() ? steps_[index_].what : "the window to close");
      timedOut_ = true;
      form_->Done(ModalResult::Cancel);
    }
  }

  std::vector<Step> steps_;
  bool advancing_ = false;
  bool timedOut_ = false;
  std::size_t index_ = 0;
  Form* form_ = nullptr;
  Clock::time_point deadline_{};
  Clock::time_point stepStart_{};
};

// ---- the player fixture ----

// Codes of the test key bindings; two words are written in lower case, as a user may.
constexpr std::uint16_t kPlay = 0x50, kStop = 0x1B, kVolUp = 0x26, kVolDown = 0x28, kRewind = 0x25,
                        kForward = 0x27, kNight = 0x4E;

class PlayerTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Silent outputs; the window surface stays readable, as black is checked there.
    switches_.emplace(MediaSwitches::Options{{"vo", "null"}, {"ao", "null"}}, true);
    keys_ = PlayerKeyBindings({{"50", "play"},
                               {"1B", "STOP"},
                               {"26", "VOLUP"},
                               {"28", "VOLDOWN"},
                               {"25", "FLUSHRW"},
                               {"27", "FlushFF"},
                               {"1004", "VOLDOWN"},
                               {"1003", "VOLUP"},
                               {"41", "PAUSE"},
                               {"4E", "night"}},
                              kPlayerCommandWords);
    auto session = std::make_unique<MediaSession>();
    session_ = session.get();
    player_ = app_->CreateForm<PlayerForm>(std::move(session));
    player_->keyBindings = &keys_;
  }
  void TearDown() override {
    switches_.reset();
    FormTest::TearDown();
  }
  // The session the player plays through, watched from outside.
  MediaSession& Session() { return *session_; }
  // Current position in seconds; -1 when the session reports none.
  double Pos() {
    const std::optional<std::chrono::microseconds> position = Session().Position();
    return position ? std::chrono::duration<double>(*position).count() : -1;
  }
  // Loaded, running and past its first picture.
  bool Playing(double after = 0.05) {
    return Session().Loaded() && !Session().Paused() && Pos() > after;
  }
  std::optional<Decibels> Volume() { return Session().Volume(); }
  void Keys(std::uint16_t code, int times = 1) {
    for (int i = 0; i < times; ++i) player_->DoKey(code);
  }
  bool WindowIsBlack() {
    SDL_Surface* s = SDL_GetWindowSurface(player_->EnsureNativeWindow());
    if (s == nullptr || s->format->BytesPerPixel != 4) return false;
    for (int y = 0; y < s->h; y += 7)
      for (int x = 0; x < s->w; x += 7) {
        Uint32 pixel;
        std::memcpy(&pixel, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
        Uint8 r, g, b;
        SDL_GetRGB(pixel, s->format, &r, &g, &b);
        if (r + g + b != 0) return false;
      }
    return true;
  }
  void ExpectCoversMonitorZero() {
    const Rect m = Monitors::Bounds(0);
    EXPECT_EQ(player_->Left(), m.left);
    EXPECT_EQ(player_->Top(), m.top);
    EXPECT_EQ(player_->Width(), m.Width());
    EXPECT_EQ(player_->Height(), m.Height());
  }
  // Error boxes must carry a media failure as "<text> ($XXXXXXXX).".
  static bool IsMediaError(const std::string& text) {
    return std::regex_match(text, std::regex(R"(.+ \(\$[0-9A-F]{8}\)\.)"));
  }

  // The switches belong to the application: set after it starts, cleared before it ends.
  std::optional<MediaSwitches> switches_;
  PlayerKeyBindings keys_;
  MediaSession* session_ = nullptr;  // owned by the player
  PlayerForm* player_ = nullptr;
};

}  // namespace kv::test
