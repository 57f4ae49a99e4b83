#include "platform/framework/wayland_session.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/common/types.h"

namespace kv::wayland {
namespace {

bool OnWayland() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}

void InitVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw Error(std::string("cannot open the display: ") + SDL_GetError());
}

}  // namespace

void StartVideo() {
  InitVideo();
  if (!OnWayland()) return;
  // The toolkit decides at start whether windows present through its renderer, and which
  // driver it starts on is known only once it has: on Wayland it starts again, with the
  // renderer, on the same driver.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland", SDL_HINT_OVERRIDE);
  // A full-screen window stays where it is when another window takes the keys.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  InitVideo();
}

bool PrepareMap(SDL_Window* window, bool fullScreen) {
  if (!OnWayland()) return false;
  // The window is hidden: the state is applied when it is shown, on the output its
  // bounds lie on.
  SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  return true;
}

}  // namespace kv::wayland
