#include "platform/input/remote_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "keys/kernel_keys.h"
#include "platform/input/remote_devices.h"

namespace kv {
namespace {

// One event device read and grabbed; closing it lets it go.
class OpenDevice {
 public:
  OpenDevice(int fd, libevdev* evdev) : fd_(fd), evdev_(evdev) {}
  ~OpenDevice() {
    libevdev_free(evdev_);
    close(fd_);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  int Fd() const { return fd_; }
  libevdev* Evdev() const { return evdev_; }
  std::set<std::uint16_t> down;  // kernel codes of the keys held now

 private:
  int fd_;
  libevdev* evdev_;
};

// The name the kernel gives the device, the subsystems above it, and the nearest input
// device's name (the event node has none of its own).
InputDeviceFacts FactsOf(udev_device* device) {
  InputDeviceFacts facts;
  if (const char* sys = udev_device_get_sysname(device)) facts.sysName = sys;
  for (udev_device* p = udev_device_get_parent(device); p != nullptr;
       p = udev_device_get_parent(p)) {
    const char* subsystem = udev_device_get_subsystem(p);
    facts.parentSubsystems.emplace_back(subsystem != nullptr ? subsystem : "");
    if (facts.name.empty() && facts.parentSubsystems.back() == "input") {
      if (const char* name = udev_device_get_sysattr_value(p, "name")) facts.name = name;
    }
  }
  return facts;
}

const char* AccessFix(RemoteKind kind) {
  return kind == RemoteKind::RcCore
             ? "the package's udev rule gives the logged-in user remote controls (plug it in "
               "again or run 'udevadm trigger' after installing it), or add the user to the "
               "group input"
             : "add the user to the group input ('adduser USER input') and log in again";
}

}  // namespace

struct RemoteReader::Thread {
  std::vector<std::string> patterns;
  std::function<void(const RemoteKey&)> onKey;
  int wakeFd = -1;
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  std::map<std::string, std::unique_ptr<OpenDevice>> devices;  // by device node
  std::set<std::string> reported;  // nodes and troubles said once on stderr
  std::thread thread;

  ~Thread();
  void Run();
  void Watch();
  void ReadPresent();
  void OnPlug();
  void Add(udev_device* device);
  void Open(const std::string& node, const InputDeviceFacts& facts, RemoteKind kind);
  bool ReadFrom(OpenDevice& device);
  void Deliver(OpenDevice& device, const input_event& event);
  void Lose(const std::string& node);
  void ReportOnce(const std::string& key, const std::string& line);
};

RemoteReader::Thread::~Thread() {
  devices.clear();
  if (monitor != nullptr) udev_monitor_unref(monitor);
  if (context != nullptr) udev_unref(context);
  if (wakeFd >= 0) close(wakeFd);
}

void RemoteReader::Thread::ReportOnce(const std::string& key, const std::string& line) {
  if (!reported.insert(key).second) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

void RemoteReader::Thread::Run() {
  context = udev_new();
  if (context == nullptr) {
    ReportOnce("udev", "remote controls are not read: no device manager context");
    return;
  }
  // The watch first: a device plugged in while the present ones are listed is not missed.
  Watch();
  ReadPresent();
  std::vector<pollfd> fds;
  std::vector<std::string> nodes;
  for (;;) {
    fds.assign({{wakeFd, POLLIN, 0}});
    if (monitor != nullptr) fds.push_back({udev_monitor_get_fd(monitor), POLLIN, 0});
    nodes.clear();
    for (const auto& [node, device] : devices) {
      fds.push_back({device->Fd(), POLLIN, 0});
      nodes.push_back(node);
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ReportOnce("poll", std::string("remote controls are no longer read: ") + strerror(errno));
      return;
    }
    if (fds[0].revents != 0) return;  // the reader is going
    const std::size_t first = monitor != nullptr ? 2 : 1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (fds[first + i].revents == 0) continue;
      if (!ReadFrom(*devices.at(nodes[i]))) Lose(nodes[i]);
    }
    if (monitor != nullptr && fds[1].revents != 0) OnPlug();
  }
}

void RemoteReader::Thread::Watch() {
  // Where no device manager runs (a small system) its announcements never come: the
  // kernel's own are heard instead, the nodes being there as they are announced.
  const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  monitor = udev_monitor_new_from_netlink(context, source);
  if (monitor != nullptr &&
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "input", nullptr) >= 0 &&
      udev_monitor_enable_receiving(monitor) >= 0)
    return;
  if (monitor != nullptr) udev_monitor_unref(monitor);
  monitor = nullptr;
  ReportOnce("watch",
             "remote controls plugged in later are not seen: the device manager's "
             "announcements cannot be heard");
}

void RemoteReader::Thread::ReadPresent() {
  // The event nodes as the kernel lists them: the device manager's own listing leaves out
  // those it has not set up, all of them where it does not run.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/input", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("event", 0) != 0) continue;
    if (udev_device* device =
            udev_device_new_from_subsystem_sysname(context, "input", name.c_str())) {
      Add(device);
      udev_device_unref(device);
    }
  }
}

void RemoteReader::Thread::OnPlug() {
  udev_device* device = udev_monitor_receive_device(monitor);
  if (device == nullptr) return;
  const char* action = udev_device_get_action(device);
  const char* node = udev_device_get_devnode(device);
  if (action != nullptr && node != nullptr) {
    // A change may be the access a rule gave it since ("udevadm trigger").
    if (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0) {
      Add(device);
    } else if (std::strcmp(action, "remove") == 0 && devices.count(node) != 0) {
      Lose(node);
    }
  }
  udev_device_unref(device);
}

void RemoteReader::Thread::Add(udev_device* device) {
  const char* node = udev_device_get_devnode(device);
  if (node == nullptr || devices.count(node) != 0) return;
  const InputDeviceFacts facts = FactsOf(device);
  const RemoteKind kind = ClassifyInputDevice(facts, patterns);
  if (kind != RemoteKind::None) Open(node, facts, kind);
}

void RemoteReader::Thread::Open(const std::string& node, const InputDeviceFacts& facts,
                                RemoteKind kind) {
  const std::string which = node + " (\"" + facts.name + "\")";
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ReportOnce(node, "cannot read the remote control " + which + ": " + strerror(errno) + "; " +
                         AccessFix(kind));
    return;
  }
  libevdev* evdev = nullptr;
  if (const int rc = libevdev_new_from_fd(fd, &evdev); rc < 0) {
    close(fd);
    ReportOnce(node, "cannot read the remote control " + which + ": " + strerror(-rc));
    return;
  }
  auto device = std::make_unique<OpenDevice>(fd, evdev);
  // Grabbed, its keys come to this program alone: the display server gets no second copy.
  if (const int rc = libevdev_grab(evdev, LIBEVDEV_GRAB); rc < 0) {
    ReportOnce(node, "the remote control " + which + " is not read: " +
                         (rc == -EBUSY ? std::string("another program reads it") : strerror(-rc)));
    return;
  }
  reported.erase(node);
  devices.emplace(node, std::move(device));
}

bool RemoteReader::Thread::ReadFrom(OpenDevice& device) {
  input_event event{};
  unsigned flag = LIBEVDEV_READ_FLAG_NORMAL;
  for (;;) {
    const int rc = libevdev_next_event(device.Evdev(), flag, &event);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
      // Events were dropped: the keys that changed meanwhile come as a resync.
      if (rc == LIBEVDEV_READ_STATUS_SYNC) flag = LIBEVDEV_READ_FLAG_SYNC;
      Deliver(device, event);
    } else if (rc == -EAGAIN && flag == LIBEVDEV_READ_FLAG_SYNC) {
      flag = LIBEVDEV_READ_FLAG_NORMAL;
    } else {
      return rc == -EAGAIN;  // anything else: the device is gone
    }
  }
}

void RemoteReader::Thread::Deliver(OpenDevice& device, const input_event& event) {
  if (event.type != EV_KEY) return;
  const KeyCode code = KeyCodeFromKernel(event.code);
  if (code == 0) return;
  // A held key's repeat is one more press, as the display server's repeats are.
  KeyAction action = KeyAction::Press;
  if (event.value == 0) {
    if (device.down.erase(event.code) == 0) return;  // held before it was opened
    action = KeyAction::Release;
  } else {
    device.down.insert(event.code);
  }
  onKey({code, action});
}

void RemoteReader::Thread::Lose(const std::string& node) {
  const auto it = devices.find(node);
  if (it == devices.end()) return;
  // A key held as the device went is up for whoever waits for its release.
  for (const std::uint16_t kernelCode : it->second->down)
    onKey({KeyCodeFromKernel(kernelCode), KeyAction::Release});
  devices.erase(it);
}

RemoteReader::RemoteReader(std::vector<std::string> patterns,
                           std::function<void(const RemoteKey&)> onKey)
    : thread_(std::make_unique<Thread>()) {
  thread_->patterns = std::move(patterns);
  thread_->onKey = std::move(onKey);
  thread_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (thread_->wakeFd < 0) {
    thread_->ReportOnce("eventfd", std::string("remote controls are not read: ") + strerror(errno));
    return;
  }
  thread_->thread = std::thread([t = thread_.get()] { t->Run(); });
}

RemoteReader::~RemoteReader() {
  if (thread_->thread.joinable()) {
    const std::uint64_t one = 1;
    // An eventfd write of 8 bytes cannot fail short of a full counter.
    [[maybe_unused]] const ssize_t written = write(thread_->wakeFd, &one, sizeof one);
    thread_->thread.join();
  }
}

}  // namespace kv
