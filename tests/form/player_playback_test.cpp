// The player playing real clips through libmpv with null outputs: its end and STOP, pause,
// skips, the volume, night mode, input events and the pointer over the video.
#include <chrono>
#include <optional>
#include <vector>

#include "tests/form/player_support.h"

namespace kv::test {
namespace {

TEST_F(PlayerTest, EachClipPlaysAndItsEndClosesThePlayerAsPlayedToEnd) {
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
    EXPECT_EQ(script.Run(*player_), ModalResult::PlayedToEnd);
    EXPECT_TRUE(script.Finished());
    EXPECT_GT(seen, 0.3);
    EXPECT_FALSE(player_->Visible());
    EXPECT_FALSE(Session().Started()) << "the session is shut down between shows";
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, StopClosesTheShowAsStoppedBeforeTheEnd) {
  player_->clipPath = Clip("clip.avi");
  player_->monitorIndex = 3;  // no such monitor: monitor 0 is covered
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] {
    ExpectCoversMonitorZero();
    Keys(kStop);
  });
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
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
  ASSERT_EQ(first.Run(*player_), ModalResult::Stopped);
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
    EXPECT_EQ(next.Run(*player_), ModalResult::Stopped);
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
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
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
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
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
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
  EXPECT_TRUE(script.Finished());
}

TEST_F(PlayerTest, SkipPastTheEndEndsPlaybackLikeTheEndOfTheMedia) {
  player_->clipPath = Clip("clip.avi");
  player_->skipStep = std::chrono::seconds(300);
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] { Keys(kForward); });
  EXPECT_EQ(script.Run(*player_, 5), ModalResult::PlayedToEnd);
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
      EXPECT_EQ(player_->Result(), ModalResult::None) << "no key here closes the window";
      EXPECT_FALSE(player_->PausedByPlay());
      Keys(kStop);
    });
    EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
    EXPECT_EQ(volume, r.volume);
  }
}

TEST_F(PlayerTest, InputEventsReachDoKeyOnceEach) {
  player_->clipPath = Clip("clip.avi");
  std::vector<std::optional<Decibels>> volumes;
  auto win = [&] { return SDL_GetWindowID(player_->EnsureNativeWindow()); };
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
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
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
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(errors_.empty());
}

// The list hides the pointer for its whole run; over the playing video it shows while
// the mouse moves and hides once the mouse rests, and once the player closes the list's
// hiding rules again.
TEST_F(PlayerTest, ThePointerShowsOverThePlayerOnlyWhileTheMouseMoves) {
  auto pointerShown = [] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; };
  auto moveMouse = [this] { PushMotion(SDL_GetWindowID(player_->EnsureNativeWindow())); };
  HidePointer();
  ASSERT_FALSE(pointerShown());
  player_->clipPath = Clip("clip.avi");
  ModalScript script;
  script.Until("the pointer hidden at rest", [&] { return Playing() && !pointerShown(); })
      .Do(moveMouse)
      .Until("the pointer shown after a movement", pointerShown)
      .Until("the pointer hidden at rest again", [&] { return !pointerShown(); })
      .Do([&] { Keys(kStop); });
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
  EXPECT_TRUE(script.Finished());
  moveMouse();
  Pump();
  EXPECT_FALSE(pointerShown()) << "once the player is hidden, movement shows nothing";
  ShowPointer();
  EXPECT_TRUE(pointerShown());
}

// NIGHT turns night mode over while a clip plays; the next clips keep it as it was left, and
// the list's start value is only where it begins.
TEST_F(PlayerTest, NightModeTogglesAndStaysSoForTheNextClips) {
  player_->nightMode = true;  // as the list sets it from the configuration
  const struct Show {
    const char* clip;
    bool before, after;  // night mode as the clip starts, and after its keys
    int presses;
  } shows[] = {{"clip.avi", true, false, 1},
               {"clip.wmv", false, true, 3},
               {"silent.avi", true, true, 2},
               {"clip.mpg", true, true, 0}};
  for (const Show& show : shows) {
    SCOPED_TRACE(show.clip);
    player_->clipPath = Clip(show.clip);
    ModalScript script;
    script.Until("playback", [&] { return Playing(); })
        .Do([&] {
          EXPECT_EQ(Session().NightMode(), show.before);
          Keys(kNight, show.presses);
          EXPECT_EQ(Session().NightMode(), show.after);
          EXPECT_EQ(player_->nightMode, show.after);
        })
        .Wait(0.2)
        .Do([&] {
          EXPECT_TRUE(Playing(0.2)) << "the sound's filter does not stop the clip";
          Keys(kStop);
        });
    EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_TRUE(errors_.empty());
}

// A decoding API the machine lacks (no VA driver here) plays in software, with no error box;
// PLAY's indication then says so.
TEST_F(PlayerTest, ANamedDecoderTheMachineLacksPlaysInSoftwareWithoutAnErrorBox) {
  player_->playback.hardwareDecoding = "vaapi";
  player_->onScreenDisplay = true;
  player_->clipPath = Clip("clip.avi");
  ModalScript script;
  script.Until("playback", [&] { return Playing(0.2); }).Do([&] {
    EXPECT_EQ(Session().HardwareDecoder(), std::nullopt);
    Keys(kPlay);
    EXPECT_TRUE(Session().Paused());
    Keys(kStop);
  });
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace kv::test
