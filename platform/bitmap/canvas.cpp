// TCanvas fills, frames and picture copies over a borrowed 24-bit surface.
#include "platform/bitmap/canvas.h"

#include <algorithm>
#include <cstring>

#include "platform/bitmap/canvas_internal.h"
#include "platform/bitmap/nkdib.h"

namespace kv {

namespace detail {

TRect ClipToSurface(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                    int width, int height) {
  const std::int64_t l = std::max<std::int64_t>(left, 0);
  const std::int64_t t = std::max<std::int64_t>(top, 0);
  const std::int64_t r = std::min<std::int64_t>(right, width);
  const std::int64_t b = std::min<std::int64_t>(bottom, height);
  if (r <= l || b <= t) return {};
  return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

void FillClipped(const TPixelBuffer& target, const TRect& r, TColor color) {
  if (r.Width() <= 0 || r.Height() <= 0 || target.Bits == nullptr) return;
  const std::size_t bytes = static_cast<std::size_t>(r.Width()) * 3;
  std::uint8_t* first = target.Bits + static_cast<std::size_t>(r.Top) * target.Stride + 3 * r.Left;
  for (int x = 0; x < r.Width(); ++x) {
    first[3 * x] = BlueOf(color);
    first[3 * x + 1] = GreenOf(color);
    first[3 * x + 2] = RedOf(color);
  }
  // One row is built pixel by pixel; the others are copies of it.
  for (int y = r.Top + 1; y < r.Bottom; ++y) {
    std::memcpy(target.Bits + static_cast<std::size_t>(y) * target.Stride + 3 * r.Left, first,
                bytes);
  }
}

}  // namespace detail

using detail::ClipToSurface;
using detail::FillClipped;

void TCanvas::FillRect(const TRect& r) {
  if (Brush.Style == TBrushStyle::Solid) {
    FillClipped(target_,
                ClipToSurface(r.Left, r.Top, r.Right, r.Bottom, target_.Width, target_.Height),
                Brush.Color);
  }
  Changed();
}

void TCanvas::Rectangle(const TRect& r) {
  if (r.Right > r.Left && r.Bottom > r.Top) {  // not Width(): it may overflow
    const int w = target_.Width, h = target_.Height;
    if (Brush.Style == TBrushStyle::Solid) {
      FillClipped(target_, ClipToSurface(r.Left, r.Top, r.Right, r.Bottom, w, h), Brush.Color);
    }
    if (Pen.Style == TPenStyle::Solid) {
      const std::int64_t l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
      FillClipped(target_, ClipToSurface(l, t, rr, t + 1, w, h), Pen.Color);
      FillClipped(target_, ClipToSurface(l, b - 1, rr, b, w, h), Pen.Color);
      FillClipped(target_, ClipToSurface(l, t, l + 1, b, w, h), Pen.Color);
      FillClipped(target_, ClipToSurface(rr - 1, t, rr, b, w, h), Pen.Color);
    }
  }
  Changed();
}

void TCanvas::Draw(int x, int y, const TNkDIB& picture) {
  const TRect dst =
      ClipToSurface(x, y, std::int64_t{x} + picture.Width(), std::int64_t{y} + picture.Height(),
                    target_.Width, target_.Height);
  if (dst.Width() > 0 && target_.Bits != nullptr) {
    const int sx = dst.Left - x;
    for (int row = dst.Top; row < dst.Bottom; ++row) {
      const std::uint8_t* src = picture.ScanLine(row - y);
      std::uint8_t* out = target_.Bits + static_cast<std::size_t>(row) * target_.Stride +
                          3 * static_cast<std::size_t>(dst.Left);
      if (picture.BitCount() == 24) {
        // memmove: a picture may be drawn onto the surface it is a view of.
        std::memmove(out, src + 3 * static_cast<std::size_t>(sx),
                     static_cast<std::size_t>(dst.Width()) * 3);
      } else {
        const auto& palette = picture.Palette();
        for (int i = 0; i < dst.Width(); ++i) {
          const TColor c = palette[src[sx + i]];
          out[3 * i] = BlueOf(c);
          out[3 * i + 1] = GreenOf(c);
          out[3 * i + 2] = RedOf(c);
        }
      }
    }
  }
  Changed();
}

namespace {

// An 8-bit picture has one byte a pixel; drawing three into it would run past its rows.
TPixelBuffer SurfaceOf(TNkDIB& dib) {
  dib.SetPixelFormat24();
  return TPixelBuffer{dib.ScanLine(0), dib.Width(), dib.Height(), dib.Stride()};
}

}  // namespace

TNkDIBCanvas::TNkDIBCanvas(TNkDIB& dib) : TCanvas(SurfaceOf(dib)) {}

}  // namespace kv
