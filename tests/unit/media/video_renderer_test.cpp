// The video window on the offscreen display, drawn by libmpv's software renderer and read
// back from the window surface.
#include "platform/media/video_renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/common/scope_exit.h"
#include "tests/fixtures/media_switches.h"
#include "tests/unit/media/support.h"

namespace kv {
namespace {

using test::Clip;
using test::PumpFor;
using test::PumpUntil;

class VideoTestForm : public Form {
 public:
  VideoTestForm() : video(*this) { SetBounds({0, 0, 320, 240}); }
  VideoRenderer video;
};

class VideoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<VideoTestForm>();
    form_->video.SetSession(&session_);
  }
  void TearDown() override {
    session_.Shutdown();
    form_.reset();
  }

  // Sum of R+G+B over one row of the window surface.
  long RowBrightness(int y) {
    SDL_Surface* s = SDL_GetWindowSurface(form_->EnsureNativeWindow());
    long sum = 0;
    for (int x = 0; x < s->w; ++x) {
      Uint32 pixel;
      std::memcpy(&pixel, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
      Uint8 r, g, b;
      SDL_GetRGB(pixel, s->format, &r, &g, &b);
      sum += r + g + b;
    }
    return sum;
  }

  long Brightness() {
    long sum = 0;
    for (int y = 0; y < 240; ++y) sum += RowBrightness(y);
    return sum;
  }

  // The picture needs libmpv's render API, read back from the window surface; sound stays
  // silent. Made first, so the video window is made under it.
  const test::MediaSwitches switches_{test::MediaSwitches::Options{{"ao", "null"}}, true};
  MediaSession session_;
  std::unique_ptr<VideoTestForm> form_;
};

TEST_F(VideoWindowTest, PictureIsLetterboxedOnBlackAndBlackWithoutAFile) {
  form_->Show();
  form_->video.Shown();
  ASSERT_EQ(SDL_GetWindowSurface(form_->EnsureNativeWindow())->format->BytesPerPixel, 4);
  EXPECT_EQ(Brightness(), 0) << "nothing loaded";

  session_.Start();
  EXPECT_FALSE(form_->video.UsesOpenGL());
  session_.Open(Clip("clip.avi"));
  session_.Play();
  // A 16:9 picture in a 4:3 window: 320x180 in the middle, 30 rows of black above and below.
  EXPECT_TRUE(PumpUntil([&] { return RowBrightness(120) > 0; }, 5));
  PumpFor(0.2);
  for (int y : {0, 10, 28}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(RowBrightness(y), 0);
    EXPECT_EQ(RowBrightness(239 - y), 0);
  }
  for (int y : {35, 100, 200}) {
    SCOPED_TRACE(y);
    EXPECT_GT(RowBrightness(y), 320 * 30) << "picture rows are lit";
  }

  // The last picture does not outlive its session.
  session_.Shutdown();
  EXPECT_EQ(Brightness(), 0);
  form_->video.Hidden();
}

// libmpv's output holds each new frame until it is drawn (and gives up only after a long
// timeout), while opening and seeking wait for that very frame on this thread. So the
// frames must be drawn during the wait: with no message pumped, the window surface already
// holds the picture when the call returns.
TEST_F(VideoWindowTest, OpeningAndSeekingDrawTheirFrameWhileTheyWait) {
  session_.Start();
  // The player opens its file before its window is shown.
  session_.Open(Clip("clip.avi"));
  EXPECT_FALSE(form_->Visible());
  EXPECT_GT(RowBrightness(120), 0) << "the first frame was drawn while opening";

  form_->Show();
  SDL_Surface* s = SDL_GetWindowSurface(form_->EnsureNativeWindow());
  const std::size_t bytes = static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h);
  const std::vector<Uint8> before(static_cast<Uint8*>(s->pixels),
                                  static_cast<Uint8*>(s->pixels) + bytes);
  ASSERT_GT(Brightness(), 0);

  const std::chrono::microseconds target = std::chrono::seconds(1);
  ASSERT_TRUE(session_.Seek(target));
  EXPECT_EQ(session_.Position(), target);
  s = SDL_GetWindowSurface(form_->EnsureNativeWindow());
  ASSERT_EQ(static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h), bytes);
  EXPECT_NE(std::memcmp(before.data(), s->pixels, bytes), 0)
      << "the frame at the new position was drawn while seeking";
  EXPECT_GT(Brightness(), 0);
  form_->Hide();
}

TEST_F(VideoWindowTest, SessionMayGoFirst) {
  // Either may go first; a session made after its video window goes first.
  auto first = std::make_unique<MediaSession>();
  form_->video.SetSession(first.get());
  first->Start();
  first->Open(Clip("clip.avi"));
  form_->Show();
  first.reset();
  EXPECT_EQ(form_->video.Session(), nullptr);
  form_->video.Paint();
  EXPECT_EQ(Brightness(), 0);
}

TEST_F(VideoWindowTest, ScreenSaverIsRefusedWhileShown) {
  SDL_EnableScreenSaver();
  form_->Show();
  form_->video.Shown();
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  form_->video.Hidden();
  form_->Hide();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// ---- what libmpv draws over the picture: subtitles and the on-screen display ----

// The clips below have a black picture, so anything lit is drawn over it.
class OverlayTest : public VideoWindowTest {
 protected:
  void Open(const char* clip) {
    form_->Show();
    form_->video.Shown();
    session_.Start();
    session_.Open(Clip(clip));
  }
  void TearDown() override {
    form_->video.Hidden();
    VideoWindowTest::TearDown();
  }
  std::vector<Uint8> Pixels() {
    SDL_Surface* s = SDL_GetWindowSurface(form_->EnsureNativeWindow());
    const auto* p = static_cast<const Uint8*>(s->pixels);
    return {p, p + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h)};
  }
  bool Lit() { return Brightness() > 0; }
};

TEST_F(OverlayTest, SubtitleKeyShowsTheTrackThenNoneThenTheTrackAgain) {
  Open("tracks.mkv");
  session_.Play();
  PumpFor(0.5);
  EXPECT_FALSE(Lit()) << "a track without the default flag is not picked by itself";
  const std::optional<MediaTrack> first = session_.NextSubtitleTrack();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->language, "jpn");
  EXPECT_TRUE(PumpUntil([&] { return Lit(); }, 5)) << "the subtitle shows";
  EXPECT_FALSE(session_.NextSubtitleTrack()) << "after the last track: none";
  EXPECT_TRUE(PumpUntil([&] { return !Lit(); }, 5)) << "and the subtitle goes";
  const std::optional<MediaTrack> again = session_.NextSubtitleTrack();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, first->id);
  EXPECT_TRUE(PumpUntil([&] { return Lit(); }, 5));
}

TEST_F(OverlayTest, ASameNamedSrtShowsByItselfInJapaneseGlyphs) {
  Open("sidecar.mkv");
  // The two cues have five characters each: boxes for missing glyphs would draw them alike.
  ASSERT_TRUE(session_.Seek(std::chrono::milliseconds(500)));
  ASSERT_TRUE(PumpUntil([&] { return Lit(); }, 5)) << "the .srt beside the clip shows";
  const std::vector<Uint8> first = Pixels();
  ASSERT_TRUE(session_.Seek(std::chrono::milliseconds(3500)));
  ASSERT_TRUE(PumpUntil([&] { return Lit() && Pixels() != first; }, 5))
      << "the second cue is drawn differently from the first";
  ASSERT_TRUE(session_.Seek(std::chrono::milliseconds(2500)));
  EXPECT_TRUE(PumpUntil([&] { return !Lit(); }, 5)) << "between the cues nothing shows";
}

TEST_F(OverlayTest, OnScreenDisplayShowsForAboutOneAndAHalfSecondsOnlyWhenOn) {
  using Clock = std::chrono::steady_clock;
  Open("tracks.mkv");
  session_.ShowProgress();
  session_.ShowText("音量 -10 dB");
  PumpFor(0.6);
  EXPECT_FALSE(Lit()) << "off: nothing is drawn";
  session_.Shutdown();

  session_.SetOnScreenDisplay(true);
  const ScopeExit off([this] { session_.SetOnScreenDisplay(false); });
  for (const bool progress : {true, false}) {
    SCOPED_TRACE(progress ? "progress" : "text");
    session_.Start();
    session_.Open(Clip("tracks.mkv"));
    PumpFor(0.2);
    ASSERT_FALSE(Lit());
    if (progress)
      session_.ShowProgress();
    else
      session_.ShowText("音量 -10 dB");
    const Clock::time_point shown = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Lit(); }, 3)) << "the indication shows";
    ASSERT_TRUE(PumpUntil([&] { return !Lit(); }, 6)) << "and goes again";
    EXPECT_GE(Clock::now() - shown, std::chrono::milliseconds(1200)) << "not before ~1.5 s";
    session_.Shutdown();
  }
}

}  // namespace
}  // namespace kv
