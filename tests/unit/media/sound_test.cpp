// Sound through a real PulseAudio of the test's own: the configured device carries it, a
// missing one leaves it on the default, and night mode narrows the distance between loud
// passages and quiet speech. What the sinks play is recorded from their monitors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/media_session.h"
#include "tests/fixtures/media_switches.h"
#include "tests/fixtures/pulse_server.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/unit/media/support.h"

namespace kv {
namespace {

using test::Clip;
using test::LevelAt;
using test::PulseServer;
using test::PumpFor;
using test::WindowLevels;

constexpr std::size_t kWindow = PulseServer::kRate / 20;  // 50 ms

class SoundTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (!pulse_.Answers()) GTEST_SKIP() << "pulseaudio did not start";
  }

  // Plays `clip` from its start for `seconds` while both sinks are recorded: their median
  // levels, in dB.
  std::pair<double, double> PlayOnBoth(const std::string& clip, double seconds) {
    EXPECT_TRUE(session_.Open(clip));
    PulseServer::Recording first(pulse_, "first"), second(pulse_, "second");
    session_.Play();
    PumpFor(seconds);
    return {LevelAt(WindowLevels(first.Finish(), kWindow), 0.5),
            LevelAt(WindowLevels(second.Finish(), kWindow), 0.5)};
  }

  PulseServer pulse_{{"first", "second"}};
  // The system's sound output here (libmpv's default list), the picture nowhere.
  test::MediaSwitches switches_{{{"vo", "null"}}};
  MediaSession session_;
};

TEST_F(SoundTest, TheNamedDevicePlaysAndTheDefaultStaysSilent) {
  PlaybackSettings playback;
  playback.audioDevice = "pulse/second";
  session_.SetPlayback(playback);
  session_.Start();
  const auto [first, second] = PlayOnBoth(Clip("clip.avi"), 1.2);
  EXPECT_GT(second, -30.0);
  EXPECT_LT(first, -90.0);
}

TEST_F(SoundTest, AMissingDevicePlaysOnTheDefaultWithOneLineOnStderr) {
  PlaybackSettings playback;
  playback.audioDevice = "pulse/switched-off-receiver";
  session_.SetPlayback(playback);
  testing::internal::CaptureStderr();
  session_.Start();
  const auto [first, second] = PlayOnBoth(Clip("clip.avi"), 1.2);
  session_.Shutdown();
  session_.Start();  // the next clip: the same device is not reported again
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(first, -30.0);
  EXPECT_LT(second, -90.0);
  EXPECT_EQ(err,
            "korvalen: no sound device \"pulse/switched-off-receiver\"; the sound plays on "
            "the default output\n");
}

// Loud passages against quiet speech: the level most of the loud windows reach over the one
// most of the quiet ones stay under, in dB.
double LoudOverQuiet(const std::vector<std::int16_t>& samples) {
  const std::vector<double> levels = WindowLevels(samples, kWindow);
  return LevelAt(levels, 0.9) - LevelAt(levels, 0.4);
}

TEST_F(SoundTest, NightModeNarrowsLoudOverQuietAndGivesItBack) {
  // Half a second of loud bursts in every two, then speech-like murmur 31 dB lower.
  const std::string clip = dir_ + "/bursts.mkv";
  const std::string make =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
      "color=black:size=160x90:rate=25:duration=6 -f lavfi -i "
      "\"aevalsrc=exprs='if(lt(mod(t\\,2)\\,0.5)\\,0.7*sin(2*PI*110*t)\\,"
      "0.02*sin(2*PI*300*t)*(0.6+0.4*sin(2*PI*4*t)))':s=48000:d=6\" "
      "-c:v mpeg4 -c:a pcm_s16le -shortest '" +
      clip + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  session_.Start();
  ASSERT_TRUE(session_.Open(clip));
  session_.Play();
  double ratio[3] = {};
  for (int phase = 0; phase < 3; ++phase) {
    session_.SetNightMode(phase == 1);
    ASSERT_TRUE(session_.Seek(std::chrono::microseconds{0}));
    PulseServer::Recording sound(pulse_, "first");
    PumpFor(3.9);
    ratio[phase] = LoudOverQuiet(sound.Finish());
  }
  const std::string measured = "off " + std::to_string(ratio[0]) + " dB, on " +
                               std::to_string(ratio[1]) + " dB, off again " +
                               std::to_string(ratio[2]) + " dB";
  RecordProperty("loud_over_quiet", measured);
  SCOPED_TRACE(measured);
  EXPECT_GT(ratio[0], 25.0);  // the clip's own distance reached the sink
  EXPECT_GE(ratio[0] - ratio[1], 6.0);
  EXPECT_LT(std::abs(ratio[2] - ratio[0]), 3.0);
}

}  // namespace
}  // namespace kv
