// The CEC messages Korvalen sends as a playback device, and its answers to what others send it
// beyond what the kernel's CEC framework answers itself. The framework answers, for a
// configured adapter: Get CEC Version, Give Physical Address, Give Device Vendor ID, Abort,
// Give OSD Name (with the name given at the claim) and, at CEC 2.0, Give Features; it turns
// User Control Pressed and Released into keys of the adapter's rc-core input device. What it
// leaves to the follower, and so to these rules: Give Device Power Status, Request Active
// Source, Set Stream Path, Active Source of another device, Menu Request, and the Feature
// Abort that a directed message nobody handles must get.
#pragma once

#include <linux/cec.h>

#include <cstdint>
#include <optional>

namespace kv {

// What the rules need to know of one claimed adapter.
struct CecPlaybackState {
  std::uint16_t physicalAddress = CEC_PHYS_ADDR_INVALID;
  std::uint8_t logicalAddress = CEC_LOG_ADDR_INVALID;
  bool activeSource = false;  // the TV shows this device's picture, as far as it was told
};

// Asks the TV (logical address 0) to show its picture, leaving standby if it must.
cec_msg ImageViewOnMessage(std::uint8_t from);
// Tells every device that this one is now the source the TV shows.
cec_msg ActiveSourceMessage(std::uint8_t from, std::uint16_t physicalAddress);
// Tells the TV this device no longer has anything to show.
cec_msg InactiveSourceMessage(std::uint8_t from, std::uint16_t physicalAddress);
// Asks the TV to go to standby.
cec_msg StandbyMessage(std::uint8_t from);

// The answer to a message received as follower, if one is due; updates whether this device is
// the active source.
std::optional<cec_msg> AnswerCecMessage(const cec_msg& received, CecPlaybackState& state);

}  // namespace kv
