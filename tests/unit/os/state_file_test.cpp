#include "platform/os/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/files.h"
#include "tests/fixtures/keep_env.h"
#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(StateFolder, XdgStateHomeWhenAbsoluteElseHome) {
  struct Row {
    const char* state;
    const char* home;
    std::string folder;
  } rows[] = {
      {"/s", "/h", "/s/korvalen/"},
      {"/s/", "/h", "/s/korvalen/"},
      {nullptr, "/h", "/h/.local/state/korvalen/"},
      {"", "/h/", "/h/.local/state/korvalen/"},
      {"relative/state", "/h", "/h/.local/state/korvalen/"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.state ? r.state : "(unset)") + " " + (r.home ? r.home : "(unset)"));
    const test::KeepEnv state("XDG_STATE_HOME", r.state);
    const test::KeepEnv home("HOME", r.home);
    EXPECT_EQ(StateFolder("korvalen"), r.folder);
  }
}

class StateFileTest : public test::TempFolderTest {};

TEST_F(StateFileTest, WritesMakingTheFoldersAndReplacesWhole) {
  const std::string path = dir_ + "/a/b/positions";
  ASSERT_TRUE(WriteFileAtomically(path, "first, and longer\n"));
  EXPECT_EQ(ReadWholeFile(path), "first, and longer\n");
  EXPECT_EQ(fs::status(dir_ + "/a/b").permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_TRUE(WriteFileAtomically(path, "second\n"));
  EXPECT_EQ(ReadWholeFile(path), "second\n");
  ASSERT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(ReadWholeFile(path), "");
  // Nothing but the file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/a/b"), fs::directory_iterator()), 1);
}

TEST_F(StateFileTest, AReadOnlyFolderFailsAndLeavesTheOldFile) {
  if (geteuid() == 0) {
    // Root writes into a read-only folder; a read-only file system refuses even root, so a
    // folder that is a file stands for what cannot be written.
    const std::string blocked = dir_ + "/blocked";
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(WriteFileAtomically(blocked + "/positions", "new"));
    EXPECT_EQ(ReadWholeFile(blocked), "x");
  }
  const std::string path = dir_ + "/positions";
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  // A folder in the place of the file cannot be replaced by one.
  fs::create_directory(dir_ + "/folder");
  EXPECT_FALSE(WriteFileAtomically(dir_ + "/folder", "new"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/folder"));
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "old");
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // No temporary file was left behind by any failure.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    SCOPED_TRACE(e.path().string());
    EXPECT_TRUE(e.path().filename() == "positions" || e.path().filename() == "folder" ||
                e.path().filename() == "blocked");
    ++entries;
  }
  EXPECT_GE(entries, 2);
}

TEST_F(StateFileTest, IdentityChangesWithSizeAndModificationTime) {
  const std::string path = dir_ + "/clip.avi";
  EXPECT_EQ(IdentifyFile(path), std::nullopt);
  EXPECT_EQ(IdentifyFile(dir_), std::nullopt);  // a folder is no clip
  std::ofstream(path) << "12345";
  const std::optional<FileIdentity> first = IdentifyFile(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 5);
  EXPECT_EQ(IdentifyFile(path), first);
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
  const std::optional<FileIdentity> touched = IdentifyFile(path);
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->size, 5);
  EXPECT_EQ(touched->modifiedNs - first->modifiedNs, 1'000'000'000);
  std::ofstream(path, std::ios::app) << "6";
  EXPECT_EQ(IdentifyFile(path)->size, 6);
}

// The shared file's writer keeps what it cannot read; only a name that is not there is
// started anew.
TEST_F(StateFileTest, NothingAtOnlyWhereNoNameIs) {
  std::ofstream(dir_ + "/file") << "x";
  EXPECT_TRUE(NothingAt(dir_ + "/missing"));
  EXPECT_TRUE(NothingAt(dir_ + "/file/below"));  // a file where a folder would be
  EXPECT_FALSE(NothingAt(dir_ + "/file"));
  EXPECT_FALSE(NothingAt(dir_));
}

// Shared files take the umask's mode; a lock taken is refused to the next taker until it
// goes; the folder of a new lock file is made; a file kept aside keeps its bytes.
TEST_F(StateFileTest, SharedWritesLocksAndKeepingAside) {
  const std::string path = dir_ + "/share/.korvalen/state";
  const mode_t old = ::umask(022);
  ASSERT_TRUE(WriteFileAtomically(path, "a\n", FileSharing::Shared));
  ::umask(old);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  {
    const FileLock first(dir_ + "/new/folder/state.lock", std::chrono::seconds(1));
    EXPECT_EQ(first.GetState(), FileLock::State::Held);
    const FileLock second(dir_ + "/new/folder/state.lock", std::chrono::milliseconds(50));
    EXPECT_EQ(second.GetState(), FileLock::State::TimedOut);
  }
  const FileLock again(dir_ + "/new/folder/state.lock", std::chrono::milliseconds(50));
  EXPECT_EQ(again.GetState(), FileLock::State::Held);
  const FileLock nowhere(dir_ + "/share/.korvalen/state/x.lock", std::chrono::milliseconds(50));
  EXPECT_EQ(nowhere.GetState(), FileLock::State::Unavailable);

  const std::string aside = KeepAside(path);
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(aside.rfind(path + ".corrupt-", 0), 0u);
  EXPECT_FALSE(fs::exists(path));
  std::ifstream in(aside);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "a");
  EXPECT_EQ(KeepAside(path), "");  // nothing there any more
}

}  // namespace
}  // namespace kv
