// Which input devices are remote controls: the rules, apart from the device layer that reads
// them, so they are tested on plain values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The patterns of a Remote_Devices setting: separated by commas or semicolons, the blanks
// around each dropped, empty ones left out.
std::vector<std::string> SplitDevicePatterns(std::string_view text);

// Whether a device's name matches a pattern: "*" stands for any run of characters, none
// included, "?" for one character (a UTF-8 sequence counts as one); ASCII letters match in
// either case; anything else only itself.
bool MatchesDevicePattern(std::string_view name, std::string_view pattern);

// What the device layer knows of an input device before it opens it.
struct InputDeviceFacts {
  std::string sysName;  // the kernel's name: "event5" for a node that delivers events
  std::string name;     // the device's own name ("gpio_ir_recv", "Flirc USB Remote")
  // The subsystems of the devices above it, nearest first ("input", "rc", "platform"...).
  std::vector<std::string> parentSubsystems;
};

enum class RemoteKind {
  None,    // not read: keyboards, mice and the rest stay the display server's
  RcCore,  // an IR receiver's or a CEC adapter's keys: always read
  Named,   // a device the configuration names (a USB or Bluetooth remote)
};

// Only event nodes are read; one below a remote-control (rc) device is one always, another
// one when its name matches one of the patterns.
RemoteKind ClassifyInputDevice(const InputDeviceFacts& device,
                               const std::vector<std::string>& patterns);

}  // namespace kv
