// Canvas fills, frames and picture copies over a borrowed 24- or 32-bit surface.
#include "platform/bitmap/canvas.h"

#include <cstring>

#include "platform/bitmap/canvas_internal.h"
#include "platform/bitmap/picture.h"

namespace kv {

namespace detail {

void FillClipped(const PixelBuffer& target, const Rect& r, Color color) {
  if (r.Width() <= 0 || r.Height() <= 0 || target.bits == nullptr) return;
  const int bpp = target.bytesPerPixel;
  const std::size_t bytes = static_cast<std::size_t>(r.Width()) * bpp;
  std::uint8_t* first = PixelAddress(target, r.left, r.top);
  for (int x = 0; x < r.Width(); ++x) {
    std::uint8_t* p = first + static_cast<std::size_t>(x) * bpp;
    p[0] = BlueOf(color);
    p[1] = GreenOf(color);
    p[2] = RedOf(color);
  }
  // One row is built pixel by pixel; the others are copies of it.
  for (int y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(PixelAddress(target, r.left, y), first, bytes);
}

}  // namespace detail

using detail::FillClipped;
using detail::PixelAddress;

Rect Canvas::Clip(std::int64_t left, std::int64_t top, std::int64_t right,
                  std::int64_t bottom) const {
  // Held within int first: what lies beyond it lies outside every target anyway.
  const Rect wanted{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
  return wanted.Intersection(ClipRect());
}

Rect Canvas::ClipRect() const {
  const Rect whole{0, 0, target_.width, target_.height};
  return whole.Intersection(clipped_ ? clip_ : whole);
}

void Canvas::FillArea(const Rect& r) {
  if (brush.fill == Fill::Solid) {
    FillClipped(target_, Clip(r.left, r.top, r.right, r.bottom), brush.color);
  }
  AfterDraw();
}

void Canvas::DrawBox(const Rect& r) {
  if (!r.IsEmpty()) {
    if (brush.fill == Fill::Solid) {
      FillClipped(target_, Clip(r.left, r.top, r.right, r.bottom), brush.color);
    }
    if (pen.stroke == Stroke::Solid) {
      const std::int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
      FillClipped(target_, Clip(l, t, rr, t + 1), pen.color);
      FillClipped(target_, Clip(l, b - 1, rr, b), pen.color);
      FillClipped(target_, Clip(l, t, l + 1, b), pen.color);
      FillClipped(target_, Clip(rr - 1, t, rr, b), pen.color);
    }
  }
  AfterDraw();
}

void Canvas::DrawPicture(int x, int y, const Picture& picture) {
  const Rect dst =
      Clip(x, y, std::int64_t{x} + picture.Width(), std::int64_t{y} + picture.Height());
  if (dst.Width() > 0 && target_.bits != nullptr) {
    const int sx = dst.left - x;
    const int bpp = target_.bytesPerPixel;
    for (int row = dst.top; row < dst.bottom; ++row) {
      const std::uint8_t* src = picture.Row(row - y);
      std::uint8_t* out = PixelAddress(target_, dst.left, row);
      if (picture.BitsPerPixel() == 24 && bpp == 3) {
        // memmove: a picture may be drawn onto the surface it is a view of.
        std::memmove(out, src + 3 * static_cast<std::size_t>(sx),
                     static_cast<std::size_t>(dst.Width()) * 3);
      } else if (picture.BitsPerPixel() == 24) {
        const std::uint8_t* in = src + 3 * static_cast<std::size_t>(sx);
        for (int i = 0; i < dst.Width(); ++i, in += 3, out += bpp) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
        }
      } else {
        const auto& palette = picture.Palette();
        for (int i = 0; i < dst.Width(); ++i, out += bpp) {
          const Color c = palette[src[sx + i]];
          out[0] = BlueOf(c);
          out[1] = GreenOf(c);
          out[2] = RedOf(c);
        }
      }
    }
  }
  AfterDraw();
}

namespace {

// An 8-bit picture has one byte a pixel; drawing three into it would run past its rows.
PixelBuffer SurfaceOf(Picture& picture) {
  picture.ConvertTo24Bits();
  return PixelBuffer{picture.Row(0), picture.Width(), picture.Height(), picture.Stride()};
}

}  // namespace

PictureCanvas::PictureCanvas(Picture& picture) : Canvas(SurfaceOf(picture)) {}

}  // namespace kv
