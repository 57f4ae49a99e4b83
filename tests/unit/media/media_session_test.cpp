// The media graph played headless: libmpv with null outputs, events through the message loop.
#include "platform/media/media_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "tests/unit/media/support.h"

namespace kv {
namespace {

using test::Clip;
using test::PumpFor;
using test::PumpUntil;

constexpr std::int64_t kSecond = 10'000'000;

// ---- pure rules ----

TEST(MediaErrorTest, MessageIsMpvTextAndCodeAsEightHexDigits) {
  struct Row {
    int code;
    const char* message;
  } rows[] = {
      {-13, "loading failed ($FFFFFFF3)."},
      {-17, "unrecognized file format ($FFFFFFEF)."},
      {-3, "core not uninitialized ($FFFFFFFD)."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    MediaError e(r.code);
    EXPECT_EQ(e.what(), std::string(r.message));
    EXPECT_EQ(e.Code(), r.code);
  }
}

TEST(VolumeMappingTest, MpvCubicVolumeGivesTheLevelsDecibels) {
  struct Row {
    int level;
    double decibels;
  } rows[] = {{10000, 0}, {9000, -10}, {5000, -50}, {1000, -90}, {0, -100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    EXPECT_DOUBLE_EQ(LevelToDecibels(r.level), r.decibels);
    // libmpv's gain is (volume / 100)^3 on the amplitude.
    const double gain = std::pow(LevelToMpvVolume(r.level) / 100.0, 3);
    EXPECT_NEAR(20 * std::log10(gain), r.decibels, 1e-9);
  }
  EXPECT_DOUBLE_EQ(LevelToMpvVolume(10000), 100.0);
}

TEST(RefTimeTest, SecondsAndHundredNanosecondUnits) {
  EXPECT_EQ(SecondsToRefTime(1.5), 15'000'000);
  EXPECT_EQ(SecondsToRefTime(300), 3'000'000'000LL);  // past 32 bits
  EXPECT_EQ(SecondsToRefTime(0.04), 400'000);
  EXPECT_DOUBLE_EQ(RefTimeToSeconds(3'000'000'000LL), 300.0);
  EXPECT_DOUBLE_EQ(RefTimeToSeconds(-5 * kSecond), -5.0);
}

// ---- playback ----

class FilterGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_.onGraphComplete = [this] { ++completions_; };
    graph_.SetActive(true);
  }
  void TearDown() override { graph_.SetActive(false); }

  std::int64_t Position() {
    std::int64_t current = -1, stop = -1;
    EXPECT_TRUE(graph_.GetPositions(current, stop));
    return current;
  }

  MediaSession graph_;
  int completions_ = 0;
};

TEST_F(FilterGraphTest, EveryClipPlaysToItsEndAndCompletesOnce) {
  struct Row {
    const char* clip;
    bool audio;
  } rows[] = {{"clip.avi", true},
              {"clip.wmv", true},
              {"clip.asf", true},
              {"clip.mpg", true},
              {"silent.avi", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.clip);
    completions_ = 0;
    graph_.RenderFile(Clip(r.clip));
    EXPECT_TRUE(graph_.Paused()) << "a rendered file waits for Run";
    EXPECT_EQ(graph_.HasAudio(), r.audio);
    std::int64_t current = -1, stop = -1;
    ASSERT_TRUE(graph_.GetPositions(current, stop));
    EXPECT_NEAR(static_cast<double>(stop), 2.0 * kSecond, 0.15 * kSecond);
    graph_.Run();
    EXPECT_FALSE(graph_.Paused());
    EXPECT_TRUE(PumpUntil([&] { return completions_ > 0; }, 10));
    PumpFor(0.3);
    EXPECT_EQ(completions_, 1);
    EXPECT_TRUE(graph_.Active());
  }
}

TEST_F(FilterGraphTest, StopAndDeactivationAreNoCompletion) {
  graph_.RenderFile(Clip("clip.avi"));
  graph_.Run();
  PumpFor(0.3);
  graph_.ClearGraph();
  int level;
  EXPECT_FALSE(graph_.GetVolume(level)) << "nothing is loaded after a clear";
  PumpFor(2.0);
  EXPECT_EQ(completions_, 0);

  graph_.RenderFile(Clip("clip.avi"));
  graph_.Run();
  PumpFor(0.3);
  graph_.SetActive(false);
  PumpFor(2.0);
  EXPECT_EQ(completions_, 0);
}

TEST_F(FilterGraphTest, HandlerMayDropTheGraph) {
  graph_.onGraphComplete = [this] {
    ++completions_;
    graph_.ClearGraph();
    graph_.SetActive(false);
  };
  graph_.RenderFile(Clip("clip.mpg"));
  graph_.Run();
  EXPECT_TRUE(PumpUntil([&] { return completions_ > 0; }, 10));
  EXPECT_FALSE(graph_.Active());
  PumpFor(0.2);
  EXPECT_EQ(completions_, 1);
}

TEST_F(FilterGraphTest, PausedPositionStandsStillAndSkipsMoveIt) {
  graph_.RenderFile(Clip("clip.avi"));
  graph_.Run();
  PumpFor(0.5);
  graph_.Pause();
  EXPECT_TRUE(graph_.Paused());
  const std::int64_t paused = Position();
  EXPECT_GT(paused, kSecond / 10) << "the position moved while running";
  PumpFor(0.4);
  EXPECT_EQ(Position(), paused);

  // A skip while paused moves the paused picture, and the position reads back at once.
  const std::int64_t target = paused + kSecond;
  ASSERT_TRUE(graph_.SetPositions(target));
  EXPECT_TRUE(graph_.Paused());
  EXPECT_NEAR(static_cast<double>(Position()), static_cast<double>(target), 0.05 * kSecond);
  ASSERT_TRUE(graph_.SetPositions(0));
  EXPECT_NEAR(static_cast<double>(Position()), 0.0, 0.05 * kSecond);
  PumpFor(0.3);
  EXPECT_NEAR(static_cast<double>(Position()), 0.0, 0.05 * kSecond);
  EXPECT_EQ(completions_, 0);

  // Negative positions count from the end in libmpv; they are refused.
  EXPECT_FALSE(graph_.SetPositions(-kSecond));
  EXPECT_NEAR(static_cast<double>(Position()), 0.0, 0.05 * kSecond);
}

TEST_F(FilterGraphTest, SkipPastTheEndEndsTheFile) {
  graph_.RenderFile(Clip("clip.wmv"));
  graph_.Run();
  PumpFor(0.2);
  EXPECT_TRUE(graph_.SetPositions(300 * kSecond));
  EXPECT_TRUE(PumpUntil([&] { return completions_ > 0; }, 5));
  PumpFor(0.2);
  EXPECT_EQ(completions_, 1);
  std::int64_t current, stop;
  EXPECT_FALSE(graph_.GetPositions(current, stop)) << "nothing is loaded after the end";
}

TEST_F(FilterGraphTest, VolumeStepsWithinRangeAndRefusesOutside) {
  int level = -1;
  EXPECT_FALSE(graph_.GetVolume(level)) << "nothing loaded";
  graph_.RenderFile(Clip("clip.avi"));
  ASSERT_TRUE(graph_.GetVolume(level));
  EXPECT_EQ(level, 10000);

  struct Step {
    int set;
    bool accepted;
    int after;
  } steps[] = {{10000, true, 10000}, {9000, true, 9000},  {10001, false, 9000},
               {-1, false, 9000},    {0, true, 0},        {-1000, false, 0},
               {1000, true, 1000},   {20000, false, 1000}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    EXPECT_EQ(graph_.SetVolume(s.set), s.accepted);
    ASSERT_TRUE(graph_.GetVolume(level));
    EXPECT_EQ(level, s.after);
  }

  // Each file starts at full volume again.
  graph_.RenderFile(Clip("clip.mpg"));
  ASSERT_TRUE(graph_.GetVolume(level));
  EXPECT_EQ(level, 10000);
}

TEST_F(FilterGraphTest, FileWithoutSoundHasNoVolume) {
  graph_.RenderFile(Clip("silent.avi"));
  int level = 1234;
  EXPECT_FALSE(graph_.GetVolume(level));
  EXPECT_EQ(level, 1234);
  EXPECT_FALSE(graph_.SetVolume(5000));
  EXPECT_FALSE(graph_.SetVolume(10000));
}

// ---- failures ----

TEST_F(FilterGraphTest, UnreadableFilesFailWithCodeAndTheNextFilePlays) {
  const std::regex form(R"(^[a-z ]+ \(\$[0-9A-F]{8}\)\.$)");
  for (const char* name : {"corrupt.avi", "empty.avi", "missing.avi"}) {
    SCOPED_TRACE(name);
    try {
      graph_.RenderFile(Clip(name));
      ADD_FAILURE() << "rendered";
    } catch (const MediaError& e) {
      EXPECT_TRUE(std::regex_match(e.what(), form)) << e.what();
      EXPECT_LT(e.Code(), 0);
    }
    std::int64_t current, stop;
    EXPECT_FALSE(graph_.GetPositions(current, stop));
    // The player's teardown and the next show.
    graph_.ClearGraph();
    graph_.SetActive(false);
    graph_.SetActive(true);
    graph_.RenderFile(Clip("clip.avi"));
    graph_.Run();
    PumpFor(0.3);
    EXPECT_GT(Position(), 0);
  }
  EXPECT_EQ(completions_, 0);
}

TEST(FilterGraphStateTest, InactiveGraphRefusesRenderAndIgnoresTheRest) {
  MediaSession graph;
  EXPECT_FALSE(graph.Active());
  EXPECT_THROW(graph.RenderFile(Clip("clip.avi")), MediaError);
  graph.ClearGraph();
  graph.Run();
  graph.Pause();
  graph.SetActive(false);
  int level;
  std::int64_t current, stop;
  EXPECT_FALSE(graph.GetVolume(level));
  EXPECT_FALSE(graph.SetVolume(5000));
  EXPECT_FALSE(graph.GetPositions(current, stop));
  EXPECT_FALSE(graph.SetPositions(0));
  EXPECT_TRUE(graph.Paused());
}

// ---- soak ----

TEST(FilterGraphSoakTest, CyclesLeaveNoThreadsOrFilesBehind) {
  MediaSession graph;
  const char* clips[] = {"clip.avi", "clip.wmv", "clip.mpg", "corrupt.avi"};
  int baselineFds = 0, baselineThreads = 0;
  constexpr int kCycles = 50;
  for (int i = 0; i < kCycles; ++i) {
    graph.SetActive(true);
    try {
      graph.RenderFile(Clip(clips[i % 4]));
      graph.Run();
      PumpFor(0.02);
    } catch (const MediaError&) {
      EXPECT_EQ(i % 4, 3) << "only the corrupt clip fails";
    }
    graph.ClearGraph();
    graph.SetActive(false);
    // libmpv starts a few process-wide threads on first use; count from after that.
    if (i == 0) {
      baselineFds = test::OpenFdCount();
      baselineThreads = test::ThreadCount();
    }
  }
  // Threads of the last handle may still be winding down for a moment.
  for (int i = 0; i < 100 && test::ThreadCount() > baselineThreads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(test::ThreadCount(), baselineThreads);
  EXPECT_LE(test::OpenFdCount(), baselineFds);
}

}  // namespace
}  // namespace kv
