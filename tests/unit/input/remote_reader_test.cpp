/*
 * Runs the remote reader against input devices made through uinput, so keys pass through the
 * kernel as they would from hardware. VirtualDevice creates a device and writes its keys, the
 * reader finds its event node and calls back from its own thread, and Received queues the keys for
 * the test thread to wait on. Since a new device is picked up only after a delay, tests that
 * expect keys first call ReadBy. The fixture skips its tests where uinput cannot be opened.
 */
#include "platform/input/remote_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {

using namespace std::chrono_literals;

// What the reader delivered, from its thread.
class Received {
 public:
  void Add(const RemoteKey& key) {
    std::lock_guard lock(mutex_);
    keys_.push_back(key);
    changed_.notify_all();
  }
  // Takes the oldest key, or gives nullopt when none arrives in time. The condition is checked
  // before waiting, so a key queued earlier is returned at once.
  std::optional<RemoteKey> Next(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, within, [this] { return !keys_.empty(); })) return std::nullopt;
    const RemoteKey key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
  }

 private:
  // Guards keys_, which the reader's thread fills and the test thread empties.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RemoteKey> keys_;
};

// A virtual input device with a few remote keys.
class VirtualDevice {
 public:
  explicit VirtualDevice(const char* name) : name_(name) {
    libevdev* dev = libevdev_new();
    libevdev_set_name(dev, name);
    libevdev_enable_event_type(dev, EV_KEY);
    // The kernel drops events for codes a device has not enabled, so a key used in a test must be
    // listed here.
    for (const unsigned key : {KEY_OK, KEY_ENTER, KEY_RED, KEY_F24})
      libevdev_enable_event_code(dev, EV_KEY, key, nullptr);
    // With the managed option libevdev opens the uinput descriptor and closes it on destroy. The
    // description in dev is not needed after this call and is freed whatever the result.
    const int rc = libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_);
    libevdev_free(dev);
    if (rc < 0) uinput_ = nullptr;
  }
  ~VirtualDevice() {
    // Removes the device from the system, which is how a test unplugs it.
    if (uinput_ != nullptr) libevdev_uinput_destroy(uinput_);
  }
  bool Made() const { return uinput_ != nullptr; }
  // Its event node: the one of that name (each test's devices are named apart).
  std::string Node() const {
    // The node can turn up a little after the device is created, so the search is repeated for
    // about two seconds before an empty string is returned.
    for (int i = 0; i < 100; ++i) {
      for (const auto& entry : std::filesystem::directory_iterator("/dev/input")) {
        const std::string node = entry.path();
        if (node.find("/event") == std::string::npos) continue;
        const int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char name[256] = {};
        // One byte less than the buffer is offered, so the name stays zero-terminated even when it
        // is cut.
        const bool same = ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && name_ == name;
        close(fd);
        if (same) return node;
      }
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }
  // A value of 1 is a press, 2 an automatic repeat and 0 a release. The SYN_REPORT completes the
  // event packet. Call this only when Made() is true.
  void Key(unsigned code, int value) {
    libevdev_uinput_write_event(uinput_, EV_KEY, code, value);
    libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0);
  }

 private:
  std::string name_;
  libevdev_uinput* uinput_ = nullptr;
};

bool HaveUinput() {
  // Opened for writing because creating a device needs that; the file merely existing is not
  // enough.
  const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Whether another program holds the device's grab: ours then fails.
bool GrabbedElsewhere(const std::string& node) {
  const int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A grab belongs to one open descriptor, so this one is refused with EBUSY even when the holder
  // is a reader in the same process.
  const bool busy = ioctl(fd, EVIOCGRAB, 1) < 0 && errno == EBUSY;
  // Gives back a grab that succeeded, so the probe does not keep events from others.
  if (!busy) ioctl(fd, EVIOCGRAB, 0);
  close(fd);
  return busy;
}

// Presses F24 until the reader delivers it: the device is read from then on.
bool ReadBy(VirtualDevice& device, Received& received) {
  // Keys sent before the reader has opened the device are lost to it, hence the repeated presses,
  // for up to about ten seconds.
  for (int i = 0; i < 100; ++i) {
    device.Key(KEY_F24, 1);
    device.Key(KEY_F24, 0);
    if (received.Next(100ms)) {
      // Next() took only the first key. The pause lets the matching release arrive, so that
      // Clear() removes it and the test starts with an empty queue.
      std::this_thread::sleep_for(50ms);
      received.Clear();
      return true;
    }
  }
  return false;
}

class RemoteReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveUinput())
      GTEST_SKIP() << "no /dev/uinput on this machine: the reader's devices are tested in the "
                      "test guest";
  }
  // Lives in the fixture and so outlasts the reader in the test body, whose callback writes to it.
  Received received_;
};

TEST(RemoteReaderLife, StartsAndStopsAtOnceWhateverTheDevices) {
  // Each reader is destroyed right after it is made, so stopping is tried while its thread may
  // still be starting. This test does not use the fixture and runs without uinput too.
  for (int i = 0; i < 20; ++i) {
    RemoteReader reader({"*"}, [](const RemoteKey&) {});
  }
}

TEST_F(RemoteReaderTest, ANamedDeviceIsGrabbedAndItsKeysDelivered) {
  VirtualDevice remote("Korvalen Test Remote");
  ASSERT_TRUE(remote.Made());
  // The first pattern matches nothing and the second differs in letter case, so one match anywhere
  // in the list must do.
  RemoteReader reader({"nothing", "korvalen TEST*"},
                      [this](const RemoteKey& k) { received_.Add(k); });
  ASSERT_TRUE(ReadBy(remote, received_));
  EXPECT_TRUE(GrabbedElsewhere(remote.Node()));

  remote.Key(KEY_OK, 1);
  remote.Key(KEY_OK, 2);
  remote.Key(KEY_OK, 0);
  remote.Key(KEY_ENTER, 1);
  remote.Key(KEY_ENTER, 0);
  // The repeat arrives as a second Press. KEY_OK has no virtual key and comes as 0x2000 + 0x160 =
  // 0x2160, while KEY_ENTER comes as 0x0D.
  const RemoteKey want[] = {{0x2160, KeyAction::Press},
                            {0x2160, KeyAction::Press},
                            {0x2160, KeyAction::Release},
                            {0x0D, KeyAction::Press},
                            {0x0D, KeyAction::Release}};
  for (const RemoteKey& w : want) EXPECT_EQ(received_.Next(5s), w);
}

TEST_F(RemoteReaderTest, ADeviceNotNamedIsLeftAlone) {
  VirtualDevice keyboard("Korvalen Test Keyboard");
  VirtualDevice remote("Korvalen Test Remote");
  ASSERT_TRUE(keyboard.Made() && remote.Made());
  RemoteReader reader({"*Remote"}, [this](const RemoteKey& k) { received_.Add(k); });
  // Waiting for the named remote first proves that the reader is running, so silence from the
  // keyboard means it was passed over.
  ASSERT_TRUE(ReadBy(remote, received_));
  EXPECT_FALSE(GrabbedElsewhere(keyboard.Node()));
  keyboard.Key(KEY_RED, 1);
  keyboard.Key(KEY_RED, 0);
  EXPECT_EQ(received_.Next(300ms), std::nullopt);
}

TEST_F(RemoteReaderTest, AnUnpluggedDeviceReleasesItsKeysAndIsReadAgainWhenBack) {
  // The reader exists before the device does, so it must notice one that appears later.
  RemoteReader reader({"Korvalen Test Remote"}, [this](const RemoteKey& k) { received_.Add(k); });
  {
    VirtualDevice remote("Korvalen Test Remote");
    ASSERT_TRUE(remote.Made());
    ASSERT_TRUE(ReadBy(remote, received_));
    // No release is written before the block ends and destroys the device, so the Release expected
    // below has to come from the reader itself. Without it the key would look held for good.
    remote.Key(KEY_RED, 1);
    EXPECT_EQ(received_.Next(5s), (RemoteKey{0x218E, KeyAction::Press}));
  }
  EXPECT_EQ(received_.Next(5s), (RemoteKey{0x218E, KeyAction::Release}));
  VirtualDevice again("Korvalen Test Remote");
  ASSERT_TRUE(again.Made());
  ASSERT_TRUE(ReadBy(again, received_)) << "the device plugged in again is read";
  again.Key(KEY_OK, 1);
  EXPECT_EQ(received_.Next(5s), (RemoteKey{0x2160, KeyAction::Press}));
}

// Read by a user the device is closed to (its node is root's alone here): the reader says so
// once on stderr, naming the device and how to give the user access, and goes on.
TEST_F(RemoteReaderTest, ADeviceThatCannotBeOpenedIsSkippedWithOneLineOnStderr) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to read as another user";
  VirtualDevice remote("Korvalen Test Closed Remote");
  ASSERT_TRUE(remote.Made());
  const std::string node = remote.Node();
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // The reader runs in a child process because giving up root and redirecting stderr would
  // otherwise affect the remaining tests.
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDERR_FILENO);
    // The group is changed first, since after setuid the process no longer has the right to change
    // it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    {
      RemoteReader reader({"Korvalen Test Closed*"}, [](const RemoteKey&) {});
      std::this_thread::sleep_for(500ms);
    }
    // Leaves without running the exit handlers and stream flushes inherited from the test program.
    _exit(0);
  }
  // The loop below ends only when every write end of the pipe is closed, so the parent must drop
  // its own copy.
  close(out[1]);
  std::string said;
  char buffer[512];
  // Reads until the child exits, before waitpid, so that a full pipe cannot leave the child
  // blocked while the parent waits for it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One line of its own (another remote closed to that user, an IR receiver, has its own).
  std::vector<std::string> lines;
  // Including the " (" after the node keeps event1 from also matching a line about event12.
  std::istringstream text(said);
  for (std::string line; std::getline(text, line);)
    if (line.find(node + " (") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << said;
  EXPECT_NE(lines[0].find("Korvalen Test Closed Remote"), std::string::npos) << said;
  EXPECT_NE(lines[0].find("group input"), std::string::npos) << said;
}

}  // namespace
}  // namespace kv
