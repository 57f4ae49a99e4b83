// The program window's OpenGL side, where the display renders GL on a GPU (or a test accepts
// a CPU rasterizer): its context, the layers' pictures kept as textures, and the composition
// of one frame from them. Internal to the platform.
//
// GL is reached only through the toolkit's loader (SDL_GL_GetProcAddress), so a machine
// without a GL library runs the program all the same, in software.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/common/types.h"

struct SDL_Window;

namespace kv {

// Where a layer that draws itself through GL draws: a framebuffer of the window's context
// and its size in pixels. `bottomUp`: the layer's top row is the framebuffer's last (the
// window's own framebuffer, as GL shows it), else its first.
struct GlTarget {
  unsigned framebuffer = 0;
  int width = 0;
  int height = 0;
  bool bottomUp = false;
};

// Whether the X server offers a way to a GPU (gl_server.cpp); false on the toolkit's
// offscreen and dummy drivers, which show nothing, and true on other drivers, where only a
// context can tell.
bool DisplayMayRenderGlOnGpu();

class GlWindow {
 public:
  // The GL side of a window made with SDL_WINDOW_OPENGL, or nullptr when a context cannot
  // be had there, is a CPU rasterizer and `acceptSoftware` is false, or lacks what the
  // composition needs (framebuffer objects and their blits on desktop GL). An X error while
  // the context is made means the same; it ends nothing. `software` tells whether the
  // context was a CPU rasterizer (also when it was refused for that).
  static std::unique_ptr<GlWindow> Make(SDL_Window* window, bool acceptSoftware, bool& software);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  bool MakeCurrent();
  // The drawable's size in pixels.
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Puts `part` (picture pixels) of a layer's 32-bit picture (blue, green, red, unused) into
  // the layer's texture, or the whole picture when the texture does not hold it yet (a new
  // layer, a new size). `onlyIfMissing`: the texture keeps what it holds when it is whole.
  void Upload(const void* layer, const std::uint8_t* pixels, int width, int height, int stride,
              const Rect& part, bool onlyIfMissing);
  // The layer's texture goes (the layer hid, or went).
  void Forget(const void* layer);

  // One frame: starts it (the context current, the drawable's size read, black under
  // everything), draws layers bottom to top, and ends it with one swap.
  bool BeginFrame();
  // A layer's texture at `at` (window pixels, top-left origin).
  void DrawLayer(const void* layer, const Rect& at);
  // Where a layer that draws itself at `at` draws now: the window's own framebuffer when it
  // covers the window exactly, else a framebuffer of its size that EndTarget puts in place.
  GlTarget BeginTarget(const Rect& at);
  void EndTarget(const Rect& at);
  // Ends the frame; `video`: a layer that draws itself (the video) is in it.
  void Swap(bool video);

  // For a layer that draws itself while hidden: a framebuffer of its size nobody sees.
  GlTarget Scratch(int width, int height);
  // Black over the whole target.
  void Clear(const GlTarget& target);
  // 32-bit pixels (blue, green, red, unused; `stride` bytes a row, the top row first) over
  // the whole target.
  void DrawPixels(const GlTarget& target, const std::uint8_t* pixels, int stride);

 private:
  // The GL entry points, fetched from the context once it is made.
  struct Functions;
  // A texture with a framebuffer attached, so that it is blitted where it shows.
  struct Picture {
    unsigned texture = 0;
    unsigned framebuffer = 0;
    int width = 0;
    int height = 0;
    bool whole = false;  // holds a whole picture
  };

  GlWindow(SDL_Window* window, void* context, std::unique_ptr<Functions> functions);
  // Makes (or remakes at a new size) a picture's texture, of the GL internal format given,
  // and its framebuffer; whether the framebuffer can be drawn from and into.
  bool Prepare(Picture& picture, int width, int height, unsigned format);
  void Release(Picture& picture);
  void UploadInto(Picture& picture, const std::uint8_t* pixels, int stride, const Rect& part);
  // Copies a picture (its first row at the top) over `at` (top-left origin) of a target.
  void Blit(const Picture& picture, const GlTarget& to, const Rect& at);
  // Binds a framebuffer for drawing, the whole of it the viewport, nothing clipped.
  void BindForDrawing(unsigned framebuffer, int width, int height);

  SDL_Window* window_;
  void* context_;
  std::unique_ptr<Functions> gl_;
  int width_ = 0;
  int height_ = 0;
  std::unordered_map<const void*, Picture> layers_;
  Picture target_;   // a layer that draws itself off the window's exact bounds
  Picture scratch_;  // a hidden layer that draws itself
  Picture pixels_;   // pixels drawn over a target
  // The layers' textures: without alpha where the driver can blit from such a texture, so
  // that an unused byte never makes a layer see-through under a compositing manager.
  unsigned layerFormat_ = 0;
  int swapInterval_ = -1;  // as last set; the driver's own default until the first frame
};

}  // namespace kv
