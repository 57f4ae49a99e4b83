/*
 * Builds the CEC messages a playback device sends and works out the answer to each one it
 * receives. Nothing here touches an adapter: every function hands back a filled message, or none,
 * and the caller transmits it. The only state is the caller's CecPlaybackState, whose addresses
 * are read here and whose activeSource flag is updated. Those addresses must be current before a
 * message is answered, since they decide whether an address in it is ours.
 */
#include "platform/cec/cec_messages.h"

#include <linux/cec-funcs.h>

namespace kv {
namespace {

constexpr std::uint8_t kTv = CEC_LOG_ADDR_TV;

// Needs a message of at least 4 bytes, which callers check first. The high byte comes first: 0x10,
// 0x00 gives 0x1000, the address 1.0.0.0.
std::uint16_t AddressOperand(const cec_msg& m) {
  return static_cast<std::uint16_t>((m.msg[2] << 8) | m.msg[3]);
}

// Swaps the two ends, so the message must be a directed one: a broadcast would make the reply's
// sender address 15.
cec_msg ReplyTo(const cec_msg& received) {
  cec_msg reply{};
  cec_msg_init(&reply, cec_msg_destination(&received), cec_msg_initiator(&received));
  return reply;
}

// Messages the kernel has handled already or that need no answer from a playback device.
bool NeedsNoAnswer(int opcode) {
  switch (opcode) {
    // Answering a Feature Abort with another could set two devices refusing each other without
    // end.
    case CEC_MSG_FEATURE_ABORT:
    case CEC_MSG_USER_CONTROL_PRESSED:
    case CEC_MSG_USER_CONTROL_RELEASED:
    case CEC_MSG_REPORT_POWER_STATUS:
    case CEC_MSG_SET_OSD_NAME:
    case CEC_MSG_CEC_VERSION:
    case CEC_MSG_DEVICE_VENDOR_ID:
    case CEC_MSG_REPORT_PHYSICAL_ADDR:
      return true;
    default:
      return false;
  }
}

}  // namespace

cec_msg ImageViewOnMessage(std::uint8_t from) {
  cec_msg m{};
  cec_msg_init(&m, from, kTv);
  cec_msg_image_view_on(&m);
  return m;
}

cec_msg ActiveSourceMessage(std::uint8_t from, std::uint16_t physicalAddress) {
  cec_msg m{};
  cec_msg_init(&m, from, CEC_LOG_ADDR_BROADCAST);
  cec_msg_active_source(&m, physicalAddress);
  return m;
}

cec_msg InactiveSourceMessage(std::uint8_t from, std::uint16_t physicalAddress) {
  cec_msg m{};
  cec_msg_init(&m, from, kTv);
  cec_msg_inactive_source(&m, physicalAddress);
  return m;
}

cec_msg StandbyMessage(std::uint8_t from) {
  cec_msg m{};
  cec_msg_init(&m, from, kTv);
  cec_msg_standby(&m);
  return m;
}

std::optional<cec_msg> AnswerCecMessage(const cec_msg& received, CecPlaybackState& state) {
  if (received.len < 2) return std::nullopt;  // a poll
  const int opcode = cec_msg_opcode(&received);
  const bool broadcast = cec_msg_is_broadcast(&received) != 0;
  switch (opcode) {
    case CEC_MSG_GIVE_DEVICE_POWER_STATUS: {
      if (broadcast) return std::nullopt;
      cec_msg reply = ReplyTo(received);
      cec_msg_report_power_status(&reply, CEC_OP_POWER_STATUS_ON);
      return reply;
    }
    case CEC_MSG_MENU_REQUEST: {
      if (broadcast) return std::nullopt;
      // The device takes the remote's keys, whatever the TV asked (some TVs send keys only
      // to a device whose menu is active).
      cec_msg reply = ReplyTo(received);
      cec_msg_menu_status(&reply, CEC_OP_MENU_STATE_ACTIVATED);
      return reply;
    }
    // This request is broadcast, so unlike the cases above it is answered even then, but only by
    // the active source.
    case CEC_MSG_REQUEST_ACTIVE_SOURCE:
      if (!state.activeSource) return std::nullopt;
      return ActiveSourceMessage(state.logicalAddress, state.physicalAddress);
    case CEC_MSG_SET_STREAM_PATH:
      if (received.len < 4 || AddressOperand(received) != state.physicalAddress)
        return std::nullopt;
      state.activeSource = true;
      return ActiveSourceMessage(state.logicalAddress, state.physicalAddress);
    case CEC_MSG_ACTIVE_SOURCE:
      // Our own address here leaves the flag as it was.
      if (received.len >= 4 && AddressOperand(received) != state.physicalAddress)
        state.activeSource = false;
      return std::nullopt;
    case CEC_MSG_STANDBY:
      state.activeSource = false;
      return std::nullopt;
    default:
      break;
  }
  // Nothing is refused to a device without an address: the refusal would go to everyone.
  if (broadcast || NeedsNoAnswer(opcode) ||
      cec_msg_initiator(&received) == CEC_LOG_ADDR_UNREGISTERED)
    return std::nullopt;
  // The refusal carries the opcode it refuses, so the sender can tell which message failed.
  cec_msg reply = ReplyTo(received);
  cec_msg_feature_abort(&reply, static_cast<std::uint8_t>(opcode), CEC_OP_ABORT_UNRECOGNIZED_OP);
  return reply;
}

}  // namespace kv
