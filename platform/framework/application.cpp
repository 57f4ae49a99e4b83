// The application object: toolkit start-up, the message loop and its dispatcher, the error
// box, cross-thread wake-ups, monitors and the pointer counter.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>

#include "keys/text_rules.h"
#include "platform/framework/forms.h"
#include "platform/framework/live_forms.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/vktable.h"
#include "platform/framework/x11_errors.h"

namespace kv {

TApplication* Application = nullptr;

std::vector<TForm*>& LiveForms() {
  static std::vector<TForm*> forms;
  return forms;
}

namespace {

std::vector<TRect>& Monitors() {
  static std::vector<TRect> monitors;
  return monitors;
}

Uint32 WakeupEventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

int g_cursorCount = 0;
bool g_pointerIdleHidden = false;

void ApplyPointer() {
  SDL_ShowCursor(g_cursorCount >= 0 && !g_pointerIdleHidden ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

// ---- wake-ups ----

struct TWakeup::State {
  std::function<void()> callback;
  std::atomic<bool> pending{false};
  std::uintptr_t id = 0;
};

namespace {

struct WakeupRegistry {
  std::mutex mutex;
  std::map<std::uintptr_t, std::weak_ptr<TWakeup::State>> states;
  std::uintptr_t next = 1;
};

WakeupRegistry& Registry() {
  static WakeupRegistry registry;
  return registry;
}

void RunWakeup(std::uintptr_t id) {
  std::shared_ptr<TWakeup::State> state;
  {
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().states.find(id);
    if (it == Registry().states.end()) return;
    state = it->second.lock();
  }
  if (!state) return;
  state->pending = false;
  state->callback();
}

}  // namespace

TWakeup::TWakeup(std::function<void()> onUiThread) : state_(std::make_shared<State>()) {
  state_->callback = std::move(onUiThread);
  std::lock_guard lock(Registry().mutex);
  state_->id = Registry().next++;
  Registry().states[state_->id] = state_;
}

TWakeup::~TWakeup() {
  std::lock_guard lock(Registry().mutex);
  Registry().states.erase(state_->id);
}

void TWakeup::Post() {
  if (state_->pending.exchange(true)) return;
  SDL_Event e{};
  e.type = WakeupEventType();
  e.user.data1 = reinterpret_cast<void*>(state_->id);
  SDL_PushEvent(&e);
}

// ---- application ----

TApplication::TApplication() {
  // Screen savers stay allowed while the selector is shown; only the player refuses them.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that focuses a window is a click too, so no button press is lost to focusing.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Forms present a software back buffer; the window system's own surface does that without
  // loading a GL driver for every window (the video window makes its own GL context).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    throw Exception(std::string("cannot open the display: ") + SDL_GetError());
  SDL_EnableScreenSaver();
  IgnoreLostX11Wakeups();
  WakeupEventType();
  const int count = SDL_GetNumVideoDisplays();
  Monitors().clear();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) == 0) Monitors().push_back({r.x, r.y, r.x + r.w, r.y + r.h});
  }
  if (Monitors().empty()) Monitors().push_back({0, 0, 640, 480});
  g_cursorCount = 0;
  g_pointerIdleHidden = false;
  Title = DefaultTitle();
  Application = this;
}

std::string TApplication::DefaultTitle() {
  // The executable's file name cut at its first dot, every letter after the first lower-case.
  std::error_code ec;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i) name[i] = AsciiLower(name[i]);
  return name;
}

TApplication::~TApplication() {
  // Reverse order of creation: the main form goes last.
  while (!forms_.empty()) {
    forms_.back()->Destroying();
    forms_.pop_back();
  }
  Application = nullptr;
  SDL_Quit();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  forms_.push_back(std::move(form));
  try {
    if (raw->OnCreate) raw->OnCreate();
  } catch (const std::exception& e) {
    HandleException(e);
  }
  if (raw->VisibleAtCreation) raw->Show();
}

void TApplication::Run() {
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Wake a loop that waits for events so it notices at once.
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

void TApplication::HandleMessage() {
  SDL_Event e;
  if (SDL_PollEvent(&e) == 0) {
    PaintPending();
    if (SDL_WaitEvent(&e) == 0) return;
  }
  try {
    Dispatch(&e);
  } catch (const std::exception& ex) {
    HandleException(ex);
  }
}

void TApplication::ProcessMessages() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    try {
      Dispatch(&e);
    } catch (const std::exception& ex) {
      HandleException(ex);
    }
  }
  PaintPending();
}

void TApplication::PaintPending() {
  for (TForm* f : LiveForms()) {
    if (!f->PaintPending()) continue;
    try {
      f->PaintNow();
    } catch (const std::exception& ex) {
      HandleException(ex);
    }
  }
}

TForm* TApplication::FindForm(std::uint32_t windowId) {
  for (TForm* f : LiveForms())
    if (f->WindowId() == windowId && windowId != 0) return f;
  return nullptr;
}

void TApplication::Dispatch(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  if (e.type == WakeupEventType()) {
    RunWakeup(reinterpret_cast<std::uintptr_t>(e.user.data1));
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      // A termination request for the whole program (a signal, or the session ending).
      if (ModalForm() != nullptr || MainForm() == nullptr)
        Terminate();
      else
        MainForm()->Close();
      break;
    case SDL_WINDOWEVENT: {
      TForm* f = FindForm(e.window.windowID);
      if (f == nullptr) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          f->DispatchCloseRequest();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          f->DispatchExposed();
          break;
        default:
          break;
      }
      break;
    }
    case SDL_KEYDOWN: {
      TForm* f = FindForm(e.key.windowID);
      if (f == nullptr) f = ModalForm();
      if (f == nullptr) break;
      f->DispatchKeyDown(
          VirtualKeyFromToolkit(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod));
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      TForm* f = FindForm(e.button.windowID);
      if (f == nullptr) break;
      f->DispatchMouseActivity();
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          f->DispatchMouseDown(TMouseButton::Left, e.button.x, e.button.y);
          break;
        case SDL_BUTTON_MIDDLE:
          f->DispatchMouseDown(TMouseButton::Middle, e.button.x, e.button.y);
          break;
        case SDL_BUTTON_RIGHT:
          f->DispatchMouseDown(TMouseButton::Right, e.button.x, e.button.y);
          break;
        default:
          break;
      }
      break;
    }
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
      const Uint32 id = e.type == SDL_MOUSEMOTION ? e.motion.windowID : e.button.windowID;
      if (TForm* f = FindForm(id)) f->DispatchMouseActivity();
      break;
    }
    case SDL_MOUSEWHEEL: {
      TForm* f = FindForm(e.wheel.windowID);
      if (f == nullptr) break;
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      // One call per event whatever its size: a fast turn is still one code.
      f->DispatchMouseWheel(y * 120);
      break;
    }
    default:
      break;
  }
}

std::string TApplication::ErrorBoxText(const std::string& message) {
  if (message.empty()) return message;
  const unsigned char last = static_cast<unsigned char>(message.back());
  // A final byte of a multi-byte character sorts above "." and gets the full stop.
  if (last <= '.') return message;
  return message + ".";
}

void TApplication::HandleException(const std::exception& e) {
  const std::string text = ErrorBoxText(e.what());
  if (OnErrorBox) {
    OnErrorBox(Title, text);
    return;
  }
  ShowErrorBox(Title, text);
}

// ---- monitors and pointer ----

int TScreen::MonitorCount() {
  return static_cast<int>(Monitors().size());
}

TRect TScreen::MonitorBounds(int i) {
  return Monitors().at(static_cast<std::size_t>(i));
}

int ShowCursor(bool show) {
  g_cursorCount += show ? 1 : -1;
  ApplyPointer();
  return g_cursorCount;
}

void SetPointerIdleHidden(bool hidden) {
  g_pointerIdleHidden = hidden;
  ApplyPointer();
}

}  // namespace kv
