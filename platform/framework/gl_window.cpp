// The program window's OpenGL side: entry points fetched through the toolkit, the layers'
// textures, and frames composed from them by framebuffer blits, which need no shader and
// leave nothing of libmpv's state to restore.
#include "platform/framework/gl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/framework/x11_session.h"

namespace kv {

// Composes the program window's picture in OpenGL out of layers kept as textures, each paired with
// a framebuffer so that it can be blitted. Make refuses a context that cannot do this, and the
// caller then gets no object. A frame starts with BeginFrame, which makes the context current and
// rereads the window's size; DrawLayer and the BeginTarget and EndTarget pair then rely on both,
// and Swap shows the result. Upload fills the layers' textures beforehand and makes the context
// current itself. Pixels come in top row first while the window's framebuffer counts rows from the
// bottom, so Blit turns them over on the way.
struct GlWindow::Functions {
  decltype(&glGetString) getString = nullptr;
  decltype(&glViewport) viewport = nullptr;
  decltype(&glClearColor) clearColor = nullptr;
  decltype(&glClear) clear = nullptr;
  decltype(&glDisable) disable = nullptr;
  decltype(&glColorMask) colorMask = nullptr;
  decltype(&glPixelStorei) pixelStorei = nullptr;
  decltype(&glGenTextures) genTextures = nullptr;
  decltype(&glDeleteTextures) deleteTextures = nullptr;
  decltype(&glBindTexture) bindTexture = nullptr;
  decltype(&glTexParameteri) texParameteri = nullptr;
  decltype(&glTexImage2D) texImage2D = nullptr;
  decltype(&glTexSubImage2D) texSubImage2D = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

  // Whether every entry point was found.
  bool Load() {
    bool all = true;
    // A miss does not stop the fetching; it only makes the final answer false. A pointer that was
    // found does not prove that the driver supports the function, which is why Make also checks
    // the version.
    auto fetch = [&all](auto& entry, const char* name) {
      entry =
          reinterpret_cast<std::remove_reference_t<decltype(entry)>>(SDL_GL_GetProcAddress(name));
      all = all && entry != nullptr;
    };
    fetch(getString, "glGetString");
    fetch(viewport, "glViewport");
    fetch(clearColor, "glClearColor");
    fetch(clear, "glClear");
    fetch(disable, "glDisable");
    fetch(colorMask, "glColorMask");
    fetch(pixelStorei, "glPixelStorei");
    fetch(genTextures, "glGenTextures");
    fetch(deleteTextures, "glDeleteTextures");
    fetch(bindTexture, "glBindTexture");
    fetch(texParameteri, "glTexParameteri");
    fetch(texImage2D, "glTexImage2D");
    fetch(texSubImage2D, "glTexSubImage2D");
    fetch(bindBuffer, "glBindBuffer");
    fetch(genFramebuffers, "glGenFramebuffers");
    fetch(deleteFramebuffers, "glDeleteFramebuffers");
    fetch(bindFramebuffer, "glBindFramebuffer");
    fetch(framebufferTexture2D, "glFramebufferTexture2D");
    fetch(checkFramebufferStatus, "glCheckFramebufferStatus");
    fetch(blitFramebuffer, "glBlitFramebuffer");
    return all;
  }
};

namespace {

// Mesa's CPU rasterizers: there GL draws video at several times the CPU of libmpv's own
// software renderer.
bool IsCpuRasterizer(const char* renderer) {
  // No renderer string counts as a CPU rasterizer, so such a context passes only where software is
  // accepted.
  if (renderer == nullptr) return true;
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(renderer, cpu) != nullptr) return true;
  return false;
}

// Desktop GL with framebuffer objects and their blits (GL 3.0, or the extension before it);
// the layers' pixels are uploaded in an order OpenGL ES lacks.
bool HasWhatCompositionNeeds(const char* version) {
  // A desktop version string starts with its number: "4.6.0 ..." gives 4 and passes, while "2.1
  // ..." gives 2 and leaves the decision to the extension.
  if (version == nullptr || std::strncmp(version, "OpenGL ES", 9) == 0) return false;
  return std::atoi(version) >= 3 || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object");
}

}  // namespace

// Returns nullptr when the context cannot be used. `software` is true after a refusal for a CPU
// rasterizer, but still false when the failure came before the renderer was read, so the caller
// can tell the two apart.
std::unique_ptr<GlWindow> GlWindow::Make(SDL_Window* window, bool acceptSoftware, bool& software) {
  software = false;
  // X errors arrive later than the requests that caused them. The count is taken before the
  // context is made and compared after the Sync, so a context that came with an error is dropped
  // even though its pointer is not null.
  const std::uint64_t errors = x11::ErrorCount();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  x11::Sync(window);
  if (context == nullptr) return nullptr;
  auto functions = std::make_unique<Functions>();
  // The order matters: the entry points are fetched only once the context is current.
  if (x11::ErrorCount() != errors || SDL_GL_MakeCurrent(window, context) != 0 ||
      !functions->Load()) {
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  software = IsCpuRasterizer(reinterpret_cast<const char*>(functions->getString(GL_RENDERER)));
  if ((software && !acceptSoftware) ||
      !HasWhatCompositionNeeds(reinterpret_cast<const char*>(functions->getString(GL_VERSION)))) {
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  // From here the object owns the context, so the last failure return below deletes it through the
  // destructor, where the earlier ones did so by hand.
  std::unique_ptr<GlWindow> gl(new GlWindow(window, context, std::move(functions)));
  // A texture without alpha is tried once; a driver that cannot blit from it gets one with.
  Picture probe;
  gl->layerFormat_ = GL_RGB8;
  if (!gl->Prepare(probe, 1, 1, gl->layerFormat_)) gl->layerFormat_ = GL_RGBA8;
  // Prepare answers true at once for a picture that already has the size asked for, whatever its
  // format. Without this release the second call would not test the format just chosen.
  gl->Release(probe);
  const bool composable = gl->Prepare(probe, 1, 1, gl->layerFormat_);
  gl->Release(probe);
  if (!composable) return nullptr;
  return gl;
}

GlWindow::GlWindow(SDL_Window* window, void* context, std::unique_ptr<Functions> functions)
    : window_(window), context_(context), gl_(std::move(functions)) {
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
}

// The textures and framebuffers belong to the context, so they are deleted first, and only if it
// can be made current.
GlWindow::~GlWindow() {
  if (MakeCurrent()) {
    for (auto& [layer, picture] : layers_) Release(picture);
    Release(target_);
    Release(scratch_);
    Release(pixels_);
  }
  SDL_GL_DeleteContext(context_);
}

bool GlWindow::MakeCurrent() {
  return SDL_GL_MakeCurrent(window_, context_) == 0;
}

// Gives the picture storage of this size and reports whether its framebuffer is complete. The
// context must be current. At an unchanged size the pixels and the `whole` mark are kept; at a new
// size both are lost. It leaves the window's framebuffer bound, so callers bind their target
// afterwards.
bool GlWindow::Prepare(Picture& picture, int width, int height, unsigned format) {
  if (picture.texture != 0 && picture.width == width && picture.height == height) return true;
  if (picture.texture == 0) gl_->genTextures(1, &picture.texture);
  if (picture.framebuffer == 0) gl_->genFramebuffers(1, &picture.framebuffer);
  // With an unpack buffer bound, GL would take the null pointer below as an offset into that
  // buffer and not as "no pixels".
  gl_->bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  gl_->bindTexture(GL_TEXTURE_2D, picture.texture);
  gl_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl_->texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, nullptr);
  gl_->bindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
  gl_->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture.texture,
                            0);
  const bool complete = gl_->checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_->bindFramebuffer(GL_FRAMEBUFFER, 0);
  picture.width = width;
  picture.height = height;
  // New storage has undefined contents, so the next Upload must send the full picture and
  // DrawLayer skips the layer until then.
  picture.whole = false;
  return complete;
}

void GlWindow::Release(Picture& picture) {
  if (picture.framebuffer != 0) gl_->deleteFramebuffers(1, &picture.framebuffer);
  if (picture.texture != 0) gl_->deleteTextures(1, &picture.texture);
  picture = Picture{};
}

void GlWindow::UploadInto(Picture& picture, const std::uint8_t* pixels, int stride,
                          const Rect& part) {
  // A part reaching outside the picture would make GL reject the whole upload, so it is clipped
  // first.
  const Rect r = part.Intersection({0, 0, picture.width, picture.height});
  if (r.IsEmpty()) return;
  // Only the part is sent; the row length tells GL where the picture's next row starts.
  gl_->bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  gl_->bindTexture(GL_TEXTURE_2D, picture.texture);
  gl_->pixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The stride is in bytes and GL wants pixels, 4 bytes each. For an 800 pixel wide picture with
  // stride 3200 the row length is 800, and a part at left 10, top 20 starts at byte 20 * 3200 + 10
  // * 4 = 64040.
  gl_->pixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
  gl_->pixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl_->pixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl_->texSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.Width(), r.Height(), GL_BGRA,
                     GL_UNSIGNED_BYTE,
                     pixels + static_cast<std::size_t>(r.top) * static_cast<std::size_t>(stride) +
                         static_cast<std::size_t>(r.left) * 4);
  // Back to the default, so that a later upload with tightly packed rows is not read with this
  // stride.
  gl_->pixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// `layer` serves only as a key and is not dereferenced. `pixels` must point to the full picture
// even when `part` is small, because a new or resized layer is sent whole. With `onlyIfMissing` a
// layer that is already whole is left as it is.
void GlWindow::Upload(const void* layer, const std::uint8_t* pixels, int width, int height,
                      int stride, const Rect& part, bool onlyIfMissing) {
  if (!MakeCurrent()) return;
  Picture& picture = layers_[layer];
  if (!Prepare(picture, width, height, layerFormat_)) return;
  if (!picture.whole) {
    UploadInto(picture, pixels, stride, {0, 0, width, height});
    picture.whole = true;
    return;
  }
  if (!onlyIfMissing) UploadInto(picture, pixels, stride, part);
}

// To be called before a layer's address can be used again; a new layer of the same size there
// would otherwise inherit the old picture.
void GlWindow::Forget(const void* layer) {
  const auto it = layers_.find(layer);
  if (it == layers_.end()) return;
  if (MakeCurrent()) Release(it->second);
  layers_.erase(it);
}

// A scissor box left on by earlier drawing would confine clears and blits to it, and a colour mask
// would keep channels from being cleared, so both are reset with each binding.
void GlWindow::BindForDrawing(unsigned framebuffer, int width, int height) {
  gl_->bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl_->viewport(0, 0, width, height);
  gl_->disable(GL_SCISSOR_TEST);
  gl_->colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool GlWindow::BeginFrame() {
  if (!MakeCurrent()) return false;
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  BindForDrawing(0, width_, height_);
  gl_->clearColor(0, 0, 0, 1);
  gl_->clear(GL_COLOR_BUFFER_BIT);
  return true;
}

// Copies at the picture's own size: only the left and top of `at` are read. Afterwards the
// window's framebuffer is bound, whatever the target was.
void GlWindow::Blit(const Picture& picture, const GlTarget& to, const Rect& at) {
  gl_->bindFramebuffer(GL_READ_FRAMEBUFFER, picture.framebuffer);
  gl_->bindFramebuffer(GL_DRAW_FRAMEBUFFER, to.framebuffer);
  gl_->disable(GL_SCISSOR_TEST);
  gl_->colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The picture's first row is the texture's first; a bottom-up target gets it flipped.
  const int w = picture.width, h = picture.height;
  // Swapping the two y edges does the flip. In a window 600 high, a picture 100 high at top 50
  // goes from y 550 down to y 450.
  if (to.bottomUp)
    gl_->blitFramebuffer(0, 0, w, h, at.left, to.height - at.top, at.left + w,
                         to.height - at.top - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  else
    gl_->blitFramebuffer(0, 0, w, h, at.left, at.top, at.left + w, at.top + h, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
  gl_->bindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlWindow::DrawLayer(const void* layer, const Rect& at) {
  const auto it = layers_.find(layer);
  if (it == layers_.end() || !it->second.whole) return;
  Blit(it->second, {0, width_, height_, true}, at);
}

// Returns where to draw a layer that renders itself, already bound. In a 1920 by 1080 window, a
// rectangle of just that size gets the window's framebuffer, bottom-up; a 640 by 360 one gets a
// texture of its size, top-down.
GlTarget GlWindow::BeginTarget(const Rect& at) {
  // libmpv draws straight into the window's framebuffer where the layer covers it exactly
  // (the player on its monitor): no copy of the frame.
  if (at == Rect{0, 0, width_, height_}) {
    BindForDrawing(0, width_, height_);
    return {0, width_, height_, true};
  }
  if (!Prepare(target_, at.Width(), at.Height(), GL_RGBA8)) return {};
  BindForDrawing(target_.framebuffer, target_.width, target_.height);
  return {target_.framebuffer, target_.width, target_.height, false};
}

// Needs the same rectangle as BeginTarget, since the comparison is repeated to tell whether there
// is a texture to copy into the window.
void GlWindow::EndTarget(const Rect& at) {
  if (at == Rect{0, 0, width_, height_} || target_.framebuffer == 0) return;
  Blit(target_, {0, width_, height_, true}, at);
}

void GlWindow::Swap(bool video) {
  // A frame with video waits for the display's refresh, so the picture never tears; a frame
  // of the list or a box alone does not, so a key's repaint is never held up to a refresh.
  const int interval = video ? 1 : 0;
  // The interval is set only when it changes, so a run of video frames sets it once.
  if (interval != swapInterval_) {
    SDL_GL_SetSwapInterval(interval);
    swapInterval_ = interval;
  }
  SDL_GL_SwapWindow(window_);
}

// Makes the context current itself, so it works outside a frame. The contents are undefined or
// left from the last use until Clear or a full drawing replaces them.
GlTarget GlWindow::Scratch(int width, int height) {
  if (!MakeCurrent() || !Prepare(scratch_, width, height, GL_RGBA8)) return {};
  BindForDrawing(scratch_.framebuffer, width, height);
  return {scratch_.framebuffer, width, height, false};
}

void GlWindow::Clear(const GlTarget& target) {
  BindForDrawing(target.framebuffer, target.width, target.height);
  gl_->clearColor(0, 0, 0, 1);
  gl_->clear(GL_COLOR_BUFFER_BIT);
}

// `pixels` must cover the target's full size. Going through a texture and Blit gives the right row
// order for either kind of target.
void GlWindow::DrawPixels(const GlTarget& target, const std::uint8_t* pixels, int stride) {
  if (!Prepare(pixels_, target.width, target.height, layerFormat_)) return;
  UploadInto(pixels_, pixels, stride, {0, 0, target.width, target.height});
  Blit(pixels_, target, {0, 0, target.width, target.height});
  // Blit left the window's framebuffer bound; this lets the caller go on drawing over the pixels
  // in the target.
  BindForDrawing(target.framebuffer, target.width, target.height);
}

}  // namespace kv
