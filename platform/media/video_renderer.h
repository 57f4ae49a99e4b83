// The video window: draws the media session's picture over the whole of a form's layer,
// letterboxed on black, and keeps the screen saver off while it is shown.
//
// It draws through libmpv's render API, as the program's window was made: in a GL window
// (chosen once, when the window is made, where the display renders GL on a GPU) libmpv's GL
// renderer draws into the layer's part of each frame the window composes, under the boxes
// above it; otherwise libmpv's software renderer writes into the layer's part of the window
// surface, which the window composes with the layers above and presents. Where GL is a CPU
// rasterizer, libmpv's software renderer costs far less CPU, so the window is made without
// GL there. Making the video window asks for a GL window (wantsOpenGl), so it must be made
// in the form's constructor, before the program's window is first shown; it also takes over
// the form's customPresent. Keys, buttons, the wheel and the pointer stay the form's: the
// video window handles none of them.
#pragma once

#include <memory>

#include "platform/framework/form.h"
#include "platform/media/media_session.h"

namespace kv {

class VideoRenderer : private MediaSession::VideoOutput {
 public:
  // The form must outlive the video window.
  explicit VideoRenderer(Form& form);
  ~VideoRenderer() override;
  VideoRenderer(const VideoRenderer&) = delete;
  VideoRenderer& operator=(const VideoRenderer&) = delete;

  // Links the session whose picture is drawn (not owned; nullptr unlinks). Either the
  // session or the video window may be destroyed first; the link goes with it.
  void SetSession(MediaSession* session);
  MediaSession* Session() const;

  // The owning form calls these from its show and hide handlers: while shown the screen
  // saver is refused; hiding allows it again.
  void Shown();
  void Hidden();

  // Draws the current picture (black when nothing is loaded) and puts it on the screen.
  void Paint();
  // Whether the picture goes through OpenGL (false: the software renderer).
  bool UsesOpenGL() const;
  // Tests: never try OpenGL (a program window made afterwards is made without it), so the
  // picture can be read back from the window surface.
  static void SetSoftwareOnly(bool softwareOnly);
  // Tests: a program window made afterwards draws through GL even when its renderer is a
  // CPU rasterizer, so the GL path can be driven on a machine without a GPU.
  static void SetAcceptSoftwareGl(bool accept);

 private:
  void Attach(mpv_handle* handle) override;
  void Detach() override;
  bool DrawsThroughGl() const override;
  void SessionGone() override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
