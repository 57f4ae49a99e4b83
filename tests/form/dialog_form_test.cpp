// The confirmation dialog on its own (measuring, placing, painting, answering) and the
// folder list's deletion through it.

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/list/list_form.h"
#include "korvalen/player/player_form.h"
#include "tests/fixtures/watchdog.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

// Colours are packed with red in the low byte, so 0x603010 reads as blue 0x60, green 0x30, red
// 0x10. The three channels differ, so a swapped channel order shows, and the three colours differ
// from each other, so a pixel can be classed by equality alone.
constexpr Color kBack = 0x603010;    // red 0x10, green 0x30, blue 0x60
constexpr Color kBorder = 0x00FFFF;  // yellow
constexpr Color kInk = 0xFF00FF;     // magenta
// The deletion tests compare this text with the prompt the list form builds itself, so they need a
// file called movie.avi.
const std::string kQuestion = "\"movie.avi\"を削除しますか？";
const std::string kError = "エラーが発生しました";

// Brings a packed colour into the form PixelAt returns, so expected and painted pixels compare
// directly.
Rgb ToRgb(Color c) {
  return {RedOf(c), GreenOf(c), BlueOf(c)};
}

// A modal loop that a faulty form never ends would hang the whole run; the watchdog ends it
// with a termination request instead, so the test fails on the result.
class DialogWatchdog : public Watchdog {
 public:
  // Ending by termination makes the modal loop answer Cancel, which some tests expect anyway.
  // Users of this guard therefore also check that the application was not terminated.
  DialogWatchdog() : Watchdog(8, TerminateApplication) {}
};

// Input events still waiting in the queue: a modal loop that ended early leaves some behind.
int QueuedInput() {
  // A null buffer with SDL_PEEKEVENT counts the matching events and leaves them queued. The type
  // range runs from key-down to mouse wheel, so window events do not count.
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

// A copy of one painted frame, stored row by row without padding. px stays empty when the frame
// was too large to copy, and At does no bounds check, so check w and h first.
struct Shot {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Rgb At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

class DialogTest : public FormTest {
 protected:
  DeleteDialog* CreateDialog() {
    dialog_ = app_->CreateForm<DeleteDialog>();
    dialog_->keyBindings = &keys_;
    dialog_->prompt = kQuestion;
    dialog_->fontName = "ＭＳ Ｐゴシック";
    dialog_->fontColor = kInk;
    dialog_->backColor = kBack;
    dialog_->borderColor = kBorder;
    dialog_->margin = 12;
    // Keep what each paint leaves in the back buffer; the window hides when the loop ends.
    dialog_->onPaint = [this, paint = dialog_->onPaint] {
      paint();
      const PixelBuffer& t = dialog_->GetCanvas().Target();
      shot_ = Shot{t.width, t.height, {}};
      if (std::int64_t{t.width} * t.height > 4'000'000) return;  // only huge-margin boxes
      for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) shot_.px.push_back(PixelAt(t, x, y));
    };
    return dialog_;
  }
  std::uint32_t DialogWin() { return SDL_GetWindowID(dialog_->EnsureNativeWindow()); }
  // Shows the dialog once, answered by Esc (bound to CANCEL).
  ModalResult ShowAndCancel() {
    PushKey(SDL_SCANCODE_ESCAPE);
    return ShowModal();
  }
  ModalResult ShowModal() {
    DialogWatchdog guard;
    const ModalResult r = dialog_->ShowModal();
    EXPECT_FALSE(app_->Terminated()) << "the dialog did not close by itself";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    return r;
  }
  // The prompt's extent as a canvas with the given face measures it at the default size.
  static Size Extent(const std::string& face, const std::string& text) {
    Canvas c;
    c.font.name = face;
    c.font.size = 0;
    return c.MeasureText(text);
  }

  // The mixed spellings check that command words match in any letter case. The codes are
  // hexadecimal: 0026 is the up arrow, 1001 the left button and 1004 the wheel turned toward the
  // user. PLAY is a binding the dialog has to ignore.
  DialogKeyBindings keys_{{{"000D", "select"},
                           {"001B", "Cancel"},
                           {"0026", "SELECT"},
                           {"0042", "PLAY"},
                           {"1001", "SELECT"},
                           {"1004", "CANCEL"}},
                          kDialogCommandWords};
  DeleteDialog* dialog_ = nullptr;
  Shot shot_;
};

// One dialog per margin, painted once.
class DialogMarginTest : public DialogTest, public ::testing::WithParamInterface<int> {};

// Each pixel is put in one of three zones: the one-pixel frame, the text cell, or the gap between
// them. With margin 12 the box is 24 pixels wider and higher than the text, and no frame pixel
// lies in the text cell, so every frame pixel must have the border colour.
TEST_P(DialogMarginTest, PaintsFrameOnTheEdgeFillInsideAndTextOnlyInsideTheMargin) {
  const int margin = GetParam();
  CreateDialog()->margin = margin;
  ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
  const Size text = Extent("ＭＳ Ｐゴシック", kQuestion);
  ASSERT_EQ(shot_.w, text.width + 2 * margin);
  ASSERT_EQ(shot_.h, text.height + 2 * margin);
  const Rgb back = ToRgb(kBack), border = ToRgb(kBorder), ink = ToRgb(kInk);
  int inkPixels = 0, marked = 0, frameCovered = 0;
  for (int y = 0; y < shot_.h; ++y) {
    for (int x = 0; x < shot_.w; ++x) {
      const Rgb c = shot_.At(x, y);
      const bool frame = x == 0 || y == 0 || x == shot_.w - 1 || y == shot_.h - 1;
      const bool inText =
          x >= margin && y >= margin && x < margin + text.width && y < margin + text.height;
      if (c == ink) ++inkPixels;
      // Counts whatever differs from the background, so glyph pixels that are not the pure font
      // colour are included.
      if (inText && c != back) ++marked;
      if (frame && c != border) {
        // The text is written last, so only its ink may cover the frame, and only when the
        // text cell reaches the edge.
        ASSERT_TRUE(inText) << x << "," << y << " " << c;
        // A background pixel on the frame would mean that the fill came after the frame, or that
        // the text was drawn with an opaque cell behind it.
        ASSERT_NE(c, back) << x << "," << y;
        ++frameCovered;
      } else if (!frame && !inText) {
        // Between frame and text cell nothing but the fill may show, so a prompt drawn off its
        // place is caught here.
        ASSERT_EQ(c, back) << x << "," << y;
      }
    }
  }
  // Both counts are loose lower bounds, so they do not depend on the exact glyph shapes.
  EXPECT_GT(inkPixels, 20) << "the prompt is drawn in the font colour";
  EXPECT_GT(marked, 300) << "the whole prompt is drawn, not a few glyphs";
  if (margin > 0) {
    EXPECT_EQ(frameCovered, 0);
  }
}

// 12 leaves a gap around the text, 1 puts the text cell directly inside the frame, and 0 lets the
// text cell cover the frame.
INSTANTIATE_TEST_SUITE_P(Margins, DialogMarginTest, ::testing::Values(12, 1, 0));

TEST_F(DialogTest, EachShowIsSizedToItsPromptAndCentredOnTheMonitor) {
  CreateDialog();
  const Rect m = Monitors::Bounds(0);
  std::vector<int> widths;
  for (const std::string& prompt : {kQuestion, kError, std::string("\"a\"を削除しますか？")}) {
    SCOPED_TRACE(prompt);
    dialog_->prompt = prompt;
    ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
    const Size text = Extent("ＭＳ Ｐゴシック", prompt);
    EXPECT_EQ(dialog_->Width(), text.width + 2 * 12);
    EXPECT_EQ(dialog_->Height(), text.height + 2 * 12);
    EXPECT_EQ(dialog_->Left(), m.left + (m.Width() - dialog_->Width()) / 2);
    EXPECT_EQ(dialog_->Top(), m.top + (m.Height() - dialog_->Height()) / 2);
    // The native window follows, and what was painted has the window's size.
    int w = 0, h = 0;
    SDL_GetWindowSize(dialog_->EnsureNativeWindow(), &w, &h);
    EXPECT_EQ(w, dialog_->Width());
    EXPECT_EQ(h, dialog_->Height());
    EXPECT_EQ(shot_.w, dialog_->Width());
    widths.push_back(dialog_->Width());
  }
  EXPECT_NE(widths[0], widths[1]);
  EXPECT_NE(widths[1], widths[2]);
}

TEST_F(DialogTest, AMonitorOutsideTheListMeansMonitorZero) {
  CreateDialog();
  ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
  // The first show, with the monitor setting untouched, gives the reference box for the rest.
  const Rect onZero{dialog_->Left(), dialog_->Top(), dialog_->Left() + dialog_->Width(),
                    dialog_->Top() + dialog_->Height()};
  // Count() is the first index past the end and -1 the last one before the start; the two extremes
  // catch arithmetic done on the index before it is checked.
  for (std::int32_t monitor : {-1, Monitors::Count(), INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(monitor);
    dialog_->monitor = monitor;
    ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
    EXPECT_EQ((Rect{dialog_->Left(), dialog_->Top(), dialog_->Left() + dialog_->Width(),
                    dialog_->Top() + dialog_->Height()}),
              onZero);
  }
}

TEST_F(DialogTest, AnEmptyFontNameKeepsThePreviousFace) {
  // Narrow letters: the proportional and the fixed-pitch face measure them differently.
  const std::string prompt = "\"iiiiiiiiiiii.avi\"";
  const int proportional = Extent("ＭＳ Ｐゴシック", prompt).width + 2 * 12;
  const int fixed = Extent("ＭＳ ゴシック", prompt).width + 2 * 12;
  // If the system substitutes one font for both faces, the widths agree and the steps below would
  // prove nothing.
  ASSERT_NE(proportional, fixed) << "the two faces must differ for this test to mean anything";
  CreateDialog();
  dialog_->prompt = prompt;
  struct Step {
    const char* face;
    int width;
  };
  // The order matters: each empty name is judged by the step before it. The third step expects the
  // fixed face to stay, so falling back to the designed face on an empty name would fail there.
  const Step steps[] = {
      {"", proportional},  // the designed face before any other was given
      {"ＭＳ ゴシック", fixed}, {"", fixed}, {"ＭＳ Ｐゴシック", proportional}, {"", proportional},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("face '") + s.face + "'");
    dialog_->fontName = s.face;
    ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
    EXPECT_EQ(dialog_->Width(), s.width);
  }
}

// The margin is added on both sides, so extreme values would overflow a 32-bit size and large
// negative ones give a size below zero.
TEST_F(DialogTest, AnyMarginGivesABoundedBoxCentredOnTheMonitor) {
  CreateDialog();
  const Rect m = Monitors::Bounds(0);
  for (std::int32_t margin : {INT32_MAX, INT32_MIN, -100000}) {
    SCOPED_TRACE(margin);
    dialog_->margin = margin;
    ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
    const Size text = Extent("ＭＳ Ｐゴシック", kQuestion);
    // Computed in 64 bits: INT32_MAX adds 4294967294 to the text width, and INT32_MIN takes
    // 4294967296 from it.
    const std::int64_t wanted = std::int64_t{text.width} + 2 * std::int64_t{margin};
    // The window itself is at least one pixel wide, even when the wanted size is negative.
    EXPECT_EQ(dialog_->Width(), std::clamp<std::int64_t>(wanted, 1, kMaxDialogSide));
    // The size is bounded and the box stays centred on its (bounded) size.
    const std::int64_t side = std::clamp<std::int64_t>(wanted, -kMaxDialogSide, kMaxDialogSide);
    EXPECT_EQ(dialog_->Left(), m.left + (m.Width() - side) / 2);
  }
}

TEST_F(DialogTest, AFaceNameIsCutTo31Bytes) {
  CreateDialog();
  // Each x is one byte, so the cut at 31 does not fall inside a character.
  dialog_->fontName = std::string(40, 'x');
  ASSERT_EQ(ShowAndCancel(), ModalResult::Cancel);
  EXPECT_EQ(dialog_->GetCanvas().font.name, std::string(31, 'x'));
}

TEST_F(DialogTest, OnlySelectAndCancelCloseIt) {
  CreateDialog();
  // The id is read once and copied into the lambdas, which works because all cases show the same
  // form.
  const std::uint32_t win = DialogWin();
  struct Case {
    const char* what;
    std::function<void()> push;
    ModalResult expected;
  };
  const Case cases[] = {
      {"Enter bound to select", [] { PushKey(SDL_SCANCODE_RETURN); }, ModalResult::Ok},
      {"Shift+Enter is Enter", [] { PushKey(SDL_SCANCODE_RETURN, 0, KMOD_LSHIFT); },
       ModalResult::Ok},
      {"Esc bound to Cancel", [] { PushKey(SDL_SCANCODE_ESCAPE); }, ModalResult::Cancel},
      {"left button bound to SELECT", [win] { PushButton(SDL_BUTTON_LEFT, win); }, ModalResult::Ok},
      {"wheel toward the user bound to CANCEL", [win] { PushWheel(-3, win); }, ModalResult::Cancel},
      {"unbound keys, a word of another window, buttons, wheel away, then Enter",
       [win] {
         // All events up to the last must leave the dialog open. Had the right button closed it,
         // the events after it would still be queued and the QueuedInput check would fail.
         PushKey(SDL_SCANCODE_A);
         PushKey(SDL_SCANCODE_B);  // bound to PLAY, not a word of the dialog
         PushKey(SDL_SCANCODE_SPACE);
         PushKey(SDL_SCANCODE_DOWN);  // an arrow without a binding
         PushButton(SDL_BUTTON_RIGHT, win);
         PushButton(SDL_BUTTON_MIDDLE, win);
         PushWheel(2, win);
         PushKey(SDL_SCANCODE_RETURN);
       },
       ModalResult::Ok},
      {"the same, then Esc",
       [win] {
         PushKey(SDL_SCANCODE_A);
         PushButton(SDL_BUTTON_RIGHT, win);
         PushWheel(1, win);
         PushKey(SDL_SCANCODE_ESCAPE);
       },
       ModalResult::Cancel},
      {"up arrow bound to SELECT", [] { PushKey(SDL_SCANCODE_UP); }, ModalResult::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.push();
    EXPECT_EQ(ShowModal(), c.expected);
    EXPECT_EQ(QueuedInput(), 0) << "the dialog closed before its closing event";
    EXPECT_FALSE(dialog_->Visible());
    // Handles what the closing left in the queue, so the next case starts without it.
    Pump();
  }
}

TEST_F(DialogTest, TerminationWhileShownAnswersCancel) {
  CreateDialog();
  // Terminated before the show, so no input is needed to end the loop. The fixture's ShowModal is
  // bypassed because it treats termination as a failure.
  app_->Terminate();
  EXPECT_EQ(dialog_->ShowModal(), ModalResult::Cancel);
  EXPECT_FALSE(dialog_->Visible());
}

// ---- deletion from the list ----

class DeleteTest : public FormTest {
 protected:
  ListForm* Create() {
    forms_.emplace(CreateKorvalenForms(*app_, ExePath()));
    main_ = &forms_->list;
    CountPaints(*main_);
    DeleteDialog& d = forms_->deleteDialog;
    d.onShow = [this, &d, show = d.onShow] {
      prompts_.push_back(d.prompt);
      // Each box's answer is queued as it shows: the error comes once the deletion thread
      // has answered, after the list has turned its loop.
      if (!answers_.empty()) {
        PushKey(answers_.front());
        answers_.erase(answers_.begin());
      }
      if (onShow_) onShow_();
      show();
    };
    Pump();
    main_->ReadFolder();
    return main_;
  }
  // Turns the message loop until the deletion or listing under way has arrived (a deletion
  // is followed by a listing, or by the error shown from the loop).
  void Settle() {
    EXPECT_TRUE(PumpUntil([this] { return !main_->GetState().busy; }, 10)) << "no answer";
  }
  ListForm::State State() const { return main_->GetState(); }
  const DeleteDialog& Dialog() const { return forms_->deleteDialog; }
  void WriteStandardIni() {
    WriteIni("[Config]\nDirRoot=" + Path("root") +
             "\nDirList_ParentDir=..\nDialog_BackColor=6303760\nDialog_Margin=8\n"
             "[DirList_Key]\n0D=SELECT\n28=DOWN\n2E=DELETE\n"
             "[Dialog_Key]\n0D=SELECT\n1B=CANCEL\n");
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const ListEntry& e : *State().entries) n.push_back(e.name);
    return n;
  }
  void CursorTo(const std::string& name) {
    const std::vector<std::string> n = Names();
    const auto at = std::find(n.begin(), n.end(), name);
    ASSERT_NE(at, n.end()) << name;
    while (State().cursor.cursor < at - n.begin()) main_->DoKey(0x28);
  }
  std::string NameAtCursor() const {
    return (*State().entries)[static_cast<std::size_t>(State().cursor.cursor)].name;
  }
  // DELETE with the dialog's answers queued first (window 0 reaches the modal form).
  void Delete(std::initializer_list<SDL_Scancode> answers) {
    answers_.assign(answers);
    DialogWatchdog guard;
    main_->DoKey(0x2E);
    Settle();
    EXPECT_FALSE(app_->Terminated()) << "a dialog did not close by itself";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_TRUE(answers_.empty()) << "fewer dialogs were shown than answers given";
    EXPECT_EQ(QueuedInput(), 0);
    Pump();  // answers meant for a dialog that never came are dropped here
  }
  bool OnDisk(const std::string& rel) const { return fs::exists(Path(rel)); }

  std::optional<KorvalenForms> forms_;
  ListForm* main_ = nullptr;
  std::vector<std::string> prompts_;
  std::vector<SDL_Scancode> answers_;  // queued one by one as the boxes show
  std::function<void()> onShow_;
};

struct NothingToDelete {
  const char* what;
  std::vector<std::string> dirs, files;
  const char* enter;     // a folder to step into first, or nullptr
  const char* cursorOn;  // the entry to put the cursor on, or nullptr
  friend void PrintTo(const NothingToDelete& c, std::ostream* os) { *os << c.what; }
};
// The parent case first enters sub, so that .. is listed; the empty list has no entry to put the
// cursor on.
const NothingToDelete kNothingToDelete[] = {
    {"a folder", {"root/sub"}, {"root/a.avi"}, nullptr, "sub"},
    {"the parent entry", {"root/sub"}, {"root/sub/b.avi"}, "sub", ".."},
    {"an empty list", {"root"}, {}, nullptr, nullptr},
};

class DeleteNothingTest : public DeleteTest,
                          public ::testing::WithParamInterface<NothingToDelete> {};

TEST_P(DeleteNothingTest, WithoutAFileUnderTheCursorNoDialogAndNothingChanges) {
  const NothingToDelete& c = GetParam();
  for (const std::string& d : c.dirs) MakeDir(d);
  for (const std::string& f : c.files) WriteFile(f, "x");
  WriteStandardIni();
  ListForm* f = Create();
  if (c.enter != nullptr) {
    CursorTo(c.enter);
    f->DoKey(0x0D);
    Settle();
  }
  if (c.cursorOn != nullptr) CursorTo(c.cursorOn);
  const EntryList* list = State().entries;
  const std::vector<std::string> names = Names();
  const CursorState cursor = State().cursor;
  const int paints = paints_;
  PushKey(SDL_SCANCODE_RETURN);  // would confirm a dialog shown by mistake
  DialogWatchdog guard;
  f->DoKey(0x2E);
  Pump();
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(paints_, paints);
  EXPECT_EQ(State().entries, list) << "the folder was read again";
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(State().cursor, cursor);
  for (const std::string& d : c.dirs) EXPECT_TRUE(OnDisk(d)) << d;
  for (const std::string& file : c.files) EXPECT_TRUE(OnDisk(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteNothingTest, ::testing::ValuesIn(kNothingToDelete),
                         NameFromWhat());

TEST_F(DeleteTest, CancelKeepsTheFileAndDoesNotRepaint) {
  WriteFile("root/movie.avi", "x");
  WriteFile("root/other.avi", "x");
  WriteStandardIni();
  Create();
  CursorTo("movie.avi");
  const EntryList* list = State().entries;
  const CursorState cursor = State().cursor;
  // Taken after the cursor was moved, so paints caused by the moves do not count.
  const int paints = paints_;
  Delete({SDL_SCANCODE_ESCAPE});
  EXPECT_EQ(prompts_, std::vector<std::string>{kQuestion});
  EXPECT_TRUE(OnDisk("root/movie.avi"));
  EXPECT_EQ(State().entries, list);
  EXPECT_EQ(State().cursor, cursor);
  EXPECT_EQ(paints_, paints);
  // The dialog got the configured settings and the dialog's key bindings.
  const DeleteDialog& d = Dialog();
  EXPECT_EQ(d.backColor, 6303760u);
  EXPECT_EQ(d.margin, 8);
  EXPECT_EQ(d.fontSize, 0);
  // Compares addresses: the dialog must use the configuration's own bindings, not a copy of them.
  EXPECT_EQ(d.keyBindings, &State().config.dialog.keys);
  EXPECT_EQ(d.monitor, State().config.monitor);
}

struct DeletedEntry {
  const char* what;
  int files;
  int cursor;  // index of the entry deleted
  CursorState after;
  friend void PrintTo(const DeletedEntry& c, std::ostream* os) { *os << c.what; }
};
// Deleting index 1 of three leaves the cursor at 1, now on the entry that followed. Deleting index
// 2 leaves two entries, so the cursor drops to 1. With nothing left it rests at 0.
const DeletedEntry kDeletedEntries[] = {
    {"an entry in the middle", 3, 1, {1, 0}},
    {"the last entry", 3, 2, {1, 0}},
    {"the only entry at the root", 1, 0, {0, 0}},
};

class DeleteOkTest : public DeleteTest, public ::testing::WithParamInterface<DeletedEntry> {};

TEST_P(DeleteOkTest, OkDeletesForGoodRereadsAndSettlesTheCursor) {
  const DeletedEntry& c = GetParam();
  for (int i = 0; i < c.files; ++i) WriteFile("root/f" + std::to_string(i) + ".avi", "x");
  WriteStandardIni();
  ListForm* f = Create();
  while (State().cursor.cursor < c.cursor) f->DoKey(0x28);
  // The name is read from the list, so the test does not depend on the order in which the files
  // are listed.
  const std::string victim = NameAtCursor();
  std::vector<std::string> survivors = Names();
  std::erase(survivors, victim);
  const int paints = paints_;
  Delete({SDL_SCANCODE_RETURN});
  EXPECT_EQ(prompts_, std::vector<std::string>{"\"" + victim + "\"を削除しますか？"});
  EXPECT_FALSE(OnDisk("root/" + victim));
  for (const std::string& s : survivors) EXPECT_TRUE(OnDisk("root/" + s)) << s;
  EXPECT_EQ(Names(), survivors);
  EXPECT_EQ(State().cursor, c.after);
  // Deleting, reading again and settling the cursor must together cost a single paint.
  EXPECT_EQ(paints_, paints + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteOkTest, ::testing::ValuesIn(kDeletedEntries), NameFromWhat());

struct RefusedDeletion {
  const char* what;
  // Runs after the folder was read, so the list still shows the file as it was before the change.
  std::function<void(const std::string& file)> prepare;     // before DELETE
  std::function<void(const std::string& file)> whileAsked;  // while the question is shown
  bool staysOnDisk;
  friend void PrintTo(const RefusedDeletion& c, std::ostream* os) { *os << c.what; }
};
const RefusedDeletion kRefusedDeletions[] = {
    {"a read-only file",
     [](const std::string& file) {
       // On POSIX, removing a file depends on the folder's permissions, not the file's. The folder
       // stays writable, so the refusal has to come from the program's own check.
       fs::permissions(file,
                       fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                       fs::perm_options::remove);
     },
     nullptr, true},
    {"a file gone before the answer", nullptr, [](const std::string& file) { fs::remove(file); },
     false},
    {"a folder in the file's place", nullptr,
     [](const std::string& file) {
       // The path still exists afterwards, as an empty folder, and staysOnDisk is true because
       // that folder must survive too.
       fs::remove(file);
       fs::create_directory(file);
     },
     true},
};

class DeleteRefusedTest : public DeleteTest,
                          public ::testing::WithParamInterface<RefusedDeletion> {};

TEST_P(DeleteRefusedTest, ARefusedDeletionShowsTheErrorAndKeepsTheList) {
  const RefusedDeletion& c = GetParam();
  WriteFile("root/movie.avi", "x");
  WriteFile("root/other.avi", "x");
  WriteStandardIni();
  Create();
  CursorTo("movie.avi");
  const std::string file = Path("root/movie.avi");
  if (c.prepare) c.prepare(file);
  if (c.whileAsked)
    onShow_ = [this, &c, file] {
      // The hook also runs when the error is shown, with two prompts recorded by then; the change
      // must happen just once, during the question.
      if (prompts_.size() == 1) c.whileAsked(file);
    };
  const EntryList* list = State().entries;
  const std::vector<std::string> names = Names();
  const CursorState cursor = State().cursor;
  const int paints = paints_;
  // OK to the question; the error's answer (Cancel here) is not used.
  Delete({SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE});
  // The hook holds a reference to c from this test, so it is dropped as soon as the dialogs are
  // done.
  onShow_ = nullptr;
  EXPECT_EQ(prompts_, (std::vector<std::string>{kQuestion, kError}));
  EXPECT_EQ(OnDisk("root/movie.avi"), c.staysOnDisk);
  EXPECT_TRUE(OnDisk("root/other.avi"));
  EXPECT_EQ(State().entries, list) << "the folder was read again";
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(State().cursor, cursor);
  // Unlike Cancel, which causes no paint, a refused deletion repaints the list once although its
  // contents stay the same.
  EXPECT_EQ(paints_, paints + 1);
  // The error report reused every other setting of the question.
  EXPECT_EQ(Dialog().backColor, 6303760u);
  EXPECT_EQ(Dialog().margin, 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteRefusedTest, ::testing::ValuesIn(kRefusedDeletions),
                         NameFromWhat());

TEST_F(DeleteTest, TheDeleteKeyOfTheListWindowAsksAndTheDialogTakesTheAnswer) {
  WriteFile("root/movie.avi", "x");
  WriteStandardIni();
  ListForm* f = Create();
  // Esc is not bound in the list: had it reached the list, nothing would close the
  // dialog and the watchdog would end the run.
  PushKey(SDL_SCANCODE_DELETE, SDL_GetWindowID(f->EnsureNativeWindow()));
  PushKey(SDL_SCANCODE_ESCAPE);
  DialogWatchdog guard;
  Pump();
  EXPECT_FALSE(app_->Terminated());
  EXPECT_EQ(prompts_, std::vector<std::string>{kQuestion});
  EXPECT_TRUE(OnDisk("root/movie.avi"));
  EXPECT_FALSE(Dialog().Visible());
}

}  // namespace
}  // namespace kv::test
