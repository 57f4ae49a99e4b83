// Canvas: brush, pen, font and drawing operations over a 24- or 32-bit BGR pixel surface.
// The same class draws into a Picture (PictureCanvas) and into a form's window surface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bitmap/fonts.h"
#include "platform/common/types.h"

namespace kv {

class Picture;

// Whether the brush fills: None leaves the background as it is (a box's inside, a text's
// cell).
enum class Fill { Solid, None };
// Whether the pen draws a box's outline.
enum class Stroke { Solid, None };

struct Brush {
  Color color = kWhite;
  Fill fill = Fill::Solid;
};

// Always one pixel wide.
struct Pen {
  Color color = kBlack;
  Stroke stroke = Stroke::Solid;
};

struct Font {
  // Matched by fontconfig with the project's alias file loaded, so the Japanese face names
  // configuration files use find the IPA faces; a name no font has falls back to
  // fontconfig's choice.
  std::string name{kDefaultFontFace};
  // Points at 96 pixels per inch; 0 means the face's default of 12 points. See FontPixelSize.
  int size = 0;
  Color color = kBlack;
  friend bool operator==(const Font&, const Font&) = default;
};

// Largest em height in pixels a font is drawn at: a configuration may hold any 32-bit size,
// and glyphs are rasterised whole before they are clipped.
constexpr int kMaxFontPixelSize = 1024;

// The em height in pixels (character height without internal leading) for Font::Size:
// round(Size * 96 / 72); 0 gives 12 points (16 pixels); a negative size counts as its
// magnitude; the result is clamped to 1 .. kMaxFontPixelSize.
int FontPixelSize(int size);

// A borrowed view of pixels, rows from the top. A pixel is 3 bytes (blue, green, red: a 24-bit
// Picture) or 4 (blue, green, red and a byte nothing reads or writes: the 32-bit surfaces X
// servers give windows).
struct PixelBuffer {
  std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bytesPerPixel = 3;
};

// Every operation clips to the target and never touches a pixel outside it; a target with no
// pixels (the default) makes drawing do nothing. The target is borrowed: it must outlive the
// canvas or be replaced with SetTarget. Text uses the process-wide font map (made, with the
// font aliases, when the first canvas is created: the constructor may throw Error when
// fontconfig cannot be initialised). Measured and drawn lines are kept in a process-wide cache
// bounded in bytes, so a repaint blends kept coverage; all canvases draw text on one thread.
class Canvas {
 public:
  explicit Canvas(PixelBuffer target = {});
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Points the canvas at another surface (the form's window surface after a resize).
  void SetTarget(PixelBuffer target) { target_ = target; }
  const PixelBuffer& Target() const { return target_; }
  // Drawing is clipped to this rectangle too (a form repainting part of itself); the default
  // clips to the target alone. ClipRect is the part of the target drawing may touch.
  void SetClipRect(const Rect& r) {
    clip_ = r;
    clipped_ = true;
  }
  void ResetClipRect() { clipped_ = false; }
  Rect ClipRect() const;

  Brush brush;
  Pen pen;
  Font font;

  // Fills the rectangle with the brush colour (nothing when the brush does not fill). Clipped.
  void FillArea(const Rect& r);
  // A box: its inside filled with the brush where it fills, and a one-pixel outline on the
  // rectangle's outermost pixels in the pen colour where the pen strokes. With no stroke the
  // brush fills the whole rectangle. An empty or inverted rectangle draws nothing.
  void DrawBox(const Rect& r);
  // Draws one line of text (a line break is drawn as a character, so a name holding one
  // still takes one row) with its top-left corner at (x, y) in the font's colour,
  // anti-aliased. Text is UTF-8; invalid bytes show as replacement characters. A brush that
  // fills first fills the text's cell (MeasureText) with its colour (opaque); with no fill
  // the background shows through. Clipped to the surface.
  void DrawText(int x, int y, std::string_view text);
  // Measured on the same layout DrawText draws: the logical size of one line.
  Size MeasureText(std::string_view text);
  // Copies a picture one pixel for one pixel with its top-left corner at (x, y). Clipped.
  void DrawPicture(int x, int y, const Picture& picture);

  // Called after every drawing operation; a form uses it to present drawing done outside
  // its paint handler at once.
  virtual void AfterDraw() {}

 private:
  struct TextEngine;
  TextEngine& Text();  // made on first use
  // The part of [left, right) x [top, bottom) drawing may touch: inside the target and the
  // clip rectangle. 64-bit so callers may add text sizes to any int without overflow.
  Rect Clip(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) const;
  PixelBuffer target_;
  Rect clip_;
  bool clipped_ = false;
  std::unique_ptr<TextEngine> text_;
};

// A canvas on a Picture. An 8-bit picture is converted to 24 bits (ConvertTo24Bits) first.
// The canvas borrows the picture's pixels: the picture must outlive it and must not be
// resized or reloaded while the canvas draws.
class PictureCanvas : public Canvas {
 public:
  explicit PictureCanvas(Picture& picture);
};

}  // namespace kv
