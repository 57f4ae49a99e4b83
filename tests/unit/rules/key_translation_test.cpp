/*
 * Checks the translation of an SDL key event (keycode, scancode and modifier state) into a Windows
 * virtual-key code. Most tests go through Vk, which derives the keycode from the scancode, so one
 * key position is enough to describe a press. The layout test passes the two separately, because
 * there they must disagree.
 */
#include "platform/framework/key_translation.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The keycode a US layout gives the key.
SDL_Keycode UsKey(SDL_Scancode sc) {
  // Letters are consecutive in both SDL enumerations, so the offset from A carries over:
  // SDL_SCANCODE_Z is 25 past A and gives SDLK_a + 25, which is 'z'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return SDLK_a + (sc - SDL_SCANCODE_A);
  return SDL_SCANCODE_TO_KEYCODE(sc);
}

std::uint16_t Vk(SDL_Scancode sc, Uint16 mod = KMOD_NONE) {
  return KeyCodeFromToolkit(UsKey(sc), sc, mod);
}

// The keycode wins when it is a Latin letter, and the scancode decides otherwise. Using the
// scancode alone would turn the first case into VK_Q.
TEST(KeyTranslation, LettersFollowTheLayout) {
  // An AZERTY "A" sits where the US "Q" is; it is still VK_A.
  EXPECT_EQ(KeyCodeFromToolkit(SDLK_a, SDL_SCANCODE_Q, KMOD_NONE), 0x41);
  // A layout without Latin letters falls back to the key's position.
  EXPECT_EQ(KeyCodeFromToolkit(0x0444, SDL_SCANCODE_A, KMOD_NONE), 0x41);
}

// Left and right modifiers share one code. The ends of each run are listed because SDL orders some
// runs differently: its scancode for 0 follows 9, and F13 does not directly follow F12, while the
// virtual-key codes run on from 0x30 and from 0x70 (F24 is 0x70 + 23 = 0x87).
TEST(KeyTranslation, Table) {
  struct Case {
    const char* name;
    SDL_Scancode sc;
    std::uint16_t vk;
  };
  const Case cases[] = {
      {"Enter", SDL_SCANCODE_RETURN, 0x0D},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, 0x0D},
      {"Esc", SDL_SCANCODE_ESCAPE, 0x1B},
      {"Tab", SDL_SCANCODE_TAB, 0x09},
      {"Backspace", SDL_SCANCODE_BACKSPACE, 0x08},
      {"Space", SDL_SCANCODE_SPACE, 0x20},
      {"Left", SDL_SCANCODE_LEFT, 0x25},
      {"Up", SDL_SCANCODE_UP, 0x26},
      {"Right", SDL_SCANCODE_RIGHT, 0x27},
      {"Down", SDL_SCANCODE_DOWN, 0x28},
      {"PageUp", SDL_SCANCODE_PAGEUP, 0x21},
      {"PageDown", SDL_SCANCODE_PAGEDOWN, 0x22},
      {"Delete", SDL_SCANCODE_DELETE, 0x2E},
      {"A", SDL_SCANCODE_A, 0x41},
      {"Z", SDL_SCANCODE_Z, 0x5A},
      {"0", SDL_SCANCODE_0, 0x30},
      {"9", SDL_SCANCODE_9, 0x39},
      {"F1", SDL_SCANCODE_F1, 0x70},
      {"F10", SDL_SCANCODE_F10, 0x79},
      {"F12", SDL_SCANCODE_F12, 0x7B},
      {"F13", SDL_SCANCODE_F13, 0x7C},
      {"F24", SDL_SCANCODE_F24, 0x87},
      {"left Shift", SDL_SCANCODE_LSHIFT, 0x10},
      {"right Shift", SDL_SCANCODE_RSHIFT, 0x10},
      {"left Ctrl", SDL_SCANCODE_LCTRL, 0x11},
      {"right Ctrl", SDL_SCANCODE_RCTRL, 0x11},
      {"left Alt", SDL_SCANCODE_LALT, 0x12},
      {"right Alt", SDL_SCANCODE_RALT, 0x12},
      {"left Windows", SDL_SCANCODE_LGUI, 0x5B},
      {"Menu", SDL_SCANCODE_APPLICATION, 0x5D},
      {"play/pause", SDL_SCANCODE_AUDIOPLAY, 0xB3},
      {"stop", SDL_SCANCODE_AUDIOSTOP, 0xB2},
      {"next", SDL_SCANCODE_AUDIONEXT, 0xB0},
      {"previous", SDL_SCANCODE_AUDIOPREV, 0xB1},
      {"mute", SDL_SCANCODE_AUDIOMUTE, 0xAD},
      {"volume down", SDL_SCANCODE_VOLUMEDOWN, 0xAE},
      {"volume up", SDL_SCANCODE_VOLUMEUP, 0xAF},
      {"browser back", SDL_SCANCODE_AC_BACK, 0xA6},
      {";", SDL_SCANCODE_SEMICOLON, 0xBA},
      {"`", SDL_SCANCODE_GRAVE, 0xC0},
      {"[", SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {"'", SDL_SCANCODE_APOSTROPHE, 0xDE},
      {"keypad *", SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {"keypad /", SDL_SCANCODE_KP_DIVIDE, 0x6F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Vk(c.sc), c.vk);
  }
}

// With Num Lock on, a keypad digit is 0x60 plus its value, so 8 gives 0x68. With it off, the key
// acts as the navigation key printed on it: 8 is Up and the period is Delete.
TEST(KeyTranslation, KeypadFollowsNumLock) {
  EXPECT_EQ(Vk(SDL_SCANCODE_KP_8, KMOD_NUM), 0x68);
  EXPECT_EQ(Vk(SDL_SCANCODE_KP_8), 0x26);
  EXPECT_EQ(Vk(SDL_SCANCODE_KP_0, KMOD_NUM), 0x60);
  EXPECT_EQ(Vk(SDL_SCANCODE_KP_PERIOD, KMOD_NUM), 0x6E);
  EXPECT_EQ(Vk(SDL_SCANCODE_KP_PERIOD), 0x2E);
}

// Shift and Ctrl must leave the code as it is, since they have key codes of their own.
TEST(KeyTranslation, ModifiersAreNotPartOfTheCode) {
  EXPECT_EQ(Vk(SDL_SCANCODE_A, KMOD_LSHIFT), 0x41);
  EXPECT_EQ(Vk(SDL_SCANCODE_A, KMOD_LCTRL), 0x41);
  EXPECT_EQ(Vk(SDL_SCANCODE_RETURN, KMOD_LSHIFT | KMOD_LCTRL), 0x0D);
}

// 0 means that the key has no code, so a caller can tell it from a real key.
TEST(KeyTranslation, KeysOutsideTheCodeSetGiveNone) {
  EXPECT_EQ(Vk(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(Vk(SDL_SCANCODE_KP_EQUALSAS400), 0);
}

}  // namespace
}  // namespace kv
