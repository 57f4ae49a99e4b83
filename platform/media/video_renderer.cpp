// The video window over libmpv's render API.
#include "platform/media/video_renderer.h"

#include <SDL.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/wakeup.h"
#include "platform/framework/wayland_session.h"
#include "platform/framework/x11_session.h"

namespace kv {

// Whether the X server offers a way to a GPU (gl_server.cpp); true on other drivers.
bool DisplayMayRenderGlOnGpu();

namespace {

// The switches and the verdict on GL live with the rest of the process's state. Where GL
// is a CPU rasterizer, it draws video at several times the CPU of libmpv's own software
// renderer, so there the picture goes through libmpv's renderer and later windows do not
// ask for GL again.
FrameworkState::Media& Media() {
  return Framework().media;
}

// GL is not tried: a test asks for software, or GL here is a CPU rasterizer no test accepts.
bool GlRuledOut(const FrameworkState::Media& media) {
  return media.softwareOnly || (media.glVerdict == GlVerdict::Software && !media.acceptSoftwareGl);
}

// GL entry points fetched from the context (no link-time GL dependency).
using GlClearColorFn = void (*)(float, float, float, float);
using GlClearFn = void (*)(unsigned);
using GlViewportFn = void (*)(int, int, int, int);
using GlGetStringFn = const unsigned char* (*)(unsigned);
constexpr unsigned kGlColorBufferBit = 0x00004000;
constexpr unsigned kGlRenderer = 0x1F01;

// Whether the current context's renderer is one of Mesa's CPU rasterizers.
bool RendererIsSoftware() {
  auto getString = reinterpret_cast<GlGetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  if (name == nullptr) return true;
  const char* text = reinterpret_cast<const char*>(name);
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(text, cpu) != nullptr) return true;
  return false;
}

void* GetGlProc(void*, const char* name) {
  return SDL_GL_GetProcAddress(name);
}

// libmpv's software formats whose byte order matches an SDL surface format as it lies in
// memory (little-endian 32-bit pixels); nullptr when none does.
const char* MpvFormatFor(Uint32 sdlFormat) {
  switch (sdlFormat) {
    case SDL_PIXELFORMAT_XRGB8888:
    case SDL_PIXELFORMAT_ARGB8888:
      return SDL_BYTEORDER == SDL_LIL_ENDIAN ? "bgr0" : "0rgb";
    case SDL_PIXELFORMAT_XBGR8888:
    case SDL_PIXELFORMAT_ABGR8888:
      return SDL_BYTEORDER == SDL_LIL_ENDIAN ? "rgb0" : "0bgr";
    default:
      return nullptr;
  }
}

}  // namespace

struct VideoRenderer::Impl {
  explicit Impl(Form& f) : form(f), renderWakeup([this] { DrawNewFrame(); }) {}

  Form& form;
  MediaSession* session = nullptr;
  mpv_render_context* ctx = nullptr;
  // Set while a frame libmpv just announced is drawn: it is the loaded file's picture even
  // when the session has not yet seen the file's load event.
  bool drawingNewFrame = false;
  SDL_GLContext gl = nullptr;
  bool glFailed = false;
  bool useGl = false;
  std::vector<unsigned char> swBuffer;  // only for surface formats libmpv cannot write

  Wakeup renderWakeup;
  bool shown = false;

  bool MakeGlCurrent() {
    FrameworkState::Media& media = Media();
    // Asked once, before the first window is made: where GL can only be a CPU rasterizer,
    // the window is made without GL, so the GL driver (and with Mesa's rasterizer, LLVM) is
    // never even loaded.
    if (media.glVerdict == GlVerdict::Unknown && !media.acceptSoftwareGl && !media.softwareOnly &&
        !DisplayMayRenderGlOnGpu())
      media.glVerdict = GlVerdict::Software;
    const bool noGl = GlRuledOut(media);
    // The switches may be set after the window was made, but before its handle is.
    if (noGl) form.wantsOpenGl = false;
    SDL_Window* window = form.Handle();
    if (gl == nullptr && !glFailed) {
      if (noGl || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        glFailed = true;
      } else {
        gl = ProbeGl(window);
        glFailed = gl == nullptr;
      }
    }
    return gl != nullptr && SDL_GL_MakeCurrent(window, gl) == 0;
  }

  // A GL context worth drawing video through, or nullptr. Any X error while it is made
  // means the display cannot be trusted with GL; the error itself ends nothing.
  static SDL_GLContext ProbeGl(SDL_Window* window) {
    const std::uint64_t errors = x11::ErrorCount();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    x11::Sync(window);
    bool software = context == nullptr || x11::ErrorCount() != errors ||
                    SDL_GL_MakeCurrent(window, context) != 0 || RendererIsSoftware();
    Media().glVerdict = software ? GlVerdict::Software : GlVerdict::Hardware;
    if (software && Media().acceptSoftwareGl && context != nullptr) software = false;
    if (software && context != nullptr) {
      SDL_GL_DeleteContext(context);
      context = nullptr;
    }
    return context;
  }

  void Attach(mpv_handle* player) {
    if (MakeGlCurrent()) {
      mpv_opengl_init_params glInit{GetGlProc, nullptr};
      char apiGl[] = MPV_RENDER_API_TYPE_OPENGL;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiGl},
                                   {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      useGl = mpv_render_context_create(&ctx, player, params) >= 0;
    }
    if (ctx == nullptr) {
      // No GL here (an offscreen display, a server without GLX): libmpv draws on the CPU.
      useGl = false;
      char apiSw[] = MPV_RENDER_API_TYPE_SW;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiSw},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      if (mpv_render_context_create(&ctx, player, params) < 0) {
        ctx = nullptr;
        throw MediaError(MPV_ERROR_VO_INIT_FAILED);
      }
    }
    // Runs on libmpv's threads: only the thread-safe wake-up. A session waiting for the
    // player turns the message loop, so the frame is drawn then too.
    mpv_render_context_set_update_callback(
        ctx, [](void* self) { static_cast<Impl*>(self)->renderWakeup.Post(); }, this);
  }

  void Detach() {
    if (ctx == nullptr) return;
    if (useGl) MakeGlCurrent();
    mpv_render_context_set_update_callback(ctx, nullptr, nullptr);
    mpv_render_context_free(ctx);
    ctx = nullptr;
    // The last picture must not stay on screen once its session is gone.
    form.Present();
  }

  // On the user-interface thread after libmpv announced a new frame (from the event loop,
  // or from a session waiting for the player). libmpv's output waits for the frame to be
  // drawn, so it is drawn even on a hidden window, where it is just not shown.
  void DrawNewFrame() {
    if (ctx == nullptr) return;
    if ((mpv_render_context_update(ctx) & MPV_RENDER_UPDATE_FRAME) == 0) return;
    const ScopeExit reset([this] { drawingNewFrame = false; });
    drawingNewFrame = true;
    if (form.Visible())
      form.Present();  // the window composes the layer, drawn by Paint
    else
      Draw(false);
  }

  bool HasPicture() const {
    return ctx != nullptr && (drawingNewFrame || (session != nullptr && session->Loaded()));
  }

  // The window composes the layer: the picture goes into the layer's part of the window
  // surface (the window sends it to the screen), or through GL straight to the screen.
  void Paint() {
    if (form.Visible()) Draw(true);
  }

  // Draws the picture (or black) into the window; `present` puts a GL picture on the screen
  // (the window presents its surface itself).
  void Draw(bool present) {
    if (useGl && ctx != nullptr) {
      PaintGl(present);
      return;
    }
    // A GL window that lost its session still clears through GL.
    if (gl != nullptr && MakeGlCurrent()) {
      PaintGl(present);
      return;
    }
    PaintSoftware();
  }

  void PaintGl(bool present) {
    SDL_Window* window = form.Handle();
    if (!MakeGlCurrent()) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (HasPicture() && useGl) {
      mpv_opengl_fbo fbo{0, w, h, 0};
      int flipY = 1;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                   {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv_render_context_render(ctx, params);
    } else {
      auto viewport = reinterpret_cast<GlViewportFn>(SDL_GL_GetProcAddress("glViewport"));
      auto clearColor = reinterpret_cast<GlClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
      auto clear = reinterpret_cast<GlClearFn>(SDL_GL_GetProcAddress("glClear"));
      if (viewport != nullptr && clearColor != nullptr && clear != nullptr) {
        viewport(0, 0, w, h);
        clearColor(0, 0, 0, 1);
        clear(kGlColorBufferBit);
      }
    }
    if (present) SDL_GL_SwapWindow(window);
    // Reported even unshown: once swaps are reported, libmpv waits for one after each frame.
    if (ctx != nullptr && useGl) mpv_render_context_report_swap(ctx);
  }

  // One frame from libmpv's software renderer into memory; whether it was drawn.
  bool RenderSoftware(int width, int height, const char* format, std::size_t stride, void* pixels) {
    int size[2] = {width, height};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(ctx, params) >= 0;
  }

  // Into the layer's part of the window surface, shown or not (a frame drawn while the
  // player opens its file is there when it shows); the window presents it.
  void PaintSoftware() {
    Rect area;
    SDL_Surface* surface = form.LayerSurface(area);
    if (!HasPicture()) {
      if (surface != nullptr && !area.IsEmpty()) {
        const SDL_Rect r{area.left, area.top, area.Width(), area.Height()};
        SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
      }
      return;
    }
    if (surface == nullptr || area.IsEmpty()) {
      // No surface to draw into (the window is gone): the frame is drawn where nobody sees it,
      // since libmpv waits for it to be drawn.
      constexpr int kSide = 16;
      swBuffer.resize(kSide * 4 * kSide);
      RenderSoftware(kSide, kSide, "bgr0", kSide * 4, swBuffer.data());
      return;
    }
    int size[2] = {area.Width(), area.Height()};
    const int bpp = surface->format->BytesPerPixel;
    Uint8* origin = static_cast<Uint8*>(surface->pixels) +
                    static_cast<std::size_t>(area.top) * surface->pitch +
                    static_cast<std::size_t>(area.left) * bpp;
    const char* direct = MpvFormatFor(surface->format->format);
    SDL_LockSurface(surface);
    if (direct != nullptr) {
      RenderSoftware(size[0], size[1], direct, static_cast<std::size_t>(surface->pitch), origin);
    } else {
      // Any other surface format: draw 32-bit and let SDL convert.
      std::size_t stride = static_cast<std::size_t>(size[0]) * 4;
      stride = (stride + 63) & ~std::size_t{63};
      swBuffer.resize(stride * static_cast<std::size_t>(size[1]) + 64);
      if (RenderSoftware(size[0], size[1], "bgr0", stride, swBuffer.data()))
        SDL_ConvertPixels(size[0], size[1], SDL_PIXELFORMAT_XRGB8888, swBuffer.data(),
                          static_cast<int>(stride), surface->format->format, origin,
                          surface->pitch);
    }
    SDL_UnlockSurface(surface);
  }
};

VideoRenderer::VideoRenderer(Form& form) : impl_(std::make_unique<Impl>(form)) {
  form.wantsOpenGl = !GlRuledOut(Media());
  form.color = kBlack;
  form.customPresent = [this] { impl_->Paint(); };
}

VideoRenderer::~VideoRenderer() {
  SetSession(nullptr);
  if (impl_->shown) Hidden();
  impl_->form.customPresent = nullptr;
  if (impl_->gl != nullptr) SDL_GL_DeleteContext(impl_->gl);
}

void VideoRenderer::SetSession(MediaSession* session) {
  if (impl_->session == session) return;
  if (impl_->session != nullptr) impl_->session->SetVideoOutput(nullptr);
  impl_->session = session;
  if (session != nullptr) session->SetVideoOutput(this);
}

MediaSession* VideoRenderer::Session() const {
  return impl_->session;
}

void VideoRenderer::Attach(mpv_handle* handle) {
  impl_->Attach(handle);
}

void VideoRenderer::Detach() {
  impl_->Detach();
}

void VideoRenderer::SessionGone() {
  impl_->session = nullptr;
}

void VideoRenderer::Shown() {
  impl_->shown = true;
  if (!wayland::RefuseIdle(impl_->form.Handle(), true)) SDL_DisableScreenSaver();
}

void VideoRenderer::Hidden() {
  impl_->shown = false;
  if (!wayland::RefuseIdle(impl_->form.Handle(), false)) SDL_EnableScreenSaver();
}

void VideoRenderer::Paint() {
  impl_->form.Present();
}

bool VideoRenderer::UsesOpenGL() const {
  return impl_->useGl;
}

void VideoRenderer::SetSoftwareOnly(bool softwareOnly) {
  Media().softwareOnly = softwareOnly;
}

void VideoRenderer::SetAcceptSoftwareGl(bool accept) {
  Media().acceptSoftwareGl = accept;
}

}  // namespace kv
