// The program's window over one SDL window: its layers, their composition into the window
// surface and the window system's view of it.
#include "platform/framework/program_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/gl_window.h"
#include "platform/framework/wayland_session.h"
#include "platform/framework/x11_session.h"

namespace kv {
namespace {

bool Contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The monitor holding a rectangle's centre; -1 when none does.
int MonitorOf(const Rect& r) {
  const std::vector<Rect>& monitors = Framework().monitors;
  const long cx = (static_cast<long>(r.left) + r.right) / 2;
  const long cy = (static_cast<long>(r.top) + r.bottom) / 2;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& m = monitors[i];
    if (cx >= m.left && cx < m.right && cy >= m.top && cy < m.bottom) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

ProgramWindow::ProgramWindow(bool utility) : utility_(utility) {}

ProgramWindow::~ProgramWindow() {
  gl_.reset();  // the context goes before its window
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

SDL_Window* ProgramWindow::MakeGlWindow(const char* title, std::uint32_t flags) {
#if defined(__SANITIZE_ADDRESS__)
  // A sanitized build checks for leaks at its end, and a GL driver's own allocations leak
  // from modules unloaded by then, which no suppression list can name: it draws in software.
  return nullptr;
#endif
  if (utility_) return nullptr;
  FrameworkState& state = Framework();
  FrameworkState::Media& media = state.media;
  const bool wanted = std::any_of(state.liveForms.begin(), state.liveForms.end(),
                                  [](const Form* f) { return f->wantsOpenGl; });
  if (!wanted || media.softwareOnly) return nullptr;
  if (media.glVerdict == GlVerdict::Software && !media.acceptSoftwareGl) return nullptr;
  // Asked before any GL window is made: where GL can only be a CPU rasterizer, the GL driver
  // (and with Mesa's rasterizer, LLVM) is never even loaded.
  if (media.glVerdict == GlVerdict::Unknown && !media.acceptSoftwareGl &&
      !DisplayMayRenderGlOnGpu()) {
    media.glVerdict = GlVerdict::Software;
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow(title, bounds_.left, bounds_.top, bounds_.Width(),
                                        bounds_.Height(), flags | SDL_WINDOW_OPENGL);
  bool software = true;
  if (window != nullptr) gl_ = GlWindow::Make(window, media.acceptSoftwareGl, software);
  media.glVerdict = gl_ != nullptr && !software ? GlVerdict::Hardware : GlVerdict::Software;
  if (gl_ == nullptr && window != nullptr) {
    // Never shown: the window without GL that replaces it is all anyone sees.
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  return window;
}

SDL_Window* ProgramWindow::Native(const Form& model) {
  if (window_ != nullptr) return window_;
  Uint32 flags = SDL_WINDOW_HIDDEN | (utility_ ? SDL_WINDOW_UTILITY : SDL_WINDOW_BORDERLESS);
  const std::string title = model.caption;
  bounds_ = model.Bounds();
  window_ = MakeGlWindow(title.c_str(), flags);
  // A display without OpenGL still gets a window; everything then draws in software.
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(title.c_str(), bounds_.left, bounds_.top, bounds_.Width(),
                               bounds_.Height(), flags);
  if (window_ == nullptr) throw Error(std::string("cannot create a window: ") + SDL_GetError());
  id_ = SDL_GetWindowID(window_);
  // A window that cannot be drawn would show nothing, silently: that is an error.
  if (!gl_ && SDL_GetWindowSurface(window_) == nullptr)
    throw Error(std::string("cannot draw into a window: ") + SDL_GetError());
  x11::WatchForWindowManager(window_);
  return window_;
}

Form* ProgramWindow::LayerAt(int x, int y) const {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    const Rect r = AreaOf(**it);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return *it;
  }
  return nullptr;
}

std::size_t ProgramWindow::TopmostCovering(const Rect& area) const {
  for (std::size_t j = layers_.size(); j-- > 0;)
    if (Contains(AreaOf(*layers_[j]), area)) return j;
  return 0;
}

std::size_t ProgramWindow::IndexOf(const Form& form) const {
  const auto it = std::find(layers_.begin(), layers_.end(), &form);
  return static_cast<std::size_t>(it - layers_.begin());
}

Rect ProgramWindow::AreaOf(const Form& form) const {
  Rect r = form.Bounds();
  // A layer whose bounds lie on another monitor than the window's shows where it would on
  // the window's monitor: the window is the program's one place on the screen.
  if (r.Intersection(bounds_).IsEmpty()) {
    const int from = MonitorOf(r), to = MonitorOf(bounds_);
    if (from >= 0 && to >= 0 && from != to) {
      const Rect& a = Framework().monitors[static_cast<std::size_t>(from)];
      const Rect& b = Framework().monitors[static_cast<std::size_t>(to)];
      r = r.Offset(b.left - a.left, b.top - a.top);
    }
  }
  return r.Offset(-bounds_.left, -bounds_.top);
}

void ProgramWindow::Fit(const Form& form) {
  Native(form);
  bounds_ = form.Bounds();
  fullScreen_ = form.fullScreen;
  lastSurface_ = nullptr;
  if (gone_) return;
  SDL_SetWindowTitle(window_, form.caption.c_str());
  SDL_SetWindowPosition(window_, bounds_.left, bounds_.top);
  SDL_SetWindowSize(window_, bounds_.Width(), bounds_.Height());
  // A window manager forgets a window's state when it is hidden: it is asked at every map.
  x11::PrepareMap(window_, {form.stayOnTop, form.fullScreen});
  wayland::PrepareMap(window_, form.fullScreen);
  SDL_ShowWindow(window_);
  // Asked again of the mapped window, as EWMH asks of a client: a window manager may not have
  // watched the window yet when the state was set (Xwayland's, whose map then writes its
  // own state over ours), and one that has read it is asked for what it did already.
  if (form.fullScreen) x11::RequestFullScreen(window_);
  if (!x11::Activate(window_)) {
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
  }
}

void ProgramWindow::FitToBottom() {
  if (layers_.empty() || window_ == nullptr) return;
  const Form& bottom = *layers_.front();
  bounds_ = bottom.Bounds();
  lastSurface_ = nullptr;
  if (gone_) return;
  SDL_SetWindowPosition(window_, bounds_.left, bounds_.top);
  SDL_SetWindowSize(window_, bounds_.Width(), bounds_.Height());
}

void ProgramWindow::AddLayer(Form& form) {
  if (layers_.empty()) {
    layers_.push_back(&form);
    Fit(form);
    return;
  }
  layers_.push_back(&form);
  form.saveUnder_.clear();
  SaveUnder(layers_.size() - 1, AreaOf(form));
}

void ProgramWindow::SaveUnder(std::size_t i, const Rect& area) {
  Form& f = *layers_[i];
  // A layer that draws all of its area itself restores nothing.
  if (f.customPresent) return;
  SDL_Surface* s = Surface();
  if (s == nullptr || s != lastSurface_) {
    f.saveUnder_.clear();
    return;
  }
  const Rect whole{0, 0, s->w, s->h};
  const Rect mine = AreaOf(f).Intersection(whole);
  const Rect part = area.Intersection(mine);
  const int bpp = s->format->BytesPerPixel;
  const std::size_t stride = static_cast<std::size_t>(mine.Width()) * bpp;
  const std::size_t size = stride * static_cast<std::size_t>(mine.Height());
  if (f.saveUnder_.size() != size || f.saveUnderArea_ != mine) {
    // Only a save of the whole area starts a valid one.
    if (part != mine) {
      f.saveUnder_.clear();
      return;
    }
    f.saveUnder_.assign(size, 0);
    f.saveUnderArea_ = mine;
  }
  if (part.IsEmpty()) return;
  for (int y = part.top; y < part.bottom; ++y)
    std::memcpy(f.saveUnder_.data() + static_cast<std::size_t>(y - mine.top) * stride +
                    static_cast<std::size_t>(part.left - mine.left) * bpp,
                static_cast<const Uint8*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch +
                    static_cast<std::size_t>(part.left) * bpp,
                static_cast<std::size_t>(part.Width()) * bpp);
}

void ProgramWindow::RemoveLayer(Form& form, bool quietly) {
  const std::size_t i = IndexOf(form);
  if (i == layers_.size()) return;
  const bool wasTop = i + 1 == layers_.size();
  layers_.erase(layers_.begin() + static_cast<std::ptrdiff_t>(i));
  std::vector<std::uint8_t> under;
  under.swap(form.saveUnder_);
  if (gl_) gl_->Forget(&form);
  if (quietly) return;
  if (layers_.empty()) {
    lastSurface_ = nullptr;
    if (window_ != nullptr && !gone_) SDL_HideWindow(window_);
    return;
  }
  // The layers below keep their textures: the frame is drawn again without this one.
  if (gl_) {
    Recompose(AreaOf(form));
    return;
  }
  SDL_Surface* s = Surface();
  if (s == nullptr || gone_) return;
  const Rect area = form.saveUnderArea_;
  // What the layer covered comes back as it was, unless the surface changed meanwhile.
  if (wasTop && !under.empty() && s == lastSurface_ && Contains({0, 0, s->w, s->h}, area) &&
      under.size() == static_cast<std::size_t>(area.Width()) * s->format->BytesPerPixel *
                          static_cast<std::size_t>(area.Height())) {
    const std::size_t stride = static_cast<std::size_t>(area.Width()) * s->format->BytesPerPixel;
    for (int y = area.top; y < area.bottom; ++y)
      std::memcpy(static_cast<Uint8*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch +
                      static_cast<std::size_t>(area.left) * s->format->BytesPerPixel,
                  under.data() + static_cast<std::size_t>(y - area.top) * stride, stride);
    const SDL_Rect r{area.left, area.top, area.Width(), area.Height()};
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    return;
  }
  Recompose(AreaOf(form));
}

SDL_Surface* ProgramWindow::Surface() {
  if (window_ == nullptr || gone_ || gl_) return nullptr;
  return SDL_GetWindowSurface(window_);
}

void ProgramWindow::Recompose(const Rect& area) {
  if (layers_.empty()) return;
  // The topmost layer that covers the whole area is all that needs drawing from below.
  try {
    Compose(*layers_[TopmostCovering(area)], area, LayerDraw::Restore);
  } catch (const std::exception& e) {
    Application::Current()->ShowError(e);
  }
}

void ProgramWindow::Compose(Form& from, const Rect& area, LayerDraw how) {
  if (window_ == nullptr || gone_) return;
  std::size_t start = IndexOf(from);
  if (start == layers_.size()) return;
  if (gl_) {
    ComposeGl(from, area, how);
    return;
  }
  SDL_Surface* s = Surface();
  if (s == nullptr) {
    Unpresentable("cannot draw into the window: ");
    return;
  }
  const Rect whole{0, 0, s->w, s->h};
  Rect a = area.Intersection(whole);
  if (s != lastSurface_) {
    // A new surface (the first, or one after a resize) holds nothing yet: all of it is drawn.
    lastSurface_ = s;
    a = whole;
    start = 0;
    how = LayerDraw::Restore;
  }
  if (a.IsEmpty()) return;
  // A layer above that covers the whole area hides what `from` drew.
  if (const std::size_t top = TopmostCovering(a); top > start) {
    start = top;
    how = LayerDraw::Restore;
  }
  const bool drewOutsidePaint = how == LayerDraw::Present;
  std::exception_ptr failure;
  for (std::size_t j = start; j < layers_.size(); ++j) {
    Form& layer = *layers_[j];
    Rect part = a.Intersection(AreaOf(layer));
    if (part.IsEmpty()) continue;
    if (layer.customPresent) {
      // It renders all of its area; the layers above are drawn again over all of it.
      part = AreaOf(layer).Intersection(whole);
      a = a.Union(part);
    }
    if (j > start) {
      // The surface there now holds what lies under this layer, except where the layer below
      // drew outside its paint: such drawing may not cover the area.
      if (drewOutsidePaint && j == start + 1)
        layer.saveUnder_.clear();
      else
        SaveUnder(j, part);
    }
    try {
      layer.DrawOnWindow(part, j == start ? how : LayerDraw::Restore);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  const SDL_Rect r{a.left, a.top, a.Width(), a.Height()};
  SDL_UpdateWindowSurfaceRects(window_, &r, 1);
  if (failure) std::rethrow_exception(failure);
}

GlWindow* ProgramWindow::Gl() {
  if (!gl_ || window_ == nullptr || gone_) return nullptr;
  return gl_->MakeCurrent() ? gl_.get() : nullptr;
}

void ProgramWindow::UploadPicture(const Form& form, const Rect& part, bool onlyIfMissing) {
  GlWindow* gl = Gl();
  if (gl == nullptr) return;
  const PixelBuffer& picture = form.canvas_.Target();
  if (picture.bits == nullptr) return;
  gl->Upload(&form, picture.bits, picture.width, picture.height, picture.stride, part,
             onlyIfMissing);
}

GlWindow* ProgramWindow::GlTargetOf(const Form& form, GlTarget& target) {
  GlWindow* gl = Gl();
  if (gl == nullptr) return nullptr;
  if (drawingGlTarget_ == &form) {
    target = glTarget_;
    return gl;
  }
  // Not while the frame is drawn (a layer not shown yet): a framebuffer nobody sees.
  const Rect at = AreaOf(form);
  target = gl->Scratch(at.Width(), at.Height());
  return gl;
}

void ProgramWindow::ComposeGl(Form& from, const Rect& area, LayerDraw how) {
  const std::size_t start = IndexOf(from);
  std::exception_ptr failure;
  // The textures first: `from` changed `area` (uploaded even where a layer above hides it,
  // as that layer may hide later); the layers above it only need to be whole.
  for (std::size_t j = start; j < layers_.size(); ++j) {
    Form& layer = *layers_[j];
    if (layer.customPresent) continue;  // it draws while the frame is drawn
    try {
      layer.DrawOnWindow(area.Intersection(AreaOf(layer)), j == start ? how : LayerDraw::Restore);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Then the whole frame, from the topmost layer that covers the window: a back buffer holds
  // nothing after a swap, so every frame is drawn whole. Blits of textures cost the GPU
  // little; the CPU only sent what changed.
  if (gl_->BeginFrame()) {
    const std::size_t first = TopmostCovering({0, 0, gl_->Width(), gl_->Height()});
    bool video = false;
    for (std::size_t j = first; j < layers_.size(); ++j) {
      Form& layer = *layers_[j];
      const Rect at = AreaOf(layer);
      video = video || layer.customPresent != nullptr;
      if (!layer.customPresent) {
        gl_->DrawLayer(&layer, at);
        continue;
      }
      glTarget_ = gl_->BeginTarget(at);
      drawingGlTarget_ = &layer;
      const ScopeExit done([this] { drawingGlTarget_ = nullptr; });
      try {
        if (glTarget_.width > 0 && glTarget_.height > 0) layer.customPresent();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      gl_->EndTarget(at);
    }
    gl_->Swap(video);
  } else {
    Unpresentable("cannot draw into the window through OpenGL: ");
  }
  if (failure) std::rethrow_exception(failure);
}

void ProgramWindow::Unpresentable(const char* what) {
  // The error box would be a layer of this same window: nothing the user could see. The
  // program ends, and says why on stderr.
  if (Application* app = Application::Current())
    app->EndWithError(std::string(what) + SDL_GetError());
}

void ProgramWindow::Gone() {
  if (gone_ || window_ == nullptr) return;
  gone_ = true;
  // The toolkit waits for the news of an unmap when it hides a window; a window that is
  // gone sends none, so it is given one, and the window is marked hidden at once.
  x11::WindowGone(window_);
  SDL_HideWindow(window_);
}

void ProgramWindow::ManagerAppeared() {
  if (window_ == nullptr || gone_ || layers_.empty() || !fullScreen_) return;
  x11::RequestFullScreen(window_);
}

}  // namespace kv
