#include "platform/framework/key_translation.h"

#include <SDL.h>

#include <array>
#include <utility>

#include "keys/kernel_keys.h"

namespace kv {
namespace {

// Keys named by position (scancode): what the key is, not what the layout prints on it.
constexpr std::pair<SDL_Scancode, std::uint16_t> kByScancode[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_RETURN2, 0x0D},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_SELECT, 0x29},
    {SDL_SCANCODE_EXECUTE, 0x2B},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_MENU, 0x5D},
    {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_KP_ENTER, 0x0D},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_LSHIFT, 0x10},
    {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_RCTRL, 0x11},
    {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_RALT, 0x12},
    // Browser and media keys, which remote controls send.
    {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7},
    {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_MAIL, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0xB5},
    {SDL_SCANCODE_COMPUTER, 0xB6},
    {SDL_SCANCODE_CALCULATOR, 0xB7},
    // Punctuation keys of the US layout.
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// Keys without a virtual-key code that remotes and media keyboards have: they give what the
// kernel's key gives (KeyCodeFromKernel), 0x2000 plus the kernel's code the display server
// passes on, so a binding works whether the key comes through the display server or from
// the kernel.
constexpr std::pair<SDL_Scancode, std::uint16_t> kKernelKeysByScancode[] = {
    {SDL_SCANCODE_POWER, 116},             // KEY_POWER
    {SDL_SCANCODE_STOP, 128},              // KEY_STOP
    {SDL_SCANCODE_AGAIN, 129},             // KEY_AGAIN
    {SDL_SCANCODE_UNDO, 131},              // KEY_UNDO
    {SDL_SCANCODE_COPY, 133},              // KEY_COPY
    {SDL_SCANCODE_PASTE, 135},             // KEY_PASTE
    {SDL_SCANCODE_FIND, 136},              // KEY_FIND
    {SDL_SCANCODE_CUT, 137},               // KEY_CUT
    {SDL_SCANCODE_APP1, 148},              // KEY_PROG1
    {SDL_SCANCODE_APP2, 149},              // KEY_PROG2
    {SDL_SCANCODE_WWW, 150},               // KEY_WWW
    {SDL_SCANCODE_EJECT, 161},             // KEY_EJECTCD
    {SDL_SCANCODE_AUDIOREWIND, 168},       // KEY_REWIND
    {SDL_SCANCODE_AUDIOFASTFORWARD, 208},  // KEY_FASTFORWARD
    {SDL_SCANCODE_CANCEL, 223},            // KEY_CANCEL
    {SDL_SCANCODE_BRIGHTNESSDOWN, 224},    // KEY_BRIGHTNESSDOWN
    {SDL_SCANCODE_BRIGHTNESSUP, 225},      // KEY_BRIGHTNESSUP
    {SDL_SCANCODE_DISPLAYSWITCH, 227},     // KEY_SWITCHVIDEOMODE
};

// Keypad digits follow NumLock: with it on they are VK_NUMPAD0..9, with it off the
// navigation keys printed beside them.
struct KeypadKey {
  SDL_Scancode scancode;
  std::uint16_t numLockOn;
  std::uint16_t numLockOff;
};
// The second code repeats one from kByScancode, except for keypad 5: keypad 7 gives 0x67 with
// NumLock on and 0x24, the code of Home, with it off. The keypad's operators and Enter do not
// depend on NumLock, so they sit in kByScancode.
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, 0x60, 0x2D},      {SDL_SCANCODE_KP_1, 0x61, 0x23},
    {SDL_SCANCODE_KP_2, 0x62, 0x28},      {SDL_SCANCODE_KP_3, 0x63, 0x22},
    {SDL_SCANCODE_KP_4, 0x64, 0x25},      {SDL_SCANCODE_KP_5, 0x65, 0x0C},
    {SDL_SCANCODE_KP_6, 0x66, 0x27},      {SDL_SCANCODE_KP_7, 0x67, 0x24},
    {SDL_SCANCODE_KP_8, 0x68, 0x26},      {SDL_SCANCODE_KP_9, 0x69, 0x21},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
};

}  // namespace

KeyCode KeyCodeFromToolkit(int sdlKeycode, int sdlScancode, unsigned sdlMod) {
  // A letter's code follows the layout: the key that shows "A" gives 0x41, on AZERTY too.
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
    return static_cast<std::uint16_t>(0x41 + (sdlKeycode - SDLK_a));
  if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9)
    return static_cast<std::uint16_t>(0x31 + (sdlScancode - SDL_SCANCODE_1));
  if (sdlScancode == SDL_SCANCODE_0) return 0x30;
  // A layout without Latin letters still gives the key its letter code by position.
  if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
    return static_cast<std::uint16_t>(0x41 + (sdlScancode - SDL_SCANCODE_A));
  if (sdlScancode >= SDL_SCANCODE_F1 && sdlScancode <= SDL_SCANCODE_F12)
    return static_cast<std::uint16_t>(0x70 + (sdlScancode - SDL_SCANCODE_F1));
  if (sdlScancode >= SDL_SCANCODE_F13 && sdlScancode <= SDL_SCANCODE_F24)
    return static_cast<std::uint16_t>(0x7C + (sdlScancode - SDL_SCANCODE_F13));
  const bool numLock = (sdlMod & KMOD_NUM) != 0;
  for (const KeypadKey& k : kKeypad)
    if (k.scancode == sdlScancode) return numLock ? k.numLockOn : k.numLockOff;
  for (const auto& [scancode, vk] : kByScancode)
    if (scancode == sdlScancode) return vk;
  for (const auto& [scancode, kernelCode] : kKernelKeysByScancode)
    if (scancode == sdlScancode) return KeyCodeFromKernel(kernelCode);
  return 0;
}

}  // namespace kv
