// The list window's start-up and its input: defaults, the monitor, the background picture,
// the order its forms are made and destroyed in, and the keys that reach it.
#include <string>
#include <vector>

#include "tests/form/list_support.h"

namespace kv::test {
namespace {

// Each test lays out its ini, folders and pictures first, because Create() builds the forms, reads
// the configuration and waits until the first listing has arrived. Input is then pushed at the
// list's native window and takes effect only in Pump(), after which State() is compared with what
// was expected. Tests of the destruction order end with DestructionOrder(), which destroys the
// application and the forms, so no form may be used after it.
TEST_F(ListFormTest, WithoutConfigurationTakesDefaultsAndReactsToNothing) {
  MakeDir("root");
  Create();
  EXPECT_EQ(State().config.rootFolder, "/");
  EXPECT_EQ(State().config.list.rows, 48);
  EXPECT_EQ(State().folder, "/");
  // Taken after Create(), so the start-up paints are already counted and a single repaint caused
  // by the input below would show.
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

// With one monitor, index 1 is the first one past the end, -1 lies below the range and 0x7FFFFFFF
// is the largest signed 32-bit value. The stored setting itself becomes 0, not just the window's
// place.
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
  // The current folder belongs to the whole process, so it is changed just around Create(), which
  // loads the picture, and put back before the checks.
  fs::current_path(Path("elsewhere"));
  Create();
  fs::current_path(cwd);
  // The file is 7 wide, so a width of 1 tells that it was not loaded; the failed load further down
  // leaves the same width.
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
  // ASSERT, because the next line indexes the first error.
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
  // This comes last: it destroys the forms, so f dangles afterwards.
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
  // The cursor starts at 0, so a key delivered twice would give 2 here.
  EXPECT_EQ(f->GetState().cursor.cursor, 1);
  PushWheel(-2, Win());  // one DOWN however many notches
  Pump();
  EXPECT_EQ(f->GetState().cursor.cursor, 2);
}

}  // namespace
}  // namespace kv::test
