// Forms as layers of the program's window: onPaint draws into the window surface (the
// bottom layer) or the form's own picture, and the window composes the layers into the
// surface and presents the area in one step; modal showing with a nested loop.
#include "platform/framework/form.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/pointer_auto_hide.h"
#include "platform/framework/program_window.h"

namespace kv {

void FormCanvas::AfterDraw() {
  // Drawing outside the paint handler must reach the screen at once, as drawing straight
  // on a window does.
  if (!form_.InPaint() && form_.Visible()) form_.Present();
}

Form::Form() : canvas_(*this) {
  Framework().liveForms.push_back(this);
  caption = Application::Current()->title;
}

namespace {

// 32-bit pixels whose bytes lie in memory as the canvas draws them: blue, green, red, unused.
constexpr Uint32 kCanvasFormat =
    SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_BGRX8888;

void Forget(std::vector<Form*>& forms, const Form* form) {
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

}  // namespace

Form::~Form() {
  // A form that outlives the application (a test's, say) has no lists left to leave, and the
  // program's window went with the application.
  if (Application::Current() != nullptr) {
    if (visible_ && host_ != nullptr) host_->RemoveLayer(*this, true);
    Forget(Framework().liveForms, this);
  }
}

void Form::SetBounds(const Rect& bounds) {
  left_ = bounds.left;
  top_ = bounds.top;
  // Computed as 64 bits: a rectangle's width may not fit an int.
  width_ = static_cast<int>(
      std::clamp<std::int64_t>(std::int64_t{bounds.right} - bounds.left, 1, kMaxSide));
  height_ = static_cast<int>(
      std::clamp<std::int64_t>(std::int64_t{bounds.bottom} - bounds.top, 1, kMaxSide));
  if (!visible_ || host_ == nullptr) return;
  // The bottom layer carries the window with it; a layer above is drawn at its new place.
  if (host_->IsBottom(*this)) {
    host_->FitToBottom();
    Invalidate();
  } else {
    host_->Recompose(kWholeWindow);
  }
}

void Form::SetClientSize(int width, int height) {
  SetBounds({left_, top_, ClampToInt(std::int64_t{left_} + width),
             ClampToInt(std::int64_t{top_} + height)});
}

ProgramWindow& Form::Host() {
  if (borderStyle == BorderStyle::Utility) {
    if (!ownWindow_) ownWindow_ = std::make_unique<ProgramWindow>(true);
    return *ownWindow_;
  }
  FrameworkState& state = Framework();
  if (!state.programWindow) state.programWindow = std::make_unique<ProgramWindow>(false);
  return *state.programWindow;
}

SDL_Window* Form::EnsureNativeWindow() {
  return Host().Native(*this);
}

bool Form::IsOpenGL() const {
  if (host_ != nullptr) return host_->IsOpenGl();
  if (ownWindow_) return ownWindow_->IsOpenGl();
  const FrameworkState& state = Framework();
  return state.programWindow && state.programWindow->IsOpenGl();
}

void Form::AttachCanvas() {
  // A form that draws itself has nothing for the canvas to draw into.
  if (customPresent) {
    std::vector<std::uint8_t>().swap(picture_);
    canvas_.SetTarget({});
    return;
  }
  // The bottom layer covers the window: where the surface's pixels are laid out as the
  // canvas's own (an X server at depth 24), the canvas draws straight into them, and no copy
  // is kept or converted. The surface reaches the screen only when it is presented, so
  // nothing half-drawn is seen.
  if (host_ != nullptr && host_->IsBottom(*this)) {
    SDL_Surface* surface = host_->Surface();
    if (surface != nullptr && surface->format->format == kCanvasFormat && !SDL_MUSTLOCK(surface)) {
      std::vector<std::uint8_t>().swap(picture_);
      canvas_.SetTarget(PixelBuffer{static_cast<std::uint8_t*>(surface->pixels),
                                    std::min(width_, surface->w), std::min(height_, surface->h),
                                    surface->pitch, 4});
      return;
    }
  }
  // A layer above, or a window with other pixels: the form's own picture.
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  const std::size_t size = stride * static_cast<std::size_t>(height_);
  if (picture_.size() != size || canvas_.Target().bits != picture_.data()) {
    picture_.assign(size, 0);
    pictureStale_ = true;
  }
  canvas_.SetTarget(PixelBuffer{picture_.data(), width_, height_, static_cast<int>(stride), 4});
}

SDL_Surface* Form::LayerSurface(Rect& area) {
  // A hidden form gets the part of the window it will cover once shown.
  ProgramWindow& window = host_ != nullptr ? *host_ : Host();
  if (window.NativeIfMade() == nullptr) window.Native(*this);
  SDL_Surface* surface = window.Surface();
  if (surface == nullptr) return nullptr;
  area = window.AreaOf(*this).Intersection({0, 0, surface->w, surface->h});
  return surface;
}

GlWindow* Form::LayerGl(GlTarget& target) {
  // The program's window went with the application (a form that outlives it).
  if (host_ == nullptr && Application::Current() == nullptr) return nullptr;
  ProgramWindow& window = host_ != nullptr ? *host_ : Host();
  if (window.NativeIfMade() == nullptr) window.Native(*this);
  return window.GlTargetOf(*this, target);
}

Rect Form::WindowArea(const Rect& clientArea) const {
  if (host_ == nullptr) return {};
  const Rect at = host_->AreaOf(*this);
  return clientArea.Intersection({0, 0, width_, height_}).Offset(at.left, at.top);
}

void Form::Show() {
  if (visible_) return;
  // The idle-pointer rule starts with the show, before its handler runs, and ends with the
  // hide, before its handler runs.
  if (hidePointerWhenIdle) pointerAutoHide_ = std::make_unique<PointerAutoHide>();
  // The show handler may fail (a file the player cannot open); the form is shown all the
  // same and the failure goes to the error box.
  try {
    if (onShow) onShow();
  } catch (const std::exception& e) {
    Application::Current()->ShowError(e);
  }
  ProgramWindow& window = Host();
  window.Native(*this);
  visible_ = true;
  host_ = &window;
  pictureStale_ = true;
  // The first layer fits the window and shows it; a later one is drawn over the others, and
  // the window keeps the keyboard focus it has.
  window.AddLayer(*this);
  PaintNow();
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  // What the form covered shows again at once.
  if (host_ != nullptr) host_->RemoveLayer(*this);
  host_ = nullptr;
  std::vector<std::uint8_t>().swap(picture_);
  canvas_.SetTarget({});
  pointerAutoHide_.reset();
  if (onHide) onHide();
}

bool Form::CloseQuery() {
  return !canClose || canClose();
}

void Form::Close() {
  // The modal loop asks and closes.
  if (inModal_) {
    Done(ModalResult::Cancel);
    return;
  }
  if (!CloseQuery()) return;
  const bool isMain =
      Application::Current() != nullptr && Application::Current()->MainForm() == this;
  if (onClose) onClose();
  if (isMain)
    Application::Current()->Terminate();
  else
    Hide();
}

// While a form is modal every other form only repaints; this restores them (and, by hiding
// the form, the focus) on every way out of the modal loop, a failure included.
class ModalScope {
 public:
  explicit ModalScope(Form& form) : form_(form), wasEnabled_(form.Enabled()) {
    // A form shown modally from inside another's modal show was disabled by that one.
    form.SetEnabled(true);
    for (Form* f : Framework().liveForms) {
      if (f != &form && f->Enabled()) {
        f->SetEnabled(false);
        disabled_.push_back(f);
      }
    }
    Application::Current()->modal_.push_back(&form);
  }
  ~ModalScope() {
    Application::Current()->modal_.pop_back();
    form_.Hide();  // the layer below shows again and takes the keys
    for (Form* f : disabled_) f->SetEnabled(true);
    if (!wasEnabled_) form_.SetEnabled(false);  // the outer show enables it again as it ends
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  Form& form_;
  bool wasEnabled_;
  std::vector<Form*> disabled_;
};

ModalResult Form::ShowModal() {
  result_ = ModalResult::None;
  inModal_ = true;
  const ScopeExit leaveModal([this] { inModal_ = false; });
  ModalScope scope(*this);
  Show();
  // Done may have been called already: by a key that arrived while the show handler waited.
  for (;;) {
    if (Application::Current()->Terminated()) {
      result_ = ModalResult::Cancel;
      break;
    }
    if (result_ != ModalResult::None) {
      if (CloseQuery()) {
        if (onClose) onClose();
        break;
      }
      result_ = ModalResult::None;
    }
    Application::Current()->WaitAndDispatch();
  }
  return result_;
}

void Form::Repaint() {
  PaintNow();
}

void Form::Repaint(const Rect& area) {
  // A pending paint or a picture never painted whole needs the whole picture.
  if (paintPending_ || (pictureStale_ && !DrawsOnSurface())) {
    PaintNow();
    return;
  }
  PaintArea(&area);
}

void Form::Invalidate() {
  paintPending_ = true;
}

void Form::PaintNow() {
  paintPending_ = false;
  PaintArea(nullptr);
}

void Form::PaintCanvas(const Rect* area) {
  if (area != nullptr) canvas_.SetClipRect(*area);
  const Rect painted = canvas_.ClipRect();
  // Erase with the form colour, then let the handler paint; the area reaches the screen in
  // one present, so nothing half-drawn is ever seen.
  inPaint_ = true;
  const ScopeExit endPaint([this] {
    canvas_.ResetClipRect();
    inPaint_ = false;
  });
  const Brush brush = canvas_.brush;
  canvas_.brush = {color, Fill::Solid};
  canvas_.FillArea(painted);
  canvas_.brush = brush;
  if (area == nullptr) pictureStale_ = false;
  if (onPaint) onPaint();
}

void Form::PaintArea(const Rect* area) {
  if (!visible_ || host_ == nullptr) return;
  AttachCanvas();
  if (pictureStale_ && !DrawsOnSurface()) area = nullptr;
  const Rect windowArea = WindowArea(area != nullptr ? *area : Rect{0, 0, width_, height_});
  // The bottom layer paints while the window composes; a layer above paints its picture
  // first, and the window copies it. A failing handler still shows what it drew.
  if (!DrawsOnSurface() && !customPresent) {
    try {
      PaintCanvas(area);
    } catch (...) {
      host_->Compose(*this, windowArea, LayerDraw::Present);
      throw;
    }
  }
  host_->Compose(*this, windowArea, LayerDraw::Paint);
}

void Form::Present() {
  PresentArea({0, 0, width_, height_});
}

void Form::PresentArea(const Rect& area) {
  if (!visible_ || host_ == nullptr) return;
  host_->Compose(*this, WindowArea(area), LayerDraw::Present);
}

void Form::DrawOnWindow(const Rect& area, LayerDraw how) {
  if (customPresent) {
    customPresent();
    return;
  }
  AttachCanvas();
  const Rect at = host_->AreaOf(*this);
  const Rect local = area.Offset(-at.left, -at.top);
  if (DrawsOnSurface()) {
    // Drawn outside the paint handler: it is in the surface already.
    if (how != LayerDraw::Present) PaintCanvas(&local);
    return;
  }
  const bool wasStale = pictureStale_;
  if (pictureStale_) PaintCanvas(nullptr);
  if (host_->IsOpenGl()) {
    // The texture takes what changed; a layer shown again as it was sends nothing.
    host_->UploadPicture(*this, wasStale ? Rect{0, 0, width_, height_} : local,
                         how == LayerDraw::Restore && !wasStale);
    return;
  }
  SDL_Surface* surface = host_->Surface();
  if (surface == nullptr) return;
  const Rect r = local.Intersection({0, 0, width_, height_});
  const Rect dst = area.Intersection({0, 0, surface->w, surface->h});
  if (r.IsEmpty() || dst.Width() != r.Width() || dst.Height() != r.Height()) return;
  const PixelBuffer& picture = canvas_.Target();
  SDL_ConvertPixels(r.Width(), r.Height(), kCanvasFormat,
                    picture.bits + static_cast<std::size_t>(r.top) * picture.stride +
                        static_cast<std::size_t>(r.left) * 4,
                    picture.stride, surface->format->format,
                    static_cast<std::uint8_t*>(surface->pixels) +
                        static_cast<std::size_t>(dst.top) * surface->pitch +
                        static_cast<std::size_t>(dst.left) * surface->format->BytesPerPixel,
                    surface->pitch);
}

void Form::DispatchMouseActivity() {
  if (pointerAutoHide_) pointerAutoHide_->MouseActivity();
}

void Form::DispatchCloseRequest() {
  if (!enabled_) return;
  Close();
}

void Form::Destroying() {
  if (onDestroy) onDestroy();
}

}  // namespace kv
