// The composed list picture: the band, the rows' colours, pictures smaller and larger than
// the window, the cursor's partial repaints and which commands repaint at all.
#include <string>
#include <vector>

#include "tests/fixtures/keep_env.h"
#include "tests/form/list_support.h"

namespace kv::test {
namespace {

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

}  // namespace
}  // namespace kv::test
