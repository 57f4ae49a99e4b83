#include "platform/framework/display_mode.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/framework/sway_ipc.h"
#include "platform/framework/x11_modes.h"

namespace kv {

struct DisplayModeSwitch::Change {
  std::function<void()> restore;
};

DisplayModeSwitch::DisplayModeSwitch() = default;

DisplayModeSwitch::~DisplayModeSwitch() {
  Restore();
}

bool DisplayModeSwitch::Switch(const Rect& monitor, const DisplayModeChoice& choose) {
  Restore();
  std::function<void()> restore;
  bool swayAnswered = false;
  // sway's own outputs first: through Xwayland, X's modes are made up and set nothing.
  if (const char* sway = std::getenv("SWAYSOCK"); sway != nullptr && *sway != '\0') {
    try {
      restore = sway::SwitchMode(sway, monitor, choose);
      swayAnswered = true;
    } catch (const Error&) {
      // No sway there: the variable was left from another session.
    }
  }
  if (const char* driver = SDL_GetCurrentVideoDriver();
      !swayAnswered && driver != nullptr && std::strcmp(driver, "x11") == 0)
    restore = x11::SwitchMode(monitor, choose);
  if (!restore) return false;
  change_ = std::make_unique<Change>(Change{std::move(restore)});
  return true;
}

void DisplayModeSwitch::Restore() {
  if (!change_) return;
  const std::unique_ptr<Change> change = std::move(change_);
  change->restore();
}

bool DisplayModeSwitch::Switched() const {
  return change_ != nullptr;
}

}  // namespace kv
