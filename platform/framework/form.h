// A form: a layer of the program's one window, with its settings, its canvas, its events and
// modal showing. Subsystems see only the framework's headers, never the toolkit beneath them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "keys/long_press.h"
#include "platform/bitmap/canvas.h"
#include "platform/common/types.h"

struct SDL_Window;  // Only platform components (the video window) use the native handle.
struct SDL_Surface;

namespace kv {

// None: a bare window, its client area all of it. Utility: the window system's frame and title
// bar around the client area, as for a small helper window kept off task bars.
enum class BorderStyle { None, Utility };

class Form;
class ModalScope;
class PointerAutoHide;
class ProgramWindow;
class GlWindow;
struct GlTarget;
enum class LayerDraw;

// The canvas of a form: draws into the window surface (the bottom layer) or the form's own
// picture (a layer above it). Drawing outside the paint handler reaches the screen at once.
class FormCanvas : public Canvas {
 public:
  explicit FormCanvas(Form& form) : form_(form) {}
  void AfterDraw() override;

 private:
  Form& form_;
};

// A layer of the program's window. A program has one window: a bare one that every bare form
// (BorderStyle::None) is shown in, bottom to top, the top one taking the keys; a utility form
// is a titled tool window of its own. The first form shown in a window fits it (its bounds,
// caption, full-screen state); later forms are drawn over it at their bounds, given as ever
// in virtual-screen pixels. Configure the settings in the subclass constructor; the native
// window is made when a form is first shown (or EnsureNativeWindow asks for it). A running
// application must outlive the making of a form; the form may outlive the application.
class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Settings; change them before the form is first shown.
  BorderStyle borderStyle = BorderStyle::None;
  bool stayOnTop = false;
  std::string caption;             // the application's title unless set
  Color color = kPlainBackground;  // what the framework fills before painting
  // A form that draws through OpenGL itself (the video window) asks for a GL window: the
  // program's window is made with GL when such a form lives at the time it is made (its
  // first show) and the display renders GL on a GPU. Every layer of it is then composed
  // through GL.
  bool wantsOpenGl = false;
  // Shown by the application right after its onCreate (Korvalen's folder list is).
  bool visibleAtCreation = false;
  // The form covers its monitor: when it fits the window, a window manager is asked to keep
  // its panels below it.
  bool fullScreen = false;
  // While the form is shown, the pointer shows once the mouse moves over it and hides once
  // the mouse has rested 100 ms; this overrules HidePointer and ShowPointer until the form
  // hides. Read at every show.
  bool hidePointerWhenIdle = false;

  // Bounds in virtual-screen pixels. A form without border has its client size equal to
  // its size; a utility window's frame is the window system's, outside the client area. A
  // form given bounds on another monitor than its window's shows at the same place on the
  // window's monitor.
  void SetBounds(const Rect& bounds);
  Rect Bounds() const { return {left_, top_, left_ + width_, top_ + height_}; }
  void SetClientSize(int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  // Shows the form and runs a nested message loop (application.h says what may happen in
  // one) until Done is called, and returns the result Done gave (Cancel when the application
  // terminates first). While it runs every other form only repaints. Once Done is called
  // canClose is asked; a refusal drops the result and the loop goes on. Then onClose runs,
  // the form hides and keeps its fields for the next show.
  ModalResult ShowModal();
  // Ends the modal show with `result`, once the loop turns again; called by the form's
  // commands (a box's answer, the player's STOP), also from the show handler while it waits.
  // Outside a modal show it only sets Result, which the next show starts again from None.
  void Done(ModalResult result) { result_ = result; }
  // The result Done gave the modal show that runs (None until Done is called) or last ran.
  ModalResult Result() const { return result_; }
  // A close request: when canClose agrees, onClose runs and the form hides (a modal one is
  // Done with Cancel, and its loop asks and closes it). Closing the main form ends the
  // program.
  void Close();

  // Paints the whole form now (onPaint into its canvas) and presents it at once.
  void Repaint();
  // Paints only `area` now: it is erased, onPaint runs with the canvas clipped to it (its
  // ClipRect), and only that part is presented. For a change the caller knows to lie inside
  // the area; a form waiting for a whole paint gets that instead.
  void Repaint(const Rect& area);
  // Asks for a paint once the message queue is empty.
  void Invalidate();

  Canvas& GetCanvas() { return canvas_; }
  // The native window the form is a layer of (shared by every bare form), made now when it
  // is not yet.
  SDL_Window* EnsureNativeWindow();
  // True when the native window was made with OpenGL (wantsOpenGl and the display has it).
  bool IsOpenGL() const;
  // Platform components that draw the layer themselves (the video window) set this; the
  // window calls it whenever the layer's part of the window is composed, instead of copying
  // the canvas's picture, and it draws into LayerSurface. nullptr restores.
  std::function<void()> customPresent;
  // Where a layer that draws itself draws: the window surface and the layer's part of it in
  // window pixels (clipped to the surface), for a hidden form the part it will cover when
  // shown; nullptr when the window has no surface (a GL window, a window another client
  // destroyed).
  SDL_Surface* LayerSurface(Rect& area);
  // Where a layer that draws itself draws in a GL window: the window's GL side, its context
  // current, and the target (while the window composes the layer, its part of the frame;
  // for a hidden form, a framebuffer of its size nobody sees). nullptr when the window has
  // no GL.
  GlWindow* LayerGl(GlTarget& target);
  // Presents the canvas's picture (or calls customPresent), composed with the layers above.
  void Present();

  // Events, bound by the subclass to its handlers.
  std::function<void()> onCreate;
  std::function<void()> onShow;
  std::function<void()> onHide;
  std::function<void()> onPaint;
  std::function<void()> onDestroy;
  // The form is closing: canClose agreed.
  std::function<void()> onClose;
  // Asked before the form closes; false keeps it open. Unset: it may always close.
  std::function<bool()> canClose;
  // The form's input, each while it is enabled. A key press with its code (repeats of a held
  // key arrive too), as Application::DeliverKey hands it on; a mouse button pressed over the
  // form, at that point of its client area; one wheel event, as its direction.
  std::function<void(KeyCode key)> onKey;
  // What the form makes of a key's long code (LongCode), asked at the key's press; unset:
  // LongPressUse::None, every key acts at its press.
  std::function<LongPressUse(KeyCode key)> longPress;
  std::function<void(MouseButton button, Point at)> onMouseButton;
  std::function<void(WheelStep step)> onWheel;

  // False while another form is modal: the form then only repaints.
  bool Enabled() const { return enabled_; }
  bool InPaint() const { return inPaint_; }

 private:
  friend class Application;
  friend class ModalScope;

  // Called by the application's dispatcher.
  void DispatchMouseActivity();
  void DispatchCloseRequest();
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool PaintPending() const { return paintPending_; }
  void PaintNow();
  void Destroying();

  friend class ProgramWindow;
  // The window the form is shown in: its own for a utility form, else the program's.
  ProgramWindow& Host();
  ProgramWindow* OwnWindow() const { return ownWindow_.get(); }
  // Points the canvas at the window surface (the bottom layer, where the surface's pixels
  // are the canvas's) or at the form's own picture.
  void AttachCanvas();
  bool DrawsOnSurface() const { return picture_.empty() && !customPresent; }
  // Erases the area (nullptr: the whole form) with the form colour and runs onPaint on it.
  void PaintCanvas(const Rect* area);
  // Paints the area (nullptr: the whole form) and presents it.
  void PaintArea(const Rect* area);
  void PresentArea(const Rect& area);
  // Called by the window while it composes `area` (window pixels, inside the layer).
  void DrawOnWindow(const Rect& area, LayerDraw how);
  Rect WindowArea(const Rect& clientArea) const;
  bool CloseQuery();

  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
  bool visible_ = false;
  bool enabled_ = true;
  bool paintPending_ = false;
  bool inPaint_ = false;
  bool inModal_ = false;
  ModalResult result_ = ModalResult::None;
  // A utility form's own window; bare forms share the program's (in the framework's state).
  std::unique_ptr<ProgramWindow> ownWindow_;
  // The window the form is a layer of while it is shown.
  ProgramWindow* host_ = nullptr;
  // A layer above the bottom one draws here, 32-bit like the canvas; so does a bottom layer
  // whose window surface has other pixels (a 16-bit display).
  std::vector<std::uint8_t> picture_;
  // The picture does not hold a whole paint yet.
  bool pictureStale_ = true;
  // The window pixels the layer covers, kept by the window while it is shown (empty: none
  // kept), and where they lie in the window.
  std::vector<std::uint8_t> saveUnder_;
  Rect saveUnderArea_;
  FormCanvas canvas_;
  // The idle-pointer rule while the form is shown with hidePointerWhenIdle; else empty.
  std::unique_ptr<PointerAutoHide> pointerAutoHide_;
};

}  // namespace kv
