// Forms over SDL windows: a back buffer per form, painted by OnPaint and presented in one
// step; modal showing with a nested loop.
#include "platform/framework/forms.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bitmap/nkdib.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/x11_session.h"

namespace kv {

void TFormCanvas::Changed() {
  // Drawing outside the paint handler must reach the screen at once, as drawing straight
  // on a window does.
  if (!form_.InPaint() && form_.Visible()) form_.Present();
}

TForm::TForm() : canvas_(*this) {
  Framework().liveForms.push_back(this);
  ResizeBackBuffer();
}

namespace {

void Forget(std::vector<TForm*>& forms, const TForm* form) {
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

TForm* TopmostShown() {
  const auto& shown = Framework().shownForms;
  return shown.empty() ? nullptr : shown.back();
}

}  // namespace

TForm::~TForm() {
  // A form that outlives the application (a test's, say) has no lists left to leave.
  if (Application != nullptr) {
    Forget(Framework().liveForms, this);
    Forget(Framework().shownForms, this);
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  // The window system's own limit on a window's side; it also keeps the back buffer's size
  // computation far from overflow.
  constexpr int kMaxSide = 32767;
  width_ = std::clamp(width, 1, kMaxSide);
  height_ = std::clamp(height, 1, kMaxSide);
  ResizeBackBuffer();
  if (window_ != nullptr) ApplyBounds();
}

void TForm::SetClientSize(int width, int height) {
  SetBounds(left_, top_, width, height);
}

void TForm::ResizeBackBuffer() {
  const int stride = static_cast<int>(DibStride(width_, 24));
  if (stride == backStride_ && backBuffer_.size() == static_cast<std::size_t>(stride) * height_)
    return;
  backStride_ = stride;
  backBuffer_.assign(static_cast<std::size_t>(stride) * height_, 0);
  canvas_.SetTarget(TPixelBuffer{backBuffer_.data(), width_, height_, backStride_});
}

SDL_Window* TForm::Handle() {
  if (window_ == nullptr) CreateHandle();
  return window_;
}

void TForm::CreateHandle() {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  flags |= BorderStyle == TBorderStyle::None ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_UTILITY;
  if (StayOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (WantsOpenGL) {
    window_ =
        SDL_CreateWindow(Caption.c_str(), left_, top_, width_, height_, flags | SDL_WINDOW_OPENGL);
    gl_ = window_ != nullptr;
  }
  // A display without OpenGL still gets a window; the video window then draws in software.
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(Caption.c_str(), left_, top_, width_, height_, flags);
  if (window_ == nullptr) throw Exception(std::string("cannot create a window: ") + SDL_GetError());
  windowId_ = SDL_GetWindowID(window_);
}

void TForm::ApplyBounds() {
  SDL_SetWindowPosition(window_, left_, top_);
  SDL_SetWindowSize(window_, width_, height_);
}

void TForm::Show() {
  if (visible_) return;
  // The show handler may fail (a file the player cannot open); the window is shown all the
  // same and the failure goes to the error box.
  try {
    if (OnShow) OnShow();
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
  Handle();
  SDL_SetWindowTitle(window_, Caption.c_str());
  ApplyBounds();
  // A window manager forgets a window's state when it is hidden: ask again at every show,
  // and keep the form above the one it was shown over (a modal form over its owner).
  TForm* owner = TopmostShown();
  x11::PrepareMap(window_, {StayOnTop, FullScreen, owner != nullptr ? owner->window_ : nullptr,
                            owner != nullptr && owner->FullScreen});
  visible_ = true;
  SDL_ShowWindow(window_);
  Forget(Framework().shownForms, this);
  Framework().shownForms.push_back(this);
  TakeFocus();
  PaintNow();
}

void TForm::Hide() {
  if (!visible_) return;
  visible_ = false;
  const bool wasTopmost = TopmostShown() == this;
  Forget(Framework().shownForms, this);
  if (window_ != nullptr) SDL_HideWindow(window_);
  // The form below gets the focus back, whatever chain of forms ran; left alone, the focus
  // would stay on the hidden window (no window manager) or go wherever a manager puts it.
  if (TForm* below = TopmostShown(); wasTopmost && below != nullptr) below->TakeFocus();
  if (OnHide) OnHide();
}

void TForm::TakeFocus() {
  if (window_ == nullptr || !visible_) return;
  if (x11::Activate(window_)) return;
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(canClose);
  return canClose;
}

void TForm::Close() {
  if (!CloseQuery()) return;
  const bool isMain = Application != nullptr && Application->MainForm() == this;
  TCloseAction action = isMain ? TCloseAction::Free : TCloseAction::Hide;
  if (OnClose) OnClose(action);
  if (action == TCloseAction::None) return;
  if (isMain) {
    Application->Terminate();
  } else if (inModal_) {
    ModalResult = mrCancel;
  } else {
    Hide();
  }
}

// While a form is modal every other form only repaints; this restores them (and, by hiding
// the form, the focus) on every way out of the modal loop, a failure included.
class TModalScope {
 public:
  explicit TModalScope(TForm& form) : form_(form) {
    for (TForm* f : Framework().liveForms) {
      if (f != &form && f->Enabled()) {
        f->SetEnabled(false);
        disabled_.push_back(f);
      }
    }
    Application->modal_.push_back(&form);
  }
  ~TModalScope() {
    Application->modal_.pop_back();
    form_.Hide();  // gives the focus back to the form below
    for (TForm* f : disabled_) f->SetEnabled(true);
  }
  TModalScope(const TModalScope&) = delete;
  TModalScope& operator=(const TModalScope&) = delete;

 private:
  TForm& form_;
  std::vector<TForm*> disabled_;
};

TModalResult TForm::ShowModal() {
  ModalResult = mrNone;
  inModal_ = true;
  struct ModalFlag {
    bool& flag;
    ~ModalFlag() { flag = false; }
  } modalFlag{inModal_};
  TModalScope scope(*this);
  Show();
  for (;;) {
    Application->HandleMessage();
    if (Application->Terminated()) {
      ModalResult = mrCancel;
      break;
    }
    if (ModalResult != mrNone) {
      if (CloseQuery()) {
        TCloseAction action = TCloseAction::Hide;
        if (OnClose) OnClose(action);
        if (action != TCloseAction::None) break;
      }
      ModalResult = mrNone;
    }
  }
  return ModalResult;
}

void TForm::Repaint() {
  PaintNow();
}

void TForm::Invalidate() {
  paintPending_ = true;
}

void TForm::PaintNow() {
  paintPending_ = false;
  if (!visible_) return;
  // Erase with the form colour, then let the handler paint; the whole picture reaches the
  // screen in one present, so nothing half-drawn is ever seen.
  std::uint8_t* first = backBuffer_.data();
  for (int x = 0; x < width_; ++x) {
    first[3 * x] = BlueOf(Color);
    first[3 * x + 1] = GreenOf(Color);
    first[3 * x + 2] = RedOf(Color);
  }
  for (int y = 1; y < height_; ++y)
    std::memcpy(first + static_cast<std::size_t>(y) * backStride_, first, 3 * width_);
  inPaint_ = true;
  try {
    if (OnPaint) OnPaint();
  } catch (...) {
    inPaint_ = false;
    Present();
    throw;
  }
  inPaint_ = false;
  Present();
}

void TForm::Present() {
  if (!visible_ || window_ == nullptr) return;
  if (CustomPresent) {
    CustomPresent();
    return;
  }
  PresentBackBuffer();
}

void TForm::PresentBackBuffer() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const int w = std::min(width_, surface->w);
  const int h = std::min(height_, surface->h);
  if (w > 0 && h > 0) {
    SDL_LockSurface(surface);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_BGR24, backBuffer_.data(), backStride_,
                      surface->format->format, surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window_);
}

void TForm::DispatchKeyDown(std::uint16_t key) {
  if (!enabled_ || key == 0) return;
  if (IsArrowKey(key) && OnDialogKey && OnDialogKey(key)) return;
  if (OnKeyDown) OnKeyDown(key);
}

void TForm::DispatchMouseDown(TMouseButton button, int x, int y) {
  if (!enabled_) return;
  if (OnMouseDown) OnMouseDown(button, x, y);
}

void TForm::DispatchMouseWheel(int wheelDelta) {
  if (!enabled_ || wheelDelta == 0) return;
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(wheelDelta, handled);
}

void TForm::DispatchMouseActivity() {
  if (OnMouseActivity) OnMouseActivity();
}

void TForm::DispatchCloseRequest() {
  if (!enabled_) return;
  Close();
}

void TForm::DispatchExposed() {
  Invalidate();
}

void TForm::Destroying() {
  if (OnDestroy) OnDestroy();
}

}  // namespace kv
