// The one translation from toolkit keys to key codes, the codes key bindings name and
// Pellimor shows, used by every window of both programs so that a key gives the same code
// everywhere.
#pragma once

#include "keys/keys.h"

namespace kv {

// sdlKeycode / sdlScancode / sdlMod as in SDL_Keysym. A key without a virtual-key code that
// the kernel names gives the kernel's key's code (KeyCodeFromKernel: 0x2000 plus its kernel
// code). Returns 0 for a key outside the code set; such a key produces no key code at all.
KeyCode KeyCodeFromToolkit(int sdlKeycode, int sdlScancode, unsigned sdlMod);

}  // namespace kv
