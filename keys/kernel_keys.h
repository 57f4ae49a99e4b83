// Key codes for the keys the kernel's input devices send (remote controls read straight from
// them): the kernel's own numbers (its input event codes, written here as numbers), turned
// into the codes the display server's keys give. Pure computation; no platform library.
#pragma once

#include <cstdint>

#include "keys/keys.h"

namespace kv {

// The highest kernel key code (KEY_MAX).
constexpr std::uint16_t kKernelKeyMax = 0x2FF;

// A kernel key without a Windows virtual-key equivalent gives this plus its kernel code
// (KEY_OK 0x160 gives 0x2160); the codes lie above the mouse's and below a long press's
// (long_press.h).
constexpr KeyCode kKernelKeyBase = 0x2000;

// The key code of a kernel key: its Windows virtual-key code where it has one, the very code
// the display server's path (KeyCodeFromToolkit) gives for the same key, so bindings written
// for a keyboard work from a remote; letters by their place on a US keyboard, the keypad's
// digits as with NumLock on. Any other key gives kKernelKeyBase + its code; 0 (KEY_RESERVED)
// and a code above kKernelKeyMax give 0, no key.
KeyCode KeyCodeFromKernel(std::uint16_t kernelCode);

}  // namespace kv
