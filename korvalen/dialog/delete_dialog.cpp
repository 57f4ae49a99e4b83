#include "korvalen/dialog/delete_dialog.h"

#include <algorithm>
#include <optional>

#include "keys/input.h"
#include "platform/bitmap/fonts.h"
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
  const std::int64_t width = side(text.width);
  const std::int64_t height = side(text.height);
  // Each half truncates toward zero: a box 5 px wider than the monitor starts 2 px left of it.
  const std::int64_t top = monitor.top + (std::int64_t{monitor.Height()} - height) / 2;
  const std::int64_t left = monitor.left + (std::int64_t{monitor.Width()} - width) / 2;
  return {ClampToInt(left), ClampToInt(top), ClampToInt(left + width), ClampToInt(top + height)};
}

DeleteDialog::DeleteDialog() {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  caption = "Korvalen";
  GetCanvas().font.name = kDefaultFontFace;
  onShow = [this] { FormShow(); };
  onPaint = [this] { FormPaint(); };
  // FormKeyDown, FormMouseDown, FormMouseWheel and the dialog-key handler.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
}

void DeleteDialog::FormShow() {
  color = backColor;
  Font& font = GetCanvas().font;
  if (!fontName.empty()) font.name = CutFaceName(fontName);
  font.size = fontSize;
  font.color = fontColor;
  const Rect r = DialogBounds(GetCanvas().MeasureText(prompt), margin,
                              Screen::MonitorBounds(Screen::MonitorIndex(monitor)));
  SetBounds(r.left, r.top, r.Width(), r.Height());
}

void DeleteDialog::FormPaint() {
  Canvas& c = GetCanvas();
  const Rect client{0, 0, ClientWidth(), ClientHeight()};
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

void DeleteDialog::DoKey(KeyCode code) {
  if (keyBindings == nullptr) return;
  const std::optional<DialogCommand> command = keyBindings->CommandFor(code);
  if (!command) return;
  switch (*command) {
    case DialogCommand::Confirm:
      modalResult = ModalResult::Ok;
      break;
    case DialogCommand::Cancel:
      modalResult = ModalResult::Cancel;
      break;
  }
}

}  // namespace kv
