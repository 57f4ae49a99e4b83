#include "platform/framework/wayland_session.h"

#include <SDL.h>

#include <cstdlib>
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

// SDL 2.26's Wayland keyboard code crashes the program (SIGSEGV) when it starts after a
// keyboard went from the seat (a remote's receiver that sleeps), so where the compositor
// runs Xwayland the program is an X client; natively only where there is no X display, or
// when SDL_VIDEODRIVER asks for it.
void PreferX() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("DISPLAY") == nullptr) return;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
  // No X server answers: the toolkit's own choice.
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace

void StartVideo() {
  PreferX();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) InitVideo();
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
