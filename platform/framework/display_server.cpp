#include "platform/framework/display_server.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/common/types.h"

namespace kv {
namespace {

// The variable's value, or an empty one when it is unset.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

void StartVideoOnDisplayServer() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
  struct Server {
    const char* variable;
    const char* driver;
  };
  std::string tried;
  for (const Server server : {Server{"DISPLAY", "x11"}, Server{"WAYLAND_DISPLAY", "wayland"}}) {
    const std::string value = Variable(server.variable);
    if (value.empty()) continue;
    tried += (tried.empty() ? "tried " : "; ") + std::string(server.variable) + "=" + value + ": ";
    // A compositor's socket named relative to a runtime folder there is none of: the client
    // library would print its own complaint and find nothing.
    if (server.driver == std::string("wayland") && value.front() != '/' &&
        Variable("XDG_RUNTIME_DIR").empty()) {
      tried += "XDG_RUNTIME_DIR is unset";
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, server.driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
    tried += SDL_GetError();
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  throw Error("no display to show on: start it in an X session or a Wayland compositor (" +
              (tried.empty() ? std::string("DISPLAY and WAYLAND_DISPLAY are unset") : tried) + ")");
}

}  // namespace kv
