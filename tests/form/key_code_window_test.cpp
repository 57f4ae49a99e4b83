// Pellimor's window driven in-process: what ShowCode puts on the window, pixel for pixel, and
// which code each toolkit event draws. The expected pictures come from an independent canvas
// drawing the same text with the same font and brush into a bitmap of its own, so the tests
// need no knowledge of glyph shapes.
#include "pellimor/key_code_window.h"

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "korvalen/list/list_form.h"
#include "platform/bitmap/picture.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

// A tightly packed copy of a surface's pixels (bytes blue, green, red).
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
  friend bool operator==(const Shot&, const Shot&) = default;
};

Shot Snapshot(const PixelBuffer& p) {
  Shot s{p.width, p.height, {}};
  s.bgr.reserve(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* row = p.bits + static_cast<std::size_t>(y) * p.stride;
    for (int x = 0; x < p.width; ++x, row += p.bytesPerPixel)
      s.bgr.insert(s.bgr.end(), row, row + 3);
  }
  return s;
}

// What the window system shows: the window's own surface, converted to the same layout.
Shot WindowPicture(SDL_Window* w) {
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  if (surface == nullptr) return {};
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(surface->w) * surface->h * 3);
  SDL_LockSurface(surface);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                    surface->pitch, SDL_PIXELFORMAT_BGR24, bgr.data(), surface->w * 3);
  SDL_UnlockSurface(surface);
  return {surface->w, surface->h, std::move(bgr)};
}

Font CodeFont() {
  Font f;
  f.name = "ＭＳ ゴシック";
  f.size = 40;
  f.color = kPlainText;
  return f;
}

Size CodeCell() {
  Canvas measure;
  measure.font = CodeFont();
  return measure.MeasureText("0000");
}

// The text drawn by a canvas of its own, opaque on the plain background, into a bitmap of the
// cell's size; an empty text gives the bare background.
Shot Rendered(const std::string& text) {
  const Size cell = CodeCell();
  Picture picture;
  picture.ConvertTo24Bits();
  picture.SetSize(cell.width, cell.height);
  {
    PictureCanvas c(picture);
    c.font = CodeFont();
    c.brush.color = kPlainBackground;
    c.brush.fill = Fill::Solid;
    c.FillArea({0, 0, cell.width, cell.height});
    if (!text.empty()) c.DrawText(0, 0, text);
  }
  return Snapshot({picture.Row(0), picture.Width(), picture.Height(), picture.Stride()});
}

class KeyCodeWindowTest : public FormTest {
 protected:
  KeyCodeWindow* Create() {
    form_ = app_->CreateForm<KeyCodeWindow>();
    Pump();
    return form_;
  }
  std::uint32_t Win() { return SDL_GetWindowID(form_->EnsureNativeWindow()); }
  Shot BackBuffer() { return Snapshot(form_->GetCanvas().Target()); }

  // Each drawing that reaches the screen, in order, as the text it shows. The form presents
  // once per drawing outside its paint cycle, so this counts ShowCode calls as well as
  // naming what each one drew.
  void RecordDrawings() {
    form_->customPresent = [this] { drawings_.push_back(Name(BackBuffer())); };
  }
  std::string Name(const Shot& p) {
    if (p == Expected("")) return "background";
    for (std::uint32_t code = 0; code <= 0xFF; ++code)
      if (p == Expected(KeyCodeText(code))) return KeyCodeText(code);
    for (std::uint32_t code = 0x1001; code <= 0x1005; ++code)
      if (p == Expected(KeyCodeText(code))) return KeyCodeText(code);
    return "a picture of no code";
  }
  const Shot& Expected(const std::string& text) {
    auto it = expected_.find(text);
    if (it == expected_.end()) it = expected_.emplace(text, Rendered(text)).first;
    return it->second;
  }

  KeyCodeWindow* form_ = nullptr;
  std::vector<std::string> drawings_;

 private:
  std::map<std::string, Shot> expected_;
};

TEST_F(KeyCodeWindowTest, WindowIsAnEmptyUtilityWindowAt192x107SizedToTheCodeText) {
  KeyCodeWindow* f = Create();
  SDL_Window* w = f->EnsureNativeWindow();
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Pellimor");
  EXPECT_TRUE(f->Visible());
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  EXPECT_EQ(x, 192);
  EXPECT_EQ(y, 107);
  const Uint32 flags = SDL_GetWindowFlags(w);
  EXPECT_NE(flags & SDL_WINDOW_UTILITY, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);

  const Size cell = CodeCell();
  ASSERT_GT(cell.width, 0);
  EXPECT_EQ(f->Width(), cell.width);
  EXPECT_EQ(f->Height(), cell.height);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w, &cw, &ch);
  EXPECT_EQ(cw, cell.width);
  EXPECT_EQ(ch, cell.height);

  EXPECT_TRUE(BackBuffer() == Expected("")) << "the window starts empty";
  EXPECT_TRUE(WindowPicture(w) == Expected(""));
}

TEST_F(KeyCodeWindowTest, ShowCodeDrawsExactlyTheCodeTextOntoTheWindowAtOnce) {
  KeyCodeWindow* f = Create();
  struct Case {
    std::uint16_t code;
    const char* text;
  };
  for (const Case& c : {Case{0x000D, "000D"}, Case{0x1001, "1001"}, Case{0xFFFF, "FFFF"}}) {
    SCOPED_TRACE(c.text);
    f->Repaint();
    ASSERT_TRUE(BackBuffer() == Expected(""));
    ASSERT_FALSE(Expected(c.text) == Expected("")) << "the reference must show some text";
    f->ShowCode(c.code);
    EXPECT_TRUE(BackBuffer() == Expected(c.text)) << "back buffer shows " << Name(BackBuffer());
    // No paint cycle and no message loop: the drawing is on the window already.
    EXPECT_TRUE(WindowPicture(f->EnsureNativeWindow()) == Expected(c.text));
  }
}

TEST_F(KeyCodeWindowTest, ANewCodeCoversThePreviousOneCompletely) {
  KeyCodeWindow* f = Create();
  struct Case {
    std::uint16_t first, second;
    const char* text;  // of the second
  };
  // Wide glyphs under narrow ones and the reverse: nothing of the first may show through.
  for (const Case& c :
       {Case{0x1001, 0x000D, "000D"}, Case{0xFFFF, 0x1111, "1111"}, Case{0x1111, 0x8888, "8888"}}) {
    SCOPED_TRACE(c.text);
    f->Repaint();
    f->ShowCode(c.first);
    ASSERT_FALSE(BackBuffer() == Expected(c.text));
    f->ShowCode(c.second);
    EXPECT_TRUE(BackBuffer() == Expected(c.text)) << "shows " << Name(BackBuffer());
    EXPECT_TRUE(WindowPicture(f->EnsureNativeWindow()) == Expected(c.text));
  }
}

TEST_F(KeyCodeWindowTest, ARepaintShowsTheEmptyBackgroundUntilTheNextInput) {
  KeyCodeWindow* f = Create();
  f->ShowCode(0xFFFF);
  ASSERT_TRUE(BackBuffer() == Expected("FFFF"));
  f->Repaint();
  EXPECT_TRUE(BackBuffer() == Expected("")) << "shows " << Name(BackBuffer());
  EXPECT_TRUE(WindowPicture(f->EnsureNativeWindow()) == Expected(""));

  // Uncovering the window: the window system asks for a paint.
  f->ShowCode(0x1003);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = Win();
  SDL_PushEvent(&e);
  Pump();
  EXPECT_TRUE(WindowPicture(f->EnsureNativeWindow()) == Expected(""));

  PushKey(SDL_SCANCODE_RETURN, Win());
  Pump();
  EXPECT_TRUE(WindowPicture(f->EnsureNativeWindow()) == Expected("000D"));
}

struct InputCase {
  const char* what;
  void (*push)(std::uint32_t win);
  std::vector<std::string> drawn;
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.what; }
};

class KeyCodeWindowInputTest : public KeyCodeWindowTest {
 protected:
  void Check(const std::vector<InputCase>& cases) {
    Create();
    RecordDrawings();
    for (const InputCase& c : cases) {
      SCOPED_TRACE(c.what);
      drawings_.clear();
      c.push(Win());
      Pump();
      EXPECT_EQ(drawings_, c.drawn);
    }
  }
};

TEST_F(KeyCodeWindowInputTest, EachKeyDownDrawsItsKeyCodeOnce) {
  Check({
      {"Enter", [](std::uint32_t w) { PushKey(SDL_SCANCODE_RETURN, w); }, {"000D"}},
      {"Esc", [](std::uint32_t w) { PushKey(SDL_SCANCODE_ESCAPE, w); }, {"001B"}},
      {"A", [](std::uint32_t w) { PushKey(SDL_SCANCODE_A, w); }, {"0041"}},
      {"Shift+A", [](std::uint32_t w) { PushKey(SDL_SCANCODE_A, w, KMOD_LSHIFT); }, {"0041"}},
      {"Ctrl+A", [](std::uint32_t w) { PushKey(SDL_SCANCODE_A, w, KMOD_RCTRL); }, {"0041"}},
      {"Shift alone",
       [](std::uint32_t w) { PushKey(SDL_SCANCODE_LSHIFT, w, KMOD_LSHIFT); },
       {"0010"}},
      {"Alt alone", [](std::uint32_t w) { PushKey(SDL_SCANCODE_LALT, w, KMOD_LALT); }, {"0012"}},
      {"F10", [](std::uint32_t w) { PushKey(SDL_SCANCODE_F10, w); }, {"0079"}},
      // Each arrow press is one key, as every other.
      {"Left", [](std::uint32_t w) { PushKey(SDL_SCANCODE_LEFT, w); }, {"0025"}},
      {"Up", [](std::uint32_t w) { PushKey(SDL_SCANCODE_UP, w); }, {"0026"}},
      {"Right", [](std::uint32_t w) { PushKey(SDL_SCANCODE_RIGHT, w); }, {"0027"}},
      {"Down", [](std::uint32_t w) { PushKey(SDL_SCANCODE_DOWN, w); }, {"0028"}},
      {"Tab", [](std::uint32_t w) { PushKey(SDL_SCANCODE_TAB, w); }, {"0009"}},
      {"play/pause", [](std::uint32_t w) { PushKey(SDL_SCANCODE_AUDIOPLAY, w); }, {"00B3"}},
      {"held A repeating",
       [](std::uint32_t w) {
         PushKey(SDL_SCANCODE_A, w);
         PushRepeat(SDL_SCANCODE_A, w);
         PushRepeat(SDL_SCANCODE_A, w);
       },
       {"0041", "0041", "0041"}},
      {"key release", [](std::uint32_t w) { PushKeyUp(SDL_SCANCODE_RETURN, w); }, {}},
      {"key without a code", [](std::uint32_t w) { PushKey(SDL_SCANCODE_INTERNATIONAL1, w); }, {}},
  });
}

TEST_F(KeyCodeWindowInputTest, ButtonsAndWheelDrawTheirCodesOncePerEvent) {
  Check({
      {"left", [](std::uint32_t w) { PushButton(SDL_BUTTON_LEFT, w); }, {"1001"}},
      {"middle", [](std::uint32_t w) { PushButton(SDL_BUTTON_MIDDLE, w); }, {"1002"}},
      {"right", [](std::uint32_t w) { PushButton(SDL_BUTTON_RIGHT, w); }, {"1003"}},
      {"double click",
       [](std::uint32_t w) {
         PushButton(SDL_BUTTON_LEFT, w, SDL_MOUSEBUTTONDOWN, 1);
         PushButton(SDL_BUTTON_LEFT, w, SDL_MOUSEBUTTONUP, 1);
         PushButton(SDL_BUTTON_LEFT, w, SDL_MOUSEBUTTONDOWN, 2);
         PushButton(SDL_BUTTON_LEFT, w, SDL_MOUSEBUTTONUP, 2);
       },
       {"1001", "1001"}},
      {"side button", [](std::uint32_t w) { PushButton(SDL_BUTTON_X1, w); }, {}},
      {"button release",
       [](std::uint32_t w) { PushButton(SDL_BUTTON_LEFT, w, SDL_MOUSEBUTTONUP); },
       {}},
      {"wheel three notches toward the user", [](std::uint32_t w) { PushWheel(-3, w); }, {"1004"}},
      {"wheel one notch away", [](std::uint32_t w) { PushWheel(1, w); }, {"1005"}},
      {"wheel away, reported flipped",
       [](std::uint32_t w) { PushWheel(-1, w, 0, SDL_MOUSEWHEEL_FLIPPED); },
       {"1005"}},
      {"sideways wheel only", [](std::uint32_t w) { PushWheel(0, w, 2); }, {}},
  });
}

// The codes Korvalen's folder list receives for the same toolkit events. Its DoKey can only be
// watched through a command, so each case binds just the expected code to DOWN in a fresh
// list over a three-entry folder: the cursor lands on entry 1 exactly when the list
// received that code once (any other code does nothing, a second call would reach entry 2).
// Both windows share one dispatcher and key table; this pins that they also agree on arrows,
// buttons and the wheel.
class ViewerListTest : public KeyCodeWindowTest, public ::testing::WithParamInterface<InputCase> {
 public:
  static std::vector<InputCase> Cases() {
    return {
        {"Enter", [](std::uint32_t w) { PushKey(SDL_SCANCODE_RETURN, w); }, {"000D"}},
        {"Esc", [](std::uint32_t w) { PushKey(SDL_SCANCODE_ESCAPE, w); }, {"001B"}},
        {"A", [](std::uint32_t w) { PushKey(SDL_SCANCODE_A, w); }, {"0041"}},
        {"Shift+A", [](std::uint32_t w) { PushKey(SDL_SCANCODE_A, w, KMOD_LSHIFT); }, {"0041"}},
        {"Shift alone",
         [](std::uint32_t w) { PushKey(SDL_SCANCODE_LSHIFT, w, KMOD_LSHIFT); },
         {"0010"}},
        {"Up", [](std::uint32_t w) { PushKey(SDL_SCANCODE_UP, w); }, {"0026"}},
        {"F10", [](std::uint32_t w) { PushKey(SDL_SCANCODE_F10, w); }, {"0079"}},
        {"Tab", [](std::uint32_t w) { PushKey(SDL_SCANCODE_TAB, w); }, {"0009"}},
        {"play/pause", [](std::uint32_t w) { PushKey(SDL_SCANCODE_AUDIOPLAY, w); }, {"00B3"}},
        {"left", [](std::uint32_t w) { PushButton(SDL_BUTTON_LEFT, w); }, {"1001"}},
        {"middle", [](std::uint32_t w) { PushButton(SDL_BUTTON_MIDDLE, w); }, {"1002"}},
        {"right", [](std::uint32_t w) { PushButton(SDL_BUTTON_RIGHT, w); }, {"1003"}},
        {"wheel toward", [](std::uint32_t w) { PushWheel(-1, w); }, {"1004"}},
        {"wheel away", [](std::uint32_t w) { PushWheel(1, w); }, {"1005"}},
    };
  }
};

TEST_P(ViewerListTest, KorvalenListReceivesTheCodePellimorShows) {
  const InputCase& c = GetParam();
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) WriteFile(std::string("root/") + name);
  WriteIni("[Config]\nDirRoot=" + Path("root") + "\n[DirList_Key]\n" + c.drawn.at(0) + "=DOWN\n");
  ListForm& listForm = CreateKorvalenForms(*app_, ExePath()).list;
  Create();
  RecordDrawings();
  drawings_.clear();
  listForm.ReadFolder();
  ASSERT_EQ(listForm.GetState().entries->size(), 3u);
  ASSERT_EQ(listForm.GetState().cursor.cursor, 0);

  c.push(SDL_GetWindowID(listForm.EnsureNativeWindow()));
  Pump();
  EXPECT_EQ(listForm.GetState().cursor.cursor, 1)
      << "the list received " << c.drawn[0] << " " << listForm.GetState().cursor.cursor << " times";
  EXPECT_TRUE(drawings_.empty()) << "an event for the list reached Pellimor's window";

  c.push(Win());
  Pump();
  EXPECT_EQ(drawings_, c.drawn);
  EXPECT_EQ(listForm.GetState().cursor.cursor, 1);
  EXPECT_FALSE(app_->Terminated());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ViewerListTest, ::testing::ValuesIn(ViewerListTest::Cases()),
                         NameFromWhat());

}  // namespace
}  // namespace kv::test
