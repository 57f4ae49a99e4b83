/*
 * Checks the CEC frames the player builds on its own account and the replies it gives to received
 * ones, byte for byte. Message() makes an incoming frame, and Bytes() turns a frame into a vector
 * that gtest can compare and print. Each row of the answer table starts from its own playback
 * state, hands it to AnswerCecMessage, and then checks both the returned frame and the
 * active-source flag, which the call may change in place.
 */
#include "platform/cec/cec_messages.h"

#include <gtest/gtest.h>
#include <linux/cec-funcs.h>

#include <vector>

namespace kv {
namespace {

// This is logical address 4, so expected frames open with 0x40 when sent to the TV (address 0) and
// with 0x4F when broadcast (address 15).
constexpr std::uint8_t kUs = CEC_LOG_ADDR_PLAYBACK_1;
constexpr std::uint16_t kOurPath = 0x1000;

cec_msg Message(std::uint8_t from, std::uint8_t to, std::vector<std::uint8_t> bytes) {
  cec_msg m{};
  // Sets the header byte to sender and receiver, four bits each, and the length to 1. The payload
  // is therefore appended from index 1, and an empty list leaves a bare header, which is a poll.
  cec_msg_init(&m, from, to);
  for (std::uint8_t b : bytes) m.msg[m.len++] = b;
  return m;
}

std::vector<std::uint8_t> Bytes(const cec_msg& m) {
  return {m.msg, m.msg + m.len};
}

TEST(CecMessages, WhatKorvalenSendsOfItsOwn) {
  EXPECT_EQ(Bytes(ImageViewOnMessage(kUs)), (std::vector<std::uint8_t>{0x40, 0x04}));
  // 0x1200 has two different bytes, so a swapped byte order would show: the high byte 0x12 goes
  // first.
  EXPECT_EQ(Bytes(ActiveSourceMessage(kUs, 0x1200)),
            (std::vector<std::uint8_t>{0x4F, 0x82, 0x12, 0x00}));
  EXPECT_EQ(Bytes(InactiveSourceMessage(kUs, 0x1200)),
            (std::vector<std::uint8_t>{0x40, 0x9D, 0x12, 0x00}));
  EXPECT_EQ(Bytes(StandbyMessage(kUs)), (std::vector<std::uint8_t>{0x40, 0x36}));
}

// Each row: what arrives, whether Korvalen was the active source, the answer (empty: none)
// and whether it is the active source after.
TEST(CecMessages, Answers) {
  const std::uint8_t tv = CEC_LOG_ADDR_TV;
  // Address 15 means broadcast as a receiver but unregistered as a sender, which is why one row
  // below uses it as the sender.
  const std::uint8_t all = CEC_LOG_ADDR_BROADCAST;
  struct Row {
    const char* what;
    cec_msg received;
    bool activeBefore;
    std::vector<std::uint8_t> answer;
    bool activeAfter;
  } rows[] = {
      {"power status", Message(tv, kUs, {0x8F}), false, {0x40, 0x90, 0x00}, false},
      {"power status, broadcast", Message(tv, all, {0x8F}), true, {}, true},
      {"menu request", Message(tv, kUs, {0x8D, 0x02}), true, {0x40, 0x8E, 0x00}, true},
      {"who is active, we are", Message(tv, all, {0x85}), true, {0x4F, 0x82, 0x10, 0x00}, true},
      {"who is active, we are not", Message(tv, all, {0x85}), false, {}, false},
      {"our stream path",
       Message(tv, all, {0x86, 0x10, 0x00}),
       false,
       {0x4F, 0x82, 0x10, 0x00},
       true},
      {"another's stream path", Message(tv, all, {0x86, 0x20, 0x00}), true, {}, true},
      {"a stream path cut short", Message(tv, all, {0x86, 0x10}), false, {}, false},
      {"another source", Message(8, all, {0x82, 0x20, 0x00}), true, {}, false},
      {"our own address announced", Message(8, all, {0x82, 0x10, 0x00}), true, {}, true},
      {"standby", Message(tv, all, {0x36}), true, {}, false},
      {"unknown, directed", Message(tv, kUs, {0x1A, 0x01}), true, {0x40, 0x00, 0x1A, 0x00}, true},
      {"unknown, from the unregistered", Message(all, kUs, {0x1A}), false, {}, false},
      {"unknown, broadcast", Message(tv, all, {0x1A}), true, {}, true},
      {"a key", Message(tv, kUs, {0x44, 0x01}), true, {}, true},
      {"a key let go", Message(tv, kUs, {0x45}), true, {}, true},
      {"a feature abort", Message(tv, kUs, {0x00, 0x04, 0x00}), true, {}, true},
      {"a poll", Message(tv, kUs, {}), true, {}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CecPlaybackState state{kOurPath, kUs, r.activeBefore};
    const auto answer = AnswerCecMessage(r.received, state);
    // A real frame has at least its header byte, so an empty vector can stand for no answer.
    EXPECT_EQ(answer ? Bytes(*answer) : std::vector<std::uint8_t>{}, r.answer);
    EXPECT_EQ(state.activeSource, r.activeAfter);
  }
}

}  // namespace
}  // namespace kv
