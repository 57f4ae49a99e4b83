// The windows as remotes see them: the published state follows the list and carries a big
// folder as a window around its page; a command meant for a window no longer shown is
// dropped; CANCEL never comes from a remote.
#include <fstream>
#include <string>

#include "korvalen/remote/korvalen_remote.h"
#include "tests/form/list_support.h"

namespace kv::test {
namespace {

class RemoteTest : public ListFormTest {
 protected:
  // Turns the message loop until the published state satisfies `done`.
  bool PumpUntilState(KorvalenRemote& remote, const std::function<bool(const RemoteState&)>& done) {
    return PumpUntil([&] { return done(*remote.Control().State()); }, 5);
  }
};

TEST_F(RemoteTest, TheStateFollowsTheListAndABigFolderComesAsAWindowAroundItsPage) {
  constexpr int kFiles = 2500;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "root/clip %05d.avi", i);
    WriteFile(name);
  }
  MakeDir("root/フォルダ");
  WriteStandardIni();
  ListForm* f = Create();
  KorvalenRemote remote(*app_, *forms_);
  ASSERT_TRUE(PumpUntilState(remote, [](const RemoteState& s) { return s.entryCount > 0; }));
  std::shared_ptr<const RemoteState> s = remote.Control().State();
  EXPECT_EQ(s->window, RemoteWindow::List);
  EXPECT_EQ(s->folder, "");
  EXPECT_EQ(s->entryCount, kFiles + 1);
  EXPECT_EQ(s->entriesStart, 0);
  ASSERT_EQ(s->entries->size(), static_cast<std::size_t>(kRemoteEntryWindow));
  EXPECT_EQ((*s->entries)[0], (RemoteEntry{"clip 00000", RemoteEntryKind::File}));
  // Pages toward the end, by keys: the window moves with the page and holds the cursor.
  for (int i = 0; i < 40; ++i) f->DoKey(0x22);
  const std::int32_t cursor = State().cursor.cursor;
  ASSERT_GT(cursor, kRemoteEntryWindow);
  ASSERT_TRUE(PumpUntilState(remote, [&](const RemoteState& st) { return st.cursor == cursor; }));
  s = remote.Control().State();
  EXPECT_GT(s->entriesStart, 0);
  EXPECT_LE(s->entriesStart, s->topIndex);
  EXPECT_LE(s->topIndex + s->rows, s->entriesStart + kRemoteEntryWindow);
  const auto& listed = *State().entries;
  for (std::size_t i = 0; i < s->entries->size(); i += 97)
    EXPECT_EQ((*s->entries)[i].text, listed.Text(static_cast<std::size_t>(s->entriesStart) + i));
  // A tap on an entry far off: the cursor goes there and the folder is entered.
  std::int32_t index = -1;
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed.Name(i) == "フォルダ") index = static_cast<std::int32_t>(i);
  ASSERT_GE(index, 0);
  EXPECT_EQ(remote.Control().SelectEntry(index), RemoteAnswer::Accepted);
  ASSERT_TRUE(PumpUntilState(
      remote, [](const RemoteState& st) { return st.folder == "フォルダ" && !st.busy; }));
  s = remote.Control().State();
  EXPECT_EQ(s->entryCount, 1);  // its parent entry alone
  EXPECT_EQ((*s->entries)[0].kind, RemoteEntryKind::Parent);
  EXPECT_EQ(remote.Control().SelectEntry(1), RemoteAnswer::NotShown);
  // BACK: the folder left is under the cursor, inside the window, told apart as a folder.
  EXPECT_EQ(remote.Control().Run("BACK"), RemoteAnswer::Accepted);
  ASSERT_TRUE(PumpUntilState(
      remote, [&](const RemoteState& st) { return st.folder.empty() && st.cursor == index; }));
  s = remote.Control().State();
  ASSERT_GE(index, s->entriesStart);
  ASSERT_LT(index - s->entriesStart, static_cast<std::int32_t>(s->entries->size()));
  EXPECT_EQ((*s->entries)[static_cast<std::size_t>(index - s->entriesStart)],
            (RemoteEntry{"フォルダ", RemoteEntryKind::Folder}));
}

TEST_F(RemoteTest, ACommandForAWindowNoLongerShownIsDroppedAndCancelIsRefused) {
  WriteFile("root/a.avi");
  WriteFile("root/b.avi");
  WriteStandardIni();
  std::ofstream(Path("korvalen.ini"), std::ios::app) << "[Dialog_Key]\n0D=SELECT\n1B=CANCEL\n";
  ListForm* f = Create();
  KorvalenRemote remote(*app_, *forms_);
  ASSERT_TRUE(PumpUntilState(remote, [](const RemoteState& s) { return s.entryCount == 2; }));
  EXPECT_EQ(remote.Control().Run("cancel"), RemoteAnswer::Refused);
  EXPECT_EQ(remote.Control().Run("PLAY"), RemoteAnswer::NotShown);
  // DOWN is handed over for the list; before it is carried out the box shows (DELETE), and
  // then Esc answers the box. DOWN reaches the user-interface thread while the box shows, and
  // is dropped there: the box's own words are SELECT and CANCEL, and the list is not shown.
  EXPECT_EQ(remote.Control().Run("down"), RemoteAnswer::Accepted);
  PushKey(SDL_SCANCODE_ESCAPE, Win());
  f->DoKey(0x2E);
  EXPECT_EQ(State().cursor.cursor, 0);
  EXPECT_TRUE(fs::exists(Path("root/a.avi")));
  PumpFor(0.2);
  EXPECT_EQ(State().cursor.cursor, 0);
  EXPECT_TRUE(f->Visible());
  // Handed over while the list shows, it is carried out.
  EXPECT_EQ(remote.Control().Run("DOWN"), RemoteAnswer::Accepted);
  ASSERT_TRUE(PumpUntil([this] { return State().cursor.cursor == 1; }, 5));
}

}  // namespace
}  // namespace kv::test
