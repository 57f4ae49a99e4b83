// Canvas text. A line is measured by Pango once and its extents kept in a process-wide cache;
// its first draw rasterises the whole ink box with PangoFT2 into a coverage mask kept with
// them. Measuring it again costs a hash lookup, and drawing it again (every repaint of the
// list) a lookup and a blend of the visible part of the mask into the surface.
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

// A rasterised rectangle of a line: one 8-bit coverage value a pixel and, per row, the span of
// pixels holding any coverage (rows are mostly empty at top and bottom).
struct Coverage {
  int width = 0;  // pixels
  int height = 0;
  std::vector<std::uint8_t> bytes;         // Height rows of Width bytes
  std::vector<std::pair<int, int>> spans;  // per row, [first, last) in pixels

  std::size_t Footprint() const { return bytes.capacity() + spans.capacity() * sizeof(spans[0]); }
};

// Renders the w x h rectangle of the layout whose top-left corner lies at (-originX, -originY)
// from the line's origin. `mask` is scratch space for PangoFT2's one-byte mask.
void RasteriseRect(PangoLayout* layout, int originX, int originY, int w, int h,
                   std::vector<std::uint8_t>& mask, Coverage& out) {
  const int pitch = (w + 3) & ~3;
  mask.assign(static_cast<std::size_t>(pitch) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(h);
  bitmap.width = static_cast<unsigned>(w);
  bitmap.pitch = pitch;
  bitmap.buffer = mask.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  pango_ft2_render_layout(&bitmap, layout, originX, originY);

  out.width = w;
  out.height = h;
  out.bytes.resize(static_cast<std::size_t>(w) * h);
  out.spans.resize(h);
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* m = mask.data() + static_cast<std::size_t>(row) * pitch;
    std::copy(m, m + w, out.bytes.data() + static_cast<std::size_t>(w) * row);
    int first = 0, last = w;
    while (first < last && m[first] == 0) ++first;
    while (last > first && m[last - 1] == 0) --last;
    out.spans[row] = {first, last};
  }
}

// dst := dst + (color - dst) * coverage / 255, rounded, over n pixels of Bpp bytes; the
// fourth byte of a 32-bit pixel is left as it is.
template <int Bpp>
void BlendPixels(std::uint8_t* __restrict dst, const std::uint8_t* __restrict color,
                 const std::uint8_t* __restrict cover, int n) {
  for (int i = 0; i < n; ++i, dst += Bpp) {
    const std::uint16_t a = cover[i];
    for (int k = 0; k < 3; ++k) {
      // Exact rounded division by 255 of a value below 65536, in 16-bit lanes.
      const auto t = static_cast<std::uint16_t>(dst[k] * (255 - a) + color[k] * a + 128);
      dst[k] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
  }
}

// Blends the part of `cover` that lands on the clipped `area` of the target; (left, top) is
// the pixel of `cover` that lands on the area's top-left corner. `color` is the font colour's
// blue, green and red.
void BlendCoverage(const PixelBuffer& target, const Rect& area, const Coverage& cover, int left,
                   int top, const std::uint8_t* color) {
  for (int row = 0; row < area.Height(); ++row) {
    const auto [first, last] = cover.spans[top + row];
    const int a = std::max(first, left), b = std::min(last, left + area.Width());
    if (a >= b) continue;
    std::uint8_t* p = detail::PixelAddress(target, area.left + (a - left), area.top + row);
    const std::uint8_t* c =
        cover.bytes.data() + static_cast<std::size_t>(cover.width) * (top + row) + a;
    if (target.bytesPerPixel == 4)
      BlendPixels<4>(p, color, c, b - a);
    else
      BlendPixels<3>(p, color, c, b - a);
  }
}

// A measured line: its extents in pixels relative to the line's top-left corner, and the
// coverage of its whole ink box once it has been drawn. No Pango object is kept per line, so
// the many texts measured while a long name is shortened cost a key and two rectangles each.
struct TextLine {
  PangoRectangle ink{};
  PangoRectangle logical{};
  bool rasterised = false;
  Coverage coverage;
};

// Lines by (face, pixel size, text), least recently used dropped first once their keys and
// coverage pass a byte budget. One UI thread uses it; a reference from Get stays valid until
// the next Get or Rasterise.
class LineCache {
 public:
  LineCache() : layout_(pango_layout_new(pango_font_map_create_context(detail::SharedFontMap()))) {
    // One line whatever the text: a line break is drawn as a character, so a name holding one
    // still fits its row.
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
  }
  LineCache(const LineCache&) = delete;
  LineCache& operator=(const LineCache&) = delete;

  // Coverage of a line larger than this is not kept: a line at a huge size, mostly off the
  // surface, is rasterised clipped at each draw instead.
  static constexpr std::size_t kMaxLineBytes = std::size_t{2} << 20;

  TextLine& Get(const std::string& face, int pixels, std::string_view text) {
    // The key is built in a buffer kept between calls: a hit allocates nothing.
    key_.clear();
    key_.append(face).push_back('\0');
    key_.append(std::to_string(pixels)).push_back('\0');
    key_.append(text);
    if (auto it = index_.find(key_); it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->second;
    }
    TextLine line;
    pango_layout_get_pixel_extents(Layout(face, pixels, text), &line.ink, &line.logical);
    lru_.emplace_front(key_, std::move(line));
    index_.emplace(key_, lru_.begin());
    bytes_ += Footprint(lru_.front());
    Trim();
    return lru_.front().second;
  }

  // The one layout, holding the text laid out in the face and size; shaped again only when
  // it holds another text (a draw usually follows the measuring of the same text).
  PangoLayout* Layout(const std::string& face, int pixels, std::string_view text) {
    if (face != face_ || pixels != pixels_) {
      pango_layout_set_font_description(layout_, Description(face, pixels));
      face_ = face;
      pixels_ = pixels;
    } else if (text == text_) {
      return layout_;
    }
    text_ = text;
    // Pango needs valid UTF-8; a stray byte shows as a replacement character instead.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    } else {
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      pango_layout_set_text(layout_, valid, -1);
      g_free(valid);
    }
    return layout_;
  }

  // Rasterises the ink box of `line`, which Get returned last for this face, size and text;
  // its coverage must fit kMaxLineBytes.
  void Rasterise(TextLine& line, const std::string& face, int pixels, std::string_view text) {
    RasteriseRect(Layout(face, pixels, text), -line.ink.x, -line.ink.y, line.ink.width,
                  line.ink.height, mask_, line.coverage);
    line.rasterised = true;
    bytes_ += line.coverage.Footprint();
    Trim();
  }

 private:
  // Coverage of several full-HD screens of text (a screen is 2 MB of coverage), or some
  // tens of thousands of measured texts.
  static constexpr std::size_t kBudgetBytes = std::size_t{16} << 20;
  // What an entry costs besides its key and coverage: list and hash nodes, the key's copy.
  static constexpr std::size_t kEntryBytes = 160;

  using Entry = std::pair<std::string, TextLine>;

  static std::size_t Footprint(const Entry& e) {
    return 2 * e.first.size() + kEntryBytes + e.second.coverage.Footprint();
  }

  // The newest line is never dropped: it is the one being measured or drawn.
  void Trim() {
    while (bytes_ > kBudgetBytes && lru_.size() > 1) {
      bytes_ -= Footprint(lru_.back());
      index_.erase(lru_.back().first);
      lru_.pop_back();
    }
  }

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

  PangoLayout* layout_;
  std::string face_;  // what layout_ holds; pixels_ 0 until the first text
  int pixels_ = 0;
  std::string text_;
  std::map<std::pair<std::string, int>, PangoFontDescription*> descriptions_;
  std::list<Entry> lru_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::string key_;
  std::size_t bytes_ = 0;           // Footprint of all entries
  std::vector<std::uint8_t> mask_;  // PangoFT2's one-byte mask, reused
};

LineCache& Lines() {
  // Never destroyed: its layout holds the shared font map's glyph caches for the process.
  static LineCache* cache = new LineCache;
  return *cache;
}

}  // namespace

// Per canvas: the pixel size of the font last used (recomputed only when the font size changes)
// and scratch space for lines too large to cache; kept between calls to spare allocations.
struct Canvas::TextEngine {
  int size = 0;
  int pixels = FontPixelSize(0);
  std::vector<std::uint8_t> mask;
  Coverage clipped;

  TextLine& Line(const Font& used, std::string_view text) {
    if (used.size != size) {
      size = used.size;
      pixels = FontPixelSize(size);
    }
    return Lines().Get(used.name, pixels, text);
  }
};

Canvas::Canvas(PixelBuffer target) : target_(target) {
  LoadFontAliases();
}

Canvas::~Canvas() = default;

Canvas::TextEngine& Canvas::Text() {
  if (!text_) text_ = std::make_unique<TextEngine>();
  return *text_;
}

Size Canvas::MeasureText(std::string_view text) {
  const TextLine& line = Text().Line(font, text);
  return {line.logical.width, line.logical.height};
}

void Canvas::DrawText(int x, int y, std::string_view text) {
  TextEngine& engine = Text();
  TextLine& line = engine.Line(font, text);
  const PangoRectangle& ink = line.ink;

  if (brush.fill == Fill::Solid) {
    detail::FillClipped(
        target_,
        Clip(x, y, std::int64_t{x} + line.logical.width, std::int64_t{y} + line.logical.height),
        brush.color);
  }

  const std::int64_t inkLeft = std::int64_t{x} + ink.x, inkTop = std::int64_t{y} + ink.y;
  const Rect area = Clip(inkLeft, inkTop, inkLeft + ink.width, inkTop + ink.height);
  if (area.Width() > 0 && target_.bits != nullptr) {
    const std::uint8_t color[3] = {BlueOf(font.color), GreenOf(font.color), RedOf(font.color)};
    const std::int64_t inkBytes = std::int64_t{ink.width} * ink.height;
    if (line.rasterised || inkBytes <= static_cast<std::int64_t>(LineCache::kMaxLineBytes)) {
      if (!line.rasterised) Lines().Rasterise(line, font.name, engine.pixels, text);
      BlendCoverage(target_, area, line.coverage, static_cast<int>(area.left - inkLeft),
                    static_cast<int>(area.top - inkTop), color);
    } else {
      // Only the visible part is rasterised: Pango is told where the line's origin lies
      // relative to it.
      RasteriseRect(Lines().Layout(font.name, engine.pixels, text), x - area.left, y - area.top,
                    area.Width(), area.Height(), engine.mask, engine.clipped);
      BlendCoverage(target_, area, engine.clipped, 0, 0, color);
    }
  }
  AfterDraw();
}

}  // namespace kv
