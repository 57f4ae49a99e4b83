// Forms over SDL windows: onPaint draws into the window's own surface (or a back buffer where
// that surface's pixels are not the canvas's), and the picture is presented in one step;
// modal showing with a nested loop.
#include "platform/framework/form.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bitmap/picture.h"
#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/pointer_auto_hide.h"
#include "platform/framework/x11_session.h"

namespace kv {

void FormCanvas::AfterDraw() {
  // Drawing outside the paint handler must reach the screen at once, as drawing straight
  // on a window does.
  if (!form_.InPaint() && form_.Visible()) form_.Present();
}

Form::Form() : canvas_(*this) {
  Framework().liveForms.push_back(this);
}

namespace {

// 32-bit pixels whose bytes lie in memory as the canvas draws them: blue, green, red, unused.
constexpr Uint32 kCanvasFormat =
    SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_BGRX8888;

void Forget(std::vector<Form*>& forms, const Form* form) {
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

Form* TopmostShown() {
  const auto& shown = Framework().shownForms;
  return shown.empty() ? nullptr : shown.back();
}

}  // namespace

Form::~Form() {
  // A form that outlives the application (a test's, say) has no lists left to leave.
  if (Application::Current() != nullptr) {
    Forget(Framework().liveForms, this);
    Forget(Framework().shownForms, this);
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Form::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  // The window system's own limit on a window's side; it also keeps the back buffer's size
  // computation far from overflow.
  constexpr int kMaxSide = 32767;
  width_ = std::clamp(width, 1, kMaxSide);
  height_ = std::clamp(height, 1, kMaxSide);
  if (window_ != nullptr) ApplyBounds();
}

void Form::SetClientSize(int width, int height) {
  SetBounds(left_, top_, width, height);
}

void Form::AttachCanvas() {
  surfaceStale_ = false;
  // A form that presents itself has nothing for the canvas to draw into.
  if (customPresent) {
    std::vector<std::uint8_t>().swap(backBuffer_);
    canvas_.SetTarget({});
    return;
  }
  SDL_Surface* surface = window_ != nullptr && !gl_ ? SDL_GetWindowSurface(window_) : nullptr;
  // An X server at depth 24 gives a window 32-bit pixels laid out as the canvas's own: the
  // canvas draws straight into them, and no copy of the picture is kept or converted. The
  // surface reaches the screen only when it is presented, so nothing half-drawn is seen.
  if (surface != nullptr && surface->format->format == kCanvasFormat && !SDL_MUSTLOCK(surface)) {
    std::vector<std::uint8_t>().swap(backBuffer_);
    canvas_.SetTarget(PixelBuffer{static_cast<std::uint8_t*>(surface->pixels), surface->w,
                                  surface->h, surface->pitch, 4});
    return;
  }
  // Any other window (another depth, a GL window): a back buffer converted at each present.
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  backBuffer_.resize(stride * static_cast<std::size_t>(height_));
  canvas_.SetTarget(PixelBuffer{backBuffer_.data(), width_, height_, static_cast<int>(stride), 4});
}

SDL_Window* Form::Handle() {
  if (window_ == nullptr) CreateHandle();
  return window_;
}

void Form::CreateHandle() {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  flags |= borderStyle == BorderStyle::None ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_UTILITY;
  if (stayOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (wantsOpenGl) {
    window_ =
        SDL_CreateWindow(caption.c_str(), left_, top_, width_, height_, flags | SDL_WINDOW_OPENGL);
    gl_ = window_ != nullptr;
  }
  // A display without OpenGL still gets a window; the video window then draws in software.
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(caption.c_str(), left_, top_, width_, height_, flags);
  if (window_ == nullptr) throw Error(std::string("cannot create a window: ") + SDL_GetError());
  windowId_ = SDL_GetWindowID(window_);
}

void Form::ApplyBounds() {
  SDL_SetWindowPosition(window_, left_, top_);
  SDL_SetWindowSize(window_, width_, height_);
  // The toolkit makes a new window surface for the new size when it is next asked for.
  surfaceStale_ = true;
}

void Form::Show() {
  if (visible_) return;
  // The idle-pointer rule starts with the show, before its handler runs, and ends with the
  // hide, before its handler runs.
  if (hidePointerWhenIdle) pointerAutoHide_ = std::make_unique<PointerAutoHide>();
  // The show handler may fail (a file the player cannot open); the window is shown all the
  // same and the failure goes to the error box.
  try {
    if (onShow) onShow();
  } catch (const std::exception& e) {
    Application::Current()->HandleException(e);
  }
  Handle();
  SDL_SetWindowTitle(window_, caption.c_str());
  ApplyBounds();
  // A window manager forgets a window's state when it is hidden: ask again at every show,
  // and keep the form above the one it was shown over (a modal form over its owner).
  Form* owner = TopmostShown();
  x11::PrepareMap(window_, {stayOnTop, fullScreen, owner != nullptr ? owner->window_ : nullptr,
                            owner != nullptr && owner->fullScreen});
  visible_ = true;
  SDL_ShowWindow(window_);
  Forget(Framework().shownForms, this);
  Framework().shownForms.push_back(this);
  TakeFocus();
  PaintNow();
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  const bool wasTopmost = TopmostShown() == this;
  Forget(Framework().shownForms, this);
  if (window_ != nullptr) SDL_HideWindow(window_);
  // The form below gets the focus back, whatever chain of forms ran; left alone, the focus
  // would stay on the hidden window (no window manager) or go wherever a manager puts it.
  if (Form* below = TopmostShown(); wasTopmost && below != nullptr) below->TakeFocus();
  pointerAutoHide_.reset();
  if (onHide) onHide();
}

void Form::TakeFocus() {
  if (window_ == nullptr || !visible_) return;
  if (x11::Activate(window_)) return;
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
}

bool Form::CloseQuery() {
  bool canClose = true;
  if (onCloseQuery) onCloseQuery(canClose);
  return canClose;
}

void Form::Close() {
  if (!CloseQuery()) return;
  const bool isMain =
      Application::Current() != nullptr && Application::Current()->MainForm() == this;
  if (onClose) onClose();
  if (isMain) {
    Application::Current()->Terminate();
  } else if (inModal_) {
    modalResult = ModalResult::Cancel;
  } else {
    Hide();
  }
}

// While a form is modal every other form only repaints; this restores them (and, by hiding
// the form, the focus) on every way out of the modal loop, a failure included.
class ModalScope {
 public:
  explicit ModalScope(Form& form) : form_(form) {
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
    form_.Hide();  // gives the focus back to the form below
    for (Form* f : disabled_) f->SetEnabled(true);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  Form& form_;
  std::vector<Form*> disabled_;
};

ModalResult Form::ShowModal() {
  modalResult = ModalResult::None;
  inModal_ = true;
  const ScopeExit leaveModal([this] { inModal_ = false; });
  ModalScope scope(*this);
  Show();
  // The result may be set already: by a key that arrived while the show handler waited.
  for (;;) {
    if (Application::Current()->Terminated()) {
      modalResult = ModalResult::Cancel;
      break;
    }
    if (modalResult != ModalResult::None) {
      if (CloseQuery()) {
        if (onClose) onClose();
        break;
      }
      modalResult = ModalResult::None;
    }
    Application::Current()->WaitAndDispatch();
  }
  return modalResult;
}

void Form::Repaint() {
  PaintNow();
}

void Form::Repaint(const Rect& area) {
  // A pending paint or a new window surface needs the whole picture.
  if (paintPending_ || surfaceStale_) {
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

void Form::PaintArea(const Rect* area) {
  if (!visible_) return;
  AttachCanvas();
  if (area != nullptr) canvas_.SetClipRect(*area);
  const Rect painted = canvas_.ClipRect();
  // Erase with the form colour, then let the handler paint; the area reaches the screen in
  // one present, so nothing half-drawn is ever seen.
  inPaint_ = true;
  const Brush brush = canvas_.brush;
  canvas_.brush = {color, Fill::Solid};
  canvas_.FillArea(painted);
  canvas_.brush = brush;
  const auto endPaint = [this] {
    canvas_.ResetClipRect();
    inPaint_ = false;
  };
  try {
    if (onPaint) onPaint();
  } catch (...) {
    endPaint();
    PresentArea(painted);
    throw;
  }
  endPaint();
  PresentArea(painted);
}

void Form::Present() {
  PresentArea({0, 0, width_, height_});
}

void Form::PresentArea(const Rect& area) {
  if (!visible_ || window_ == nullptr) return;
  if (customPresent) {
    customPresent();
    return;
  }
  // Drawing since the window was resized went to a surface the toolkit is about to drop.
  if (surfaceStale_) {
    PaintNow();
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const Rect visible =
      area.Intersection({0, 0, std::min(width_, surface->w), std::min(height_, surface->h)});
  if (visible.IsEmpty()) return;
  const SDL_Rect r{visible.left, visible.top, visible.Width(), visible.Height()};
  if (!backBuffer_.empty()) {
    const PixelBuffer& back = canvas_.Target();
    SDL_LockSurface(surface);
    SDL_ConvertPixels(r.w, r.h, kCanvasFormat,
                      back.bits + static_cast<std::size_t>(r.y) * back.stride + 4 * r.x,
                      back.stride, surface->format->format,
                      static_cast<std::uint8_t*>(surface->pixels) +
                          static_cast<std::size_t>(r.y) * surface->pitch +
                          static_cast<std::size_t>(r.x) * surface->format->BytesPerPixel,
                      surface->pitch);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

void Form::DispatchKeyDown(KeyCode key) {
  if (!enabled_ || key == 0) return;
  if (IsArrowKey(key) && onDialogKey && onDialogKey(key)) return;
  if (onKeyDown) onKeyDown(key);
}

void Form::DispatchMouseDown(MouseButton button, int x, int y) {
  if (!enabled_) return;
  if (onMouseDown) onMouseDown(button, x, y);
}

void Form::DispatchMouseWheel(int wheelDelta) {
  if (!enabled_ || wheelDelta == 0) return;
  bool handled = false;
  if (onMouseWheel) onMouseWheel(wheelDelta, handled);
}

void Form::DispatchMouseActivity() {
  if (pointerAutoHide_) pointerAutoHide_->MouseActivity();
}

void Form::DispatchCloseRequest() {
  if (!enabled_) return;
  Close();
}

void Form::DispatchExposed() {
  Invalidate();
}

void Form::DispatchResized() {
  surfaceStale_ = true;
  Invalidate();
}

void Form::Destroying() {
  if (onDestroy) onDestroy();
}

}  // namespace kv
