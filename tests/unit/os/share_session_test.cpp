// A session's file calls on a share (share_session.h), made by a helper process of this test
// program (its main, in share_helper_test.cpp, starts the spawner): whole reads, the lock held
// by the helper across the calls, atomic writes, keeping a file aside, their size caps, and
// the wire protocol against malformed answers and requests.
#include "platform/os/share_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/share_calls.h"
#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Outcome = ShareFileRead::Outcome;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Bytes of every value, longer than one message of the protocol.
std::string LongBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// Whether another open file description gets the lock on path now.
bool LockFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

class ShareSessionTest : public test::TempFolderTest {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
};

TEST_F(ShareSessionTest, AWholeReadTellsMissingFromFailedAndTooLarge) {
  ASSERT_TRUE(ShareHelperStarted());
  const std::string large = LongBytes(300'000);
  std::ofstream(P("large"), std::ios::binary) << large;
  std::ofstream(P("empty"));
  std::ofstream(P("file")) << "x";
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::int64_t maxBytes;
    Outcome outcome;
    std::string bytes;
  };
  const Case cases[] = {
      {P("large"), 300'000, Outcome::Read, large},
      {P("empty"), 10, Outcome::Read, ""},
      {P("large"), 299'999, Outcome::TooLarge, ""},
      {P("missing"), 10, Outcome::Missing, ""},
      {P("file/below"), 10, Outcome::Missing, ""},  // a file where a folder would be
      {P("sub"), 10, Outcome::Failed, ""},
      {P("pipe"), 10, Outcome::Failed, ""},  // refused, never waited on
  };
  ShareSession session;
  for (const Case& c : cases) {
    const ShareFileRead read = session.ReadFile(c.path, c.maxBytes);
    EXPECT_EQ(read.outcome, c.outcome) << c.path << " " << c.maxBytes;
    EXPECT_TRUE(read.bytes == c.bytes) << c.path << " " << c.maxBytes;
  }
}

TEST_F(ShareSessionTest, WritesAreWholeAndSharedAndAFileIsKeptAside) {
  const std::string bytes = LongBytes(200'000);
  const std::string path = P("new/folder/state");
  const mode_t mask = umask(0022);
  {
    ShareSession session;
    ASSERT_TRUE(session.WriteFile(path, bytes));
    EXPECT_EQ(session.ReadFile(path, kMaxShareFileBytes).bytes, bytes);
    const std::string aside = session.KeepAside(path);
    EXPECT_EQ(aside.rfind(path + ".corrupt-", 0), 0u) << aside;
    EXPECT_EQ(Slurp(aside), bytes);
    EXPECT_EQ(session.ReadFile(path, 10).outcome, Outcome::Missing);
    EXPECT_EQ(session.KeepAside(path), "");  // nothing there any more
    // Beyond the cap nothing is sent and nothing written.
    EXPECT_FALSE(session.WriteFile(path, std::string(kMaxShareFileBytes + 1, 'x')));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The session goes on after a call the file system refused.
    std::ofstream(P("blocker")) << "x";
    EXPECT_FALSE(session.WriteFile(P("blocker/x"), "a"));
    ASSERT_TRUE(session.WriteFile(path, "again"));
  }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // a shared file: 0666 less the umask
  ASSERT_EQ(stat(P("new/folder").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(Slurp(path), "again");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(P("new/folder")))
    left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 2u) << "a temporary file left behind";  // the file and the one aside
}

TEST_F(ShareSessionTest, TheHelperHoldsTheLockAcrossTheCallsAndLetsItGoAtTheEnd) {
  const std::string lock = P("made/state.lock");
  {
    ShareSession session;
    EXPECT_EQ(session.Lock(lock, 1s), FileLock::State::Held);  // its folder made
    EXPECT_FALSE(LockFree(lock));
    ASSERT_TRUE(session.WriteFile(P("made/state"), "a"));
    EXPECT_EQ(session.ReadFile(P("made/state"), 10).bytes, "a");
    EXPECT_FALSE(LockFree(lock)) << "the lock went during the calls";
  }
  EXPECT_TRUE(LockFree(lock));
}

TEST_F(ShareSessionTest, ALockHeldElsewhereIsWaitedForUntilTheTimeout) {
  const std::string lock = P("state.lock");
  const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  {
    ShareSession session;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(session.Lock(lock, 300ms), FileLock::State::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // The session's other calls go on without the lock.
    EXPECT_TRUE(session.WriteFile(P("state"), "unlocked"));
  }
  // Let go while a session waits: it gets the lock.
  std::thread release([held] {
    std::this_thread::sleep_for(200ms);
    close(held);
  });
  ShareSession session;
  EXPECT_EQ(session.Lock(lock, 10s), FileLock::State::Held);
  release.join();
  EXPECT_FALSE(LockFree(lock));
}

// The program's side of the protocol against answers a helper could not have sent whole, and
// the helper's side against requests the program could not have sent.
class FileCallsProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair_), 0);
  }
  void TearDown() override {
    for (int& s : pair_) {
      if (s >= 0) close(s);
      s = -1;
    }
  }
  void Fresh() {
    TearDown();
    SetUp();
  }
  // Sends the messages as the other end would, then hangs up.
  void Answer(const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
      ASSERT_EQ(send(pair_[1], m.data(), m.size(), 0), static_cast<ssize_t>(m.size()));
    close(pair_[1]);
    pair_[1] = -1;
  }
  int Socket() const { return pair_[0]; }

  int pair_[2] = {-1, -1};
};

TEST_F(FileCallsProtocolTest, MalformedAnswersAreErrors) {
  using namespace std::string_literals;
  const std::string chunk = "C" + std::string(100, 'x');
  struct Case {
    char call;  // R read (at most 150 bytes), K lock, U unlock, W write, A keep aside
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {'R', {}},                           // the helper ended before answering
      {'R', {"F\0"s, chunk}},              // no end
      {'R', {"F\0"s, chunk, chunk, "E"}},  // more than the read allows
      {'R', {"F\0"s, "C", "E"}},           // an empty chunk
      {'R', {"F\0"s, "Q", "E"}},           // another tag among the chunks
      {'R', {"F\0"s, chunk, "Ex"}},        // an end with more to it
      {'R', {"F\4"s}},                     // no such outcome
      {'R', {"F"}},
      {'R', {"W\0"s}},
      {'K', {"K\3"s}},
      {'K', {"K\0\0"s}},
      {'U', {"U\0"s}},
      {'U', {"K"}},
      {'W', {"W\2"s}},
      {'W', {"W"}},
      {'A', {"A"}},
      {'A', {"A\0"s}},          // kept aside where?
      {'A', {"A\1/aside"s}},    // failed, with a path
      {'A', {"A\0/a\0side"s}},  // no path holds a NUL
      {'A', {"A\2/aside"s}},
  };
  for (const Case& c : cases) {
    Fresh();
    Answer(c.messages);
    bool ok = true;
    if (c.call == 'R') {
      ShareFileRead read;
      ok = share::ReceiveRead(Socket(), 150, read);
      EXPECT_EQ(read.outcome, Outcome::Failed);
      EXPECT_EQ(read.bytes, "");
    } else if (c.call == 'K') {
      FileLock::State state;
      ok = share::ReceiveLockState(Socket(), state);
    } else if (c.call == 'U') {
      ok = share::ReceiveUnlocked(Socket());
    } else if (c.call == 'W') {
      bool written = true;
      ok = share::ReceiveWritten(Socket(), written);
    } else {
      std::string aside;
      ok = share::ReceiveAside(Socket(), aside);
      EXPECT_EQ(aside, "");
    }
    EXPECT_FALSE(ok) << c.call << " answered by " << testing::PrintToString(c.messages);
  }
}

TEST_F(FileCallsProtocolTest, WholeAnswersComeThrough) {
  using namespace std::string_literals;
  Answer({"F\0"s, "Cab", "Ccd", "E"});
  ShareFileRead read;
  EXPECT_TRUE(share::ReceiveRead(Socket(), 4, read));
  EXPECT_EQ(read.outcome, Outcome::Read);
  EXPECT_EQ(read.bytes, "abcd");
  Fresh();
  Answer({"A\0/x.corrupt-1"s});
  std::string aside;
  EXPECT_TRUE(share::ReceiveAside(Socket(), aside));
  EXPECT_EQ(aside, "/x.corrupt-1");
}

// A request the program could not have sent ends the helper (its socket reads its end)
// instead of being answered or carried out.
TEST_F(ShareSessionTest, MalformedRequestsEndTheHelper) {
  using namespace std::string_literals;
  const auto number = [](std::int64_t n) { return std::string(reinterpret_cast<char*>(&n), 8); };
  const std::string big(share::kMaxMessage - 1, 'x');
  const std::string target = P("never-written");
  const std::vector<std::vector<std::string>> cases = {
      {"K" + target},                                          // a lock without its timeout
      {"K" + number(-1) + target},                             // a negative timeout
      {"K" + number(10) + P("a"), "K" + number(10) + P("b")},  // a second lock
      {"R" + number(kMaxShareFileBytes + 1) + target},         // a read beyond the cap
      {"R" + number(10)},                                      // no path
      {"R" + number(10) + target + "\0y"s},                    // a NUL in the path
      {"U" + target},                                          // an unlock with more to it
      {"W" + target, "Cab", "Q"},                              // a write's chunk of another tag
      {"A" + std::string(PATH_MAX + 1, 'y')},                  // longer than any path
      {"Z" + target},                                          // no such call
  };
  // A write beyond the cap: the chunk that passes it is the last the helper reads.
  std::vector<std::string> tooMuch = {"W" + target};
  for (std::int64_t sent = 0; sent <= kMaxShareFileBytes;
       sent += static_cast<std::int64_t>(big.size()))
    tooMuch.push_back("C" + big);
  for (std::size_t i = 0; i <= cases.size(); ++i) {
    const int socket = share::TakeHelper();
    ASSERT_GE(socket, 0);
    const std::vector<std::string>& messages = i < cases.size() ? cases[i] : tooMuch;
    // Every message but the last is a good one, answered; the last is not.
    char reply[64];
    for (std::size_t m = 0; m < messages.size(); ++m) {
      const bool last = m + 1 == messages.size();
      ASSERT_EQ(send(socket, messages[m].data(), messages[m].size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(messages[m].size()))
          << "case " << i;
      if (!last && messages[m][0] == 'K') {
        ASSERT_EQ(recv(socket, reply, sizeof reply, 0), 2);
      }
    }
    EXPECT_EQ(recv(socket, reply, sizeof reply, 0), 0) << "case " << i << " was answered";
    share::GiveBack(socket, false);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kv
