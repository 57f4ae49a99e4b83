// The media session played headless: libmpv with null outputs, events through the message
// loop.
#include "platform/media/media_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/common/scope_exit.h"
#include "tests/fixtures/media_switches.h"
#include "tests/unit/media/support.h"

namespace kv {
namespace {

using test::Clip;
using test::PumpFor;
using test::PumpUntil;

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;
using namespace std::chrono_literals;

// Seconds as a floating-point count, for comparing positions within a tolerance.
double Secs(microseconds time) {
  // The implicit conversion to a floating-point duration keeps the fraction, so 1500ms gives 1.5;
  // a cast to whole seconds would make the tolerances below meaningless.
  return std::chrono::duration<double>(time).count();
}

// ---- pure rules ----

TEST(MediaErrorTest, MessageIsMpvTextAndCodeAsEightHexDigits) {
  // The digits are the code's 32-bit two's complement: -13 is 0x100000000 - 13 = 0xFFFFFFF3, and
  // -17 gives 0xFFFFFFEF.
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
    // The std::string on one side makes this a comparison of text; two char pointers would be
    // compared by address.
    EXPECT_EQ(e.what(), std::string(r.message));
    EXPECT_EQ(e.Code(), r.code);
  }
}

TEST(VolumeMappingTest, MpvCubicVolumeGivesTheGainInDecibels) {
  // At -50 dB the amplitude gain is 10^(-50/20) = 0.00316, whose cube root is 0.147, so the volume
  // is about 14.7. Even -100 dB must map above zero (about 2.15), since the logarithm of a zero
  // gain is minus infinity and would miss the tolerance.
  for (double decibels : {0.0, -10.0, -50.0, -90.0, -100.0}) {
    SCOPED_TRACE(decibels);
    // libmpv's gain is (volume / 100)^3 on the amplitude.
    const double gain = std::pow(MpvVolume(Decibels(decibels)) / 100.0, 3);
    EXPECT_NEAR(20 * std::log10(gain), decibels, 1e-9);
  }
  EXPECT_DOUBLE_EQ(MpvVolume(kFullVolume), 100.0);
}

TEST(MediaTimeTest, MpvSecondsAndMicroseconds) {
  // Rounding shows in the last digits: 4.0000004 s is 4000000.4 us and becomes 4 s, while
  // 4.0000006 s is 4000000.6 us and becomes one microsecond more, where truncation would drop it.
  // Three hours are 10.8 billion microseconds.
  struct Row {
    double seconds;
    microseconds time;
  } rows[] = {
      {1.5, 1500ms},         {10800, 3h},                   // past 32 bits
      {0.04, 40ms},          {1e-6, 1us}, {4.0000004, 4s},  // rounded to the nearest
      {4.0000006, 4s + 1us}, {-5, -5s},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seconds);
    EXPECT_EQ(FromMpvSeconds(r.seconds), r.time);
  }
  EXPECT_DOUBLE_EQ(MpvSeconds(300s), 300.0);
  EXPECT_DOUBLE_EQ(MpvSeconds(-5s), -5.0);
  EXPECT_DOUBLE_EQ(MpvSeconds(40ms), 0.04);
}

// ---- playback ----

class MediaSessionTest : public ::testing::Test {
 protected:
  // The handler is in place before Start, so no end can pass uncounted. Each test begins with a
  // started session that has nothing open.
  void SetUp() override {
    session_.onEnded = [this] { ++ends_; };
    session_.Start();
  }
  // Several tests have shut the session down themselves by now, so Shutdown must accept being
  // called again. It also comes before the members go, while the handler's captured fixture is
  // still whole.
  void TearDown() override { session_.Shutdown(); }

  // Reads the position for tests that need one. A missing position is recorded as a failure and
  // the test goes on with -1us, since ASSERT macros cannot be used in a function that returns a
  // value and dereferencing an empty optional would be undefined.
  microseconds Position() {
    const std::optional<microseconds> position = session_.Position();
    EXPECT_TRUE(position.has_value());
    return position.value_or(-1us);
  }

  MediaSession session_;
  // Ends reported since the test began, or since the last reset to 0 in tests that play several
  // clips.
  int ends_ = 0;
};

// The session stays started over all rows, so this also checks that a file can be opened after
// another has ended without a new Start. The silent clip shows that the end does not depend on a
// sound track.
TEST_F(MediaSessionTest, EveryClipPlaysToItsEndAndEndsOnce) {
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
    ends_ = 0;
    session_.Open(Clip(r.clip));
    EXPECT_TRUE(session_.Paused()) << "an opened file waits for Play";
    EXPECT_EQ(session_.HasAudio(), r.audio);
    ASSERT_TRUE(session_.Position().has_value());
    const std::optional<microseconds> duration = session_.Duration();
    ASSERT_TRUE(duration.has_value());
    // Accepts 1.85 s to 2.15 s, so the containers need not agree on the exact length.
    EXPECT_NEAR(Secs(*duration), 2.0, 0.15);
    session_.Play();
    EXPECT_FALSE(session_.Paused());
    EXPECT_TRUE(PumpUntil([&] { return ends_ > 0; }, 10));
    // A second, unwanted end would arrive through the message loop, so the loop runs on for a
    // while before the count is checked.
    PumpFor(0.3);
    EXPECT_EQ(ends_, 1);
    // The end of a file unloads the file but leaves the session running, which the next row relies
    // on.
    EXPECT_TRUE(session_.Started());
  }
}

// The rate a clip was made at, NTSC's fractional one included; nothing once it is stopped.
TEST_F(MediaSessionTest, FrameRateIsTheClipsOwn) {
  // The first rate is 23.976 Hz. The tolerance of one part in 100000 is about 0.00024 Hz there, a
  // hundredth of the distance to 24, so a rate rounded to a whole number fails.
  struct Row {
    const char* rate;
    double hertz;
  } rows[] = {{"24000/1001", 24000.0 / 1001}, {"24", 24}, {"60", 60}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rate);
    // The name is built from the number because the rate's text may hold a slash: 24000/1001
    // becomes rate-23.976024.avi. The rates differ, so each clip has its own file.
    const std::string path = test::ClipDir() + "/rate-" + std::to_string(r.hertz) + ".avi";
    const std::string make =
        std::string("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi ") +
        "-i color=c=gray:size=64x36:rate=" + r.rate + ":duration=0.5 -c:v mpeg4 -an '" + path + "'";
    // The command goes through the shell, hence the single quotes around the path. It overwrites a
    // clip left by an earlier run, and the test needs ffmpeg on the search path.
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(session_.Open(path));
    const std::optional<double> rate = session_.FrameRate();
    ASSERT_TRUE(rate.has_value());
    EXPECT_NEAR(*rate, r.hertz, r.hertz * 1e-5);
  }
  session_.Open(Clip("clip.avi"));
  EXPECT_NEAR(session_.FrameRate().value_or(0), 25, 1e-3);
  session_.Stop();
  EXPECT_FALSE(session_.FrameRate().has_value());
}

// The clip lasts about 2 s and 0.3 s of it has played, so about 1.7 s remain. Pumping for 2 s
// outlasts that: playback that secretly went on would reach its end and be counted.
TEST_F(MediaSessionTest, StopAndShutdownAreNoEnd) {
  session_.Open(Clip("clip.avi"));
  session_.Play();
  PumpFor(0.3);
  session_.Stop();
  EXPECT_FALSE(session_.Volume().has_value()) << "nothing is loaded after a stop";
  PumpFor(2.0);
  EXPECT_EQ(ends_, 0);

  // Stop keeps the session started, so the file opens again without Start; the second half then
  // leaves out Stop and goes straight to Shutdown.
  session_.Open(Clip("clip.avi"));
  session_.Play();
  PumpFor(0.3);
  session_.Shutdown();
  PumpFor(2.0);
  EXPECT_EQ(ends_, 0);
}

// Stop and Shutdown are called from inside the session's own callback, so the session must not
// depend on its handle once the handler returns. This handler replaces the one from SetUp and
// therefore counts for itself.
TEST_F(MediaSessionTest, HandlerMayShutTheSessionDown) {
  session_.onEnded = [this] {
    ++ends_;
    session_.Stop();
    session_.Shutdown();
  };
  session_.Open(Clip("clip.mpg"));
  session_.Play();
  EXPECT_TRUE(PumpUntil([&] { return ends_ > 0; }, 10));
  EXPECT_FALSE(session_.Started());
  PumpFor(0.2);
  EXPECT_EQ(ends_, 1);
}

TEST_F(MediaSessionTest, PausedPositionStandsStillAndSkipsMoveIt) {
  session_.Open(Clip("clip.avi"));
  session_.Play();
  PumpFor(0.5);
  session_.Pause();
  EXPECT_TRUE(session_.Paused());
  const microseconds paused = Position();
  // Of the half second pumped, 400 ms are left for playback to get going.
  EXPECT_GT(paused, 100ms) << "the position moved while running";
  PumpFor(0.4);
  // Compared without a tolerance: a paused clock may not drift by even a microsecond.
  EXPECT_EQ(Position(), paused);

  // A skip while paused moves the paused picture, and the position reads back at once.
  const microseconds target = paused + 1s;
  // The pause falls near 0.5 s, so the target near 1.5 s still lies inside the 2 s clip and does
  // not end it.
  ASSERT_TRUE(session_.Seek(target));
  EXPECT_TRUE(session_.Paused());
  // No pumping comes between the skip and this reading. The tolerance of 50 ms is a little more
  // than one frame of this clip, which runs at 25 frames a second and so has 40 ms each.
  EXPECT_NEAR(Secs(Position()), Secs(target), 0.05);
  ASSERT_TRUE(session_.Seek(0us));
  EXPECT_NEAR(Secs(Position()), 0.0, 0.05);
  // Events still waiting from the two skips are handled here, and they must not bring an older
  // position back.
  PumpFor(0.3);
  EXPECT_NEAR(Secs(Position()), 0.0, 0.05);
  EXPECT_EQ(ends_, 0);

  // Negative positions count from the end in libmpv; they are refused.
  EXPECT_FALSE(session_.Seek(-1s));
  // Counted from the end, -1 s would have landed near 1 s in this clip, so a position still at 0
  // shows that the refused skip never took effect.
  EXPECT_NEAR(Secs(Position()), 0.0, 0.05);
}

TEST_F(MediaSessionTest, SkipPastTheEndEndsTheFile) {
  session_.Open(Clip("clip.wmv"));
  session_.Play();
  PumpFor(0.2);
  // A skip beyond the end is accepted, unlike a negative one; the end itself comes later, through
  // the message loop.
  EXPECT_TRUE(session_.Seek(300s));
  EXPECT_TRUE(PumpUntil([&] { return ends_ > 0; }, 5));
  PumpFor(0.2);
  EXPECT_EQ(ends_, 1);
  EXPECT_FALSE(session_.Position().has_value()) << "nothing is loaded after the end";
  EXPECT_FALSE(session_.Duration().has_value());
}

TEST_F(MediaSessionTest, VolumeStepsWithinRangeAndRefusesOutside) {
  EXPECT_FALSE(session_.Volume().has_value()) << "nothing loaded";
  session_.Open(Clip("clip.avi"));
  // Comparing the optional with a plain value also checks that it is present, as an empty optional
  // equals no value.
  EXPECT_EQ(session_.Volume(), kFullVolume);

  // The steps build on each other: a refused value must leave the volume of the step before, so
  // after -10 both 0.01 and -100.01 still read -10. The limits 0 and -100 themselves are accepted.
  // NaN has its own step because every ordered comparison with it is false, and a check for "too
  // low or too high" alone would let it pass.
  struct Step {
    double set;
    bool accepted;
    double after;
  } steps[] = {{0, true, 0},          {-10, true, -10},   {0.01, false, -10},
               {-100.01, false, -10}, {-100, true, -100}, {-110, false, -100},
               {-90, true, -90},      {100, false, -90},  {std::nan(""), false, -90}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    EXPECT_EQ(session_.SetVolume(Decibels(s.set)), s.accepted);
    EXPECT_EQ(session_.Volume(), Decibels(s.after));
  }

  // Each file starts at full volume again.
  session_.Open(Clip("clip.mpg"));
  EXPECT_EQ(session_.Volume(), kFullVolume);
}

TEST_F(MediaSessionTest, FileWithoutSoundHasNoVolume) {
  session_.Open(Clip("silent.avi"));
  EXPECT_FALSE(session_.Volume().has_value());
  EXPECT_FALSE(session_.SetVolume(Decibels(-50)));
  // Full volume is within the range, so it is the missing sound and not the value that gets this
  // refused.
  EXPECT_FALSE(session_.SetVolume(kFullVolume));
  EXPECT_FALSE(session_.Volume().has_value());
}

// ---- failures ----

TEST_F(MediaSessionTest, UnreadableFilesFailWithCodeAndTheNextFilePlays) {
  // The whole message must match, as "loading failed ($FFFFFFF3)." does: lower-case words, then a
  // dollar sign and eight upper-case hex digits in parentheses.
  const std::regex form(R"(^[a-z ]+ \(\$[0-9A-F]{8}\)\.$)");
  for (const char* name : {"corrupt.avi", "empty.avi", "missing.avi"}) {
    SCOPED_TRACE(name);
    try {
      session_.Open(Clip(name));
      // Reached when Open returns instead of throwing; without this line a file wrongly accepted
      // would go unnoticed.
      ADD_FAILURE() << "opened";
    } catch (const MediaError& e) {
      EXPECT_TRUE(std::regex_match(e.what(), form)) << e.what();
      // libmpv's error codes are negative.
      EXPECT_LT(e.Code(), 0);
    }
    EXPECT_FALSE(session_.Position().has_value());
    EXPECT_FALSE(session_.Duration().has_value());
    // The player's release and the next show.
    session_.Stop();
    // The full round of Stop, Shutdown and Start after the failure shows that a failed Open leaves
    // nothing behind that blocks the next clip.
    session_.Shutdown();
    session_.Start();
    session_.Open(Clip("clip.avi"));
    session_.Play();
    PumpFor(0.3);
    EXPECT_GT(Position(), 0us);
  }
  // A failed Open is no end, and the good clips play for just 0.3 s before the next Open or
  // TearDown cuts them short.
  EXPECT_EQ(ends_, 0);
}

// What the process writes on its standard error (descriptor 2, as the libraries under libmpv
// write it) while the capture lasts.
class StderrCapture {
 public:
  // Keeps a duplicate of the real descriptor 2 and points 2 at a temporary file. Replacing the
  // stream alone would miss libraries that write to the descriptor directly. The flush comes first
  // so that text buffered earlier still goes to the old target.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  // The order matters: the flush sends the last text to the file while descriptor 2 still points
  // there, then the real stderr is restored, and only then are the duplicate and the file closed.
  ~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::fclose(file_);
  }
  // Returns everything written since the capture began, so a later call repeats the text of an
  // earlier one. Descriptor 2 shares its file offset with file_: rewinding moves both, and reading
  // up to the end puts the offset back where the next write has to go.
  std::string Text() {
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    std::rewind(file_);
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
      text.append(buffer, n);
    return text;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// Every audio output the player names is tried, as on a machine with the system's defaults;
// where the machine lacks them, each fails, and the sound libraries print their own
// diagnostics unless quietened. None of that reaches stderr; a file that cannot be played does.
TEST(MediaLogTest, OnlyRealErrorsReachStderr) {
  // Declared first and so destroyed last, the switches cover the session's whole life. The null
  // output stands last in the list, so the clip still plays where all the others fail.
  const test::MediaSwitches probing(
      test::MediaSwitches::Options{{"vo", "null"}, {"ao", "pipewire,pulse,alsa,jack,null"}});
  MediaSession session;
  int ends = 0;
  session.onEnded = [&] { ++ends; };
  StderrCapture capture;
  for (int clip = 0; clip < 2; ++clip) {
    session.Start();
    session.Open(Clip("clip.avi"));
    session.Play();
    // The count is not reset between rounds: the first waits for one end, the second for two.
    EXPECT_TRUE(PumpUntil([&] { return ends > clip; }, 10));
    session.Shutdown();
  }
  EXPECT_EQ(capture.Text(), "");
  session.Start();
  EXPECT_THROW(session.Open(Clip("corrupt.avi")), MediaError);
  session.Shutdown();
  // The capture was still empty before the corrupt clip was opened, so this single line is all
  // that its failure wrote.
  EXPECT_EQ(capture.Text(), "libmpv [cplayer] Failed to recognize file format.\n");
}

TEST_F(MediaSessionTest, AudioTracksTakeTurnsAndSubtitlesEndWithNone) {
  session_.Open(Clip("tracks.mkv"));
  struct Seen {
    std::int64_t id;
    std::string language, title;
    bool operator==(const Seen&) const = default;
  };
  // An absent subtitle track is a valid answer and is noted as id 0, whereas an absent audio track
  // stops the test before it is dereferenced.
  std::vector<Seen> audio, subtitles;
  for (int i = 0; i < 3; ++i) {
    const std::optional<MediaTrack> a = session_.NextAudioTrack();
    ASSERT_TRUE(a);
    audio.push_back({a->id, a->language, a->title});
    const std::optional<MediaTrack> s = session_.NextSubtitleTrack();
    subtitles.push_back(s ? Seen{s->id, s->language, s->title} : Seen{0, "", ""});
  }
  // The first audio track plays from the start; the second comes next, then the first again.
  EXPECT_EQ(audio, (std::vector<Seen>{
                       {2, "eng", "English"}, {1, "jpn", "日本語"}, {2, "eng", "English"}}));
  // The subtitles start at none here, and none is a stop in their cycle: track 1, none, track 1.
  // The audio cycle has no such stop.
  EXPECT_EQ(subtitles, (std::vector<Seen>{{1, "jpn", ""}, {0, "", ""}, {1, "jpn", ""}}));
  EXPECT_EQ(session_.Volume(), kFullVolume) << "the sound plays on after the switches";

  session_.Open(Clip("silent.avi"));
  EXPECT_FALSE(session_.NextAudioTrack());
  EXPECT_FALSE(session_.NextSubtitleTrack());
  session_.Stop();
  EXPECT_FALSE(session_.NextAudioTrack()) << "nothing open";
}

TEST_F(MediaSessionTest, SubtitleFilesBesideTheClipCountOnlyWhenTheyAreRegularFiles) {
  namespace fs = std::filesystem;
  // mkdtemp writes the folder's real name over the six X, so it needs the string's own writable
  // buffer.
  std::string folder = (fs::temp_directory_path() / "kv-subs-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // A failing ASSERT returns from the test, and the folder is removed even then. This runs before
  // TearDown, while the last clip may still be open, which POSIX allows for a removed file.
  const ScopeExit remove([&] { fs::remove_all(folder); });
  fs::copy_file(Clip("sidecar.mkv"), folder + "/a.mkv");
  fs::copy_file(Clip("sidecar.srt"), folder + "/a.srt");
  fs::copy_file(Clip("sidecar.mkv"), folder + "/b.mkv");
  // A FIFO under a subtitle's name would block the player's loading for good; a folder is no
  // subtitle file either.
  ASSERT_EQ(mkfifo((folder + "/b.srt").c_str(), 0600), 0);
  fs::create_directory(folder + "/b.ass");
  struct Row {
    const char* clip;
    int subtitles;
  } rows[] = {{"a.mkv", 1}, {"b.mkv", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.clip);
    const auto start = std::chrono::steady_clock::now();
    session_.Open(folder + "/" + r.clip);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Every track comes in turn, none in between.
    std::set<std::int64_t> tracks;
    // With one subtitle track the four calls give track, none, track, none, and the set keeps a
    // single id. Four calls would also reach a second track, had the folder or the FIFO been
    // counted as one.
    for (int i = 0; i < 4; ++i)
      if (const std::optional<MediaTrack> t = session_.NextSubtitleTrack()) tracks.insert(t->id);
    EXPECT_EQ(static_cast<int>(tracks.size()), r.subtitles);
  }
}

TEST_F(MediaSessionTest, OpeningAtAPositionStartsThere) {
  session_.Open(Clip("tracks.mkv"), 4s);
  EXPECT_NEAR(Secs(Position()), 4.0, 0.1);
  // The next file starts at its beginning again.
  session_.Open(Clip("tracks.mkv"));
  // The 4 s belonged to that one Open and must not stay behind as a setting of the player.
  EXPECT_NEAR(Secs(Position()), 0.0, 0.05);
  session_.Open(Clip("clip.avi"), -3s);
  // A negative start is taken as the beginning, where Seek refuses a negative position outright.
  EXPECT_NEAR(Secs(Position()), 0.0, 0.05);
  // A start past the end ends the file.
  session_.Open(Clip("clip.avi"), 30s);
  // Opening past the end does not throw; the end is reported once the clip is told to play.
  session_.Play();
  EXPECT_TRUE(PumpUntil([&] { return ends_ > 0; }, 5));
}

// Uses its own session because the fixture would have started it. Open is the one call that throws
// here; the others do nothing or answer with an empty value, false or, for Paused, true.
TEST(MediaSessionStateTest, SessionNotStartedRefusesOpenAndIgnoresTheRest) {
  MediaSession session;
  EXPECT_FALSE(session.Started());
  EXPECT_THROW(session.Open(Clip("clip.avi")), MediaError);
  session.Stop();
  session.Play();
  session.Pause();
  session.Shutdown();
  EXPECT_FALSE(session.Volume().has_value());
  EXPECT_FALSE(session.SetVolume(Decibels(-50)));
  EXPECT_FALSE(session.Position().has_value());
  EXPECT_FALSE(session.Duration().has_value());
  EXPECT_FALSE(session.FrameRate().has_value());
  EXPECT_FALSE(session.Seek(0us));
  EXPECT_TRUE(session.Paused());
}

// ---- soak ----

TEST(MediaSessionSoakTest, CyclesLeaveNoThreadsOrFilesBehind) {
  MediaSession session;
  const char* clips[] = {"clip.avi", "clip.wmv", "clip.mpg", "corrupt.avi"};
  int baselineFds = 0, baselineThreads = 0;
  // Fifty cycles over four clips open the corrupt one 12 times, so the path through the exception
  // is checked for leaks as well.
  constexpr int kCycles = 50;
  for (int i = 0; i < kCycles; ++i) {
    session.Start();
    try {
      session.Open(Clip(clips[i % 4]));
      session.Play();
      PumpFor(0.02);
    } catch (const MediaError&) {
      EXPECT_EQ(i % 4, 3) << "only the corrupt clip fails";
    }
    // Runs after a failed Open too, since the exception has already been caught.
    session.Stop();
    session.Shutdown();
    // libmpv starts a few process-wide threads on first use; count from after that.
    if (i == 0) {
      baselineFds = test::OpenFdCount();
      baselineThreads = test::ThreadCount();
    }
  }
  // Threads of the last handle may still be winding down for a moment.
  for (int i = 0; i < 100 && test::ThreadCount() > baselineThreads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The wait above lasts at most 2 s (100 times 20 ms) and stops as soon as the count is down.
  // Fewer threads or files than at the baseline are fine, hence no test for equality.
  EXPECT_LE(test::ThreadCount(), baselineThreads);
  EXPECT_LE(test::OpenFdCount(), baselineFds);
}

}  // namespace
}  // namespace kv
