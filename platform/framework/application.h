// The application object: the toolkit's start and end, the forms it owns, the message loop
// and its dispatcher, and the top-level error handler.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "keys/keys.h"

namespace kv {

class Form;
class LongPressKeys;
class ModalScope;
class ProgramWindow;
struct FrameworkState;

class Application {
 public:
  // Initialises the toolkit (video and events) and allows the screen saver; the font aliases
  // load with the first canvas. Throws Error when no display can be opened.
  Application();
  ~Application();  // destroys the forms in reverse order of creation, then the toolkit

  // The program's name: the error box's caption, and every form's made from then on unless it
  // sets its own.
  std::string title;

  // Creates a form; the first one created is the main form. The form's onCreate runs here;
  // an exception from it is shown in the error box and creation goes on. A form whose
  // visibleAtCreation is set is shown after onCreate.
  template <class F, class... Args>
  F* CreateForm(Args&&... args) {
    return AdoptForm(std::make_unique<F>(std::forward<Args>(args)...));
  }
  // Creates a form made beforehand, as CreateForm does from here on: the application takes it
  // over and it joins the order of creation now. For a form handed to another at construction
  // that is still to be created after it.
  template <class F>
  F* AdoptForm(std::unique_ptr<F> form) {
    F* raw = form.get();
    Adopt(std::unique_ptr<Form>(std::move(form)));
    return raw;
  }
  Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

  // Nested loops. Three kinds of call turn the message loop inside a handler: Form::ShowModal,
  // ProcessUntil below, and the media session's waits (opening a clip, a seek), which turn it
  // through ProcessUntil. Inside one everything goes on as in the outer loop: paints, timers,
  // wake-ups (a background call's end, libmpv's events), keys (to the modal form while one
  // runs), and the handlers they run may show a box or the error box, which is another nested
  // loop. So a caller must expect, once the call returns, that the world moved: the form may
  // have been Done or hidden, the application may have terminated (every loop then returns),
  // and state a handler replaces (a folder's listing, say) may be new; it holds no reference
  // into such state across the call. The media session's own event handling waits while one
  // of its waits runs.
  //
  // Runs the message loop until Terminate or the main form closes. Throws Error when the
  // program ended because it could not go on (EndWithError).
  void Run();
  // Waits for one event and dispatches it (with the paints it makes due), or runs the timers
  // that are due (timer.h).
  void WaitAndDispatch();
  // Dispatches every event already queued and runs the due timers, without waiting, then the
  // paints they made due.
  void DispatchPending();
  // Turns the message loop (a nested one) until `done` holds or the application terminates;
  // whether `done` held. For a wait that must not stop the user-interface thread: `done` may
  // come true through anything the loop runs (a Wakeup posted from another thread ends a wait).
  bool ProcessUntil(const std::function<bool()>& done);
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The program cannot go on (its window takes no more pictures): the message loops end,
  // and Run then throws Error with `message`, which the program's main reports on stderr
  // before it ends with a non-zero status. The first message stands.
  void EndWithError(const std::string& message);

  // The top-level error handler: shows ErrorSentence of the failure's message in the error
  // box (a modal one), with the title as its caption.
  void ShowError(const std::exception& e);
  // Replaces the error box (tests count boxes instead of showing them).
  std::function<void(const std::string& caption, const std::string& text)> onErrorBox;

  // The application alive in this process; nullptr before it is made and after it goes.
  static Application* Current() { return current_; }

  // The form with a modal loop running, innermost; nullptr when none.
  Form* ModalForm() const { return modal_.empty() ? nullptr : modal_.back(); }

  // A window a key may name: none in particular (a remote control's key), so the program's
  // window, or a utility form's own where the program has none.
  static constexpr std::uint32_t kAnyWindow = 0xFFFFFFFF;
  // The one way a key comes in, from the display server or any other source, on the
  // user-interface thread. A press goes to the keyboard target's onKey: the modal form while
  // one runs, else the top layer of `windowId` (a toolkit window id, or kAnyWindow); a
  // disabled target drops it, as does a code of 0. A key whose long code the target binds
  // (Form::longPress) acts at its release instead, or as its long code once held
  // kLongPressTime (keys/long_press.h); a release reaches no form itself.
  void DeliverKey(KeyCode code, KeyAction action = KeyAction::Press,
                  std::uint32_t windowId = kAnyWindow);
  // Thread-safe: hands a key from any thread (a remote control's reader) to the
  // user-interface thread, where it arrives through DeliverKey with kAnyWindow from whichever
  // message loop turns next, a modal one included. Posted keys keep their order and arrive one
  // a loop turn, as the display server's do. The application must outlive the call.
  void PostKey(KeyCode code, KeyAction action = KeyAction::Press);

 private:
  friend class ModalScope;
  friend FrameworkState& Framework();

  // The program's window or a utility form's by its toolkit id; nullptr for none of ours.
  static ProgramWindow* FindWindow(std::uint32_t windowId);
  // The layer under a point of a window, and the point in its client pixels.
  static Form* LayerAt(std::uint32_t windowId, int& x, int& y);
  void Adopt(std::unique_ptr<Form> form);
  void Dispatch(const void* event);
  void DispatchWindowEvent(const void* event);
  void DispatchMouseButton(const void* event);
  void DispatchWheel(const void* event);
  // The form a key, a wheel step or a close request sent to a window goes to: the window's
  // top layer, or the modal form while one runs (kAnyWindow: KeyWindow's).
  Form* KeyboardTarget(std::uint32_t windowId) const;
  // The window a key of no window goes to: the program's, or a shown utility form's where the
  // program's shows nothing.
  const ProgramWindow* KeyWindow() const;
  // A key code to act on, to the keyboard target's onKey.
  void PressKey(KeyCode code, std::uint32_t windowId);
  // Delivers the oldest posted key, leaving the next for the next loop turn.
  void DeliverPostedKey();
  // A window another client destroyed: the program ends when it held the main form.
  void WindowDestroyed(unsigned long nativeWindow);
  void PaintPending();
  // Runs the timers that are due; whether any ran.
  bool RunDueTimers();
  // Milliseconds until the next timer is due (0 when one is); -1 when none runs.
  int TimeToNextTimer() const;

  static Application* current_;

  // Declared first: the forms below unregister from it as they go.
  std::unique_ptr<FrameworkState> state_;
  std::vector<std::unique_ptr<Form>> forms_;
  std::vector<Form*> modal_;
  struct PostedKeys;
  std::unique_ptr<PostedKeys> postedKeys_;
  std::unique_ptr<LongPressKeys> longPress_;
  bool terminated_ = false;
  std::string failure_;  // why the program cannot go on; empty while it can
};

// The title a program that sets none gets: its executable's file name up to the first dot,
// every letter after the first in lower case.
std::string TitleFromExecutable();

// The error box's text for a failure's message: the message with "." appended, unless it is
// empty or already ends in "." or a character that sorts below it.
std::string ErrorSentence(const std::string& message);

}  // namespace kv
