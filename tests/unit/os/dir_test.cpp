/*
 * Checks EnumerateDir against real folders and DosDateTime against fixed dates. Each fixture test
 * gets its own temp folder, fills it through File and Dir, and compares what reaches the two
 * callbacks, the filter first and the sink second, with what it created. ListAll gathers a listing
 * into a map, so tests built on it check content but not order; the order test passes callbacks of
 * its own. TearDown gives the folder its permissions back before removing it.
 */
#include "platform/os/dir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace kv {
namespace {

class EnumerateDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, and dir_ can
    // be taken from it only after the call.
    char tmpl[] = "/tmp/kv_dir_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // One test sets the folder's mode to 0; without access restored, remove_all could not get at
    // its contents.
    chmod(dir_.c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void File(const std::string& name, const std::string& data = "12345") {
    std::ofstream(P(name)) << data;
  }
  void Dir(const std::string& name) { ASSERT_EQ(mkdir(P(name).c_str(), 0755), 0); }

  // Everything EnumerateDir lists, keyed by name, accepting every entry.
  // The entries keep their fields; the name views they held are not kept.
  std::map<std::string, DirEntry> ListAll(DirDetail detail = DirDetail::Full) {
    std::map<std::string, DirEntry> found;
    EnumerateDir(
        dir_, [](std::string_view, bool) { return true; },
        [&](const DirEntry& fd) {
          DirEntry kept = fd;
          kept.name = {};
          // The string key is built from the view while the callback still runs. A name reported
          // twice would keep its first entry.
          found.emplace(fd.name, kept);
        },
        detail);
    return found;
  }

  std::string dir_;
};

TEST_F(EnumerateDirTest, ListsFoldersAndFilesOnly) {
  File("clip.avi");
  Dir("sub");
  File(".clip.avi");
  Dir(".cache");
  ASSERT_EQ(mkfifo(P("pipe.avi").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the last zero of addr{} in place as the
  // terminator.
  std::strncpy(addr.sun_path, P("sock.avi").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing the descriptor does not unlink what bind created, so the socket is still in the folder
  // when it is listed.
  close(sock);
  ASSERT_EQ(symlink(P("sub").c_str(), P("linked_dir").c_str()), 0);
  ASSERT_EQ(symlink(P("clip.avi").c_str(), P("linked.avi").c_str()), 0);
  // A link is expected under the kind of its target, so one whose target is missing has no kind
  // and must not appear.
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("broken.avi").c_str()), 0);

  const auto found = ListAll();
  std::map<std::string, bool> kinds;
  for (const auto& [name, fd] : found) kinds[name] = fd.isDir;
  const std::map<std::string, bool> expected = {
      {"clip.avi", false}, {"sub", true}, {"linked_dir", true}, {"linked.avi", false}};
  EXPECT_EQ(kinds, expected);
}

TEST_F(EnumerateDirTest, FollowsReaddirOrderAndAsksBeforeAdding) {
  // Multiples of 3 become folders (14), other odd numbers .avi files (13) and other even numbers
  // .txt files (13): d0, f1.avi, f2.txt, d3 and so on. The filter thus accepts 27 of 40.
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 0)
      Dir("d" + std::to_string(i));
    else
      File("f" + std::to_string(i) + (i % 2 ? ".avi" : ".txt"));
  }
  // The order a bare readdir gives, minus what the filter below rejects.
  std::vector<std::string> expected;
  // Nothing in the folder changes between this scan and EnumerateDir, which is what makes the two
  // orders comparable.
  DIR* d = opendir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.') continue;
    if (name[0] == 'd' || name.ends_with(".avi")) expected.push_back(name);
  }
  closedir(d);

  std::vector<std::string> asked, added;
  EnumerateDir(
      dir_,
      [&](std::string_view name, bool isDir) {
        asked.emplace_back(name);
        EXPECT_EQ(isDir, name[0] == 'd') << name;
        return isDir || name.ends_with(".avi");
      },
      [&](const DirEntry& fd) { added.emplace_back(fd.name); });
  // All 40 names reach the filter, rejected ones too, while "." and ".." do not.
  EXPECT_EQ(asked.size(), 40u);
  EXPECT_EQ(added, expected);
}

TEST_F(EnumerateDirTest, FillsTimeSizeAndAttr) {
  File("five.avi", "12345");
  File("ro.avi", "x");
  chmod(P("ro.avi").c_str(), 0444);
  Dir("sub");
  // 2020-03-04 05:06:08 local time packs as date (40 << 9 | 3 << 5 | 4), time (5 << 11 | 6 << 5
  // | 4): seconds are stored halved.
  std::tm tm{};
  tm.tm_year = 120;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 8;
  // -1 lets mktime work out daylight saving itself, so the local hour stays 5 in any zone.
  tm.tm_isdst = -1;
  const timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  // Has to follow the write in File, which would set a new modification time.
  ASSERT_EQ(utimes(P("five.avi").c_str(), times), 0);

  const auto found = ListAll();
  ASSERT_EQ(found.size(), 3u);
  const DirEntry& five = found.at("five.avi");
  EXPECT_EQ(five.size, 5);
  EXPECT_EQ(five.attr, kAttrNormal);
  // The date goes in the high 16 bits: 20480 + 96 + 4 = 20580, with 40 being 2020 - 1980. The time
  // goes in the low ones: 10240 + 192 + 4 = 10436.
  EXPECT_EQ(static_cast<std::uint32_t>(five.time), (20580u << 16) | 10436u);
  EXPECT_EQ(found.at("ro.avi").attr, kAttrReadOnly);
  EXPECT_EQ(found.at("sub").attr, kAttrDirectory);
  EXPECT_TRUE(found.at("sub").isDir);
}

TEST_F(EnumerateDirTest, SizeKeepsTheLow32Bits) {
  File("big.avi", "");
  // Growing the file by truncate needs no data written. Its size of 4294967303 is 2^32 + 7, whose
  // low 32 bits are 7.
  ASSERT_EQ(truncate(P("big.avi").c_str(), (std::int64_t{1} << 32) + 7), 0);
  EXPECT_EQ(ListAll().at("big.avi").size, 7);
}

TEST_F(EnumerateDirTest, NameAndKindSkipsTheDetails) {
  File("clip.avi");
  Dir("sub");
  const auto found = ListAll(DirDetail::NameAndKind);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found.at("sub").isDir);
  EXPECT_FALSE(found.at("clip.avi").isDir);
  // The file holds 5 bytes, so 0 shows that the size was not filled in.
  EXPECT_EQ(found.at("clip.avi").size, 0);
  EXPECT_EQ(found.at("clip.avi").attr, 0u);
}

TEST_F(EnumerateDirTest, MissingFolderListsNothing) {
  bool called = false;
  EnumerateDir(
      P("missing"), [&](std::string_view, bool) { return called = true; },
      [&](const DirEntry&) { called = true; });
  EXPECT_FALSE(called);
}

TEST_F(EnumerateDirTest, UnreadableFolderListsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  File("clip.avi");
  // The file is made first, since nothing can be created in a folder of mode 0.
  chmod(dir_.c_str(), 0);
  EXPECT_TRUE(ListAll().empty());
}

TEST(DosDateTime, OutsideTheDosRangeIsZero) {
  std::tm tm{};
  tm.tm_year = 79;  // 1979
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  EXPECT_EQ(DosDateTime(std::mktime(&tm)), 0);
  tm.tm_year = 80;  // 1980-01-01 00:00:00 is the smallest value: date 1 << 5 | 1
  // Date 33 in the high half and midnight, 0, in the low half.
  EXPECT_EQ(DosDateTime(std::mktime(&tm)), (33 << 16));
}

}  // namespace
}  // namespace kv
