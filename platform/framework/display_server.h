// Where the program's windows show: the display server it reaches. Internal to the platform.
#pragma once

namespace kv {

// Starts the toolkit's video on a display server that answers: X at $DISPLAY first, then the
// Wayland compositor at $WAYLAND_DISPLAY, each only when its variable is set. The toolkit's
// own fallbacks (its offscreen and dummy drivers, which show nothing) are never taken unless
// SDL_VIDEODRIVER names one, as tests do; with SDL_VIDEODRIVER set, the toolkit's choice is
// left to the start (wayland::StartVideo). Throws Error "no display to show on: ..." saying
// which variables were tried and why the toolkit refused them, or that both are unset.
void StartVideoOnDisplayServer();

}  // namespace kv
