// The window framework: the application object, forms with their events and modal showing,
// the monitor list and the pointer counter. Subsystems see only this header, never the
// toolkit beneath it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "platform/bitmap/canvas.h"
#include "platform/common/types.h"

struct SDL_Window;  // Only platform components (the video window) use the native handle.

namespace kv {

enum class BorderStyle { None, ToolWindow };
enum class CloseAction { None, Hide, Free };

class Form;
class Application;
class ModalScope;
struct FrameworkState;

// The canvas of a form: draws into the form's window surface (or its back buffer). Drawing
// outside the paint handler reaches the screen at once.
class FormCanvas : public Canvas {
 public:
  explicit FormCanvas(Form& form) : form_(form) {}
  void AfterDraw() override;

 private:
  Form& form_;
};

// A top-level window. Configure the properties in the subclass constructor; the native
// window is made when the form is first shown (or its Handle is asked for).
class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Design-time properties; change them before the form is first shown.
  BorderStyle borderStyle = BorderStyle::None;
  bool stayOnTop = false;
  bool keyPreview = false;
  bool doubleBuffered = false;
  std::string caption;
  Color color = kFormColor;  // what the framework fills before painting
  // A form that draws through OpenGL itself (the video window) asks for a GL window.
  bool wantsOpenGl = false;
  // Shown by the application right after its OnCreate (the selector's main window).
  bool visibleAtCreation = false;
  // The form covers its monitor: a window manager is asked to keep its panels below it.
  bool fullScreen = false;

  // Bounds in virtual-screen pixels. A form without border has its client size equal to
  // its size; a tool window's frame is the window system's, outside the client area.
  void SetBounds(int left, int top, int width, int height);
  void SetClientSize(int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }

  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  // Shows the form and runs a nested message loop until ModalResult is set (or the
  // application terminates, which gives ModalResult::Cancel). While it runs every other form only
  // repaints. When the result is set the close query is asked; a refusal resets the result
  // and the loop goes on. Then the form hides and keeps its fields for the next show.
  ModalResult ShowModal();
  ModalResult modalResult = ModalResult::None;
  // A close request: runs OnCloseQuery and OnClose; closing the main form ends the program.
  void Close();

  // Paints the whole form now (OnPaint into the window surface) and presents it at once.
  void Repaint();
  // Paints only `area` now: it is erased, OnPaint runs with the canvas clipped to it (its
  // ClipRect), and only that part is presented. For a change the caller knows to lie inside
  // the area; a form waiting for a whole paint gets that instead.
  void Repaint(const Rect& area);
  // Asks for a paint once the message queue is empty.
  void Invalidate();

  Canvas& GetCanvas() { return canvas_; }
  // The native window; made on first use.
  SDL_Window* Handle();
  bool HandleAllocated() const { return window_ != nullptr; }
  // True when the native window was made with OpenGL (WantsOpenGL and the display has it).
  bool IsOpenGL() const { return gl_; }
  // Platform components that draw the window themselves (the video window) set this; the
  // form then calls it to present instead of its canvas's picture. nullptr restores.
  std::function<void()> customPresent;
  // Presents the canvas's picture (or calls CustomPresent).
  void Present();

  // Events, bound by the subclass to its handlers.
  std::function<void()> onCreate;
  std::function<void()> onShow;
  std::function<void()> onHide;
  std::function<void()> onPaint;
  std::function<void()> onDestroy;
  std::function<void(CloseAction&)> onClose;
  std::function<void(bool& canClose)> onCloseQuery;
  // The window's dialog-key handler: offered the navigation keys (the four arrows) before
  // their key-down. Returning true takes the key and no key-down follows.
  std::function<bool(KeyCode key)> onDialogKey;
  // Key-down with the key's code; repeats of a held key arrive too.
  std::function<void(KeyCode& key)> onKeyDown;
  std::function<void(MouseButton button, int x, int y)> onMouseDown;
  // Windows wheel delta: positive away from the user, 120 a notch; one call per event.
  std::function<void(int wheelDelta, bool& handled)> onMouseWheel;
  // Any pointer movement, press or release over the form (the video window's pointer timer).
  std::function<void()> onMouseActivity;

  // False while another form is modal: the form then only repaints.
  bool Enabled() const { return enabled_; }
  bool InPaint() const { return inPaint_; }

 private:
  friend class Application;
  friend class ModalScope;

  // Called by the application's dispatcher.
  void DispatchKeyDown(KeyCode key);
  void DispatchMouseDown(MouseButton button, int x, int y);
  void DispatchMouseWheel(int wheelDelta);
  void DispatchMouseActivity();
  void DispatchCloseRequest();
  void DispatchExposed();
  void DispatchResized();
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  std::uint32_t WindowId() const { return windowId_; }
  bool PaintPending() const { return paintPending_; }
  void PaintNow();
  // Raises the form and gives it the keyboard focus, with or without a window manager.
  void TakeFocus();
  void Destroying();

  void CreateHandle();
  void ApplyBounds();
  // Points the canvas at the window surface, or at the back buffer where it cannot be.
  void AttachCanvas();
  // Paints the area (nullptr: the whole form) and presents it.
  void PaintArea(const Rect* area);
  void PresentArea(const Rect& area);
  bool CloseQuery();

  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
  bool visible_ = false;
  bool enabled_ = true;
  bool paintPending_ = false;
  bool inPaint_ = false;
  bool inModal_ = false;
  SDL_Window* window_ = nullptr;
  std::uint32_t windowId_ = 0;
  bool gl_ = false;
  // Set when the window's size changed: its surface is replaced when next asked for.
  bool surfaceStale_ = true;
  // Only for a window whose surface the canvas cannot draw into; 32-bit like the canvas.
  std::vector<std::uint8_t> backBuffer_;
  FormCanvas canvas_;
};

// Runs a callback on the user-interface thread, posted from any thread. Posts coalesce:
// several posts before the callback runs give one run. Destroying the wake-up discards a
// post still in the queue.
class Wakeup {
 public:
  explicit Wakeup(std::function<void()> onUiThread);
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  void Post();  // thread-safe

  struct State;

 private:
  std::shared_ptr<State> state_;
};

class Application {
 public:
  // Initialises the toolkit (video and events), loads the font aliases and allows the
  // screen saver. Throws Error when no display can be opened.
  Application();
  ~Application();  // destroys the forms in reverse order of creation, then the toolkit

  std::string title;

  // Creates a form; the first one created is the main form. The form's OnCreate runs here;
  // an exception from it is shown in the error box and creation goes on. A form whose
  // VisibleAtCreation is set is shown after OnCreate.
  template <class F, class... Args>
  F* CreateForm(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F* raw = form.get();
    AdoptForm(std::move(form));
    return raw;
  }
  Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

  // Runs the message loop until Terminate or the main form closes.
  void Run();
  // Waits for one event and dispatches it (with the paints it makes due).
  void HandleMessage();
  // Dispatches every event already queued, without waiting.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The top-level error handler: shows the message in the error box, caption Title, with
  // "." appended unless the message is empty or already ends in "." or a character that
  // sorts below it.
  void HandleException(const std::exception& e);
  static std::string ErrorBoxText(const std::string& message);
  // The title a program that sets none gets: its file name up to the first dot.
  static std::string DefaultTitle();
  // Replaces the error box (tests count boxes instead of showing them).
  std::function<void(const std::string& caption, const std::string& text)> onErrorBox;

  // The application alive in this process; nullptr before it is made and after it goes.
  static Application* Current() { return current_; }

  // The form with a modal loop running, innermost; nullptr when none.
  Form* ModalForm() const { return modal_.empty() ? nullptr : modal_.back(); }

 private:
  friend class ModalScope;
  friend FrameworkState& Framework();

  // Any live form (created by CreateForm or standalone, like the error box) by its window.
  static Form* FindForm(std::uint32_t windowId);
  void AdoptForm(std::unique_ptr<Form> form);
  void Dispatch(const void* event);
  // The form a key or wheel turn sent to a window goes to.
  Form* KeyboardTarget(std::uint32_t windowId) const;
  void PaintPending();

  static Application* current_;

  // Declared first: the forms below unregister from it as they go.
  std::unique_ptr<FrameworkState> state_;
  std::vector<std::unique_ptr<Form>> forms_;
  std::vector<Form*> modal_;
  bool terminated_ = false;
};

// The monitors as the toolkit lists them, read once when the application starts.
struct Screen {
  static int MonitorCount();
  // Full bounds of monitor i (not the work area); i must be in range.
  static Rect MonitorBounds(int i);
  // The monitor a configured index names: the index itself when it is in the list, else 0.
  static int MonitorIndex(std::int32_t i) { return i >= 0 && i < MonitorCount() ? i : 0; }
};

// Windows-style display counter: the pointer is hidden over our windows while it is
// negative. Returns the new count.
int ShowCursor(bool show);
// The video window's own rule while it is shown, which overrides the counter: the pointer
// shows over it once the mouse moves and hides once the mouse has rested. None gives the
// counter back its say.
enum class PointerOverride { None, Shown, Hidden };
void SetPointerOverride(PointerOverride pointer);

}  // namespace kv
