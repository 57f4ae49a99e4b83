#include "korvalen/dialog/prompt_box.h"

#include <algorithm>

#include "platform/bitmap/fonts.h"
#include "platform/framework/screen.h"
#include "platform/os/encoding.h"

namespace kv {
namespace {

constexpr std::size_t kMaxFaceBytes = 31;

// The face name is cut to 31 bytes; the cut backs off to a character boundary so the name
// stays valid text.
std::string CutFaceName(const std::string& name) {
  return name.substr(0, PrefixOnCharBoundary(name, kMaxFaceBytes));
}

}  // namespace

Rect DialogBounds(Size text, std::int32_t margin, const Rect& monitor) {
  // A configured margin can be any 32-bit number; unbounded, the box's size would not fit the
  // window system (or an int) and its back buffer would ask for gigabytes.
  auto side = [margin](int extent) {
    return std::clamp<std::int64_t>(std::int64_t{extent} + 2 * std::int64_t{margin},
                                    -kMaxDialogSide, kMaxDialogSide);
  };
  return CentredRect(monitor, side(text.width), side(text.height));
}

PromptBox::PromptBox() {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  GetCanvas().font.name = kDefaultFontFace;
  onShow = [this] { FitToPrompt(); };
  onPaint = [this] { PaintBox(); };
}

void PromptBox::FitToPrompt() {
  color = backColor;
  Font& font = GetCanvas().font;
  if (!fontName.empty()) font.name = CutFaceName(fontName);
  font.size = fontSize;
  font.color = fontColor;
  SetBounds(
      Place(GetCanvas().MeasureText(prompt), Monitors::Bounds(Monitors::ExistingOrFirst(monitor))));
}

Rect PromptBox::Place(Size text, const Rect& monitorBounds) const {
  return DialogBounds(text, margin, monitorBounds);
}

void PromptBox::PaintBox() {
  Canvas& c = GetCanvas();
  const Rect client{0, 0, Width(), Height()};
  c.pen.stroke = Stroke::None;
  c.brush.fill = Fill::Solid;
  c.brush.color = backColor;
  c.FillArea(client);
  c.brush.fill = Fill::None;
  c.pen.stroke = Stroke::Solid;
  c.pen.color = borderColor;
  c.DrawBox(client);
  c.pen.stroke = Stroke::None;
  c.DrawText(margin, margin, prompt);
}

}  // namespace kv
