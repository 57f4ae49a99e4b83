#include "platform/os/folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures/share_mount.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/unit/os/listing_support.h"

namespace kv {
namespace {

// A folder of every kind of entry: folders, files, hidden ones, a FIFO, a socket, links to a
// folder and a file and a broken one. Returns what ListFolder must list from it.
std::map<std::string, bool> MakeMixedFolder(const std::string& dir) {
  const auto p = [&](const std::string& name) { return dir + "/" + name; };
  std::ofstream(p("clip.avi")) << "12345";
  std::ofstream(p(".clip.avi")) << "12345";
  EXPECT_EQ(mkdir(p("sub").c_str(), 0755), 0);
  EXPECT_EQ(mkdir(p(".cache").c_str(), 0755), 0);
  EXPECT_EQ(mkfifo(p("pipe.avi").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, p("sock.avi").c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(sock);
  // Relative targets, so the links lead to the same entries seen through a share.
  EXPECT_EQ(symlink("sub", p("linked_dir").c_str()), 0);
  EXPECT_EQ(symlink("clip.avi", p("linked.avi").c_str()), 0);
  EXPECT_EQ(symlink("nowhere", p("broken.avi").c_str()), 0);
  return {{"clip.avi", false}, {"sub", true}, {"linked_dir", true}, {"linked.avi", false}};
}

class ListFolderTest : public test::TempFolderTest {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void File(const std::string& name, const std::string& data = "12345") {
    std::ofstream(P(name)) << data;
  }
  void Dir(const std::string& name) { ASSERT_EQ(mkdir(P(name).c_str(), 0755), 0); }
  std::map<std::string, bool> ListAll() { return kv::ListAll(dir_); }
};

TEST_F(ListFolderTest, ListsFoldersAndFilesOnly) {
  const auto expected = MakeMixedFolder(dir_);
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
  for (const std::string& name : ReaddirOrder(dir_)) {
    if (name[0] == 'd' || name.ends_with(".avi")) expected.push_back(name);
  }

  std::vector<std::string> asked, added;
  ListFolder(
      dir_,
      [&](std::string_view name, bool isDir) {
        asked.emplace_back(name);
        EXPECT_EQ(isDir, name[0] == 'd') << name;
        return isDir || name.ends_with(".avi");
      },
      [&](const FolderEntry& e) { added.emplace_back(e.name); });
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

// The same contract on a share that keeps no entry kinds (readdir's d_type is DT_UNKNOWN for
// every entry), so every entry is asked about, many at once.
class ListFolderOnShareTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    source_ = dir_ + "/source";
    mount_ = dir_ + "/share";
    ASSERT_EQ(mkdir(source_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mount_.c_str(), 0755), 0);
  }
  void TearDown() override {
    share_.Stop();
    TempFolderTest::TearDown();
  }
  void Mount(std::vector<std::string> switches = {}) {
    switches.push_back("--unknown-types");
    const std::string error = share_.Start(source_, mount_, switches);
    ASSERT_EQ(error, "");
    // What the test is about: the share really tells nothing of its entries.
    DIR* d = opendir(mount_.c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = readdir(d)) EXPECT_EQ(e->d_type, DT_UNKNOWN) << e->d_name;
    closedir(d);
  }
  static size_t Threads() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator{}));
  }
  static size_t OpenFiles() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
  }

  std::string source_;
  std::string mount_;
  test::ShareMount share_;
};

TEST_F(ListFolderOnShareTest, KindsComeFromTheFilesTheEntriesName) {
  const auto expected = MakeMixedFolder(source_);
  Mount();
  EXPECT_EQ(ListAll(mount_), expected);
}

TEST_F(ListFolderOnShareTest, ManyEntriesKeepTheFolderOrderWithBoundedStatsInFlight) {
  // More entries than one read of the folder brings, of every kind that lists.
  std::map<std::string, bool> expected;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "entry" + std::to_string(i);
    if (i % 5 == 0) {
      ASSERT_EQ(mkdir((source_ + "/" + name).c_str(), 0755), 0);
      expected[name] = true;
    } else if (i % 7 == 0) {
      ASSERT_EQ(symlink("entry0", (source_ + "/" + name).c_str()), 0);
      expected[name] = true;
    } else {
      std::ofstream(source_ + "/" + name) << i;
      expected[name] = false;
    }
  }
  Mount();
  const std::vector<std::string> order = ReaddirOrder(mount_);
  // The share's library makes the kernel look up names it has never seen one at a time
  // (tests/share_fs/share_fs.cpp); once seen, each is asked about again at every stat, and
  // those run at once.
  for (const std::string& name : order) {
    struct stat st;
    ASSERT_EQ(lstat((mount_ + "/" + name).c_str(), &st), 0) << name;
  }
  // Each call answers in 3 ms, as a share over the network does.
  ASSERT_EQ(share_.Command("latency 3"), "ok");
  ASSERT_EQ(share_.Command("reset-peak"), "ok");
  const size_t threads = Threads();

  const Listing listing = ListInOrder(mount_);
  EXPECT_EQ(listing.kinds, expected);
  EXPECT_EQ(listing.order, order);
  const long peak = share_.Status("peak");
  EXPECT_LE(peak, 32) << "more stats in flight than the pool's bound";
  EXPECT_GE(peak, 4) << "the entries were asked about one after another";
  EXPECT_EQ(Threads(), threads) << "the pool's threads outlived the listing";
}

TEST_F(ListFolderOnShareTest, ACallbackThatThrowsEndsThePoolAndClosesTheFolder) {
  for (int i = 0; i < 100; ++i) std::ofstream(source_ + "/clip" + std::to_string(i)) << i;
  Mount();
  const size_t threads = Threads();
  const size_t files = OpenFiles();
  int added = 0;
  EXPECT_THROW(ListFolder(
                   mount_, [](std::string_view, bool) { return true; },
                   [&](const FolderEntry&) {
                     if (++added == 5) throw std::runtime_error("stop");
                   }),
               std::runtime_error);
  EXPECT_EQ(added, 5);
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(OpenFiles(), files);
}

}  // namespace
}  // namespace kv
