// A file system that does not answer: the note, BACK and CANCEL while waiting, and the
// timeout's prompt for a listing and a deletion.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvalen/list/folder_listing.h"
#include "tests/form/list_support.h"

namespace kv::test {
namespace {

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
