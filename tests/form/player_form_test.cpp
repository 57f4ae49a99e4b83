// The player window driven in-process: real clips through libmpv with null outputs, its
// modal loop scripted from inside (a wake-up ticks on the user-interface thread and runs the
// next step once its condition holds), and the list's hand-over on SELECT.
#include "korvalen/player/player_form.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/list/list_form.h"
#include "korvalen/player/resume_store.h"
#include "platform/common/scope_exit.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"
#include "tests/fixtures/clips.h"
#include "tests/fixtures/loopback.h"
#include "tests/fixtures/media_switches.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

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

const auto* const kClipsEnvironment = ::testing::AddGlobalTestEnvironment(new ClipEnvironment);

std::string Clip(const std::string& name) {
  return ClipEnvironment::Dir() + "/" + name;
}

int CountEntries(const char* dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

double StepSecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// ---- a scripted modal show ----

// What ShowModal returns when the script gave up: neither OK nor Cancel.
constexpr auto kTimedOut = static_cast<ModalResult>(100);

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

  // Shows the form modally with the script running; returns the modal result.
  ModalResult Run(Form& form, double limitSeconds = 20) {
    ModalResult result = ModalResult::None;
    Drive(
        form, [&] { result = form.ShowModal(); }, limitSeconds);
    return result;
  }

  // Runs `enter`, which shows the form modally somehow (the list's SELECT), with the
  // script running while the form is shown.
  void Drive(Form& form, const std::function<void()>& enter, double limitSeconds = 20) {
    form_ = &form;
    index_ = 0;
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
    if (advancing_ || !form_->Visible() || form_->modalResult != ModalResult::None) return;
    advancing_ = true;
    const ScopeExit done([this] { advancing_ = false; });
    while (index_ < steps_.size()) {
      Step& s = steps_[index_];
      if (!s.condition()) break;
      if (s.action) s.action();
      ++index_;
      stepStart_ = Clock::now();
      if (form_->modalResult != ModalResult::None) return;
    }
    if (Clock::now() > deadline_) {
      ADD_FAILURE() << "timed out waiting for: "
                    << (index_ < steps_.size() ? steps_[index_].what : "the window to close");
      form_->modalResult = kTimedOut;
    }
  }

  std::vector<Step> steps_;
  bool advancing_ = false;
  std::size_t index_ = 0;
  Form* form_ = nullptr;
  Clock::time_point deadline_{};
  Clock::time_point stepStart_{};
};

// ---- the player fixture ----

// Codes of the test key bindings; two words are written in lower case, as a user may.
constexpr std::uint16_t kPlay = 0x50, kStop = 0x1B, kVolUp = 0x26, kVolDown = 0x28, kRewind = 0x25,
                        kForward = 0x27;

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
                               {"41", "PAUSE"}},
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
    SDL_Surface* s = SDL_GetWindowSurface(player_->Handle());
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

TEST_F(PlayerTest, EachClipPlaysAndItsEndClosesThePlayerWithCancel) {
  for (const char* name : {"clip.avi", "clip.wmv", "clip.asf", "clip.mpg", "silent.avi"}) {
    SCOPED_TRACE(name);
    player_->clipPath = Clip(name);
    double seen = 0;
    ModalScript script;
    script.Until("playback", [&] { return Playing(0.3); }).Do([&] {
      seen = Pos();
      EXPECT_TRUE(player_->Visible());
      ExpectCoversMonitorZero();
    });
    EXPECT_EQ(script.Run(*player_), ModalResult::Cancel);
    EXPECT_TRUE(script.Finished());
    EXPECT_GT(seen, 0.3);
    EXPECT_FALSE(player_->Visible());
    EXPECT_FALSE(Session().Started()) << "the session is shut down between shows";
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, StopClosesWithOkBeforeTheEnd) {
  player_->clipPath = Clip("clip.avi");
  player_->monitorIndex = 3;  // no such monitor: monitor 0 is covered
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] {
    ExpectCoversMonitorZero();
    Keys(kStop);
  });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(Session().Started());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, EveryShowStartsUnpausedAtFullVolume) {
  player_->clipPath = Clip("clip.avi");
  ModalScript first;
  first.Until("playback", [&] { return Playing(); })
      .Do([&] {
        Keys(kVolDown, 7);
        Keys(kPlay);
      })
      .Do([&] {
        EXPECT_EQ(Volume(), Decibels(-70));
        EXPECT_TRUE(player_->PausedByPlay());
        Keys(kStop);
      });
  ASSERT_EQ(first.Run(*player_), ModalResult::Ok);
  ASSERT_TRUE(first.Finished());

  for (const char* name : {"clip.avi", "clip.wmv"}) {
    SCOPED_TRACE(name);
    player_->clipPath = Clip(name);
    ModalScript next;
    next.Do([&] {
          // The first turn of the loop: the show sequence has just run.
          EXPECT_FALSE(player_->PausedByPlay());
          EXPECT_FALSE(Session().Paused());
          EXPECT_EQ(Volume(), kFullVolume);
        })
        .Until("playback", [&] { return Playing(); })
        .Do([&] { Keys(kStop); });
    EXPECT_EQ(next.Run(*player_), ModalResult::Ok);
    EXPECT_TRUE(next.Finished());
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, PlayPausesThenResumes) {
  player_->clipPath = Clip("clip.mpg");
  double paused = -1, later = -1;
  ModalScript script;
  script.Until("playback", [&] { return Playing(0.2); })
      .Do([&] { Keys(kPlay); })
      .Wait(0.05)
      .Do([&] {
        EXPECT_TRUE(player_->PausedByPlay());
        EXPECT_TRUE(Session().Paused());
        paused = Pos();
      })
      .Wait(0.3)
      .Do([&] {
        later = Pos();
        Keys(kPlay);
        EXPECT_FALSE(player_->PausedByPlay());
      })
      .Until("resumed", [&] { return Pos() > paused + 0.2; })
      .Do([&] { Keys(kStop); });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_TRUE(script.Finished());
  EXPECT_NEAR(later, paused, 0.02) << "the position stands still while paused";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, SkipsMoveThePositionPlayingAndPaused) {
  // Positions right after a skip are the ones asked for, within a frame.
  constexpr double kFrame = 0.045;
  player_->clipPath = Clip("clip.avi");
  player_->skipStep = std::chrono::seconds(1);
  double p = 0;
  // While playing, the clip runs on between the reading before a skip and the one after it:
  // the second may pass the target by the time that took (much on a loaded machine).
  auto skipWhilePlaying = [&](std::uint16_t key, double by) {
    const double from = Pos();
    const auto start = std::chrono::steady_clock::now();
    Keys(key);
    const double at = Pos();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(at, from + by - kFrame);
    EXPECT_LE(at, from + by + kFrame + took);
  };
  ModalScript script;
  script.Until("playback", [&] { return Playing(0.2); })
      .Do([&] {
        skipWhilePlaying(kForward, 1);
        skipWhilePlaying(kRewind, -1);
        EXPECT_FALSE(Session().Paused());
        Keys(kPlay);
      })
      .Wait(0.05)
      .Do([&] {
        p = Pos();
        Keys(kForward);
        EXPECT_NEAR(Pos(), p + 1, kFrame);
        EXPECT_TRUE(Session().Paused()) << "a skip keeps the pause";
        p = Pos();
      })
      .Wait(0.3)
      .Do([&] {
        EXPECT_NEAR(Pos(), p, 0.02) << "the skipped-to picture stands still";
        Keys(kRewind);
        EXPECT_NEAR(Pos(), p - 1, kFrame);
        EXPECT_TRUE(player_->PausedByPlay());
        Keys(kStop);
      });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, SkipBackFurtherThanTheStartLandsAtZero) {
  player_->clipPath = Clip("clip.avi");
  player_->skipStep = std::chrono::seconds(15);
  ModalScript script;
  script.Until("playback", [&] { return Playing(0.5); })
      .Do([&] {
        Keys(kRewind);
        EXPECT_NEAR(Pos(), 0, 0.045);
      })
      .Until("playing on", [&] { return Playing(0.2); })
      .Do([&] { Keys(kStop); });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_TRUE(script.Finished());
}

TEST_F(PlayerTest, SkipPastTheEndEndsPlaybackLikeTheEndOfTheMedia) {
  player_->clipPath = Clip("clip.avi");
  player_->skipStep = std::chrono::seconds(300);
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] { Keys(kForward); });
  EXPECT_EQ(script.Run(*player_, 5), ModalResult::Cancel);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, VolumeMovesInStepsBetweenSilenceAndFull) {
  struct Row {
    const char* what;
    std::vector<std::uint16_t> keys;
    Decibels volume;
  } rows[] = {
      {"VOLUP at full volume", {kVolUp}, Decibels(0)},
      {"three down, one up", {kVolDown, kVolDown, kVolDown, kVolUp}, Decibels(-20)},
      {"ten down", std::vector<std::uint16_t>(10, kVolDown), Decibels(-100)},
      {"twelve down", std::vector<std::uint16_t>(12, kVolDown), Decibels(-100)},
      {"twelve down, one up",
       {kVolDown, kVolDown, kVolDown, kVolDown, kVolDown, kVolDown, kVolDown, kVolDown, kVolDown,
        kVolDown, kVolDown, kVolDown, kVolUp},
       Decibels(-90)},
      {"unbound key and a word of no command", {0x42, 0x41, kVolDown}, Decibels(-10)},
  };
  player_->clipPath = Clip("clip.wmv");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::optional<Decibels> volume;
    ModalScript script;
    script.Until("playback", [&] { return Playing(); }).Do([&] {
      for (std::uint16_t k : r.keys) player_->DoKey(k);
      volume = Volume();
      EXPECT_EQ(player_->modalResult, ModalResult::None) << "no key here closes the window";
      EXPECT_FALSE(player_->PausedByPlay());
      Keys(kStop);
    });
    EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
    EXPECT_EQ(volume, r.volume);
  }
}

TEST_F(PlayerTest, InputEventsReachDoKeyOnceEach) {
  player_->clipPath = Clip("clip.avi");
  std::vector<std::optional<Decibels>> volumes;
  auto win = [&] { return SDL_GetWindowID(player_->Handle()); };
  ModalScript script;
  script.Until("playback", [&] { return Playing(); })
      .Do([&] { PushKey(SDL_SCANCODE_DOWN, win()); })  // an arrow: the dialog-key path
      .Wait(0.05)
      .Do([&] {
        volumes.push_back(Volume());
        PushWheel(-3, win());  // three notches in one event: one code
      })
      .Wait(0.05)
      .Do([&] {
        volumes.push_back(Volume());
        PushButton(SDL_BUTTON_RIGHT, win());
      })
      .Wait(0.05)
      .Do([&] {
        volumes.push_back(Volume());
        PushKey(SDL_SCANCODE_ESCAPE, win());
      });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_EQ(volumes,
            (std::vector<std::optional<Decibels>>{Decibels(-10), Decibels(-20), Decibels(-10)}));
}

TEST_F(PlayerTest, AFileWithoutSoundIgnoresTheVolumeKeys) {
  player_->clipPath = Clip("silent.avi");
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] {
    EXPECT_FALSE(Volume().has_value());
    Keys(kVolUp);
    Keys(kVolDown, 3);
    EXPECT_FALSE(Volume().has_value());
    EXPECT_FALSE(Session().Paused()) << "still playing";
    Keys(kStop);
  });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, ABrokenFileGivesOneErrorAndABlackWindowThatStopCloses) {
  for (const char* name : {"corrupt.avi", "empty.avi"}) {
    SCOPED_TRACE(name);
    errors_.clear();
    player_->clipPath = Clip(name);
    ModalScript broken;
    broken.Wait(0.3).Do([&] {
      EXPECT_TRUE(player_->Visible());
      ExpectCoversMonitorZero();
      EXPECT_FALSE(Session().Loaded());
      EXPECT_TRUE(WindowIsBlack());
      // The keys of a playing window do nothing harmful here.
      Keys(kPlay);
      Keys(kForward);
      Keys(kVolDown);
      Keys(kStop);
    });
    EXPECT_EQ(broken.Run(*player_), ModalResult::Ok);
    EXPECT_TRUE(broken.Finished());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(IsMediaError(errors_[0])) << errors_[0];

    // The next file plays normally, to its end.
    player_->clipPath = Clip("clip.avi");
    ModalScript next;
    next.Do([&] { EXPECT_EQ(Volume(), kFullVolume); }).Until("playback", [&] {
      return Playing(0.2);
    });
    EXPECT_EQ(next.Run(*player_), ModalResult::Cancel);
    EXPECT_TRUE(next.Finished());
    EXPECT_EQ(errors_.size(), 1u);
  }
}

TEST_F(PlayerTest, TheScreenSaverIsRefusedWhileShownAlsoWhenTheFileFails) {
  for (const char* name : {"clip.avi", "corrupt.avi"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SDL_IsScreenSaverEnabled()) << "allowed while the player is hidden";
    player_->clipPath = Clip(name);
    bool allowedWhileShown = true;
    ModalScript script;
    script.Wait(0.3).Do([&] {
      allowedWhileShown = SDL_IsScreenSaverEnabled();
      Keys(kStop);
    });
    EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(allowedWhileShown);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "allowed again once the player is hidden";
  }
}

// The list hides the pointer for its whole run; over the playing video it shows while
// the mouse moves and hides once the mouse rests, and once the player closes the list's
// hiding rules again.
TEST_F(PlayerTest, ThePointerShowsOverThePlayerOnlyWhileTheMouseMoves) {
  auto pointerShown = [] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; };
  auto moveMouse = [this] {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(player_->Handle());
    SDL_PushEvent(&e);
  };
  HidePointer();
  ASSERT_FALSE(pointerShown());
  player_->clipPath = Clip("clip.avi");
  ModalScript script;
  script.Until("the pointer hidden at rest", [&] { return Playing() && !pointerShown(); })
      .Do(moveMouse)
      .Until("the pointer shown after a movement", pointerShown)
      .Until("the pointer hidden at rest again", [&] { return !pointerShown(); })
      .Do([&] { Keys(kStop); });
  EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
  EXPECT_TRUE(script.Finished());
  moveMouse();
  Pump();
  EXPECT_FALSE(pointerShown()) << "once the player is hidden, movement shows nothing";
  ShowPointer();
  EXPECT_TRUE(pointerShown());
}

using Listener = LoopbackListener;

TEST_F(PlayerTest, AFileThatPointsElsewhereOpensNothingAndConnectsNowhere) {
  Listener listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x";
  // A clip of this test's own: other tests running meanwhile open the shared ones.
  const std::string other = Path("other.mpg");
  fs::copy_file(Clip("clip.mpg"), other);
  // Any open of the clip the playlist names shows up here.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, other.c_str(), IN_OPEN), 0);
  WriteFile("playlist.avi", "#EXTM3U\n#EXTINF:2,clip\n" + other + "\n#EXTINF:2,net\n" + url + "\n");
  WriteFile("url.avi", url + "\n");

  for (const char* name : {"playlist.avi", "url.avi"}) {
    SCOPED_TRACE(name);
    errors_.clear();
    player_->clipPath = Path(name);
    ModalScript script;
    script.Wait(1.5).Do([&] {
      EXPECT_FALSE(Session().Loaded());
      EXPECT_TRUE(WindowIsBlack());
      Keys(kStop);
    });
    EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(IsMediaError(errors_[0])) << errors_[0];
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(listener.Contacted()) << "the player connected to " << url;
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the player opened " << other;
  close(watch);
}

// ---- the list's SELECT on a file ----

TEST_F(PlayerTest, SelectOnAFileHandsOverAndRepaintsTheListAfter) {
  MakeDir("root");
  fs::copy_file(Clip("clip.avi"), Path("root/clip.avi"));
  WriteBmp24(Path("bg.bmp"), 64, 48, [](int, int) { return Rgb{0, 100, 200}; });
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\nBackGround=bg.bmp\nPlay_FlushSec=7\nMonitor=0\n"
           "[DirList_Key]\n0D=SELECT\n[Play_Key]\n1B=STOP\n");
  auto owned = std::make_unique<MediaSession>();
  MediaSession* session = owned.get();
  const KorvalenForms forms = CreateKorvalenForms(*app_, ExePath(), std::move(owned));
  ListForm* listForm = &forms.list;
  CountPaints(*listForm);
  ASSERT_TRUE(PumpUntil([&] { return !listForm->GetState().busy; }, 10)) << "the folder listed";
  PlayerForm* video = &forms.player;
  SDL_Window* list = listForm->Handle();
  auto centre = [&] {
    SDL_Surface* s = SDL_GetWindowSurface(list);
    Uint32 pixel;
    std::memcpy(&pixel, static_cast<Uint8*>(s->pixels) + (s->h / 2) * s->pitch + (s->w / 2) * 4, 4);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, s->format, &r, &g, &b);
    return Rgb{r, g, b};
  };
  ASSERT_EQ(centre(), (Rgb{0, 100, 200}));

  int paintsDuring = -1;
  Rgb listDuring{-1, -1, -1};
  ModalScript script;
  script.Until("playback", [&] { return session->Loaded(); }).Do([&] {
    EXPECT_EQ(video->clipPath, Path("root/clip.avi"));
    EXPECT_EQ(video->monitorIndex, listForm->GetState().config.monitor);
    EXPECT_EQ(video->skipStep, std::chrono::seconds(7));
    EXPECT_EQ(video->keyBindings, &listForm->GetState().config.player.keys);
    listDuring = centre();
    paintsDuring = paints_;
    // Esc through the handed-over key bindings closes the player.
    PushKey(SDL_SCANCODE_ESCAPE, SDL_GetWindowID(video->Handle()));
  });
  script.Drive(*video, [&] { listForm->DoKey(0x0D); });
  ASSERT_TRUE(script.Finished()) << "the player was not shown with a loaded file";
  EXPECT_FALSE(video->Visible());
  EXPECT_EQ(listDuring, (Rgb{0, 0, 0})) << "the list is covered with black while the player plays";
  EXPECT_GT(paints_, paintsDuring) << "the list is repainted after";
  EXPECT_EQ(centre(), (Rgb{0, 100, 200}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, KeysPressedWhileTheClipOpensBelongToThePlayer) {
  // Keys pressed during SELECT reach the window that had the focus, the list, while the
  // player opens its file; they wait for the player as in a message queue.
  MakeDir("root");
  fs::copy_file(Clip("clip.avi"), Path("root/clip.avi"));
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\n[DirList_Key]\n0D=SELECT\n[Play_Key]\n20=PLAY\n1B=STOP\n");
  const KorvalenForms forms = CreateKorvalenForms(*app_, ExePath());
  ListForm* listForm = &forms.list;
  ASSERT_TRUE(PumpUntil([&] { return !listForm->GetState().busy; }, 10)) << "the folder listed";
  const std::uint32_t list = SDL_GetWindowID(listForm->Handle());
  PushKey(SDL_SCANCODE_SPACE, list);
  PushKey(SDL_SCANCODE_ESCAPE, list);
  listForm->DoKey(0x0D);
  EXPECT_EQ(forms.player.modalResult, ModalResult::Ok) << "STOP closed it, not the end of the clip";
  // STOP does not wait for the clip to open (a share may never answer): the PLAY before it
  // waited for the player and went with it.
  EXPECT_FALSE(forms.player.PausedByPlay());
  EXPECT_FALSE(forms.player.Visible());
  EXPECT_TRUE(errors_.empty());
  // Once the player is gone the list has its keys again.
  EXPECT_TRUE(listForm->Enabled());
}

// A STOP pressed just as the clip ends by itself reaches the list, not the player: the list
// drops keys for 0.7 s after such an end, so Esc bound to STOP and CANCEL does not quit.
class KeysAfterTheEndTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    MakeDir("root");
    fs::copy_file(Clip("clip.avi"), Path("root/a clip.avi"));
    WriteFile("root/b.avi");
    WriteFile("root/c.avi");
    WriteIni("[Config]\nDirRoot=" + Path("root") +
             "\n[DirList_Key]\n0D=SELECT\n1B=CANCEL\n28=DOWN\n[Play_Key]\n1B=STOP\n");
    auto session = std::make_unique<MediaSession>();
    listSession_ = session.get();
    forms_.emplace(CreateKorvalenForms(*app_, ExePath(), std::move(session)));
    // The folder is listed on a thread of its own; a SELECT before it arrives is ignored.
    ASSERT_TRUE(PumpUntil([&] { return !List().GetState().busy; }, 10));
  }
  ListForm& List() { return forms_->list; }
  std::uint32_t ListWindow() { return SDL_GetWindowID(List().Handle()); }
  std::int32_t Cursor() { return List().GetState().cursor.cursor; }
  double SinceEnd() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         *forms_->player.EndedByItselfAt())
        .count();
  }

  std::optional<KorvalenForms> forms_;
  MediaSession* listSession_ = nullptr;  // the one the list's player plays through
};

TEST_F(KeysAfterTheEndTest, KeysRightAfterAClipEndedByItselfAreDropped) {
  List().DoKey(0x0D);  // plays the 2-second clip to its end
  ASSERT_EQ(forms_->player.modalResult, ModalResult::Cancel) << "the clip ended by itself";
  ASSERT_TRUE(forms_->player.EndedByItselfAt().has_value());
  // Esc (STOP in the player, CANCEL in the list) and Down, pressed right after the end.
  PushKey(SDL_SCANCODE_ESCAPE, ListWindow());
  PushKey(SDL_SCANCODE_DOWN, ListWindow());
  PumpFor(0.1);
  List().DoKey(0x28);
  ASSERT_LT(SinceEnd(), 0.6) << "the keys came too late to test the drop";
  EXPECT_FALSE(app_->Terminated()) << "Esc right after the end quit the list";
  EXPECT_EQ(Cursor(), 0) << "Down right after the end moved the cursor";
  // Past 0.7 s the list obeys again.
  while (SinceEnd() < 0.75) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  PushKey(SDL_SCANCODE_DOWN, ListWindow());
  PumpUntil([&] { return Cursor() == 1; }, 2);
  EXPECT_EQ(Cursor(), 1);
  PushKey(SDL_SCANCODE_ESCAPE, ListWindow());
  EXPECT_TRUE(PumpUntil([&] { return app_->Terminated(); }, 2));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(KeysAfterTheEndTest, KeysRightAfterStopAreNotDropped) {
  ModalScript script;
  script.Until("playback", [&] { return forms_->player.Visible() && listSession_->Loaded(); })
      .Do([&] { PushKey(SDL_SCANCODE_ESCAPE, SDL_GetWindowID(forms_->player.Handle())); });
  script.Drive(forms_->player, [&] { List().DoKey(0x0D); });
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(forms_->player.modalResult, ModalResult::Ok) << "STOP closed it";
  EXPECT_FALSE(forms_->player.EndedByItselfAt().has_value());
  List().DoKey(0x28);
  EXPECT_EQ(Cursor(), 1) << "the list obeys at once after STOP";
}

// ---- resuming, and the on-screen display ----

class ResumePlayerTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    player_->resumeStore = &store_;
    player_->clipPath = Clip("tracks.mkv");  // ten seconds
    identity_ = IdentifyFile(player_->clipPath).value();
  }
  double KeptStart() {
    return std::chrono::duration<double>(store_.StartFor(player_->clipPath, identity_)).count();
  }
  // Shows the player until it plays, reads where it started, then runs `then`.
  double ShowAndReadStart(const std::function<void(ModalScript&)>& then) {
    double start = -1;
    ModalScript script;
    script.Until("playback", [&] { return Session().Loaded() && Pos() >= 0; }).Do([&] {
      start = Pos();
    });
    then(script);
    script.Run(*player_);
    EXPECT_TRUE(script.Finished());
    return start;
  }

  ResumeStore store_;
  FileIdentity identity_;
};

TEST_F(ResumePlayerTest, StopKeepsThePositionAndTheNextShowStartsAFewSecondsEarlier) {
  player_->skipStep = std::chrono::seconds(5);
  const double first = ShowAndReadStart([&](ModalScript& script) {
    script.Until("playing", [&] { return Playing(0.2); })
        .Do([&] { Keys(kForward); })
        .Until("past 6 s", [&] { return Pos() > 6.0; })
        .Do([&] { Keys(kStop); });
  });
  EXPECT_LT(first, 0.5) << "nothing kept: from the start";
  const double kept = KeptStart();
  EXPECT_GE(kept, 6.0 - 4.0);
  EXPECT_LT(kept, 9.0 - 4.0);
  EXPECT_FALSE(store_.PlayedToEnd(player_->clipPath));

  // The kept position may come as the file's start or, when the clip's identity came later
  // than the clip, as a seek right after: either way it is reached far sooner than by
  // playing there from the start.
  const auto shown = std::chrono::steady_clock::now();
  double reachedAfter = -1, reachedAt = -1;
  ShowAndReadStart([&](ModalScript& script) {
    script.Until("the kept position", [&] { return Pos() >= kept - 0.3; }).Do([&] {
      reachedAfter = StepSecondsSince(shown);
      reachedAt = Pos();
      Keys(kStop);
    });
  });
  EXPECT_LT(reachedAfter, kept - 0.5) << "the clip started where it stopped, not at its start";
  EXPECT_LT(reachedAt, kept + 1.0) << "and a few seconds earlier than it stopped";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ResumePlayerTest, PlayedToItsEndStartsOverAndIsMarkedPlayed) {
  player_->skipStep = std::chrono::seconds(8);
  ShowAndReadStart([&](ModalScript& script) {
    script.Until("playing", [&] { return Playing(0.2); }).Do([&] { Keys(kForward); });
  });
  EXPECT_EQ(player_->modalResult, ModalResult::Cancel) << "the clip ended by itself";
  EXPECT_TRUE(store_.PlayedToEnd(player_->clipPath));
  EXPECT_EQ(KeptStart(), 0);
  const double next =
      ShowAndReadStart([&](ModalScript& script) { script.Do([&] { Keys(kStop); }); });
  EXPECT_LT(next, 0.5);
  EXPECT_TRUE(store_.PlayedToEnd(player_->clipPath)) << "stopped at the start: still played";
}

TEST_F(ResumePlayerTest, AStopWithinTheLastFivePercentStartsOver) {
  // Ten seconds: the last 0.5 s count as the end.
  player_->skipStep = std::chrono::seconds(1);
  ShowAndReadStart([&](ModalScript& script) {
    script.Until("playing", [&] { return Playing(0.2); }).Do([&] {
      Keys(kPlay);  // paused, so the stop comes before the end
      Session().Seek(std::chrono::milliseconds(9600));
      Keys(kStop);
    });
  });
  EXPECT_EQ(player_->modalResult, ModalResult::Ok);
  EXPECT_EQ(KeptStart(), 0);
  EXPECT_TRUE(store_.PlayedToEnd(player_->clipPath));
}

TEST_F(ResumePlayerTest, WithoutAStoreNothingIsKeptAndEveryShowStartsAtTheStart) {
  player_->resumeStore = nullptr;
  player_->skipStep = std::chrono::seconds(5);
  for (int i = 0; i < 2; ++i) {
    const double start = ShowAndReadStart([&](ModalScript& script) {
      script.Until("playing", [&] { return Playing(0.2); }).Do([&] { Keys(kForward); }).Do([&] {
        Keys(kStop);
      });
    });
    EXPECT_LT(start, 0.5);
  }
  EXPECT_EQ(store_.size(), 0u);
}

TEST_F(PlayerTest, WithTheOnScreenDisplayOnASkipShowsAnIndicationThatGoesAgain) {
  // The picture through libmpv's software renderer into the window: the clip is black, so
  // what is lit is the indication.
  const MediaSwitches drawn(MediaSwitches::Options{{"ao", "null"}}, true);
  player_->clipPath = Clip("tracks.mkv");
  player_->skipStep = std::chrono::seconds(1);
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    player_->onScreenDisplay = on;
    std::chrono::steady_clock::time_point skipped;
    double lit = 0;
    ModalScript script;
    script.Until("playback", [&] { return Playing(0.2); })
        .Do([&] {
          EXPECT_TRUE(WindowIsBlack());
          Keys(kForward);
          skipped = std::chrono::steady_clock::now();
        })
        .Until("the indication", [&] { return !WindowIsBlack() || StepSecondsSince(skipped) > 1; })
        .Do([&] { EXPECT_EQ(!WindowIsBlack(), on); })
        .Until("the indication to go", [&] { return WindowIsBlack(); })
        .Do([&] {
          lit = StepSecondsSince(skipped);
          Keys(kStop);
        });
    EXPECT_EQ(script.Run(*player_), ModalResult::Ok);
    EXPECT_TRUE(script.Finished());
    if (on) {
      EXPECT_GT(lit, 1.0) << "shown for about 1.5 s";
      EXPECT_LT(lit, 4.0);
    }
  }
  EXPECT_TRUE(errors_.empty());
}

// ---- many shows in one process ----

using PlayerSoak = PlayerTest;

TEST_F(PlayerSoak, TwoHundredShowStopCyclesLeaveNoFilesOrThreadsBehind) {
  player_->clipPath = Clip("clip.avi");
  auto cycle = [&] {
    ModalScript script;
    script.Until("playback", [&] { return Playing(0.0); }).Do([&] { Keys(kStop); });
    return script.Run(*player_, 10);
  };
  ASSERT_EQ(cycle(), ModalResult::Ok);
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 1; i < 200; ++i) {
    ASSERT_EQ(cycle(), ModalResult::Ok) << "cycle " << i;
  }
  // A player's handle is torn down on a thread of its own that may outlive the show: the
  // last player's may still run now, and the first one's may still have run when the counts
  // were read. Nothing may grow from cycle to cycle.
  for (int i = 0; i < 100 && (CountEntries("/proc/self/task") > threads ||
                              CountEntries("/proc/self/fd") > fds);
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(CountEntries("/proc/self/fd"), fds);
  EXPECT_LE(CountEntries("/proc/self/task"), threads);
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace kv::test
