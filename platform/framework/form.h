// A form: one top-level window with its settings, its canvas, its events and modal showing.
// Subsystems see only the framework's headers, never the toolkit beneath them.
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

// None: a bare window, its client area all of it. Utility: the window system's frame and title
// bar around the client area, as for a small helper window kept off task bars.
enum class BorderStyle { None, Utility };

class Form;
class ModalScope;
class PointerAutoHide;

// The canvas of a form: draws into the form's window surface (or its back buffer). Drawing
// outside the paint handler reaches the screen at once.
class FormCanvas : public Canvas {
 public:
  explicit FormCanvas(Form& form) : form_(form) {}
  void AfterDraw() override;

 private:
  Form& form_;
};

// A top-level window. Configure the settings in the subclass constructor; the native window
// is made when the form is first shown (or its Handle is asked for). A running application
// must outlive the making of a form; the form may outlive the application.
class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Settings; change them before the form is first shown.
  BorderStyle borderStyle = BorderStyle::None;
  bool stayOnTop = false;
  std::string caption;
  Color color = kPlainBackground;  // what the framework fills before painting
  // A form that draws through OpenGL itself (the video window) asks for a GL window.
  bool wantsOpenGl = false;
  // Shown by the application right after its onCreate (Korvalen's folder list is).
  bool visibleAtCreation = false;
  // The form covers its monitor: a window manager is asked to keep its panels below it.
  bool fullScreen = false;
  // While the form is shown, the pointer shows once the mouse moves over it and hides once
  // the mouse has rested 100 ms; this overrules HidePointer and ShowPointer until the form
  // hides. Read at every show.
  bool hidePointerWhenIdle = false;

  // Bounds in virtual-screen pixels. A form without border has its client size equal to
  // its size; a utility window's frame is the window system's, outside the client area.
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
  // Shows the form and runs a nested message loop until modalResult is set (or the
  // application terminates, which gives ModalResult::Cancel). While it runs every other form
  // only repaints. When the result is set the close query is asked; a refusal resets the
  // result and the loop goes on. Then onClose runs, the form hides and keeps its fields for
  // the next show.
  ModalResult ShowModal();
  ModalResult modalResult = ModalResult::None;
  // A close request: the close query is asked; when it agrees, onClose runs and the form
  // hides (a modal one answers Cancel). Closing the main form ends the program.
  void Close();

  // Paints the whole form now (onPaint into the window surface) and presents it at once.
  void Repaint();
  // Paints only `area` now: it is erased, onPaint runs with the canvas clipped to it (its
  // ClipRect), and only that part is presented. For a change the caller knows to lie inside
  // the area; a form waiting for a whole paint gets that instead.
  void Repaint(const Rect& area);
  // Asks for a paint once the message queue is empty.
  void Invalidate();

  Canvas& GetCanvas() { return canvas_; }
  // The native window; made on first use.
  SDL_Window* Handle();
  bool HandleAllocated() const { return window_ != nullptr; }
  // True when the native window was made with OpenGL (wantsOpenGl and the display has it).
  bool IsOpenGL() const { return gl_; }
  // Platform components that draw the window themselves (the video window) set this; the
  // form then calls it to present instead of its canvas's picture. nullptr restores.
  std::function<void()> customPresent;
  // Presents the canvas's picture (or calls customPresent).
  void Present();

  // Events, bound by the subclass to its handlers.
  std::function<void()> onCreate;
  std::function<void()> onShow;
  std::function<void()> onHide;
  std::function<void()> onPaint;
  std::function<void()> onDestroy;
  // The form is closing: its close query agreed.
  std::function<void()> onClose;
  // Asked before the form closes; clearing canClose keeps it open.
  std::function<void(bool& canClose)> onCloseQuery;
  // The window's dialog-key handler: offered the navigation keys (the four arrows) before
  // their key-down. Returning true takes the key and no key-down follows.
  std::function<bool(KeyCode key)> onDialogKey;
  // Key-down with its key code; repeats of a held key arrive too.
  std::function<void(KeyCode& key)> onKeyDown;
  std::function<void(MouseButton button, int x, int y)> onMouseDown;
  // The wheel's turn: positive away from the user, 120 a notch; one call per event.
  std::function<void(int wheelDelta, bool& handled)> onMouseWheel;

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
  // The idle-pointer rule while the form is shown with hidePointerWhenIdle; else empty.
  std::unique_ptr<PointerAutoHide> pointerAutoHide_;
};

}  // namespace kv
