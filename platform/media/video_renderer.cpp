// The video window over libmpv's render API.
#include "platform/media/video_renderer.h"

#include <SDL.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <chrono>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/gl_window.h"
#include "platform/framework/timer.h"
#include "platform/framework/wakeup.h"
#include "platform/framework/wayland_session.h"

namespace kv {
namespace {

// The switches and the verdict on GL live with the rest of the process's state; the
// program's window reads them when it is made.
FrameworkState::Media& Media() {
  return Framework().media;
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
  explicit Impl(Form& f)
      : form(f), renderWakeup([this] { DrawNewFrame(); }), frameDue([this] { DrawFrame(); }) {}

  Form& form;
  MediaSession* session = nullptr;
  mpv_handle* player = nullptr;
  mpv_render_context* ctx = nullptr;
  // Set while a frame libmpv just announced is drawn: it is the loaded file's picture even
  // when the session has not yet seen the file's load event.
  bool drawingNewFrame = false;
  bool useGl = false;
  std::vector<unsigned char> swBuffer;  // only for surface formats libmpv cannot write

  Wakeup renderWakeup;
  // A frame libmpv announced before it is due waits for its time here, not in libmpv's
  // render call: that one would sleep on this thread, and a key (STOP) with it.
  Timer frameDue;
  bool shown = false;

  void Attach(mpv_handle* handle) {
    player = handle;
    // The window is made with GL or without it before any clip plays; libmpv draws through
    // GL exactly where the window has it.
    GlTarget target;
    if (form.LayerGl(target) != nullptr) {
      mpv_opengl_init_params glInit{GetGlProc, nullptr};
      char apiGl[] = MPV_RENDER_API_TYPE_OPENGL;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiGl},
                                   {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      useGl = mpv_render_context_create(&ctx, player, params) >= 0;
      if (!useGl) ctx = nullptr;
    }
    if (ctx == nullptr) {
      // No GL here (an offscreen display, a server without GLX, libmpv refused the context):
      // libmpv draws on the CPU.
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
    // libmpv frees its GL objects in the context it made them in.
    GlTarget target;
    if (useGl) form.LayerGl(target);
    frameDue.Stop();
    mpv_render_context_set_update_callback(ctx, nullptr, nullptr);
    mpv_render_context_free(ctx);
    ctx = nullptr;
    player = nullptr;
    // The last picture must not stay on screen once its session is gone.
    form.Present();
  }

  // On the user-interface thread after libmpv announced a new frame (from the event loop,
  // or from a session waiting for the player). libmpv's output waits for the frame to be
  // drawn, so it is drawn even on a hidden window, where it is just not shown.
  void DrawNewFrame() {
    if (ctx == nullptr) return;
    if ((mpv_render_context_update(ctx) & MPV_RENDER_UPDATE_FRAME) == 0) return;
    if (const std::chrono::milliseconds wait = UntilDue(); wait.count() > 0) {
      frameDue.Start(wait);
      return;
    }
    DrawFrame();
  }

  // How long the frame libmpv holds is still ahead of its time; zero for one to draw now (a
  // redraw, a paused picture, a frame late already).
  std::chrono::milliseconds UntilDue() const {
    mpv_render_frame_info info{};
    if (mpv_render_context_get_info(ctx, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) < 0 ||
        (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) == 0 ||
        (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0 || info.target_time <= 0)
      return {};
    const std::int64_t ahead = info.target_time - mpv_get_time_us(player);
    return std::chrono::milliseconds(ahead > 0 ? ahead / 1000 : 0);
  }

  void DrawFrame() {
    if (ctx == nullptr) return;
    const ScopeExit reset([this] { drawingNewFrame = false; });
    drawingNewFrame = true;
    if (form.Visible())
      form.Present();  // the window composes the layer, drawn by Paint
    else
      Draw();
  }

  bool HasPicture() const {
    return ctx != nullptr && (drawingNewFrame || (session != nullptr && session->Loaded()));
  }

  // The window composes the layer: the picture goes into the layer's part of the window
  // surface, or of the GL frame; the window sends it to the screen.
  void Paint() {
    if (form.Visible()) Draw();
  }

  // Draws the picture (or black) where the layer draws now: while it is hidden, somewhere
  // nobody sees (a GL window) or the part of the surface it will cover.
  void Draw() {
    GlTarget target;
    if (GlWindow* gl = form.LayerGl(target)) {
      PaintGl(*gl, target);
      return;
    }
    // A GL window another client destroyed: libmpv's GL frames have nowhere to go.
    if (useGl) return;
    PaintSoftware();
  }

  void PaintGl(GlWindow& gl, const GlTarget& target) {
    if (target.width <= 0 || target.height <= 0) return;
    if (!HasPicture()) {
      gl.Clear(target);
      return;
    }
    if (!useGl) {
      // libmpv took no GL context: its software frame is drawn over the target.
      const std::size_t stride = static_cast<std::size_t>(target.width) * 4;
      swBuffer.resize(stride * static_cast<std::size_t>(target.height));
      if (RenderSoftware(target.width, target.height, "bgr0", stride, swBuffer.data()))
        gl.DrawPixels(target, swBuffer.data(), static_cast<int>(stride));
      return;
    }
    mpv_opengl_fbo fbo{static_cast<int>(target.framebuffer), target.width, target.height, 0};
    int flipY = target.bottomUp ? 1 : 0;
    int block = 0;  // the frame is drawn when due (DrawNewFrame)
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(ctx, params);
    // Reported even unshown: once swaps are reported, libmpv waits for one after each frame.
    mpv_render_context_report_swap(ctx);
  }

  // One frame from libmpv's software renderer into memory; whether it was drawn.
  bool RenderSoftware(int width, int height, const char* format, std::size_t stride, void* pixels) {
    int size[2] = {width, height};
    int block = 0;  // the frame is drawn when due (DrawNewFrame)
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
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
  form.wantsOpenGl = true;
  form.color = kBlack;
  form.customPresent = [this] { impl_->Paint(); };
}

VideoRenderer::~VideoRenderer() {
  SetSession(nullptr);
  if (impl_->shown) Hidden();
  impl_->form.customPresent = nullptr;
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
  if (!wayland::RefuseIdle(impl_->form.EnsureNativeWindow(), true)) SDL_DisableScreenSaver();
}

void VideoRenderer::Hidden() {
  impl_->shown = false;
  if (!wayland::RefuseIdle(impl_->form.EnsureNativeWindow(), false)) SDL_EnableScreenSaver();
}

void VideoRenderer::Paint() {
  impl_->form.Present();
}

bool VideoRenderer::UsesOpenGL() const {
  return impl_->useGl;
}

bool VideoRenderer::DrawsThroughGl() const {
  return impl_->useGl;
}

void VideoRenderer::SetSoftwareOnly(bool softwareOnly) {
  Media().softwareOnly = softwareOnly;
}

void VideoRenderer::SetAcceptSoftwareGl(bool accept) {
  Media().acceptSoftwareGl = accept;
}

}  // namespace kv
