// The video window on the offscreen display, drawn by libmpv's software renderer and read
// back from the window surface.
#include "platform/media/video_renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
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
  VideoTestForm() : video(*this) { SetBounds(0, 0, 320, 240); }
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
    SDL_Surface* s = SDL_GetWindowSurface(form_->Handle());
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
  ASSERT_EQ(SDL_GetWindowSurface(form_->Handle())->format->BytesPerPixel, 4);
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
  SDL_Surface* s = SDL_GetWindowSurface(form_->Handle());
  const std::size_t bytes = static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h);
  const std::vector<Uint8> before(static_cast<Uint8*>(s->pixels),
                                  static_cast<Uint8*>(s->pixels) + bytes);
  ASSERT_GT(Brightness(), 0);

  const std::chrono::microseconds target = std::chrono::seconds(1);
  ASSERT_TRUE(session_.Seek(target));
  EXPECT_EQ(session_.Position(), target);
  s = SDL_GetWindowSurface(form_->Handle());
  ASSERT_EQ(static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h), bytes);
  EXPECT_NE(std::memcmp(before.data(), s->pixels, bytes), 0)
      << "the frame at the new position was drawn while seeking";
  EXPECT_GT(Brightness(), 0);
  form_->Hide();
}

TEST(VideoWindowGlTest, OpenGlPathPlaysAClipThrough) {
#if defined(__SANITIZE_ADDRESS__)
  // The GL driver's own allocations leak from unloaded modules, which a suppression list
  // cannot name.
  GTEST_SKIP() << "OpenGL is not exercised under AddressSanitizer";
#endif
  const test::MediaSwitches switches(test::MediaSwitches::Options{{"ao", "null"}});
  // A machine without a GPU still drives the GL path, through its CPU rasterizer.
  VideoRenderer::SetAcceptSoftwareGl(true);
  const ScopeExit restore([] { VideoRenderer::SetAcceptSoftwareGl(false); });
  MediaSession session;
  int ends = 0;
  session.onEnded = [&] { ++ends; };
  {
    VideoTestForm form;
    form.video.SetSession(&session);
    form.Show();
    form.video.Shown();
    session.Start();
    if (!form.video.UsesOpenGL()) {
      session.Shutdown();
      GTEST_SKIP() << "no OpenGL on this display";
    }
    session.Open(Clip("clip.avi"));
    session.Play();
    EXPECT_TRUE(PumpUntil([&] { return ends > 0; }, 10));
    session.Shutdown();
    form.video.Paint();  // black through GL without a session
    form.video.Hidden();
  }
  EXPECT_EQ(ends, 1);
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

}  // namespace
}  // namespace kv
