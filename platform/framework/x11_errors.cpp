// SDL 2.26 wakes a waiting event loop by sending a message to a window over a second X
// connection; during shutdown that window may already be gone, and Xlib's default handler
// ends the program for the server's BadWindow. Such a lost wake-up is harmless, so that one
// error is ignored; every other error goes on to the handler installed before.
#include "platform/framework/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace kv {
namespace {

XErrorHandler g_previous = nullptr;

int IgnoreLostWakeups(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

}  // namespace

void IgnoreLostX11Wakeups() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_previous = XSetErrorHandler(IgnoreLostWakeups);
}

}  // namespace kv
