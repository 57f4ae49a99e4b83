// The application object: toolkit start-up, the message loop and its dispatcher, and the
// top-level error handler.
#include "platform/framework/application.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>

#include "keys/text_rules.h"
#include "platform/framework/display_server.h"
#include "platform/framework/form.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/key_translation.h"
#include "platform/framework/long_press_keys.h"
#include "platform/framework/message_box.h"
#include "platform/framework/program_window.h"
#include "platform/framework/timer.h"
#include "platform/framework/wakeup.h"
#include "platform/framework/wayland_session.h"
#include "platform/framework/x11_session.h"

namespace kv {

Application* Application::current_ = nullptr;

// Keys handed over by other threads, oldest first, and the wake-up that brings them in.
struct Application::PostedKeys {
  explicit PostedKeys(Application& app) : wakeup([&app] { app.DeliverPostedKey(); }) {}
  std::mutex mutex;
  std::deque<std::pair<KeyCode, KeyAction>> keys;
  Wakeup wakeup;
};

FrameworkState& Framework() {
  if (Application::Current() == nullptr)
    throw Error("the window framework needs a running application");
  return *Application::Current()->state_;
}

namespace {

// Without a session bus the toolkit's D-Bus client would have one autolaunched, which on a
// fresh X server holds start-up for seconds, for services that need a session anyway. With
// no address and no bus at the standard place, the client is told there is none.
void NoSessionBusAutolaunch() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
    std::error_code ec;
    if (std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec)) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace

Application::Application() {
  NoSessionBusAutolaunch();
  // Screen savers stay allowed while the folder list is shown; only the player refuses them.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that focuses a window is a click too, so no button press is lost to focusing.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Forms present a software back buffer; the window system's own surface does that without
  // loading a GL driver for every window (the video window makes its own GL context).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  // Before the toolkit starts: its own handler then hands errors on to ours, and it puts
  // ours back when it shuts down, while the errors of its last requests still arrive.
  x11::InstallErrorHandler();
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    throw Error(std::string("cannot start the toolkit: ") + SDL_GetError());
  StartVideoOnDisplayServer();
  wayland::StartVideo();
  SDL_EnableScreenSaver();
  x11::ReceiveSystemEvents();
  Wakeup::EventType();
  state_ = std::make_unique<FrameworkState>();
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) == 0)
      state_->monitors.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
  }
  if (state_->monitors.empty()) state_->monitors.push_back({0, 0, 640, 480});
  title = TitleFromExecutable();
  postedKeys_ = std::make_unique<PostedKeys>(*this);
  current_ = this;
  longPress_ = std::make_unique<LongPressKeys>(
      [this](KeyCode code, std::uint32_t windowId) { PressKey(code, windowId); });
}

std::string TitleFromExecutable() {
  std::error_code ec;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i) name[i] = AsciiLower(name[i]);
  return name;
}

Application::~Application() {
  // Reverse order of creation: the main form goes last.
  while (!forms_.empty()) {
    forms_.back()->Destroying();
    forms_.pop_back();
  }
  // Forms that outlive the application (a test's) are no layers any more; the windows go
  // before the toolkit.
  for (Form* f : state_->liveForms) {
    f->host_ = nullptr;
    f->ownWindow_.reset();
  }
  state_->programWindow.reset();
  postedKeys_.reset();
  longPress_.reset();
  current_ = nullptr;
  SDL_Quit();
}

void Application::Adopt(std::unique_ptr<Form> form) {
  Form* raw = form.get();
  forms_.push_back(std::move(form));
  try {
    if (raw->onCreate) raw->onCreate();
  } catch (const std::exception& e) {
    ShowError(e);
  }
  if (raw->visibleAtCreation) raw->Show();
}

void Application::Run() {
  while (!terminated_) WaitAndDispatch();
  if (!failure_.empty()) throw Error(failure_);
}

void Application::EndWithError(const std::string& message) {
  if (failure_.empty()) failure_ = message.empty() ? "the program cannot go on" : message;
  Terminate();
}

void Application::Terminate() {
  terminated_ = true;
  // Wake a loop that waits for events so it notices at once.
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

void Application::WaitAndDispatch() {
  // A due timer is this turn's work, also while events keep arriving (frames of a clip).
  if (RunDueTimers()) return;
  SDL_Event e;
  if (SDL_PollEvent(&e) == 0) {
    PaintPending();
    const int wait = TimeToNextTimer();
    if ((wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, wait)) == 0) {
      RunDueTimers();
      return;
    }
  }
  try {
    Dispatch(&e);
  } catch (const std::exception& ex) {
    ShowError(ex);
  }
}

void Application::DispatchPending() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    try {
      Dispatch(&e);
    } catch (const std::exception& ex) {
      ShowError(ex);
    }
  }
  RunDueTimers();
  PaintPending();
}

bool Application::ProcessUntil(const std::function<bool()>& done) {
  bool result = done();
  while (!result && !terminated_) {
    WaitAndDispatch();
    result = done();
  }
  return result;
}

bool Application::RunDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<Timer*> due;
  for (Timer* t : state_->timers)
    if (t->running_ && t->due_ <= now) due.push_back(t);
  for (Timer* t : due) {
    // An earlier callback may have stopped or destroyed this one.
    const auto& live = state_->timers;
    if (std::find(live.begin(), live.end(), t) == live.end() || !t->running_) continue;
    t->running_ = false;
    try {
      if (t->onDue_) t->onDue_();
    } catch (const std::exception& ex) {
      ShowError(ex);
    }
  }
  return !due.empty();
}

int Application::TimeToNextTimer() const {
  const auto now = std::chrono::steady_clock::now();
  std::int64_t best = -1;
  for (const Timer* t : state_->timers) {
    if (!t->running_) continue;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t->due_ - now).count();
    const std::int64_t wait = ms < 0 ? 0 : ms;
    if (best < 0 || wait < best) best = wait;
  }
  return static_cast<int>(std::min<std::int64_t>(best, 1 << 30));
}

void Application::PaintPending() {
  for (Form* f : state_->liveForms) {
    if (!f->PaintPending()) continue;
    try {
      f->PaintNow();
    } catch (const std::exception& ex) {
      ShowError(ex);
    }
  }
}

ProgramWindow* Application::FindWindow(std::uint32_t windowId) {
  if (windowId == 0) return nullptr;
  FrameworkState& state = Framework();
  if (state.programWindow && state.programWindow->Id() == windowId)
    return state.programWindow.get();
  for (Form* f : state.liveForms)
    if (ProgramWindow* own = f->OwnWindow(); own != nullptr && own->Id() == windowId) return own;
  return nullptr;
}

Form* Application::LayerAt(std::uint32_t windowId, int& x, int& y) {
  ProgramWindow* window = FindWindow(windowId);
  Form* f = window != nullptr ? window->LayerAt(x, y) : nullptr;
  if (f == nullptr) return nullptr;
  const Rect at = window->AreaOf(*f);
  x -= at.left;
  y -= at.top;
  return f;
}

const ProgramWindow* Application::KeyWindow() const {
  const ProgramWindow* program = state_->programWindow.get();
  if (program != nullptr && program->Top() != nullptr) return program;
  for (const Form* f : state_->liveForms)
    if (f->OwnWindow() != nullptr && f->Visible()) return f->OwnWindow();
  return program;
}

Form* Application::KeyboardTarget(std::uint32_t windowId) const {
  // The window's top layer takes its keys. While a modal form runs, keys and wheel steps
  // belong to it, also those that reached a layer below it or another window (pressed while
  // the modal form was still opening, a player loading its file): they wait for it, as in a
  // message queue.
  const ProgramWindow* window = windowId == kAnyWindow ? KeyWindow() : FindWindow(windowId);
  Form* f = window != nullptr ? window->Top() : nullptr;
  if (f == nullptr && window != nullptr) {
    // A utility window with nothing shown: its own form.
    for (Form* live : state_->liveForms)
      if (live->OwnWindow() == window) f = live;
  }
  if (Form* modal = ModalForm(); modal != nullptr && (f == nullptr || !f->Enabled())) return modal;
  return f;
}

void Application::DeliverKey(KeyCode code, KeyAction action, std::uint32_t windowId) {
  if (code == 0) return;
  // Whether the form that takes the key binds its long code decides whether the key acts now
  // or at its release; the long press gives the codes to act on (long_press_keys.h).
  const Form* f = KeyboardTarget(windowId);
  const LongPressUse use = f != nullptr && f->longPress ? f->longPress(code) : LongPressUse::None;
  longPress_->OnKey(code, action, use, windowId);
}

void Application::PressKey(KeyCode code, std::uint32_t windowId) {
  Form* f = KeyboardTarget(windowId);
  if (f != nullptr && f->Enabled() && f->onKey) f->onKey(code);
}

void Application::PostKey(KeyCode code, KeyAction action) {
  {
    std::lock_guard lock(postedKeys_->mutex);
    postedKeys_->keys.emplace_back(code, action);
  }
  postedKeys_->wakeup.Post();
}

void Application::DeliverPostedKey() {
  std::pair<KeyCode, KeyAction> key;
  {
    std::lock_guard lock(postedKeys_->mutex);
    if (postedKeys_->keys.empty()) return;
    key = postedKeys_->keys.front();
    postedKeys_->keys.pop_front();
    // One key a turn: the next waits for the loop's next turn, as the display server's next
    // event does (the key may open a modal form, whose loop then takes it).
    if (!postedKeys_->keys.empty()) postedKeys_->wakeup.Post();
  }
  DeliverKey(key.first, key.second);
}

void Application::WindowDestroyed(unsigned long nativeWindow) {
  std::vector<ProgramWindow*> windows;
  if (state_->programWindow) windows.push_back(state_->programWindow.get());
  for (Form* f : state_->liveForms)
    if (f->OwnWindow() != nullptr) windows.push_back(f->OwnWindow());
  for (ProgramWindow* w : windows) {
    if (w->NativeIfMade() == nullptr || x11::NativeWindow(w->NativeIfMade()) != nativeWindow)
      continue;
    w->Gone();
    // The program's window holds every bare form: whatever layer was showing, the program
    // is gone for the user and ends instead of running on unseen. A utility form's window
    // closes that form (the main form's ends the program).
    if (w == state_->programWindow.get()) {
      Terminate();
      return;
    }
    for (Form* f : state_->liveForms)
      if (f->OwnWindow() == w) f->Close();
    return;
  }
}

void Application::Dispatch(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  if (e.type == Wakeup::EventType()) {
    Wakeup::Deliver(reinterpret_cast<std::uintptr_t>(e.user.data1));
    return;
  }
  switch (e.type) {
    case SDL_SYSWMEVENT:
      if (const unsigned long gone = x11::DestroyedWindow(&e); gone != 0) {
        WindowDestroyed(gone);
      } else if (x11::WindowManagerAppeared(&e)) {
        if (state_->programWindow) state_->programWindow->ManagerAppeared();
      }
      break;
    case SDL_QUIT:
      // A termination request for the whole program (a signal, or the session ending).
      if (ModalForm() != nullptr || MainForm() == nullptr)
        Terminate();
      else
        MainForm()->Close();
      break;
    case SDL_WINDOWEVENT:
      DispatchWindowEvent(&e);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      DeliverKey(KeyCodeFromToolkit(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod),
                 e.type == SDL_KEYDOWN ? KeyAction::Press : KeyAction::Release, e.key.windowID);
      break;
    case SDL_MOUSEBUTTONDOWN:
      DispatchMouseButton(&e);
      break;
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
      const bool motion = e.type == SDL_MOUSEMOTION;
      int x = motion ? e.motion.x : e.button.x, y = motion ? e.motion.y : e.button.y;
      if (Form* f = LayerAt(motion ? e.motion.windowID : e.button.windowID, x, y))
        f->DispatchMouseActivity();
      break;
    }
    case SDL_MOUSEWHEEL:
      DispatchWheel(&e);
      break;
    default:
      break;
  }
}

void Application::DispatchWindowEvent(const void* event) {
  const SDL_WindowEvent& e = static_cast<const SDL_Event*>(event)->window;
  ProgramWindow* window = FindWindow(e.windowID);
  if (window == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // The window system's close (a title bar's button, a desktop's close key): the form
      // that takes the keys gets it.
      if (Form* f = KeyboardTarget(e.windowID)) f->DispatchCloseRequest();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // A GL window's layers keep their pictures as textures: the frame is drawn again
      // from them.
      if (window->IsOpenGl()) {
        window->Recompose(kWholeWindow);
        break;
      }
      [[fallthrough]];
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The window system asks for a paint; a new size gets a new surface.
      for (Form* f : window->Layers()) f->Invalidate();
      break;
    default:
      break;
  }
}

void Application::DispatchMouseButton(const void* event) {
  const SDL_MouseButtonEvent& e = static_cast<const SDL_Event*>(event)->button;
  int x = e.x, y = e.y;
  Form* f = LayerAt(e.windowID, x, y);
  if (f == nullptr) return;
  f->DispatchMouseActivity();
  MouseButton button{};
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      button = MouseButton::Left;
      break;
    case SDL_BUTTON_MIDDLE:
      button = MouseButton::Middle;
      break;
    case SDL_BUTTON_RIGHT:
      button = MouseButton::Right;
      break;
    default:
      return;
  }
  if (f->Enabled() && f->onMouseButton) f->onMouseButton(button, {x, y});
}

void Application::DispatchWheel(const void* event) {
  const SDL_MouseWheelEvent& e = static_cast<const SDL_Event*>(event)->wheel;
  const int y = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  Form* f = KeyboardTarget(e.windowID);
  // One step per event whatever its size: a fast turn is still one code.
  if (y == 0 || f == nullptr || !f->Enabled() || !f->onWheel) return;
  f->onWheel(y < 0 ? WheelStep::Toward : WheelStep::Away);
}

std::string ErrorSentence(const std::string& message) {
  if (message.empty()) return message;
  const unsigned char last = static_cast<unsigned char>(message.back());
  // A final byte of a multi-byte character sorts above "." and gets the full stop.
  if (last <= '.') return message;
  return message + ".";
}

void Application::ShowError(const std::exception& e) {
  const std::string text = ErrorSentence(e.what());
  if (onErrorBox) {
    onErrorBox(title, text);
    return;
  }
  ShowErrorBox(title, text);
}

}  // namespace kv
