#include "platform/cec/hdmi_cec.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/cec.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cec/cec_messages.h"

namespace kv {
namespace {

constexpr auto kStandbyWait = std::chrono::seconds(2);

struct Adapter {
  std::string node;
  int fd = -1;
  bool announced = false;    // told the TV to show us, once a run
  bool standbySent = false;  // the TV went to standby at our word
  CecPlaybackState state;
};

// Sends a message and waits until it went out (or nobody acknowledged it): the adapter's
// descriptor is non-blocking for the loop, so the send switches it to blocking meanwhile.
bool SendNow(int fd, cec_msg message) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  message.timeout = 0;
  message.reply = 0;
  const bool sent =
      ioctl(fd, CEC_TRANSMIT, &message) == 0 && (message.tx_status & CEC_TX_STATUS_OK) != 0;
  fcntl(fd, F_SETFL, flags);
  return sent;
}

// Asks for one logical address of the playback type; the kernel claims it on the bus in the
// background and reports the result as a state change.
bool ClaimPlayback(int fd, const std::string& osdName) {
  cec_log_addrs addrs{};
  addrs.cec_version = CEC_OP_CEC_VERSION_1_4;
  addrs.num_log_addrs = 1;
  addrs.vendor_id = CEC_VENDOR_ID_NONE;
  addrs.flags = CEC_LOG_ADDRS_FL_ALLOW_RC_PASSTHRU;
  osdName.copy(addrs.osd_name, sizeof(addrs.osd_name) - 1);
  addrs.primary_device_type[0] = CEC_OP_PRIM_DEVTYPE_PLAYBACK;
  addrs.log_addr_type[0] = CEC_LOG_ADDR_TYPE_PLAYBACK;
  addrs.all_device_types[0] = CEC_OP_ALL_DEVTYPE_PLAYBACK;
  return ioctl(fd, CEC_ADAP_S_LOG_ADDRS, &addrs) == 0;
}

// Opens an adapter that nobody configured and claims it, or one still configured under our
// name by a run that could not give it back (killed, say), and takes it over; -1 for any
// other.
int OpenOurs(const std::string& node, const std::string& osdName) {
  const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  cec_caps caps{};
  cec_log_addrs addrs{};
  std::uint32_t mode = CEC_MODE_INITIATOR | CEC_MODE_FOLLOWER;
  const bool usable =
      ioctl(fd, CEC_ADAP_G_CAPS, &caps) == 0 && (caps.capabilities & CEC_CAP_LOG_ADDRS) != 0 &&
      (caps.capabilities & CEC_CAP_TRANSMIT) != 0 && ioctl(fd, CEC_ADAP_G_LOG_ADDRS, &addrs) == 0;
  const bool left = usable && addrs.num_log_addrs == 1 &&
                    addrs.log_addr_type[0] == CEC_LOG_ADDR_TYPE_PLAYBACK &&
                    osdName.substr(0, sizeof addrs.osd_name - 1) == addrs.osd_name;
  if (!usable || (addrs.num_log_addrs != 0 && !left) || (!left && !ClaimPlayback(fd, osdName)) ||
      ioctl(fd, CEC_S_MODE, &mode) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Release(Adapter& a) {
  if (a.state.activeSource && !a.standbySent)
    SendNow(a.fd, InactiveSourceMessage(a.state.logicalAddress, a.state.physicalAddress));
  cec_log_addrs none{};
  ioctl(a.fd, CEC_ADAP_S_LOG_ADDRS, &none);
  close(a.fd);
}

}  // namespace

class HdmiCec::Watcher {
 public:
  Watcher(const CecSettings& settings, std::string osdName)
      : settings_(settings), osdName_(std::move(osdName)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without its wake-up the thread could never be told to end: it is not started.
    if (wake_ < 0) {
      std::fprintf(stderr, "%s: HDMI-CEC is not used: %s\n", program_invocation_short_name,
                   std::strerror(errno));
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~Watcher() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    Wake();
    thread_.join();
    close(wake_);
  }

  void Standby() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++standbyAsked_;
    Wake();
    served_.wait_for(lock, kStandbyWait, [&] { return standbyServed_ >= ticket; });
  }

 private:
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
  }

  void Run() {
    StartWatching();
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign({{wake_, POLLIN, 0}, {monitor_ ? udev_monitor_get_fd(monitor_) : -1, POLLIN, 0}});
      for (const Adapter& a : adapters_) fds.push_back({a.fd, POLLIN | POLLPRI, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if ((fds[0].revents & POLLIN) != 0 && !Woken()) break;
      // Adapters plugged in now are added after those polled, which are served from the
      // last, so that dropping one leaves the indices of the others as they were polled.
      const std::size_t polled = fds.size() - 2;
      if ((fds[1].revents & POLLIN) != 0) Hotplugged();
      for (std::size_t i = polled; i-- > 0;) Serve(i, fds[i + 2].revents);
    }
    for (Adapter& a : adapters_) Release(a);
    adapters_.clear();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
  }

  // The adapters there at start, and udev's word of later ones (watched first, so none is
  // missed in between; one seen twice is taken once).
  void StartWatching() {
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "cec", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0)) {
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
    udev_enumerate* list = udev_enumerate_new(udev_);
    if (!list) return;
    udev_enumerate_add_match_subsystem(list, "cec");
    udev_enumerate_scan_devices(list);
    for (udev_list_entry* e = udev_enumerate_get_list_entry(list); e;
         e = udev_list_entry_get_next(e)) {
      udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(e));
      if (!device) continue;
      if (const char* node = udev_device_get_devnode(device)) Add(node);
      udev_device_unref(device);
    }
    udev_enumerate_unref(list);
  }

  void Hotplugged() {
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) return;
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    if (action && node && std::string_view(action) == "add") Add(node);
    udev_device_unref(device);
  }

  void Add(const std::string& node) {
    for (const Adapter& a : adapters_)
      if (a.node == node) return;
    const int fd = OpenOurs(node, osdName_);
    if (fd >= 0) adapters_.push_back(Adapter{node, fd, false, false, {}});
  }

  // False when the thread is to stop; serves the standby asked meanwhile.
  bool Woken() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = read(wake_, &count, sizeof count);
    std::unique_lock lock(mutex_);
    if (stop_) return false;
    const std::uint64_t asked = standbyAsked_;
    lock.unlock();
    if (asked == standbyServedLocal_) return true;
    if (settings_.standbyOnPowerOff) {
      for (Adapter& a : adapters_) {
        if (a.state.logicalAddress == CEC_LOG_ADDR_INVALID) continue;
        SendNow(a.fd, StandbyMessage(a.state.logicalAddress));
        a.standbySent = true;
        a.state.activeSource = false;
      }
    }
    standbyServedLocal_ = asked;
    lock.lock();
    standbyServed_ = asked;
    served_.notify_all();
    return true;
  }

  void Serve(std::size_t index, short revents) {
    Adapter& a = adapters_[index];
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {  // unplugged
      close(a.fd);
      adapters_.erase(adapters_.begin() + static_cast<std::ptrdiff_t>(index));
      return;
    }
    cec_event event{};
    while ((revents & POLLPRI) != 0 && ioctl(a.fd, CEC_DQEVENT, &event) == 0)
      if (event.event == CEC_EVENT_STATE_CHANGE) StateChanged(a, event.state_change);
    cec_msg message{};
    while ((revents & POLLIN) != 0 && ioctl(a.fd, CEC_RECEIVE, &message) == 0) {
      if (message.tx_status != 0 || message.sequence != 0) continue;  // a send's own report
      if (const auto answer = AnswerCecMessage(message, a.state)) SendNow(a.fd, *answer);
    }
  }

  void StateChanged(Adapter& a, const cec_event_state_change& change) {
    a.state.physicalAddress = change.phys_addr;
    a.state.logicalAddress = CEC_LOG_ADDR_INVALID;
    cec_log_addrs addrs{};
    if (change.log_addr_mask == 0 || ioctl(a.fd, CEC_ADAP_G_LOG_ADDRS, &addrs) != 0 ||
        addrs.num_log_addrs == 0)
      return;
    a.state.logicalAddress = addrs.log_addr[0];
    if (a.announced || !settings_.announceActiveSource) return;
    a.announced = true;
    SendNow(a.fd, ImageViewOnMessage(a.state.logicalAddress));
    a.state.activeSource =
        SendNow(a.fd, ActiveSourceMessage(a.state.logicalAddress, a.state.physicalAddress));
  }

  const CecSettings settings_;
  const std::string osdName_;
  int wake_ = -1;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::vector<Adapter> adapters_;  // the thread's alone
  std::uint64_t standbyServedLocal_ = 0;

  std::mutex mutex_;  // guards what follows
  std::condition_variable served_;
  bool stop_ = false;
  std::uint64_t standbyAsked_ = 0;
  std::uint64_t standbyServed_ = 0;

  std::thread thread_;
};

HdmiCec::HdmiCec(const CecSettings& settings, std::string osdName) {
  if (settings.enabled) watcher_ = std::make_unique<Watcher>(settings, std::move(osdName));
}

HdmiCec::~HdmiCec() = default;

void HdmiCec::MachinePowersOff() {
  if (watcher_) watcher_->Standby();
}

}  // namespace kv
