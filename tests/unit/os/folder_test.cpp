/*
 * Checks which entries ListFolder reports, in what order, and that it stays silent for a folder it
 * cannot open. The fixture builds real entries in the temp folder dir_, and ListAll turns a
 * listing into a map from name to folder flag. A map sorts its keys, so the order test collects
 * into vectors and compares them with a readdir scan of its own.
 */
#include "platform/os/folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

class ListFolderTest : public test::TempFolderTest {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void File(const std::string& name, const std::string& data = "12345") {
    std::ofstream(P(name)) << data;
  }
  // A failed ASSERT returns from this helper only; the calling test records the failure and runs
  // on.
  void Dir(const std::string& name) { ASSERT_EQ(mkdir(P(name).c_str(), 0755), 0); }

  // Everything ListFolder lists, accepting every entry: each name with whether it is a
  // folder.
  std::map<std::string, bool> ListAll() {
    std::map<std::string, bool> found;
    ListFolder(
        dir_, [](std::string_view, bool) { return true; },
        [&](const FolderEntry& e) { found.emplace(e.name, e.isDir); });
    return found;
  }
};

TEST_F(ListFolderTest, ListsFoldersAndFilesOnly) {
  File("clip.avi");
  Dir("sub");
  File(".clip.avi");
  Dir(".cache");
  // The FIFO and the socket carry the .avi ending of an ordinary file, so only their kind can keep
  // them out.
  ASSERT_EQ(mkfifo(P("pipe.avi").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, P("sock.avi").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(sock);
  ASSERT_EQ(symlink(P("sub").c_str(), P("linked_dir").c_str()), 0);
  ASSERT_EQ(symlink(P("clip.avi").c_str(), P("linked.avi").c_str()), 0);
  // Links count as what they point to: linked_dir is a folder, linked.avi a file, and this one,
  // pointing nowhere, is neither.
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("broken.avi").c_str()), 0);

  const std::map<std::string, bool> expected = {
      {"clip.avi", false}, {"sub", true}, {"linked_dir", true}, {"linked.avi", false}};
  EXPECT_EQ(ListAll(), expected);
}

TEST_F(ListFolderTest, FollowsTheFolderOrderAndAsksBeforeAdding) {
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 0)
      Dir("d" + std::to_string(i));
    else
      File("f" + std::to_string(i) + (i % 2 ? ".avi" : ".txt"));
  }
  // The order a bare readdir gives, minus what the filter below rejects.
  std::vector<std::string> expected;
  DIR* d = opendir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Skips "." and "..", the only names with a leading dot in this folder.
    if (name[0] == '.') continue;
    if (name[0] == 'd' || name.ends_with(".avi")) expected.push_back(name);
  }
  closedir(d);

  std::vector<std::string> asked, added;
  ListFolder(
      dir_,
      [&](std::string_view name, bool isDir) {
        asked.emplace_back(name);
        // Folder names start with "d" and file names with "f", so the first letter tells which
        // flag the filter must be given.
        EXPECT_EQ(isDir, name[0] == 'd') << name;
        return isDir || name.ends_with(".avi");
      },
      [&](const FolderEntry& e) { added.emplace_back(e.name); });
  // Being asked about all 40 shows that the filter also sees the .txt files it turns down.
  EXPECT_EQ(asked.size(), 40u);
  EXPECT_EQ(added, expected);
}

TEST_F(ListFolderTest, MissingFolderListsNothing) {
  bool called = false;
  // The assignment records the call and also accepts the entry, so either callback running would
  // fail the test.
  ListFolder(
      P("missing"), [&](std::string_view, bool) { return called = true; },
      [&](const FolderEntry&) { called = true; });
  EXPECT_FALSE(called);
}

TEST_F(ListFolderTest, UnreadableFolderListsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  File("clip.avi");
  chmod(dir_.c_str(), 0);
  EXPECT_TRUE(ListAll().empty());
}

}  // namespace
}  // namespace kv
