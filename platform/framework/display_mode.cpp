#include "platform/framework/display_mode.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/framework/sway_ipc.h"
#include "platform/framework/x11_modes.h"

namespace kv {

DisplayModeSwitch::DisplayModeSwitch() = default;

DisplayModeSwitch::~DisplayModeSwitch() {
  Restore();
}

bool DisplayModeSwitch::Switch(const Rect& monitor, const DisplayModeChoice& choose) {
  Restore();
  bool swayAnswered = false;
  // sway's own outputs first: through Xwayland, X's modes are made up and set nothing.
  if (const char* sway = std::getenv("SWAYSOCK"); sway != nullptr && *sway != '\0') {
    try {
      restore_ = sway::SwitchMode(sway, monitor, choose);
      swayAnswered = true;
    } catch (const Error&) {
      // No sway there: the variable was left from another session.
    }
  }
  if (const char* driver = SDL_GetCurrentVideoDriver();
      !swayAnswered && driver != nullptr && std::strcmp(driver, "x11") == 0)
    restore_ = x11::SwitchMode(monitor, choose);
  return static_cast<bool>(restore_);
}

void DisplayModeSwitch::Restore() {
  // Taken first: a restore runs once, however it ends.
  const std::function<void()> restore = std::exchange(restore_, nullptr);
  if (restore) restore();
}

}  // namespace kv
