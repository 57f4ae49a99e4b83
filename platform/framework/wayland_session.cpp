#include "platform/framework/wayland_session.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "idle-inhibit-unstable-v1-client-protocol.h"
// SDL_syswm.h brings Xlib's macros, of which None would clash with ours; nothing here uses X.
#undef None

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
// when SDL_VIDEODRIVER asks for it. Nothing to do when the video already started on a
// display server the program chose (display_server.h).
void PreferX() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || std::getenv("SDL_VIDEODRIVER") != nullptr ||
      std::getenv("DISPLAY") == nullptr)
    return;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
  // No X server answers: the toolkit's own choice.
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

// The idle inhibitor of each window that refuses blanking. Each is destroyed when its window
// allows blanking again (the player hides before the program ends).
std::map<SDL_Window*, zwp_idle_inhibitor_v1*> inhibitors;

struct ManagerSearch {
  zwp_idle_inhibit_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
  auto* search = static_cast<ManagerSearch*>(data);
  if (search->manager == nullptr &&
      std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
    search->manager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// An inhibitor for the surface, asked of the compositor on a queue of our own, so the
// toolkit's events on the same connection stay the toolkit's. Null when the compositor
// offers no idle inhibition.
zwp_idle_inhibitor_v1* MakeInhibitor(wl_display* display, wl_surface* surface) {
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  ManagerSearch search;
  wl_registry_add_listener(registry, &kRegistryListener, &search);
  wl_display_roundtrip_queue(display, queue);
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  if (search.manager != nullptr) {
    inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(search.manager, surface);
    // The inhibitor has no events; it outlives the queue and the manager.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(inhibitor), nullptr);
    zwp_idle_inhibit_manager_v1_destroy(search.manager);
  }
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_display_flush(display);
  wl_event_queue_destroy(queue);
  return inhibitor;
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

bool RefuseIdle(SDL_Window* window, bool refuse) {
  if (!OnWayland()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND)
    return true;
  const auto held = inhibitors.find(window);
  if (refuse && held == inhibitors.end()) {
    if (zwp_idle_inhibitor_v1* inhibitor =
            MakeInhibitor(info.info.wl.display, info.info.wl.surface);
        inhibitor != nullptr)
      inhibitors.emplace(window, inhibitor);
  } else if (!refuse && held != inhibitors.end()) {
    zwp_idle_inhibitor_v1_destroy(held->second);
    inhibitors.erase(held);
    wl_display_flush(info.info.wl.display);
  }
  return true;
}

}  // namespace kv::wayland
