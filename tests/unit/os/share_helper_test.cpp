// The share helper: its calls answered by a helper process (this test program starts the
// spawner first thing in its main), its wire protocol against malformed answers, and a
// helper stuck on a share left to itself while a fresh one answers the next call.
#include "platform/os/share_helper.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/folder.h"
#include "platform/os/paths.h"
#include "platform/os/share_calls.h"
#include "platform/os/share_session.h"
#include "platform/os/state_file.h"
#include "tests/fixtures/share_mount.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/unit/os/listing_support.h"

namespace kv {
namespace {

// The processes whose parent is pid.
std::set<pid_t> ChildrenOf(pid_t pid) {
  std::set<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid) children.insert(std::stoi(name));
  }
  return children;
}

// This process's spawner: the one child that runs this program; -1 when there is none.
pid_t Spawner() {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  for (const pid_t child : ChildrenOf(getpid())) {
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == self)
      return child;
  }
  return -1;
}

// This process's helpers: the children of its spawner.
std::set<pid_t> Helpers() {
  const pid_t spawner = Spawner();
  return spawner > 0 ? ChildrenOf(spawner) : std::set<pid_t>{};
}

// Whether the process has ended (gone, or a zombie nobody reaps).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class ShareHelperTest : public test::TempFolderTest {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string File(const std::string& name, const std::string& data = "12345", int mode = 0644) {
    std::ofstream(P(name)) << data;
    chmod(P(name).c_str(), static_cast<mode_t>(mode));
    return P(name);
  }
};

TEST_F(ShareHelperTest, TheCallsGoThroughAHelperProcess) {
  ASSERT_TRUE(ShareHelperStarted());
  File("a.avi");
  EXPECT_EQ(ListAll(dir_), (std::map<std::string, bool>{{"a.avi", false}}));
  const std::set<pid_t> helpers = Helpers();
  ASSERT_FALSE(helpers.empty()) << "no helper answered the listing";
  // An idle helper answers the next call: no helper a call.
  EXPECT_TRUE(StatFile(P("a.avi")));
  EXPECT_EQ(Helpers(), helpers);
}

TEST_F(ShareHelperTest, ListingGivesNamesAndKindsAndSkipsTheRest) {
  File("clip.avi");
  File(".hidden.avi");
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(P("pipe.avi").c_str(), 0644), 0);
  ASSERT_EQ(symlink("sub", P("linked_dir").c_str()), 0);
  ASSERT_EQ(symlink("clip.avi", P("linked.avi").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", P("broken.avi").c_str()), 0);
  EXPECT_EQ(ListAll(dir_),
            (std::map<std::string, bool>{
                {"clip.avi", false}, {"sub", true}, {"linked_dir", true}, {"linked.avi", false}}));
  // Only what wanted accepts reaches add.
  std::vector<std::string> added;
  ListFolder(
      dir_, [](std::string_view, bool isDir) { return isDir; },
      [&](const FolderEntry& e) { added.emplace_back(e.name); });
  EXPECT_EQ(std::set<std::string>(added.begin(), added.end()),
            (std::set<std::string>{"sub", "linked_dir"}));
  EXPECT_TRUE(ListAll(P("missing")).empty());
}

TEST_F(ShareHelperTest, ALargeFolderComesWholeInTheFoldersOrder) {
  // Long names, so the listing takes many of the protocol's batches.
  std::map<std::string, bool> expected;
  for (int i = 0; i < 6000; ++i) {
    const std::string name = std::string(200, 'n') + std::to_string(i);
    if (i % 10 == 0) {
      ASSERT_EQ(mkdir(P(name).c_str(), 0755), 0);
    } else {
      std::ofstream{P(name)};
    }
    expected[name] = i % 10 == 0;
  }
  const std::vector<std::string> order = ReaddirOrder(dir_);
  const Listing listing = ListInOrder(dir_);
  EXPECT_EQ(listing.kinds, expected);
  EXPECT_EQ(listing.order, order);
}

TEST_F(ShareHelperTest, AnOpenedFileIsPassedBackAndOnlyARegularFileOpens) {
  File("clip.avi", "bytes of a clip");
  ASSERT_EQ(symlink("clip.avi", P("linked.avi").c_str()), 0);
  for (const char* name : {"clip.avi", "linked.avi"}) {
    const std::optional<OpenedFile> file = OpenFileForReading(P(name));
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(file->status.size, 15);
    EXPECT_TRUE(file->status.IsRegular());
    EXPECT_NE(fcntl(file->fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(file->fd, F_GETFL) & O_NONBLOCK, 0);
    char bytes[32] = {};
    EXPECT_EQ(read(file->fd, bytes, sizeof bytes), 15);
    EXPECT_STREQ(bytes, "bytes of a clip");
    close(file->fd);
  }
  ASSERT_EQ(mkfifo(P("pipe.avi").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  for (const char* name : {"pipe.avi", "sub", "missing.avi"})
    EXPECT_FALSE(OpenFileForReading(P(name))) << name;
}

TEST_F(ShareHelperTest, StatusAndIdentityComeFromTheHelper) {
  File("clip.avi", "123");
  const std::optional<FileStatus> status = StatFile(P("clip.avi"));
  ASSERT_TRUE(status);
  struct stat st {};
  ASSERT_EQ(stat(P("clip.avi").c_str(), &st), 0);
  EXPECT_EQ(status->size, 3);
  EXPECT_EQ(status->inode, st.st_ino);
  EXPECT_EQ(status->device, st.st_dev);
  EXPECT_EQ(status->modifiedNs, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec);
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  EXPECT_TRUE(StatFile(P("sub"))->IsFolder());
  EXPECT_FALSE(StatFile(P("missing")));
  EXPECT_EQ(IdentifyFile(P("clip.avi")), (FileIdentity{3, status->modifiedNs}));
  EXPECT_FALSE(IdentifyFile(P("sub")));
}

TEST_F(ShareHelperTest, DeletionResultsComeBack) {
  struct Case {
    std::string path;
    DeleteResult result;
    bool remains;
  };
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(P("pipe.avi").c_str(), 0644), 0);
  const Case cases[] = {
      {File("clip.avi"), DeleteResult::Deleted, false},
      {File("keep.avi", "x", 0444), DeleteResult::Refused, true},
      {P("sub"), DeleteResult::Refused, true},
      {P("pipe.avi"), DeleteResult::Refused, true},
      {P("missing.avi"), DeleteResult::Refused, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeleteRegularFile(c.path), c.result) << c.path;
    struct stat st {};
    EXPECT_EQ(lstat(c.path.c_str(), &st) == 0, c.remains) << c.path;
  }
}

// What the calls do once the spawner was killed, in a process of its own (a death test run
// anew from main, which starts a spawner of its own): every call fails at once, as a call the
// file system refused, and none is made by the process instead. Exits 0 when all holds.
[[noreturn]] void CallsWithTheSpawnerGone(const std::string& folder) {
  const std::string clip = folder + "/clip.avi";
  std::ofstream(clip) << "12345";
  const auto fail = [](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(1);
  };
  if (!StatFile(clip)) fail("no helper answered");  // one is idle now
  const std::set<pid_t> helpers = Helpers();
  const pid_t spawner = Spawner();
  if (spawner <= 0 || kill(spawner, SIGKILL) != 0 || waitpid(spawner, nullptr, 0) != spawner)
    fail("no spawner to kill");
  // Its helpers die with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!std::all_of(helpers.begin(), helpers.end(), Ended)) {
    if (std::chrono::steady_clock::now() > deadline) fail("a helper outlived the spawner");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (StatFile(clip) || OpenFileForReading(clip)) fail("a call was answered");
  if (!ListAll(folder).empty()) fail("a folder was listed");
  if (DeleteRegularFile(clip) != DeleteResult::Refused || access(clip.c_str(), F_OK) != 0)
    fail("a file was deleted");
  ShareSession session;
  if (session.Lock(clip + ".lock", std::chrono::milliseconds(10)) != FileLock::State::Unavailable ||
      session.ReadFile(clip, 10).outcome != ShareFileRead::Outcome::Failed ||
      session.WriteFile(folder + "/new", "x") || !session.KeepAside(clip).empty() ||
      access((folder + "/new").c_str(), F_OK) == 0 || access(clip.c_str(), F_OK) != 0)
    fail("a session's call was made");
  std::_Exit(0);
}

TEST_F(ShareHelperTest, WithTheSpawnerGoneTheCallsFailAndNoneIsMadeHere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CallsWithTheSpawnerGone(dir_), testing::ExitedWithCode(0), "");
}

// The program's side of the protocol against answers a helper could not have sent whole.
class MalformedAnswerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair_), 0);
  }
  void TearDown() override {
    close(pair_[0]);
    if (pair_[1] >= 0) close(pair_[1]);
  }
  // Sends the messages as a helper would, then hangs up.
  void Answer(const std::vector<std::string>& messages, int fd = -1) {
    for (const std::string& m : messages)
      ASSERT_TRUE(share::SendMessage(pair_[1], m.data(), m.size(), fd)) << m.size();
    close(pair_[1]);
    pair_[1] = -1;
  }
  int Socket() const { return pair_[0]; }

  int pair_[2] = {-1, -1};
};

TEST_F(MalformedAnswerTest, ListingsThatAreNotWholeAreErrors) {
  using namespace std::string_literals;
  const std::vector<std::vector<std::string>> cases = {
      {},                              // the helper ended before answering
      {"Bfa\0"s},                      // no end
      {"Bfa"s, "E"},                   // a name without its end
      {"Bxa\0"s, "E"},                 // no such kind
      {"Bf\0"s, "E"},                  // an empty name
      {"Q"s, "E"},                     // another answer's tag
      {"Bfa\0"s, "Ex"},                // an end with more to it
      {std::string(70000, 'B'), "E"},  // longer than any message sent
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TearDown();
    SetUp();
    Answer(cases[i]);
    std::vector<std::string> added;
    EXPECT_FALSE(share::ReceiveListing(
        Socket(), [](std::string_view, bool) { return true; },
        [&](const FolderEntry& e) { added.emplace_back(e.name); }))
        << "case " << i;
  }
}

TEST_F(MalformedAnswerTest, AWholeListingIsHandedOverInOrder) {
  using namespace std::string_literals;
  Answer({"Bfa.avi\0dsub\0"s, "Bfb.avi\0"s, "E"});
  std::vector<std::pair<std::string, bool>> added;
  EXPECT_TRUE(share::ReceiveListing(
      Socket(), [](std::string_view name, bool) { return name != "b.avi"; },
      [&](const FolderEntry& e) { added.emplace_back(e.name, e.isDir); }));
  EXPECT_EQ(added, (std::vector<std::pair<std::string, bool>>{{"a.avi", false}, {"sub", true}}));
}

TEST_F(MalformedAnswerTest, ShortOrMismatchedAnswersAreErrors) {
  using namespace std::string_literals;
  const std::string status(sizeof(FileStatus), '\0');
  struct Case {
    char op;
    std::vector<std::string> messages;
    bool withFd;
  };
  const Case cases[] = {
      {'S', {}, false},
      {'S', {"S"}, false},
      {'S', {"S\1"s + status.substr(1)}, false},  // a status cut short
      {'S', {"S\2"s}, false},
      {'S', {"O\0"s}, false},
      {'O', {"O\1"s + status}, false},  // a file opened, its descriptor missing
      {'O', {"O\0"s}, true},            // a descriptor with no file
      {'D', {"D"}, false},
      {'D', {"D\3"s}, false},
      {'D', {"S\0"s}, false},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const int fd = c.withFd ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    Answer(c.messages, fd);
    if (fd >= 0) close(fd);
    bool ok = true;
    if (c.op == 'S') {
      std::optional<FileStatus> got;
      ok = share::ReceiveStatus(Socket(), got);
      EXPECT_FALSE(got);
    } else if (c.op == 'O') {
      std::optional<OpenedFile> got;
      ok = share::ReceiveOpened(Socket(), got);
      EXPECT_FALSE(got);
    } else {
      DeleteResult result;
      ok = share::ReceiveDeletion(Socket(), result);
    }
    EXPECT_FALSE(ok) << c.op << " answered by " << testing::PrintToString(c.messages);
  }
}

// A share whose stalled calls ignore their callers' interrupts, as sshfs's do.
class StuckHelperTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    source_ = dir_ + "/source";
    mount_ = dir_ + "/mount";
    ASSERT_EQ(mkdir(source_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mount_.c_str(), 0755), 0);
    std::ofstream(source_ + "/clip.avi") << "1";
    ASSERT_EQ(share_.Start(source_, mount_, {"--ignore-interrupts"}), "");
  }
  void TearDown() override {
    share_.Stop();
    TempFolderTest::TearDown();
  }

  std::string source_;
  std::string mount_;
  test::ShareMount share_;
};

TEST_F(StuckHelperTest, KindsTheShareDoesNotTellAreAskedByTheHelper) {
  ASSERT_EQ(mkdir((source_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("sub", (source_ + "/linked_dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (source_ + "/broken.avi").c_str()), 0);
  ASSERT_EQ(share_.Command("unknown-types on"), "ok");
  DIR* d = opendir(mount_.c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) EXPECT_EQ(e->d_type, DT_UNKNOWN) << e->d_name;
  closedir(d);
  EXPECT_EQ(ListAll(mount_), (std::map<std::string, bool>{
                                 {"clip.avi", false}, {"sub", true}, {"linked_dir", true}}));
}

TEST_F(StuckHelperTest, ACallStuckOnAShareLeavesTheNextToAFreshHelper) {
  std::ofstream(dir_ + "/local.avi") << "local";
  ASSERT_EQ(ListAll(mount_).size(), 1u);  // a helper idle now
  ASSERT_EQ(share_.Command("stall"), "ok");
  auto stuck = std::async(std::launch::async, [this] { return ListAll(mount_); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (share_.Status("blocked") < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(share_.Status("blocked"), 1);
  // The next calls, local ones, are answered at once by another helper (a fresh one when none
  // is idle).
  EXPECT_EQ(StatFile(dir_ + "/local.avi")->size, 5);
  EXPECT_EQ(ListAll(dir_).count("local.avi"), 1u);
  EXPECT_GE(Helpers().size(), 2u);
  EXPECT_EQ(stuck.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Once the share answers, the stuck call returns whole and its helper serves again.
  ASSERT_EQ(share_.Command("release"), "ok");
  EXPECT_EQ(stuck.get(), (std::map<std::string, bool>{{"clip.avi", false}}));
  EXPECT_EQ(ListAll(mount_).size(), 1u);
}

TEST_F(StuckHelperTest, ASessionStuckOnAShareHoldsOnlyItsHelperAndGoesOnOnceItAnswers) {
  ASSERT_EQ(share_.Command("stall"), "ok");
  auto stuck = std::async(std::launch::async, [this] {
    ShareSession session;
    return session.Lock(mount_ + "/state.lock", std::chrono::seconds(1)) == FileLock::State::Held &&
           session.WriteFile(mount_ + "/state", "ours");
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (share_.Status("blocked") < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(share_.Status("blocked"), 1);
  // Another session, on a local folder, is answered at once by another helper.
  {
    ShareSession local;
    EXPECT_EQ(local.Lock(dir_ + "/local.lock", std::chrono::seconds(1)), FileLock::State::Held);
    EXPECT_TRUE(local.WriteFile(dir_ + "/local", "x"));
  }
  EXPECT_EQ(stuck.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_EQ(share_.Command("release"), "ok");
  EXPECT_TRUE(stuck.get());
  std::ifstream written(source_ + "/state");
  std::string text;
  std::getline(written, text);
  EXPECT_EQ(text, "ours");
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  // As the program does: first, before any thread.
  kv::StartShareHelper();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
