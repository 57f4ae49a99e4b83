// The program window composed through OpenGL: on an X server of the test's own, through
// Mesa's CPU rasterizer (accepted by the tests' switch), checked on what the X server shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"
#include "tests/fixtures/clips.h"
#include "tests/fixtures/media_switches.h"
#include "tests/fixtures/pump.h"
#include "tests/fixtures/xvfb.h"

// Xlib last: its macros (None, Status, Font) would clash with the platform's names.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace kv {
namespace {

using test::PumpUntil;

std::string clipDir;

// One X server and one clip folder for the whole program.
class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
#if !defined(__SANITIZE_ADDRESS__)
    server_ = std::make_unique<test::XvfbServer>(640, 480);
    setenv("DISPLAY", server_->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const test::TestClips clips = test::PrepareClips();
    clipDir = clips.dir;
    owned_ = clips.owned;
#endif
  }
  void TearDown() override {
    std::error_code ec;
    if (owned_) std::filesystem::remove_all(clipDir, ec);
    server_.reset();
  }

 private:
  std::unique_ptr<test::XvfbServer> server_;
  bool owned_ = false;
};

const auto* const kGlEnvironment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

std::string Clip(const std::string& name) {
  return clipDir + "/" + name;
}

struct Rgb {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

bool Near(const Rgb& a, const Rgb& b, int tolerance = 24) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhiteRgb{255, 255, 255};
constexpr Rgb kBlackRgb{0, 0, 0};

// What the X server shows in a window, read once the toolkit's requests were answered.
class Screenshot {
 public:
  explicit Screenshot(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    XSync(d, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(d, info.info.x11.window, &a) == 0) return;
    XImage* image = XGetImage(d, info.info.x11.window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return;
    width_ = a.width;
    height_ = a.height;
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        pixels_[static_cast<std::size_t>(y) * width_ + x] =
            static_cast<std::uint32_t>(XGetPixel(image, x, y));
    XDestroyImage(image);
  }
  int Width() const { return width_; }
  Rgb At(int x, int y) const {
    const std::uint32_t p = pixels_.at(static_cast<std::size_t>(y) * width_ + x);
    return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
            static_cast<int>(p & 0xFF)};
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

class VideoTestForm : public Form {
 public:
  explicit VideoTestForm(const Rect& r) : video(*this) { SetBounds(r); }
  VideoRenderer video;
};

// A plain layer: its top half in one colour, its bottom half in another (a layer drawn
// upside down shows), and a rectangle that a test repaints in a third.
class PlainForm : public Form {
 public:
  PlainForm(const Rect& r, Color top, Color bottom) : top_(top), bottom_(bottom) {
    SetBounds(r);
    onPaint = [this] {
      Canvas& c = GetCanvas();
      c.brush = {top_, Fill::Solid};
      c.FillArea({0, 0, Width(), Height() / 2});
      c.brush = {bottom_, Fill::Solid};
      c.FillArea({0, Height() / 2, Width(), Height()});
      if (!mark.IsEmpty()) {
        c.brush = {markColor, Fill::Solid};
        c.FillArea(mark);
      }
    };
  }
  Rect mark;
  Color markColor = kBlack;

 private:
  Color top_, bottom_;
};

// Colours as the canvas takes them: 0x00BBGGRR.
constexpr Color kRedColor = 0x0000FF;
constexpr Color kGreenColor = 0x00FF00;
constexpr Color kBlueColor = 0xFF0000;

class VideoWindowGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's own allocations leak from unloaded modules, which a suppression list
    // cannot name.
    GTEST_SKIP() << "OpenGL is not exercised under AddressSanitizer";
#endif
    app_.emplace();
    // A machine without a GPU still drives the GL path, through its CPU rasterizer; the
    // switch is read when the window is made.
    VideoRenderer::SetAcceptSoftwareGl(true);
    switches_.emplace(test::MediaSwitches::Options{{"ao", "null"}});
    session_.emplace();
  }
  void TearDown() override {
    if (!app_) return;
    session_->Shutdown();
    while (!forms_.empty()) forms_.pop_back();
    session_.reset();
    switches_.reset();
    VideoRenderer::SetAcceptSoftwareGl(false);
    app_.reset();
  }

  template <class F, class... Args>
  F& Make(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F& f = *form;
    forms_.push_back(std::move(form));
    return f;
  }
  VideoTestForm& MakeVideo(const Rect& r) {
    VideoTestForm& v = Make<VideoTestForm>(r);
    v.video.SetSession(&*session_);
    return v;
  }
  // Opens a clip paused on its first picture, so that what shows stays.
  void OpenPaused(VideoTestForm& v, const char* clip) {
    session_->Start();
    ASSERT_TRUE(v.video.UsesOpenGL()) << "libmpv draws through GL in a GL window";
    session_->Open(Clip(clip));
    PumpUntil([] { return false; }, 0.2);
  }

  std::optional<Application> app_;
  std::optional<test::MediaSwitches> switches_;
  std::optional<MediaSession> session_;
  // Destroyed bottom layer last, as an application destroys its forms.
  std::vector<std::unique_ptr<Form>> forms_;
};

TEST_F(VideoWindowGlTest, OpenGlPathPlaysAClipThrough) {
  int ends = 0;
  session_->onEnded = [&] { ++ends; };
  VideoTestForm& form = MakeVideo({0, 0, 320, 240});
  form.Show();
  form.video.Shown();
  ASSERT_TRUE(form.IsOpenGL()) << "the window is made with GL";
  EXPECT_TRUE(Near(Screenshot(form.EnsureNativeWindow()).At(160, 120), kBlackRgb))
      << "nothing loaded";
  session_->Start();
  ASSERT_TRUE(form.video.UsesOpenGL());
  session_->Open(Clip("clip.avi"));
  session_->Play();
  // A 16:9 picture in a 4:3 window: 320x180 in the middle, 30 rows of black above and below.
  EXPECT_TRUE(PumpUntil(
      [&] {
        const Screenshot s(form.EnsureNativeWindow());
        return s.Width() == 320 && !Near(s.At(160, 120), kBlackRgb, 8);
      },
      5))
      << "the picture shows";
  {
    const Screenshot s(form.EnsureNativeWindow());
    for (int y : {0, 10, 28, 211, 229, 239}) {
      SCOPED_TRACE(y);
      EXPECT_TRUE(Near(s.At(160, y), kBlackRgb, 8)) << s.At(160, y);
    }
  }
  EXPECT_TRUE(PumpUntil([&] { return ends > 0; }, 10));
  session_->Shutdown();
  // The last picture does not outlive its session: black through GL without one.
  form.video.Paint();
  EXPECT_TRUE(Near(Screenshot(form.EnsureNativeWindow()).At(160, 120), kBlackRgb, 8));
  form.video.Hidden();
  EXPECT_EQ(ends, 1);
}

// Decoding in hardware asked for through the GL output, on a machine without a decoder in
// hardware: every clip plays all the same, decoded in software, and its picture shows.
TEST_F(VideoWindowGlTest, EveryClipPlaysInSoftwareWhateverDecodingIsAskedFor) {
  VideoTestForm& form = MakeVideo({0, 0, 320, 240});
  form.Show();
  form.video.Shown();
  ASSERT_TRUE(form.IsOpenGL());
  for (const char* choice : {"auto", "vaapi"}) {
    PlaybackSettings playback;
    playback.hardwareDecoding = choice;
    session_->SetPlayback(playback);
    for (const char* clip : {"clip.avi", "clip.wmv", "clip.asf", "clip.mpg", "silent.avi"}) {
      SCOPED_TRACE(std::string(choice) + " " + clip);
      session_->Start();
      ASSERT_TRUE(form.video.UsesOpenGL());
      ASSERT_TRUE(session_->Open(Clip(clip)));
      session_->Play();
      EXPECT_TRUE(PumpUntil(
          [&] { return !Near(Screenshot(form.EnsureNativeWindow()).At(160, 120), kBlackRgb, 8); },
          5))
          << "the picture shows";
      EXPECT_TRUE(PumpUntil(
          [&] { return session_->Position().value_or(std::chrono::microseconds{}).count() > 0; },
          2))
          << "it plays on";
      EXPECT_EQ(session_->HardwareDecoder(), std::nullopt);
      session_->Shutdown();
    }
  }
  form.video.Hidden();
}

// The player opens its file before it shows: the frames libmpv waits on are drawn where
// nobody sees them, and the picture shows at the show.
TEST_F(VideoWindowGlTest, PictureOpenedWhileHiddenShowsTheRightWayUp) {
  VideoTestForm& form = MakeVideo({0, 0, 320, 240});
  OpenPaused(form, "halves.avi");
  EXPECT_FALSE(form.Visible());
  form.Show();
  // The picture is 320x180 from row 30: white down to row 120, black below.
  const Screenshot s(form.EnsureNativeWindow());
  EXPECT_TRUE(Near(s.At(160, 60), kWhiteRgb)) << s.At(160, 60);
  EXPECT_TRUE(Near(s.At(160, 180), kBlackRgb)) << s.At(160, 180);
}

// A box over the video: it shows over every frame, and hiding it shows the video again.
TEST_F(VideoWindowGlTest, BoxOverTheVideoShowsAndItsHidingShowsTheVideoAgain) {
  VideoTestForm& video = MakeVideo({0, 0, 320, 240});
  video.Show();
  OpenPaused(video, "halves.avi");
  PlainForm& box = Make<PlainForm>(Rect{100, 40, 200, 200}, kRedColor, kGreenColor);
  box.Show();
  {
    const Screenshot s(video.EnsureNativeWindow());
    EXPECT_TRUE(Near(s.At(150, 60), kRed)) << "the box's top half: " << s.At(150, 60);
    EXPECT_TRUE(Near(s.At(150, 180), kGreen)) << "its bottom half: " << s.At(150, 180);
    EXPECT_TRUE(Near(s.At(50, 60), kWhiteRgb)) << "the video beside it: " << s.At(50, 60);
    EXPECT_TRUE(Near(s.At(50, 180), kBlackRgb)) << s.At(50, 180);
  }
  // A new frame (a seek) is drawn under the box, which stays on top.
  ASSERT_TRUE(session_->Seek(std::chrono::milliseconds(500)));
  PumpUntil([] { return false; }, 0.2);
  {
    const Screenshot s(video.EnsureNativeWindow());
    EXPECT_TRUE(Near(s.At(150, 60), kRed)) << s.At(150, 60);
    EXPECT_TRUE(Near(s.At(50, 60), kWhiteRgb)) << s.At(50, 60);
  }
  box.Hide();
  {
    const Screenshot s(video.EnsureNativeWindow());
    EXPECT_TRUE(Near(s.At(150, 60), kWhiteRgb)) << "the video where the box was: " << s.At(150, 60);
    EXPECT_TRUE(Near(s.At(150, 180), kBlackRgb)) << s.At(150, 180);
  }
  // Shown again, it shows again.
  box.Show();
  EXPECT_TRUE(Near(Screenshot(video.EnsureNativeWindow()).At(150, 60), kRed));
}

// Only a changed rectangle of a layer is painted and sent; it reaches the screen, and the
// rest of the layer stays as it was.
TEST_F(VideoWindowGlTest, ChangedRectangleOfALayerReachesTheScreen) {
  // The list's place: a plain bottom layer, with no video shown at all.
  MakeVideo({0, 0, 320, 240});
  PlainForm& list = Make<PlainForm>(Rect{0, 0, 320, 240}, kBlueColor, kRedColor);
  list.Show();
  ASSERT_TRUE(list.IsOpenGL());
  PlainForm& box = Make<PlainForm>(Rect{200, 20, 300, 120}, kGreenColor, kGreenColor);
  box.Show();
  struct Case {
    const char* what;
    PlainForm* layer;
    Rect mark;       // the layer's own pixels
    int x, y;        // a window pixel inside the mark
    int outX, outY;  // one outside it, in the same half of the layer
    Rgb outside;
  };
  const Case cases[] = {
      {"bottom layer", &list, {10, 10, 60, 40}, 30, 20, 100, 20, kBlue},
      {"bottom layer under a box", &list, {190, 60, 240, 80}, 195, 70, 195, 90, kBlue},
      {"box", &box, {10, 60, 40, 90}, 220, 90, 260, 90, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.layer->mark = c.mark;
    c.layer->markColor = kWhite;
    c.layer->Repaint(c.mark);
    const Screenshot s(list.EnsureNativeWindow());
    EXPECT_TRUE(Near(s.At(c.x, c.y), kWhiteRgb)) << s.At(c.x, c.y);
    EXPECT_TRUE(Near(s.At(c.outX, c.outY), c.outside)) << s.At(c.outX, c.outY);
    EXPECT_TRUE(Near(s.At(250, 50), kGreen)) << "the box stays on top: " << s.At(250, 50);
  }
  // What the box covered, changed meanwhile, shows when it hides.
  box.Hide();
  const Screenshot s(list.EnsureNativeWindow());
  EXPECT_TRUE(Near(s.At(220, 70), kWhiteRgb)) << s.At(220, 70);
  EXPECT_TRUE(Near(s.At(250, 50), kBlue)) << s.At(250, 50);
}

// A window the X server lost pixels of (another window covered it) is drawn again from its
// layers.
TEST_F(VideoWindowGlTest, UncoveredWindowShowsItsLayersAgain) {
  MakeVideo({0, 0, 320, 240});
  PlainForm& list = Make<PlainForm>(Rect{0, 0, 320, 240}, kBlueColor, kGreenColor);
  list.Show();
  ASSERT_TRUE(list.IsOpenGL());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(list.EnsureNativeWindow(), &info), SDL_TRUE);
  Display* d = info.info.x11.display;
  const Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0xFF0000);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(d, cover, CWOverrideRedirect, &attributes);
  XMapRaised(d, cover);
  XSync(d, False);
  PumpUntil([] { return false; }, 0.2);
  XDestroyWindow(d, cover);
  XSync(d, False);
  EXPECT_TRUE(PumpUntil(
      [&] {
        const Screenshot s(list.EnsureNativeWindow());
        return Near(s.At(160, 60), kBlue) && Near(s.At(160, 180), kGreen);
      },
      5))
      << Screenshot(list.EnsureNativeWindow()).At(160, 60);
}

// A video that does not cover the window is drawn in its own place, between the layers
// below and above it.
TEST_F(VideoWindowGlTest, LayersComposeInOrderAroundAVideoThatCoversPartOfTheWindow) {
  // 160x120 at (80, 60): the picture is 160x90 from row 75, white to row 120, black below.
  // Made first: the window is made with GL only while a form that draws through GL lives.
  VideoTestForm& video = MakeVideo({80, 60, 240, 180});
  PlainForm& list = Make<PlainForm>(Rect{0, 0, 320, 240}, kBlueColor, kBlueColor);
  list.Show();
  video.Show();
  OpenPaused(video, "halves.avi");
  PlainForm& box = Make<PlainForm>(Rect{180, 80, 280, 110}, kRedColor, kRedColor);
  box.Show();
  const Screenshot s(list.EnsureNativeWindow());
  struct Probe {
    int x, y;
    Rgb expected;
    const char* what;
  };
  const Probe probes[] = {
      {40, 120, kBlue, "the list left of the video"},
      {160, 20, kBlue, "the list above it"},
      {160, 65, kBlackRgb, "the video's black above its picture"},
      {120, 90, kWhiteRgb, "the picture's top half"},
      {120, 150, kBlackRgb, "the picture's bottom half"},
      {200, 95, kRed, "the box over the video"},
      {260, 95, kRed, "the box over the list"},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(Near(s.At(p.x, p.y), p.expected)) << s.At(p.x, p.y);
  }
  box.Hide();
  const Screenshot after(list.EnsureNativeWindow());
  EXPECT_TRUE(Near(after.At(200, 95), kWhiteRgb)) << after.At(200, 95);
  EXPECT_TRUE(Near(after.At(260, 95), kBlue)) << after.At(260, 95);
  video.Hide();
  EXPECT_TRUE(Near(Screenshot(list.EnsureNativeWindow()).At(120, 90), kBlue))
      << "the list once the video hides";
}

// GL is chosen once, when the window is made, and only where it is allowed; everywhere else
// the window surface shows the same picture, without an error.
TEST(VideoWindowGlChoiceTest, PictureShowsTheSameWhetherGlIsChosenOrNot) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "OpenGL is not exercised under AddressSanitizer";
#endif
  struct Case {
    const char* what;
    bool acceptSoftwareGl;
    bool serverHasGlx;
    bool gl;  // the window is made with GL
  };
  const Case cases[] = {
      {"a CPU rasterizer, accepted by the tests' switch", true, true, true},
      {"a CPU rasterizer nobody accepted", false, true, false},
      {"a server without GLX", true, false, false},
  };
  const std::string display = std::getenv("DISPLAY");
  const ScopeExit restore([&display] { setenv("DISPLAY", display.c_str(), 1); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<test::XvfbServer> noGlx;
    if (!c.serverHasGlx) {
      noGlx.emplace(320, 240, std::vector<std::string>{"-extension", "GLX"});
      setenv("DISPLAY", noGlx->Display().c_str(), 1);
    }
    {
      Application app;
      VideoRenderer::SetAcceptSoftwareGl(c.acceptSoftwareGl);
      const test::MediaSwitches switches(test::MediaSwitches::Options{{"ao", "null"}});
      MediaSession session;
      {
        VideoTestForm form({0, 0, 320, 240});
        form.video.SetSession(&session);
        form.Show();
        EXPECT_EQ(form.IsOpenGL(), c.gl);
        session.Start();
        EXPECT_EQ(form.video.UsesOpenGL(), c.gl);
        session.Open(Clip("halves.avi"));
        PumpUntil([] { return false; }, 0.2);
        const Screenshot s(form.EnsureNativeWindow());
        EXPECT_TRUE(Near(s.At(160, 60), kWhiteRgb)) << s.At(160, 60);
        EXPECT_TRUE(Near(s.At(160, 180), kBlackRgb)) << s.At(160, 180);
        EXPECT_TRUE(Near(s.At(160, 10), kBlackRgb)) << s.At(160, 10);
        session.Shutdown();
      }
      VideoRenderer::SetAcceptSoftwareGl(false);
    }
    setenv("DISPLAY", display.c_str(), 1);
  }
}

}  // namespace
}  // namespace kv
