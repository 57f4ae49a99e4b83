// The forms' dealings with a Wayland compositor: starting the toolkit's video so windows can
// be drawn, and covering a monitor through the compositor's full-screen state. Internal to
// the platform.
//
// Every function is safe to call on another video driver (X, the offscreen driver of the
// tests): it then does what that driver needs or nothing, and PrepareMap returns false.
#pragma once

struct SDL_Window;

namespace kv::wayland {

// Starts the toolkit's video subsystem: on X where an X display exists (under a Wayland
// compositor, its Xwayland), natively on Wayland only without one, unless SDL_VIDEODRIVER
// names a driver. On Wayland the toolkit has no window surface of its own (every present
// would silently show nothing), so there windows present through a texture of the toolkit's
// renderer instead; X and the offscreen driver keep their surfaces. Throws Error when no
// display can be opened.
void StartVideo();

// Sets, before a window is shown, whether it covers its monitor: the xdg-shell full-screen
// state on the output under the window's bounds. The compositor keeps it until it is unset.
bool PrepareMap(SDL_Window* window, bool fullScreen);

// Refuses the screen's blanking while the window shows (refuse), or allows it again: the
// compositor's idle inhibitor on the window's surface. SDL 2.26's own never lets go of it
// when no session bus answers, so on Wayland the toolkit's screen-saver calls are not used.
// Returns false on another driver, where the caller uses the toolkit's.
bool RefuseIdle(SDL_Window* window, bool refuse);

}  // namespace kv::wayland
