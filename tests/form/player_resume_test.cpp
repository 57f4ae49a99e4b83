// Resuming clips where they stopped (ResumeStore lent to the player), the on-screen display,
// and many shows in one process.
#include <chrono>
#include <functional>
#include <thread>

#include "korvalen/player/resume_store.h"
#include "platform/os/state_file.h"
#include "tests/form/player_support.h"

namespace kv::test {
namespace {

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
  EXPECT_EQ(player_->Result(), ModalResult::PlayedToEnd);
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
  EXPECT_EQ(player_->Result(), ModalResult::Stopped);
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
    EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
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
  ASSERT_EQ(cycle(), ModalResult::Stopped);
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 1; i < 200; ++i) {
    ASSERT_EQ(cycle(), ModalResult::Stopped) << "cycle " << i;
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
