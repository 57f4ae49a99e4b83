#include "platform/framework/x11_session.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace kv::x11 {
namespace {

std::atomic<std::uint64_t> reportedErrors{0};

// Each kind of error is reported once: a fault that repeats at every frame must not flood
// the terminal.
struct ErrorKind {
  unsigned char code;
  unsigned char request;
  unsigned char minor;
};
std::array<ErrorKind, 64> g_reported{};
std::size_t g_reportedCount = 0;

bool FirstOfItsKind(const XErrorEvent& e) {
  const ErrorKind kind{e.error_code, e.request_code, e.minor_code};
  const auto end = g_reported.begin() + static_cast<std::ptrdiff_t>(g_reportedCount);
  if (std::any_of(g_reported.begin(), end, [&](const ErrorKind& k) {
        return k.code == kind.code && k.request == kind.request && k.minor == kind.minor;
      }))
    return false;
  if (g_reportedCount < g_reported.size()) g_reported[g_reportedCount++] = kind;
  return true;
}

bool AboutAGoneWindow(const XErrorEvent& e) {
  if (e.error_code == BadWindow || e.error_code == BadDrawable) return true;
  // Focus given to a window that was unmapped before the request arrived.
  return e.error_code == BadMatch && e.request_code == X_SetInputFocus;
}

int OnXError(Display* display, XErrorEvent* e) {
  if (AboutAGoneWindow(*e)) return 0;
  ++reportedErrors;
  if (FirstOfItsKind(*e)) {
    char text[160] = {};
    XGetErrorText(display, e->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "%s: X error %d (%s) on request %d.%d; going on\n",
                 program_invocation_short_name, e->error_code, text, e->request_code,
                 e->minor_code);
  }
  return 0;
}

struct Native {
  Display* display = nullptr;
  Window window = 0;
};

Native NativeOf(SDL_Window* window) {
  if (window == nullptr) return {};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

Atom Intern(Display* d, const char* name) {
  return XInternAtom(d, name, False);
}

// The window a window manager keeps on the root to say that it runs (EWMH); a stale one
// left by a manager that died names a window that is gone or no longer points to itself.
bool WindowManagerRuns(Display* d) {
  const Atom check = Intern(d, "_NET_SUPPORTING_WM_CHECK");
  auto read = [&](Window w) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = 0;
    if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
      result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return result;
  };
  const Window child = read(DefaultRootWindow(d));
  return child != 0 && read(child) == child;
}

}  // namespace

void InstallErrorHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Xlib's default handler, which ours replaces, ends the process.
  XSetErrorHandler(OnXError);
}

std::uint64_t ErrorCount() {
  return reportedErrors.load();
}

void Sync(SDL_Window* window) {
  if (const Native n = NativeOf(window); n.display != nullptr) XSync(n.display, False);
}

bool PrepareMap(SDL_Window* window, const MapHints& hints) {
  const Native n = NativeOf(window);
  if (n.display == nullptr) return false;
  Display* d = n.display;
  std::array<Atom, 2> state{};
  int count = 0;
  if (hints.above) state[count++] = Intern(d, "_NET_WM_STATE_ABOVE");
  if (hints.fullScreen) state[count++] = Intern(d, "_NET_WM_STATE_FULLSCREEN");
  const Atom netState = Intern(d, "_NET_WM_STATE");
  if (count > 0)
    XChangeProperty(d, n.window, netState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state.data()), count);
  else
    XDeleteProperty(d, n.window, netState);
  XFlush(d);
  return true;
}

void RequestFullScreen(SDL_Window* window) {
  const Native n = NativeOf(window);
  if (n.display == nullptr || !WindowManagerRuns(n.display)) return;
  Display* d = n.display;
  // EWMH: _NET_WM_STATE_ADD of the full-screen state, source 2 (the user's own request).
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = n.window;
  e.xclient.message_type = Intern(d, "_NET_WM_STATE");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;
  e.xclient.data.l[1] = static_cast<long>(Intern(d, "_NET_WM_STATE_FULLSCREEN"));
  e.xclient.data.l[2] = 0;
  e.xclient.data.l[3] = 2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

bool Activate(SDL_Window* window) {
  const Native n = NativeOf(window);
  if (n.display == nullptr) return false;
  Display* d = n.display;
  if (WindowManagerRuns(d)) {
    // Source 2 (a pager: the user's own request) passes the managers' focus-stealing
    // prevention, which would otherwise keep a window shown without a click below.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = n.window;
    e.xclient.message_type = Intern(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
  } else {
    // Nothing else stacks or focuses. If the window goes, the focus follows the pointer
    // instead of being left on no window, where no key would reach any program.
    XRaiseWindow(d, n.window);
    XSetInputFocus(d, n.window, RevertToPointerRoot, CurrentTime);
  }
  XFlush(d);
  return true;
}

unsigned long NativeWindow(SDL_Window* window) {
  return NativeOf(window).window;
}

void ReceiveSystemEvents() {
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchForWindowManager(SDL_Window* window) {
  const Native n = NativeOf(window);
  if (n.display == nullptr) return;
  // Whatever else this client selects on the root stays selected.
  const Window root = DefaultRootWindow(n.display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(n.display, root, &attributes) == 0) return;
  XSelectInput(n.display, root, attributes.your_event_mask | PropertyChangeMask);
  XFlush(n.display);
}

bool WindowManagerAppeared(const void* systemEvent) {
  const auto& e = *static_cast<const SDL_Event*>(systemEvent);
  if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != PropertyNotify || x.xproperty.state != PropertyNewValue ||
      x.xproperty.window != DefaultRootWindow(x.xproperty.display))
    return false;
  Display* d = x.xproperty.display;
  return (x.xproperty.atom == Intern(d, "_NET_SUPPORTING_WM_CHECK") ||
          x.xproperty.atom == Intern(d, "_NET_SUPPORTED")) &&
         WindowManagerRuns(d);
}

unsigned long DestroyedWindow(const void* systemEvent) {
  const auto& e = *static_cast<const SDL_Event*>(systemEvent);
  if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11)
    return 0;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify || x.xdestroywindow.window != x.xdestroywindow.event) return 0;
  return x.xdestroywindow.window;
}

void WindowGone(SDL_Window* window) {
  const Native n = NativeOf(window);
  if (n.display == nullptr) return;
  XEvent e{};
  e.xunmap.type = UnmapNotify;
  e.xunmap.display = n.display;
  e.xunmap.event = n.window;
  e.xunmap.window = n.window;
  XPutBackEvent(n.display, &e);
}

}  // namespace kv::x11
