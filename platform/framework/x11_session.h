// The program window's dealings with an X session, with or without a window manager:
// stacking, focus, covering a monitor, and X errors that must not end the program. Internal to the
// platform.
//
// Every function is safe to call on another video driver (the offscreen driver of the tests):
// it then does nothing and returns false, and callers use the toolkit's own calls.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace kv::x11 {

// Installs the process-wide X error handler once, before the toolkit starts. Errors
// about windows that are already gone (a wake-up sent to a window shutdown destroyed, input
// selected on a window another client destroyed, focus given to a window unmapped meanwhile)
// are normal on X and ignored; any other error is reported once on standard error. No X
// error ends the program.
void InstallErrorHandler();
// How many errors of the second kind the handler has seen so far.
std::uint64_t ErrorCount();
// Waits until the server has answered every request sent on the window's connection, so
// that the errors they caused have reached the handler.
void Sync(SDL_Window* window);

// How a window is to be managed at its next map. The window manager forgets a window's
// state when it is withdrawn, so this is set before every show.
struct MapHints {
  bool above = false;       // stacked above ordinary windows
  bool fullScreen = false;  // covers its monitor, panels included
};
bool PrepareMap(SDL_Window* window, const MapHints& hints);
// Asks a running window manager to make a mapped window full-screen: one that came up after
// the window was mapped has not read the state set before the map, and one that had not yet
// watched the window when the state was set has not either.
void RequestFullScreen(SDL_Window* window);

// Raises a mapped window and gives it the keyboard focus: through the window manager's
// activation request when one runs, else directly (focus then falls back to the pointer's
// window, never to none, when the window goes).
bool Activate(SDL_Window* window);

// The X window of a toolkit window; 0 on another driver.
unsigned long NativeWindow(SDL_Window* window);

// Window-system events reach the application (the toolkit drops the ones it does not use).
void ReceiveSystemEvents();
// The root window's property changes reach the application from now on: a window manager
// that comes up after the window announces itself there.
void WatchForWindowManager(SDL_Window* window);
// Whether a window-system event says that a window manager has come up (it announced the
// EWMH hints it supports, or its check window, on the root).
bool WindowManagerAppeared(const void* systemEvent);
// The X window that a window-system event reports destroyed (by whatever client); 0 for
// any other event.
unsigned long DestroyedWindow(const void* systemEvent);
// Tells the toolkit that a window another client destroyed is no longer mapped. Hiding or
// destroying a window, it waits for the server's news of the unmap, which for a window
// that is already gone may have been read before or never come.
void WindowGone(SDL_Window* window);

}  // namespace kv::x11
