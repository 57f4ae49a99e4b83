#include "korvalen/player/play_rules.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The graph refuses levels outside 0..10000; this models that refusal.
int Press(int level, bool up) {
  const int next = VolumeAfterStep(level, up);
  return next >= 0 && next <= kFullVolume ? next : level;
}

TEST(Volume, StepsStopAtBothEnds) {
  int level = kFullVolume;
  for (int i = 0; i < 10; ++i) level = Press(level, false);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(Press(level, false), 0);
  EXPECT_EQ(Press(kFullVolume, true), kFullVolume);
  level = kFullVolume;
  for (int i = 0; i < 3; ++i) level = Press(level, false);
  EXPECT_EQ(Press(level, true), 8000);
}

TEST(Skip, TargetsIn100NanosecondUnits) {
  EXPECT_EQ(SkipTarget(5 * kUnitsPerSecond, 15, false), 0);
  EXPECT_EQ(SkipTarget(0, 300, true), 3'000'000'000);
  EXPECT_EQ(SkipTarget(3'100'000'000, 300, false), 100'000'000);
  // No upper bound: past the end is passed on unchanged.
  EXPECT_EQ(SkipTarget(9'000'000'000'000, 300, true), 9'003'000'000'000);
  EXPECT_EQ(SkipTarget(0, INT32_MAX, true), std::int64_t{INT32_MAX} * kUnitsPerSecond);
  EXPECT_EQ(SkipTarget(0, INT32_MIN, false), -std::int64_t{INT32_MIN} * kUnitsPerSecond);
}

}  // namespace
}  // namespace kv
