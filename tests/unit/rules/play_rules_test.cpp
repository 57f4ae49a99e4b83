/*
 * Checks the volume, skip and on-screen text rules with fixed inputs and expected results; no
 * playback is started. The volume steps run through Press, which hands each accepted volume to the
 * next press, so a refused step leaves the old value in place. The other cases are mostly tables
 * walked row by row, with a trace that names the failing row.
 */
#include "korvalen/player/play_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace kv {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// The session refuses a volume it does not play; this models that refusal.
Decibels Press(Decibels volume, bool up) {
  const Decibels next = VolumeAfterStep(volume, up);
  return IsPlayableVolume(next) ? next : volume;
}

TEST(Volume, StepsStopAtBothEnds) {
  Decibels volume = kFullVolume;
  // One step is 10 dB, so ten presses lead from 0 to exactly -100, the quietest volume that plays.
  for (int i = 0; i < 10; ++i) volume = Press(volume, false);
  EXPECT_EQ(volume, Decibels(-100));
  EXPECT_EQ(Press(volume, false), Decibels(-100));
  EXPECT_EQ(Press(kFullVolume, true), kFullVolume);
  volume = kFullVolume;
  // Three presses down give -30, and the press up then has to land on -20.
  for (int i = 0; i < 3; ++i) volume = Press(volume, false);
  EXPECT_EQ(Press(volume, true), Decibels(-20));
}

// Both ends of the range play, a hundredth of a decibel beyond either does not, and NaN is refused
// too.
TEST(Volume, OnlyTheRangeFromQuietestToFullPlays) {
  struct Row {
    double gain;
    bool playable;
  } rows[] = {{0, true},        {-10, true},   {-100, true}, {-90, true},          {0.01, false},
              {-100.01, false}, {-110, false}, {100, false}, {std::nan(""), false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.gain);
    EXPECT_EQ(IsPlayableVolume(Decibels(r.gain)), r.playable);
  }
}

TEST(Skip, TargetsClampBackAtZeroAndPassForwardOn) {
  struct Row {
    microseconds position;
    // The step may be any 32-bit value: going back by INT32_MIN from 0 means 2147483648 s forward,
    // one more than INT32_MAX, so the result must be formed in a wider type.
    seconds step;
    bool forward;
    microseconds target;
  } rows[] = {
      {seconds(5), seconds(15), false, microseconds(0)},
      {microseconds(0), seconds(300), true, seconds(300)},
      {seconds(310), seconds(300), false, seconds(10)},
      // No upper bound: past the end is passed on unchanged.
      {seconds(900'000), seconds(300), true, seconds(900'300)},
      {microseconds(0), seconds(INT32_MAX), true, seconds(std::int64_t{INT32_MAX})},
      {microseconds(0), seconds(INT32_MIN), false, seconds(-std::int64_t{INT32_MIN})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.position.count());
    EXPECT_EQ(SkipTarget(r.position, r.step, r.forward), r.target);
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(OnScreenText, VolumeInWholeDecibels) {
  constexpr Language kJa = Language::Japanese;
  EXPECT_EQ(VolumeText(kJa, kFullVolume), "音量 0 dB");
  EXPECT_EQ(VolumeText(kJa, Decibels(-10)), "音量 -10 dB");
  EXPECT_EQ(VolumeText(kJa, Decibels(-100)), "音量 -100 dB");
  // Rounded to the nearest whole decibel; cutting off the fraction would show -9.
  EXPECT_EQ(VolumeText(kJa, Decibels(-9.6)), "音量 -10 dB");
  EXPECT_EQ(VolumeText(Language::English, Decibels(-20)), "Volume -20 dB");
}

// The title leads, with the language in brackets if both are known; either one stands alone, and
// the track number appears only when both are missing. A null track reads as none.
TEST(OnScreenText, TrackByTitleLanguageOrNumber) {
  struct Row {
    TrackName track;
    std::string text;
  } rows[] = {
      {{2, "jpn", "日本語"}, "音声 日本語 (jpn)"},
      {{2, "", "Commentary"}, "音声 Commentary"},
      {{2, "eng", ""}, "音声 eng"},
      {{3, "", ""}, "音声 #3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TrackText(Language::Japanese, true, &r.track), r.text);
  }
  EXPECT_EQ(TrackText(Language::Japanese, false, nullptr), "字幕 なし");
  const TrackName english{2, "eng", "Director"};
  EXPECT_EQ(TrackText(Language::English, true, &english), "Audio Director (eng)");
  EXPECT_EQ(TrackText(Language::English, false, nullptr), "Subtitles none");
}

TEST(OnScreenText, DecodingAndNightMode) {
  EXPECT_EQ(DecodingText(""), "デコード ソフトウェア");
  EXPECT_EQ(DecodingText("vaapi"), "デコード ハードウェア (vaapi)");
  // The decoder name is shown unchanged, its suffix included.
  EXPECT_EQ(DecodingText("nvdec-copy"), "デコード ハードウェア (nvdec-copy)");
  EXPECT_EQ(NightModeText(true), "ナイトモード オン");
  EXPECT_EQ(NightModeText(false), "ナイトモード オフ");
}

}  // namespace
}  // namespace kv
