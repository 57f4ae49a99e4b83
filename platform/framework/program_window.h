// The program's window: one native window and the forms shown in it as layers, bottom to
// top. Internal to the platform.
//
// The first layer shown fits the window: the window takes its bounds, caption and border and
// how the window system is to manage it (full-screen, above others), and is shown. Later
// layers are drawn over it and never make a window of their own, so no window manager or
// compositor can stack them apart or give one of them the focus. When the last layer goes
// the window hides; the next first layer fits it again.
//
// Composing an area draws every layer that shows there, bottom to top, into the window
// surface and then sends that area to the screen in one step. The bottom layer draws
// straight into the surface; the layers above keep their own picture, and each remembers the
// pixels it covers (a save-under) so that hiding it puts them back without repainting the
// layers below. A layer that draws itself (the video) renders into its part of the surface.
//
// A window made with OpenGL (where the display renders GL on a GPU, and a form that draws
// through GL, the video window, lives when the window is made) has no surface: every layer
// but the one that draws itself keeps its picture as a texture, of which only the changed
// rectangles are uploaded, and each composition draws the textures and the video bottom to
// top into the window's framebuffer and swaps once. Layers below keep their textures, so a
// box that hides needs no save-under.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/common/types.h"
#include "platform/framework/gl_window.h"

struct SDL_Window;
struct SDL_Surface;

namespace kv {

class Form;

// How the layer an area is composed from draws itself there.
enum class LayerDraw {
  Paint,    // its paint handler runs (or its picture was just painted)
  Present,  // its drawing is already in place (a surface layer drew outside its paint)
  Restore,  // whatever it takes to show it again: a copy of its picture, or a paint
};

// The window system's own limit on a window's side (X's coordinates are 16-bit signed), which
// also keeps a back buffer's size computation far from overflow; and so a rectangle that holds
// all of any window.
constexpr int kMaxSide = std::numeric_limits<std::int16_t>::max();
constexpr Rect kWholeWindow{0, 0, kMaxSide, kMaxSide};

class ProgramWindow {
 public:
  // `utility`: a titled tool window (the window system's frame and title bar); otherwise a
  // bare window.
  explicit ProgramWindow(bool utility);
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // The native window, made on first use at the form's bounds: with OpenGL when the program
  // window (not a utility one) is made while a live form wants GL and the switches and the
  // display allow it, else, and whenever GL fails on the way, without. Throws Error when the
  // toolkit cannot make one.
  SDL_Window* Native(const Form& model);
  SDL_Window* NativeIfMade() const { return window_; }
  std::uint32_t Id() const { return id_; }

  const std::vector<Form*>& Layers() const { return layers_; }
  Form* Top() const { return layers_.empty() ? nullptr : layers_.back(); }
  bool IsBottom(const Form& form) const { return !layers_.empty() && layers_.front() == &form; }
  // The topmost layer holding the window point; nullptr when none does.
  Form* LayerAt(int x, int y) const;

  // Puts the form on top; the first layer fits the window and shows it. The caller paints it.
  void AddLayer(Form& form);
  // Takes the form out and shows what it covered; the last layer's going hides the window.
  // `quietly`: the program is ending, nothing is drawn.
  void RemoveLayer(Form& form, bool quietly = false);
  // The bottom layer's bounds changed while shown: the window follows.
  void FitToBottom();

  // A layer's bounds in window pixels. A layer given on another monitor than the window's
  // shows at the same place on the window's monitor.
  Rect AreaOf(const Form& form) const;
  // Composes `area` (window pixels) from layer `from` up, `from` drawing itself as `how`
  // says, and sends it to the screen. A failure of a paint handler is thrown after the area
  // has been sent.
  void Compose(Form& from, const Rect& area, LayerDraw how);
  // Composes `area` from whatever shows there.
  void Recompose(const Rect& area);

  // The window surface, or nullptr (a GL window, a window that is gone).
  SDL_Surface* Surface();
  bool IsOpenGl() const { return gl_ != nullptr; }
  // The window's GL side with its context current, or nullptr (no GL window, or one that is
  // gone).
  GlWindow* Gl();
  // A layer's picture changed in `part` (its own pixels), or must be whole in its texture
  // (`onlyIfMissing`): what a GL window keeps of it is brought up to date.
  void UploadPicture(const Form& form, const Rect& part, bool onlyIfMissing);
  // Where a layer that draws itself draws through GL: while the frame is drawn, its part of
  // it; otherwise (it is not shown yet) a framebuffer of its size nobody sees. nullptr
  // without GL.
  GlWindow* GlTargetOf(const Form& form, GlTarget& target);

  // Another client destroyed the native window: nothing is drawn into it any more.
  void Gone();
  bool IsGone() const { return gone_; }
  // A window manager has come up since the window was shown: it is asked again to manage
  // the window as its bottom layer wants.
  void ManagerAppeared();

 private:
  void Fit(const Form& form);
  // The window takes no more pictures (`what` and the toolkit's reason say why): the program
  // cannot go on, as nothing it shows would be seen.
  void Unpresentable(const char* what);
  // The window with OpenGL, when the switches and the display allow it; nullptr otherwise.
  SDL_Window* MakeGlWindow(const char* title, std::uint32_t flags);
  void ComposeGl(Form& from, const Rect& area, LayerDraw how);
  std::size_t IndexOf(const Form& form) const;
  // The topmost layer whose area holds all of `area` (window pixels); the bottom one (0)
  // when none does.
  std::size_t TopmostCovering(const Rect& area) const;
  // Copies the window pixels under layer i in `area` into its save-under.
  void SaveUnder(std::size_t i, const Rect& area);

  bool utility_;
  SDL_Window* window_ = nullptr;
  std::uint32_t id_ = 0;
  std::unique_ptr<GlWindow> gl_;
  // The layer that draws itself while the GL frame is drawn, and where.
  const Form* drawingGlTarget_ = nullptr;
  GlTarget glTarget_;
  bool gone_ = false;
  bool fullScreen_ = false;
  Rect bounds_;  // virtual-screen pixels
  std::vector<Form*> layers_;
  // The surface layers last drew into; a new one (after a resize) needs a whole composition.
  SDL_Surface* lastSurface_ = nullptr;
};

}  // namespace kv
