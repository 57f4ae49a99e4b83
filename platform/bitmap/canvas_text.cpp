// TCanvas text. Lines are laid out by Pango once and kept in a process-wide cache, so
// measuring a text and drawing it (and drawing it again at the next paint) shape it once;
// PangoFT2 renders a line into an 8-bit coverage mask that is blended into the surface.
#include <pango/pangoft2.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/bitmap/canvas.h"
#include "platform/bitmap/canvas_internal.h"
#include "platform/bitmap/fonts.h"
#include "platform/bitmap/fonts_internal.h"

namespace kv {

int FontPixelSize(int size) {
  const std::int64_t points = size == 0 ? 12 : std::llabs(static_cast<std::int64_t>(size));
  // Rounded as one multiply-and-divide at 96 pixels per inch.
  const std::int64_t px = (points * 96 + 36) / 72;
  return static_cast<int>(std::clamp<std::int64_t>(px, 1, kMaxFontPixelSize));
}

namespace {

// One laid-out line and its extents in pixels, relative to the line's top-left corner.
struct TLine {
  PangoLayout* Layout = nullptr;
  PangoRectangle Ink{};
  PangoRectangle Logical{};
};

// Shaped lines by (face, pixel size, text), least recently used dropped first. One UI thread
// uses it; a reference from Get stays valid until the next Get.
class TLineCache {
 public:
  TLineCache() : context_(pango_font_map_create_context(detail::SharedFontMap())) {}
  TLineCache(const TLineCache&) = delete;
  TLineCache& operator=(const TLineCache&) = delete;

  const TLine& Get(const std::string& face, int pixels, std::string_view text) {
    std::string key;
    key.reserve(face.size() + text.size() + 16);
    key.append(face).push_back('\0');
    key.append(std::to_string(pixels)).push_back('\0');
    key.append(text);
    if (auto it = index_.find(key); it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->second;
    }
    if (lru_.size() >= kCapacity) {
      g_object_unref(lru_.back().second.Layout);
      index_.erase(lru_.back().first);
      lru_.pop_back();
    }
    TLine line;
    line.Layout = pango_layout_new(context_);
    // One line as the Windows call draws it: a line break is a character, not a new line.
    pango_layout_set_single_paragraph_mode(line.Layout, TRUE);
    pango_layout_set_font_description(line.Layout, Description(face, pixels));
    // Pango needs valid UTF-8; a stray byte shows as a replacement character instead.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      pango_layout_set_text(line.Layout, text.data(), static_cast<int>(text.size()));
    } else {
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      pango_layout_set_text(line.Layout, valid, -1);
      g_free(valid);
    }
    pango_layout_get_pixel_extents(line.Layout, &line.Ink, &line.Logical);
    lru_.emplace_front(key, line);
    index_.emplace(std::move(key), lru_.begin());
    return lru_.front().second;
  }

 private:
  // Enough for several screens of list rows, the dialog's prompt and the viewer's codes.
  static constexpr std::size_t kCapacity = 1024;

  // Descriptions are few (one per face and size in use) and live as long as the cache.
  const PangoFontDescription* Description(const std::string& face, int pixels) {
    auto [it, added] = descriptions_.try_emplace({face, pixels}, nullptr);
    if (added) {
      it->second = pango_font_description_new();
      pango_font_description_set_family(it->second, face.c_str());
      pango_font_description_set_absolute_size(it->second, pixels * PANGO_SCALE);
    }
    return it->second;
  }

  PangoContext* context_;
  std::map<std::pair<std::string, int>, PangoFontDescription*> descriptions_;
  std::list<std::pair<std::string, TLine>> lru_;
  std::unordered_map<std::string, std::list<std::pair<std::string, TLine>>::iterator> index_;
};

TLineCache& Lines() {
  // Never destroyed: its layouts hold the shared font map's glyph caches for the process.
  static TLineCache* cache = new TLineCache;
  return *cache;
}

// Spreads each coverage value of a mask row to the three bytes of its pixel; returns the
// span [first, last) of pixels with any coverage (rows are mostly empty at top and bottom).
std::pair<int, int> SpreadRow(const std::uint8_t* mask, int width, std::uint8_t* cover) {
  int first = 0, last = width;
  while (first < last && mask[first] == 0) ++first;
  while (last > first && mask[last - 1] == 0) --last;
  for (int i = first; i < last; ++i) {
    cover[3 * i] = cover[3 * i + 1] = cover[3 * i + 2] = mask[i];
  }
  return {first, last};
}

// dst := dst + (color - dst) * coverage / 255, rounded, byte by byte over [from, to).
void BlendBytes(std::uint8_t* __restrict dst, const std::uint8_t* __restrict color,
                const std::uint8_t* __restrict cover, int from, int to) {
  for (int j = from; j < to; ++j) {
    const std::uint16_t a = cover[j];
    // Exact rounded division by 255 of a value below 65536, in 16-bit lanes.
    const std::uint16_t t = static_cast<std::uint16_t>(dst[j] * (255 - a) + color[j] * a + 128);
    dst[j] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
  }
}

}  // namespace

// Per canvas: the pixel size of the font last used (recomputed only when Font.Size changes)
// and the coverage mask, kept between calls to spare an allocation per line.
struct TCanvas::TextEngine {
  int Size = 0;
  int Pixels = FontPixelSize(0);
  std::vector<std::uint8_t> Mask;
  std::vector<std::uint8_t> Color;         // the font colour repeated across a row, blue first
  std::vector<std::uint8_t> Cover;         // the mask with each value three times
  std::vector<std::pair<int, int>> Spans;  // per mask row, the pixels with any coverage

  const TLine& Line(const TFont& font, std::string_view text) {
    if (font.Size != Size) {
      Size = font.Size;
      Pixels = FontPixelSize(Size);
    }
    return Lines().Get(font.Name, Pixels, text);
  }
};

TCanvas::TCanvas(TPixelBuffer target) : target_(target) {
  LoadFontAliases();
}

TCanvas::~TCanvas() = default;

TCanvas::TextEngine& TCanvas::Text() {
  if (!text_) text_ = std::make_unique<TextEngine>();
  return *text_;
}

TSize TCanvas::TextExtent(std::string_view text) {
  const TLine& line = Text().Line(Font, text);
  return {line.Logical.width, line.Logical.height};
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  TextEngine& engine = Text();
  const TLine& line = engine.Line(Font, text);
  const PangoRectangle& ink = line.Ink;

  if (Brush.Style == TBrushStyle::Solid) {
    detail::FillClipped(
        target_,
        detail::ClipToSurface(x, y, std::int64_t{x} + line.Logical.width,
                              std::int64_t{y} + line.Logical.height, target_.Width, target_.Height),
        Brush.Color);
  }

  // Only the visible part of the ink is rasterised: the mask covers the clipped ink box and
  // Pango is told where the line's origin lies relative to it.
  const TRect area = detail::ClipToSurface(
      std::int64_t{x} + ink.x, std::int64_t{y} + ink.y, std::int64_t{x} + ink.x + ink.width,
      std::int64_t{y} + ink.y + ink.height, target_.Width, target_.Height);
  if (area.Width() > 0 && target_.Bits != nullptr) {
    const int w = area.Width(), h = area.Height();
    const int pitch = (w + 3) & ~3;
    engine.Mask.assign(static_cast<std::size_t>(pitch) * h, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.width = static_cast<unsigned>(w);
    bitmap.pitch = pitch;
    bitmap.buffer = engine.Mask.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    pango_ft2_render_layout(&bitmap, line.Layout, x - area.Left, y - area.Top);

    // Blend byte by byte: the coverage is spread to the three bytes of its pixel first (all
    // rows, before any is read back), so the blend runs straight through memory and the
    // compiler vectorises it.
    const std::size_t bytes = static_cast<std::size_t>(w) * 3;
    engine.Color.resize(bytes);
    engine.Cover.resize(bytes * h);
    engine.Spans.resize(h);
    for (int i = 0; i < w; ++i) {
      engine.Color[3 * i] = BlueOf(Font.Color);
      engine.Color[3 * i + 1] = GreenOf(Font.Color);
      engine.Color[3 * i + 2] = RedOf(Font.Color);
    }
    for (int row = 0; row < h; ++row) {
      engine.Spans[row] = SpreadRow(engine.Mask.data() + static_cast<std::size_t>(row) * pitch, w,
                                    engine.Cover.data() + bytes * row);
    }
    for (int row = 0; row < h; ++row) {
      std::uint8_t* p = target_.Bits + static_cast<std::size_t>(area.Top + row) * target_.Stride +
                        3 * static_cast<std::size_t>(area.Left);
      BlendBytes(p, engine.Color.data(), engine.Cover.data() + bytes * row,
                 3 * engine.Spans[row].first, 3 * engine.Spans[row].second);
    }
  }
  Changed();
}

}  // namespace kv
