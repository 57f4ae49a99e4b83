#include "korvalen/dialog/delete_dialog.h"

#include <algorithm>

#include "keys/input.h"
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
  return CentredRect(monitor, side(text.cx), side(text.cy));
}

DeleteDialog::DeleteDialog() {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  caption = "Korvalen";
  GetCanvas().font.name = "ＭＳ Ｐゴシック";
  onShow = [this] { FitToPrompt(); };
  onPaint = [this] { PaintBox(); };
  // Keys, buttons and wheel turns, each as one key code.
  ConnectInput(*this, [this](std::uint16_t code) { DoKey(code); });
}

void DeleteDialog::FitToPrompt() {
  color = backColor;
  Font& font = GetCanvas().font;
  if (!fontName.empty()) font.name = CutFaceName(fontName);
  font.size = fontSize;
  font.color = fontColor;
  const Rect r = DialogBounds(GetCanvas().TextExtent(prompt), margin,
                              Monitors::Bounds(Monitors::ExistingOrFirst(monitor)));
  SetBounds(r.left, r.top, r.Width(), r.Height());
}

void DeleteDialog::PaintBox() {
  Canvas& c = GetCanvas();
  const Rect client{0, 0, ClientWidth(), ClientHeight()};
  c.pen.style = PenStyle::Clear;
  c.brush.style = BrushStyle::Solid;
  c.brush.color = backColor;
  c.FillRect(client);
  c.brush.style = BrushStyle::Clear;
  c.pen.style = PenStyle::Solid;
  c.pen.color = borderColor;
  c.Rectangle(client);
  c.pen.style = PenStyle::Clear;
  c.TextOut(margin, margin, prompt);
}

void DeleteDialog::DoKey(std::uint16_t code) {
  if (keyMap == nullptr) return;
  const std::string word = LookupCommand(*keyMap, code);
  if (word == "SELECT")
    modalResult = ModalResult::Ok;
  else if (word == "CANCEL")
    modalResult = ModalResult::Cancel;
}

}  // namespace kv
