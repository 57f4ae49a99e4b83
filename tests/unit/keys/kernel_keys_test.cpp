/*
 * Checks how KeyCodeFromKernel maps Linux key codes to the codes used for key bindings. A key with
 * a virtual key gets that, another key gets its kernel code plus 0x2000, and a number that is no
 * key gives 0. Tables fix chosen keys, and the last test walks the whole range up to KEY_MAX.
 */
#include "keys/kernel_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace kv {
namespace {

// Several kernel keys may share one code: both Enter keys give 0x0D, and KEY_PLAY and
// KEY_PLAYPAUSE both give 0xB3.
TEST(KernelKeys, KeysWithAVirtualKeyGiveIt) {
  struct Row {
    int kernelCode;
    KeyCode code;
  };
  const Row rows[] = {
      {KEY_ENTER, 0x0D},
      {KEY_ESC, 0x1B},
      {KEY_LEFT, 0x25},
      {KEY_UP, 0x26},
      {KEY_RIGHT, 0x27},
      {KEY_DOWN, 0x28},
      {KEY_PLAYPAUSE, 0xB3},
      {KEY_PLAY, 0xB3},
      {KEY_STOPCD, 0xB2},
      {KEY_NEXTSONG, 0xB0},
      {KEY_PREVIOUSSONG, 0xB1},
      {KEY_BACK, 0xA6},
      {KEY_MUTE, 0xAD},
      {KEY_VOLUMEDOWN, 0xAE},
      {KEY_VOLUMEUP, 0xAF},
      {KEY_0, 0x30},
      {KEY_1, 0x31},
      {KEY_9, 0x39},
      {KEY_A, 0x41},
      {KEY_Q, 0x51},
      {KEY_Z, 0x5A},
      {KEY_F1, 0x70},
      {KEY_F12, 0x7B},
      {KEY_F24, 0x87},
      {KEY_KP0, 0x60},
      {KEY_KPENTER, 0x0D},
      {KEY_MENU, 0x5D},
  };
  for (const Row& r : rows) EXPECT_EQ(KeyCodeFromKernel(r.kernelCode), r.code) << r.kernelCode;
}

TEST(KernelKeys, OtherKeysGiveTheirKernelCodeAbove0x2000) {
  struct Row {
    int kernelCode;
    KeyCode code;
  };
  // KEY_MAX is 0x2FF, so 0x22FF is the highest code this mapping can give.
  const Row rows[] = {
      {KEY_OK, 0x2160},     {KEY_INFO, 0x2166},  {KEY_EPG, 0x216D},       {KEY_RED, 0x218E},
      {KEY_GREEN, 0x218F},  {KEY_BLUE, 0x2191},  {KEY_CHANNELUP, 0x2192}, {KEY_EXIT, 0x20AE},
      {KEY_SELECT, 0x2161}, {KEY_POWER, 0x2074}, {KEY_STOP, 0x2080},      {KEY_MAX, 0x22FF},
      {BTN_LEFT, 0x2110},
  };
  for (const Row& r : rows) EXPECT_EQ(KeyCodeFromKernel(r.kernelCode), r.code) << r.kernelCode;
}

TEST(KernelKeys, NoKeyGivesNoCode) {
  EXPECT_EQ(KeyCodeFromKernel(KEY_RESERVED), 0);
  // The first number past the range must give 0, not 0x2300.
  EXPECT_EQ(KeyCodeFromKernel(KEY_MAX + 1), 0);
  EXPECT_EQ(KeyCodeFromKernel(0xFFFF), 0);
}

TEST(KernelKeys, EveryCodeIsAKeyboardKeyOrAboveTheMouseAndBelowALongPress) {
  for (int k = 1; k <= KEY_MAX; ++k) {
    const KeyCode code = KeyCodeFromKernel(static_cast<std::uint16_t>(k));
    // Neither form can equal a mouse code, as those lie between 0xFE and 0x2000.
    EXPECT_TRUE((code >= 0x01 && code <= 0xFE) || code == kKernelKeyBase + k) << k;
    EXPECT_LT(code, 0x8000) << k;
  }
}

}  // namespace
}  // namespace kv
