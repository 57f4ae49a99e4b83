// HDMI-CEC through the kernel's CEC framework (/dev/cec*): Korvalen as a playback device on
// every adapter nobody else configured, at start and as adapters are plugged in (udev's "cec"
// subsystem). On such an adapter it claims a logical address of the playback type under the
// name "Korvalen", so the TV lists it and routes its remote's keys to it (the kernel turns
// them into keys of the adapter's own input device, read with the other remotes); at start it
// becomes the source the TV shows; when it ends it gives back what it claimed. An adapter
// someone else configured is left alone.
#pragma once

#include <memory>
#include <string>

namespace kv {

struct CecSettings {
  bool enabled = true;               // Cec: 0 leaves every adapter alone
  bool announceActiveSource = true;  // Cec_ActiveSource: wake the TV and switch it to us
  bool standbyOnPowerOff = true;     // Cec_StandbyOnPowerOff: the TV goes with the machine

  friend bool operator==(const CecSettings&, const CecSettings&) = default;
};

// The adapters are watched by a thread of its own, which touches nothing but them; nothing it
// does reaches the user-interface thread.
class HdmiCec {
 public:
  // Starts the thread when settings.enabled; osdName is what the TV lists (14 bytes at most).
  explicit HdmiCec(const CecSettings& settings, std::string osdName = "Korvalen");
  // Releases every logical address claimed, telling the TV first that this source is gone.
  ~HdmiCec();
  HdmiCec(const HdmiCec&) = delete;
  HdmiCec& operator=(const HdmiCec&) = delete;

  // The machine is about to power off: with standbyOnPowerOff, asks the TV of every adapter
  // claimed to go to standby, and returns once that was sent (or after two seconds).
  void MachinePowersOff();

 private:
  class Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace kv
