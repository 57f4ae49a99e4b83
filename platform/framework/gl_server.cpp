// Whether the display can render OpenGL on a GPU, asked of the X server before any GL
// window exists. Kept apart from the GL window: Xlib's macros (None, Status) would clash
// with its names.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstring>
#include <initializer_list>
// Xlib's None would clash with the platform's own; only Xlib's functions are used here.
#undef None

#include "platform/framework/gl_window.h"

namespace kv {

bool DisplayMayRenderGlOnGpu() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  // The tests' drivers show nothing: their pixels are read back from the window surface.
  if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return false;
  if (std::strcmp(driver, "x11") != 0) return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return true;
  // Mesa reaches a GPU only through DRI2 or DRI3, NVIDIA's driver through its own GLX. A
  // server with none of them (Xvfb, a remote display) offers a CPU rasterizer at best.
  bool gpu = false;
  int opcode = 0, event = 0, error = 0;
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
    gpu = gpu || XQueryExtension(display, name, &opcode, &event, &error);
  XCloseDisplay(display);
  return gpu;
}

}  // namespace kv
