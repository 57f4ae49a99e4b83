// The list window driven in-process: start-up, input, the composed list picture and
// which commands repaint.
#include "korvalen/list/list_form.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/list/folder_listing.h"
#include "korvalen/list/name_order.h"
#include "korvalen/player/player_form.h"
#include "tests/fixtures/keep_env.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

constexpr Rgb kBackground{0, 100, 200};  // blue 200, green 100, red 0
constexpr Rgb kBlended{0, 177, 100};     // half and half with the default green band

// Where the background picture lies on the window: pixels are read in the picture's own
// coordinates, also beyond its edges.
struct PictureOnWindow {
  PixelBuffer window;
  Point origin;
  Rgb At(int x, int y) const { return PixelAt(window, origin.x + x, origin.y + y); }
};

class ListFormTest : public FormTest {
 protected:
  ListForm* Create() {
    forms_.emplace(CreateKorvalenForms(*app_, ExePath()));
    main_ = &forms_->list;
    CountPaints(*main_);
    Pump();
    Settle();
    return main_;
  }
  // Turns the message loop until the listing or deletion under way has arrived.
  void Settle() {
    EXPECT_TRUE(PumpUntil([this] { return !main_->GetState().busy; }, 10)) << "no answer";
  }
  ListForm::State State() const { return main_->GetState(); }
  // The forms' onDestroy in the order the application runs them as it ends.
  std::vector<std::string> DestructionOrder() {
    std::vector<std::string> order;
    auto record = [&order](Form& form, std::string name) {
      form.onDestroy = [&order, name, destroy = form.onDestroy] {
        order.push_back(name);
        if (destroy) destroy();
      };
    };
    record(forms_->list, "list");
    record(forms_->player, "player");
    record(forms_->deleteDialog, "dialog");
    app_.reset();
    main_ = nullptr;
    forms_.reset();
    return order;
  }
  std::uint32_t Win() { return SDL_GetWindowID(main_->EnsureNativeWindow()); }
  // Config with a root folder in the temp dir and the usual bindings.
  void WriteStandardIni(const std::string& extra = "") {
    WriteIni("[Config]\nDirRoot=" + Path("root") + "\nBackGround=bg.bmp\nDirList_ParentDir=..\n" +
             extra +
             "[DirList_Key]\n0D=SELECT\n1B=cancel\n26=UP\n28=DOWN\n08=BACK\n21=PGDN\n22=PGUP\n"
             "2E=DELETE\n1001=SELECT\n1004=DOWN\n1005=UP\n50=PLAY\n");
  }
  void WriteBackground(int w, int h) {
    WriteBmp24(Path("bg.bmp"), w, h, [](int, int) { return kBackground; });
  }
  // The window after a whole repaint, seen from the centred picture's top-left corner
  // (halves truncated toward zero). The picture must lie inside the window.
  PictureOnWindow PictureShown() {
    main_->Repaint();
    const PixelBuffer window = main_->GetCanvas().Target();
    const Picture& background = State().background;
    const Point origin{(main_->Width() - background.Width()) / 2,
                       (main_->Height() - background.Height()) / 2};
    EXPECT_TRUE(origin.x >= 0 && origin.y >= 0 && window.width == main_->Width() &&
                window.height == main_->Height())
        << "the picture does not fit the window";
    return {window, origin};
  }
  static std::vector<std::string> Names(const ListForm& f) {
    std::vector<std::string> names;
    for (const ListEntry& e : *f.GetState().entries) names.push_back(e.name);
    return names;
  }

  std::optional<KorvalenForms> forms_;
  ListForm* main_ = nullptr;
};

TEST_F(ListFormTest, WithoutConfigurationTakesDefaultsAndReactsToNothing) {
  MakeDir("root");
  Create();
  EXPECT_EQ(State().config.rootFolder, "/");
  EXPECT_EQ(State().config.list.rows, 48);
  EXPECT_EQ(State().folder, "/");
  const int paints = paints_;
  const CursorState before = State().cursor;
  for (SDL_Scancode sc : {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN,
                          SDL_SCANCODE_UP, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_A})
    PushKey(sc, Win());
  PushButton(SDL_BUTTON_LEFT, Win());
  PushButton(SDL_BUTTON_RIGHT, Win());
  PushWheel(-1, Win());
  PushWheel(3, Win());
  Pump();
  EXPECT_FALSE(app_->Terminated());
  EXPECT_EQ(paints_, paints);
  EXPECT_EQ(State().cursor, before);
  EXPECT_EQ(State().folder, "/");
  EXPECT_TRUE(errors_.empty());
}

// One list window per configured monitor index; the machine has one monitor.
class ListFormMonitorTest : public ListFormTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(ListFormMonitorTest, MonitorOutOfRangeMeansMonitorZero) {
  WriteIni(std::string("[Config]\nMonitor=") + GetParam() + "\n");
  ListForm* f = Create();
  EXPECT_EQ(State().config.monitor, 0);
  const Rect m = Monitors::Bounds(0);
  EXPECT_EQ(f->Left(), m.left);
  EXPECT_EQ(f->Top(), m.top);
  EXPECT_EQ(f->Width(), m.Width());
  EXPECT_EQ(f->Height(), m.Height());
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, ListFormMonitorTest,
                         ::testing::Values("-1", "1", "0x7FFFFFFF"));

TEST_F(ListFormTest, ABackgroundOnlyInTheCurrentFolderIsNotUsed) {
  WriteIni("[Config]\nBackGround=bg.bmp\n");
  MakeDir("elsewhere");
  WriteBmp24(Path("elsewhere/bg.bmp"), 7, 5, [](int, int) { return kBackground; });
  const auto cwd = fs::current_path();
  fs::current_path(Path("elsewhere"));
  Create();
  fs::current_path(cwd);
  EXPECT_EQ(State().background.Width(), 1) << "a picture only in the current folder is not used";
}

TEST_F(ListFormTest, ABackgroundBesideTheExecutableIsFoundFromAnyCurrentFolder) {
  WriteIni("[Config]\nBackGround=bg.bmp\n");
  WriteBmp24(Path("bg.bmp"), 7, 5, [](int, int) { return kBackground; });
  MakeDir("elsewhere");
  const auto cwd = fs::current_path();
  fs::current_path(Path("elsewhere"));
  Create();
  fs::current_path(cwd);
  EXPECT_EQ(State().background.Width(), 7);
  EXPECT_EQ(State().background.Height(), 5);
}

TEST_F(ListFormTest, ABackgroundThatIsNoBmpGivesOneErrorAndStartUpGoesOn) {
  MakeDir("root");
  WriteStandardIni();
  WriteFile("bg.bmp", "this is a text file, not a picture\n");
  ListForm* f = Create();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].back(), '.');
  EXPECT_EQ(State().background.Width(), 1);
  EXPECT_EQ(State().folder, Path("root"));
  // Creation went on after the error: the player and the box were created too, after the
  // list, which stays the main form.
  EXPECT_EQ(app_->MainForm(), f);
  EXPECT_EQ(DestructionOrder(), (std::vector<std::string>{"dialog", "player", "list"}));
}

TEST_F(ListFormTest, TheListIsCreatedFirstAndDestroyedLast) {
  MakeDir("root");
  WriteStandardIni();
  ListForm* f = Create();
  EXPECT_EQ(app_->MainForm(), f);
  EXPECT_TRUE(f->Visible());
  EXPECT_FALSE(forms_->player.Visible());
  EXPECT_FALSE(forms_->deleteDialog.Visible());
  EXPECT_EQ(DestructionOrder(), (std::vector<std::string>{"dialog", "player", "list"}));
}

TEST_F(ListFormTest, EscapeBoundToCancelEndsTheLoop) {
  MakeDir("root");
  WriteStandardIni();
  Create();
  PushKey(SDL_SCANCODE_ESCAPE, Win());
  Pump();
  EXPECT_TRUE(app_->Terminated());
}

TEST_F(ListFormTest, ArrowKeyReachesDoKeyOnce) {
  for (int i = 0; i < 5; ++i) WriteFile("root/f" + std::to_string(i) + ".avi");
  WriteStandardIni();
  ListForm* f = Create();
  PushKey(SDL_SCANCODE_DOWN, Win());
  Pump();
  EXPECT_EQ(f->GetState().cursor.cursor, 1);
  PushWheel(-2, Win());  // one DOWN however many notches
  Pump();
  EXPECT_EQ(f->GetState().cursor.cursor, 2);
}

TEST_F(ListFormTest, BandOfRowTwoCoversExactlyColumns0To639AndLines20To29) {
  for (int i = 0; i < 5; ++i) WriteFile("root/f" + std::to_string(i) + ".avi");
  WriteStandardIni();
  WriteBackground(800, 600);
  ListForm* f = Create();
  f->DoKey(0x28);
  f->DoKey(0x28);
  ASSERT_EQ(State().cursor.cursor, 2);
  const PictureOnWindow p = PictureShown();
  // Columns left of the text margin and right of any short name carry only the band.
  for (int y = 15; y < 35; ++y) {
    SCOPED_TRACE(y);
    const bool inBand = y >= 20 && y <= 29;
    for (int x : {0, 5, 9, 400, 639}) EXPECT_EQ(p.At(x, y), inBand ? kBlended : kBackground);
    EXPECT_EQ(p.At(640, y), kBackground);
  }
}

TEST_F(ListFormTest, FoldersAndFilesAreDrawnInTheirColours) {
  MakeDir("root");
  WriteStandardIni("DirList_LineHeight=30\nDirList_FontSize=14\nDirList_Margin=4\n");
  WriteBmp24(Path("bg.bmp"), 300, 200, [](int, int) { return Rgb{0, 0, 0}; });
  ListForm* f = Create();
  // One folder and one file; which comes first is the file system's order.
  MakeDir("root/MMMM");
  WriteFile("root/WWWW.avi");
  f->ReadFolder();
  f->DoKey(0x28);  // cursor on row 1; look at the row without the band
  const auto& list = *State().entries;
  ASSERT_EQ(list.size(), 2u);
  f->DoKey(0x26);
  f->DoKey(0x26);
  const PictureOnWindow p = PictureShown();
  // Row 1 has no band: its brightest pixels are the text colour.
  const bool folderFirst = list[0].isDir;
  Rgb brightest{0, 0, 0};
  for (int y = 30; y < 60; ++y)
    for (int x = 0; x < 300; ++x) {
      const Rgb c = p.At(x, y);
      if (c.r + c.g + c.b > brightest.r + brightest.g + brightest.b) brightest = c;
    }
  if (folderFirst) {  // row 1 is the file: white
    EXPECT_GT(brightest.b, 200);
  } else {  // row 1 is the folder: yellow, no blue
    EXPECT_GT(brightest.r, 200);
    EXPECT_GT(brightest.g, 200);
    EXPECT_EQ(brightest.b, 0);
  }
}

TEST_F(ListFormTest, AClipPlayedToItsEndIsDrawnInThePlayedColourWithResumeOn) {
  MakeDir("root");
  MakeDir("state/korvalen");
  WriteFile("root/AAAA.avi");
  WriteFile("root/BBBB.avi");
  // The state file marks one of the two played; the list reads it at start.
  WriteFile("state/korvalen/positions", Path("root/AAAA.avi") + "\t1\t2\t0\t1\n");
  const KeepEnv state("XDG_STATE_HOME", Path("state").c_str());
  WriteStandardIni(
      "Play_Resume=1\nDirList_FontPlayedColor=0x0000FF\nDirList_LineHeight=30\n"
      "DirList_FontSize=14\nDirList_Margin=4\n");
  WriteBmp24(Path("bg.bmp"), 300, 200, [](int, int) { return Rgb{0, 0, 0}; });
  ListForm* f = Create();
  ASSERT_NE(State().resume, nullptr);
  EXPECT_TRUE(State().resume->PlayedToEnd(Path("root/AAAA.avi")));
  const auto& list = *State().entries;
  ASSERT_EQ(list.size(), 2u);
  // Each row in turn without the band: its brightest pixels are its text's colour.
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    f->DoKey(static_cast<KeyCode>(row == 0 ? 0x28 : 0x26));  // the band on the other row
    const PictureOnWindow p = PictureShown();
    Rgb brightest{0, 0, 0};
    for (int y = row * 30; y < row * 30 + 30; ++y)
      for (int x = 0; x < 300; ++x) {
        const Rgb c = p.At(x, y);
        if (c.r + c.g + c.b > brightest.r + brightest.g + brightest.b) brightest = c;
      }
    if (list[static_cast<std::size_t>(row)].name == "AAAA.avi") {  // played: red
      EXPECT_GT(brightest.r, 200);
      EXPECT_EQ(brightest.g, 0);
      EXPECT_EQ(brightest.b, 0);
    } else {  // the file colour: white
      EXPECT_GT(brightest.g, 200);
      EXPECT_GT(brightest.b, 200);
    }
  }
}

TEST_F(ListFormTest, APictureSmallerThanTheListClipsBandAndText) {
  for (int i = 0; i < 5; ++i) WriteFile("root/f" + std::to_string(i) + ".avi");
  WriteStandardIni();
  WriteBackground(100, 25);
  ListForm* f = Create();
  f->DoKey(0x28);
  f->DoKey(0x28);
  ASSERT_EQ(State().background.Width(), 100);
  ASSERT_EQ(State().background.Height(), 25);
  const PictureOnWindow p = PictureShown();
  EXPECT_EQ(p.At(99, 24), kBlended);
  EXPECT_EQ(p.At(0, 20), kBlended);
  EXPECT_EQ(p.At(99, 19), kBackground);
  // Beyond the picture the window keeps the form's black: the band and the rows stop at its
  // edges.
  const Rgb black{0, 0, 0};
  EXPECT_EQ(p.At(100, 24), black);
  EXPECT_EQ(p.At(99, 25), black);
  EXPECT_EQ(p.At(-1, 20), black);
}

TEST_F(ListFormTest, APictureLargerThanTheWindowIsCentredWithTruncatingHalves) {
  MakeDir("root");
  const Rect m = Monitors::Bounds(0);
  // One pixel wider than the window, two pixels taller: offsets 0 and -1.
  WriteIni("[Config]\nDirRoot=" + Path("root") + "\nBackGround=bg.bmp\nDirList_Lines=0\n");
  WriteBmp24(Path("bg.bmp"), m.Width() + 1, m.Height() + 2, [](int x, int y) {
    return Rgb{x & 0xFF, y & 0xFF, (x >> 8) * 16 + (y >> 8)};
  });
  ListForm* f = Create();
  f->Repaint();
  const PixelBuffer window = f->GetCanvas().Target();
  EXPECT_EQ(PixelAt(window, 0, 0), (Rgb{0, 1, 0}));
  EXPECT_EQ(PixelAt(window, 5, 7), (Rgb{5, 8, 0}));
}

TEST_F(ListFormTest, AnEmptyListShowsTheBandOnRowZeroAndNoText) {
  MakeDir("root");
  WriteStandardIni();
  WriteBackground(700, 100);
  Create();
  const PictureOnWindow p = PictureShown();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 700; ++x)
      ASSERT_EQ(p.At(x, y), y < 10 && x < 640 ? kBlended : kBackground) << x << "," << y;
}

// A key that only moves the cursor within the page repaints just the old and the new band;
// the window must then show exactly what a whole repaint shows.
struct CursorMoveCase {
  const char* what;
  std::string geometry;  // list settings
  int bgWidth, bgHeight;
  std::vector<std::uint16_t> keys;
};

void PrintTo(const CursorMoveCase& c, std::ostream* os) {
  *os << c.what;
}

class ListFormCursorMoveTest : public ListFormTest,
                               public ::testing::WithParamInterface<CursorMoveCase> {
 protected:
  std::vector<Rgb> Window() {
    const PixelBuffer p = main_->GetCanvas().Target();
    std::vector<Rgb> pixels;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) pixels.push_back(PixelAt(p, x, y));
    return pixels;
  }
};

TEST_P(ListFormCursorMoveTest, ShowsWhatAWholeRepaintShows) {
  const CursorMoveCase& c = GetParam();
  for (int i = 0; i < 30; ++i) WriteFile("root/clip " + std::to_string(100 + i) + ".avi");
  WriteStandardIni(c.geometry);
  WriteBmp24(Path("bg.bmp"), c.bgWidth, c.bgHeight, [](int x, int y) {
    return Rgb{x & 0xFF, y & 0xFF, (x ^ y) & 0xFF};
  });
  ListForm* f = Create();
  ASSERT_NE(f->GetCanvas().Target().bits, nullptr);
  for (const std::uint16_t key : c.keys) {
    SCOPED_TRACE("key " + std::to_string(key));
    const std::vector<Rgb> before = Window();
    const CursorState state = f->GetState().cursor;
    const int paints = paints_;
    f->DoKey(key);
    ASSERT_NE(f->GetState().cursor, state) << "the key moves the cursor";
    EXPECT_EQ(paints_, paints + 1);
    const std::vector<Rgb> shown = Window();
    EXPECT_NE(shown, before) << "the band moved on the screen";
    f->Repaint();
    const std::vector<Rgb> whole = Window();
    const auto diff = std::mismatch(shown.begin(), shown.end(), whole.begin());
    ASSERT_TRUE(diff.first == shown.end())
        << "first differing pixel at index " << (diff.first - shown.begin()) << ": " << *diff.first
        << " instead of " << *diff.second;
  }
}

constexpr std::uint16_t kDown = 0x28, kUp = 0x26, kPgDn = 0x21, kPgUp = 0x22;

INSTANTIATE_TEST_SUITE_P(
    Geometries, ListFormCursorMoveTest,
    ::testing::Values(
        CursorMoveCase{"picture smaller than the window",
                       "DirList_Left=20\nDirList_Top=30\nDirList_Width=200\nDirList_LineHeight=18\n"
                       "DirList_Lines=8\n",
                       400,
                       300,
                       {kDown, kDown, kUp, kPgDn, kPgUp}},
        CursorMoveCase{
            "picture larger than the window, list near its centre",
            "DirList_Left=200\nDirList_Top=150\nDirList_Width=500\nDirList_LineHeight=22\n"
            "DirList_Lines=10\n",
            1500,
            1000,
            {kDown, kDown, kDown, kUp}},
        CursorMoveCase{"band given right to left and bottom to top",
                       "DirList_Left=300\nDirList_Top=300\nDirList_Width=-250\n"
                       "DirList_LineHeight=-20\nDirList_Lines=6\n",
                       640,
                       480,
                       {kDown, kDown, kUp}},
        CursorMoveCase{
            "band partly off the picture's left edge",
            "DirList_Left=-40\nDirList_Top=10\nDirList_Width=120\nDirList_LineHeight=16\n"
            "DirList_Lines=5\n",
            300,
            200,
            {kDown, kPgDn}}),
    NameFromWhat());

TEST_F(ListFormTest, OnlyCommandsThatChangeThePictureRepaint) {
  MakeDir("root/sub");
  WriteFile("root/a.avi");
  WriteStandardIni();
  WriteBackground(640, 480);
  ListForm* f = Create();
  struct Case {
    const char* what;
    std::uint16_t code;
    bool repaints;
  };
  const Case cases[] = {
      {"UP on entry 0", 0x26, false},
      {"BACK at the root is refused", 0x08, false},
      {"unbound key", 0x41, false},
      {"a word of another window", 0x50, false},
      {"DOWN", 0x28, true},
      {"DOWN on the last entry", 0x28, false},
      {"PGUP on the last entry", 0x22, false},
      {"PGDN", 0x21, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = paints_;
    f->DoKey(c.code);
    EXPECT_EQ(paints_ - before, c.repaints ? 1 : 0);
  }
}

TEST_F(ListFormTest, SelectEntersAFolderAndBackReturnsToIt) {
  for (int i = 0; i < 3; ++i) WriteFile("root/f" + std::to_string(i) + ".avi");
  MakeDir("root/inner/deeper");
  WriteStandardIni();
  ListForm* f = Create();
  f->ReadFolder();
  const auto& list = *State().entries;
  std::int32_t inner = -1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == "inner") inner = static_cast<std::int32_t>(i);
  ASSERT_GE(inner, 0);
  while (State().cursor.cursor < inner) f->DoKey(0x28);
  const int before = paints_;
  f->DoKey(0x0D);
  Settle();
  EXPECT_EQ(State().folder, Path("root/inner/"));
  EXPECT_EQ(State().cursor, (CursorState{0, 0}));
  EXPECT_EQ(paints_, before + 1);
  ASSERT_EQ(State().entries->front().name, "..");
  f->DoKey(0x08);
  Settle();
  EXPECT_EQ(State().folder, Path("root/"));
  EXPECT_EQ(State().cursor.cursor, inner);
  // And at the root BACK is refused.
  f->DoKey(0x08);
  EXPECT_FALSE(State().busy);
  EXPECT_EQ(State().folder, Path("root/"));
}

TEST_F(ListFormTest, TheParentEntryIsListedOnlyBelowTheRootAndWhenItHasAText) {
  MakeDir("root/sub");
  WriteFile("root/sub/a.avi");
  struct Case {
    const char* what;
    std::string root;  // DirRoot as configured
    std::string parentText;
    std::vector<std::uint16_t> keys;  // how the list gets to the folder listed
    bool parentListed;
  };
  const Case cases[] = {
      {"at the root", Path("root"), "..", {}, false},
      {"at the root written with a trailing delimiter", Path("root") + "/", "..", {}, false},
      // Into "sub" and back: the root as a full path with a trailing delimiter.
      {"at the root reached with a trailing delimiter", Path("root"), "..", {0x0D, 0x08}, false},
      {"below the root", Path("root"), "[up]", {0x0D}, true},
      {"below the root with no parent text", Path("root"), "", {0x0D}, false},
  };
  // One list window per case, each reading the INI written for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni("[Config]\nDirRoot=" + c.root + "\nDirList_ParentDir=" + c.parentText +
             "\n[DirList_Key]\n0D=SELECT\n08=BACK\n");
    ListForm* f = Create();
    f->ReadFolder();
    for (std::uint16_t key : c.keys) {
      f->DoKey(key);
      Settle();
    }
    f->ReadFolder();
    const auto& list = *State().entries;
    const bool listed = !list.empty() && list.front().name == "..";
    EXPECT_EQ(listed, c.parentListed);
    if (listed) {
      EXPECT_EQ(list.front().text, c.parentText);
      EXPECT_TRUE(list.front().isDir);
    }
  }
}

TEST_F(ListFormTest, TwoFilesWithTheSameDisplayTextAreTwoEntries) {
  WriteFile("root/clip.avi");
  WriteFile("root/clip.wmv");
  WriteStandardIni();
  ListForm* f = Create();
  f->ReadFolder();
  const EntryList& list = *State().entries;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "clip");
  EXPECT_EQ(list[1].text, "clip");
  EXPECT_NE(list[0].name, list[1].name);
}

TEST_F(ListFormTest, EntriesComeInNameOrderFoldersAndFilesInterleaved) {
  // Created in a scrambled order, so neither creation order nor the file system's is the
  // answer; "/" marks a folder.
  const std::vector<std::string> created = {"Ep 10.avi", "ep 9/",  "EP 2.avi", "b/",        "A.avi",
                                            "ａ全角/",   "Ｂ.avi", "アニメ/",  "ep 02.avi", "_x/"};
  for (const std::string& n : created) {
    if (n.back() == '/')
      MakeDir("root/" + n.substr(0, n.size() - 1));
    else
      WriteFile("root/" + n);
  }
  WriteStandardIni();
  ListForm* f = Create();
  std::vector<std::string> got;
  const EntryList& entries = *State().entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    got.push_back(std::string(entries.Name(i)) + (entries.IsDir(i) ? "/" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"A.avi", "b/", "EP 2.avi", "ep 02.avi", "ep 9/",
                                           "Ep 10.avi", "_x/", "アニメ/", "ａ全角/", "Ｂ.avi"}));
  EXPECT_EQ(Names(*f).size(), got.size());
}

TEST_F(ListFormTest, ARelativeRootRefusesEveryFolderChange) {
  MakeDir("root/sub");
  WriteIni("[Config]\nDirRoot=root\nDirList_ParentDir=..\n[DirList_Key]\n0D=SELECT\n08=BACK\n");
  const auto cwd = fs::current_path();
  fs::current_path(Dir());
  ListForm* f = Create();
  f->ReadFolder();
  ASSERT_EQ(State().entries->size(), 1u) << "the root itself is still listed";
  const int paints = paints_;
  f->DoKey(0x0D);
  f->DoKey(0x08);
  fs::current_path(cwd);
  EXPECT_EQ(State().folder, "root");
  EXPECT_EQ(paints_, paints);
}

// "DirRoot=" with nothing after it is an empty root, not the default "/": the folder read is
// the current folder with a trailing delimiter, so the first list is the listing of "/".
TEST_F(ListFormTest, AnEmptyRootListsTheFileSystemRootFromTheStart) {
  WriteIni("[Config]\nDirRoot=\nDirList_ParentDir=..\n[DirList_Key]\n08=BACK\n");
  // What the list admits of "/", in name order.
  std::vector<std::string> expected;
  for (const fs::directory_entry& e : fs::directory_iterator("/")) {
    const std::string name = e.path().filename().string();
    std::error_code ec;
    if (name[0] != '.' &&
        (e.is_directory(ec) || (e.is_regular_file(ec) && IsVideoFile(name, VideoExtensions()))))
      expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  ASSERT_FALSE(expected.empty());
  ListForm* f = Create();
  ASSERT_NE(State().entries, nullptr) << "the first paint lists the folder";
  EXPECT_EQ(State().config.rootFolder, "");
  EXPECT_EQ(State().folder, "");
  EXPECT_EQ(Names(*f), expected) << "no parent entry either: this is the root";
  // BACK goes to the full path of "/..", which is "/" again, and the empty root admits it.
  f->DoKey(0x08);
  Settle();
  EXPECT_EQ(State().folder, "/");
  EXPECT_EQ(Names(*f), expected);
}

TEST_F(ListFormTest, BackAtTheFileSystemRootRereadsItAndRepaints) {
  WriteIni("[Config]\nDirRoot=/\n[DirList_Key]\n08=BACK\n28=DOWN\n");
  ListForm* f = Create();
  f->ReadFolder();
  ASSERT_GT(State().entries->size(), 1u);
  f->DoKey(0x28);
  const int paints = paints_;
  f->DoKey(0x08);
  Settle();
  EXPECT_EQ(State().folder, "/");
  EXPECT_EQ(State().cursor, (CursorState{0, 0}));
  EXPECT_EQ(paints_, paints + 1);
}

// ---- a file system that does not answer ----

// A gate the tests hold shut: a listing or deletion that meets it waits until it opens.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  int waiting = 0;
  void Pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    opened.wait(lock, [this] { return open; });
    --waiting;
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    opened.notify_all();
  }
};

class ListFormWaitTest : public ListFormTest {
 protected:
  void SetUp() override {
    ListFormTest::SetUp();
    MakeDir("root/slow");
    WriteFile("root/slow/inner.avi");
  }
  void TearDown() override {
    gate_->Open();  // abandoned threads finish
    ListFormTest::TearDown();
  }
  // The standard configuration, with SELECT answering the confirmation box.
  void WriteIni(const std::string& extra = "") {
    WriteStandardIni(extra);
    std::ofstream(Path("korvalen.ini"), std::ios::app) << "[Dialog_Key]\n0D=SELECT\n";
  }
  // Listings of the folder "slow" wait at the gate; the rest list at once.
  void SlowFolder(ListForm& f) {
    f.folderReader = [gate = gate_](const std::string& folder, const std::string& root,
                                    const ListSettings& settings) {
      if (folder.find("/slow") != std::string::npos) gate->Pass();
      return ListFolderEntries(folder, root, settings);
    };
  }
  // Prompts the confirmation box shows, each answered with `answer` as it shows.
  void AnswerPrompts(SDL_Scancode answer) {
    DeleteDialog& d = forms_->deleteDialog;
    d.onShow = [this, &d, answer, show = d.onShow] {
      prompts_.push_back(d.prompt);
      PushKey(answer);
      show();
    };
  }
  bool TextInRow(const PictureOnWindow& p, int row, Rgb colour) {
    for (int y = row * 10; y < row * 10 + 10; ++y)
      for (int x = 0; x < 640; ++x)
        if (p.At(x, y) == colour) return true;
    return false;
  }

  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::vector<std::string> prompts_;
};

TEST_F(ListFormWaitTest, AFolderThatDoesNotAnswerShowsTheNoteAndBackKeepsTheList) {
  WriteFile("root/a.avi");
  WriteIni();
  WriteBackground(640, 480);
  ListForm* f = Create();
  SlowFolder(*f);
  while (f->GetState().entries->Name(static_cast<std::size_t>(State().cursor.cursor)) != "slow")
    f->DoKey(0x28);
  const EntryList* list = State().entries;
  const CursorState cursor = State().cursor;
  const int paints = paints_;
  const auto start = std::chrono::steady_clock::now();
  f->DoKey(0x0D);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
      << "SELECT waited for the folder";
  EXPECT_TRUE(State().busy);
  EXPECT_FALSE(State().noteShown);
  EXPECT_EQ(paints_, paints) << "nothing changes before the note is due";
  ASSERT_TRUE(PumpUntil([&] { return State().noteShown; }, 5));
  EXPECT_GE(std::chrono::steady_clock::now() - start, ListForm::kNoteDelay);
  EXPECT_EQ(paints_, paints + 1);
  // The note, white, in the first row; no band, no folder text.
  PictureOnWindow p = PictureShown();
  EXPECT_TRUE(TextInRow(p, 0, Rgb{255, 255, 255}));
  EXPECT_FALSE(TextInRow(p, 0, kBlended));
  for (int row = 1; row < 4; ++row) EXPECT_FALSE(TextInRow(p, row, Rgb{255, 255, 0})) << row;
  // Other keys are ignored meanwhile.
  f->DoKey(0x26);
  f->DoKey(0x2E);
  f->DoKey(0x0D);
  EXPECT_TRUE(State().busy);
  // BACK: the folder being entered is left, the list is the one it was.
  f->DoKey(0x08);
  EXPECT_FALSE(State().busy);
  EXPECT_FALSE(State().noteShown);
  EXPECT_EQ(State().folder, Path("root"));
  EXPECT_EQ(State().entries, list);
  EXPECT_EQ(State().cursor, cursor);
  p = PictureShown();
  EXPECT_TRUE(TextInRow(p, cursor.cursor, kBlended)) << "the band is back";
  // The abandoned listing finishes later; its result is thrown away.
  gate_->Open();
  PumpFor(0.3);
  EXPECT_EQ(State().folder, Path("root"));
  EXPECT_EQ(State().entries, list);
  // Entering again lists it.
  f->DoKey(0x0D);
  Settle();
  EXPECT_EQ(State().folder, Path("root/slow/"));
  EXPECT_EQ(Names(*f), (std::vector<std::string>{"..", "inner.avi"}));
}

TEST_F(ListFormWaitTest, CancelWhileAFolderDoesNotAnswerEndsTheProgram) {
  WriteIni();
  ListForm* f = Create();
  SlowFolder(*f);
  f->DoKey(0x0D);  // the only entry: "slow"
  ASSERT_TRUE(State().busy);
  f->DoKey(0x1B);
  EXPECT_TRUE(app_->Terminated());
}

TEST_F(ListFormWaitTest, AFolderUnansweredPastTheTimeoutGivesThePromptNamingIt) {
  WriteIni("DirList_Timeout=1\n");
  ListForm* f = Create();
  SlowFolder(*f);
  AnswerPrompts(SDL_SCANCODE_RETURN);
  const EntryList* list = State().entries;
  const auto start = std::chrono::steady_clock::now();
  f->DoKey(0x0D);
  ASSERT_TRUE(PumpUntil([&] { return !prompts_.empty() && !State().busy; }, 10));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(prompts_, std::vector<std::string>{"\"slow\"を読み込めませんでした"});
  EXPECT_FALSE(forms_->deleteDialog.Visible());
  EXPECT_FALSE(State().noteShown);
  EXPECT_EQ(State().folder, Path("root"));
  EXPECT_EQ(State().entries, list);
  // Once the share answers, entering lists the folder.
  gate_->Open();
  f->DoKey(0x0D);
  Settle();
  EXPECT_EQ(State().folder, Path("root/slow/"));
}

TEST_F(ListFormWaitTest, ADeletionUnansweredPastTheTimeoutGivesThePromptAndDeletesNothingElse) {
  WriteFile("root/a.avi");
  WriteFile("root/b.avi");
  WriteIni("DirList_Timeout=1\n");
  ListForm* f = Create();
  f->fileDeleter = [gate = gate_](const std::string& path) {
    gate->Pass();
    return DeleteRegularFile(path);
  };
  AnswerPrompts(SDL_SCANCODE_RETURN);
  while (State().entries->IsDir(static_cast<std::size_t>(State().cursor.cursor))) f->DoKey(0x28);
  const std::string victim = Names(*f)[static_cast<std::size_t>(State().cursor.cursor)];
  const EntryList* list = State().entries;
  f->DoKey(0x2E);
  EXPECT_TRUE(State().busy) << "the deletion waits at the gate";
  ASSERT_TRUE(PumpUntil([&] { return prompts_.size() == 2 && !State().busy; }, 10));
  EXPECT_EQ(prompts_[1], "エラーが発生しました");
  EXPECT_EQ(State().entries, list) << "the list stays";
  EXPECT_TRUE(fs::exists(Path("root/" + victim)));
  // The deletion completes later: it shows when the folder is next read; nothing else went.
  gate_->Open();
  ASSERT_TRUE(PumpUntil([&] { return !fs::exists(Path("root/" + victim)); }, 5));
  for (const char* name : {"a.avi", "b.avi", "slow"})
    if (name != victim) {
      EXPECT_TRUE(fs::exists(Path("root/") + name)) << name;
    }
  EXPECT_EQ(State().entries, list);
  f->ReadFolder();
  EXPECT_EQ(State().entries->size(), 2u);
}

TEST_F(ListFormWaitTest, AFolderThatAnswersBeforeTheNoteIsDueIsPaintedOnceWithoutANote) {
  WriteIni();
  ListForm* f = Create();
  bool noteSeen = false;
  f->onPaint = [&, paint = f->onPaint] {
    noteSeen = noteSeen || f->GetState().noteShown;
    paint();
  };
  const int paints = paints_;
  f->DoKey(0x0D);
  Settle();
  EXPECT_EQ(State().folder, Path("root/slow/"));
  EXPECT_FALSE(noteSeen);
  EXPECT_EQ(paints_, paints + 1) << "one paint: the new list";
}

}  // namespace
}  // namespace kv::test
