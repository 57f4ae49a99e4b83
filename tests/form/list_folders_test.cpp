// Moving between folders: SELECT and BACK, the parent entry, the entries' order and the root
// folder's limits.
#include <algorithm>
#include <string>
#include <vector>

#include "korvalen/list/name_order.h"
#include "tests/form/list_support.h"

namespace kv::test {
namespace {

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

}  // namespace
}  // namespace kv::test
