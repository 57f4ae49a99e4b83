#include "dialog/delete_dialog.h"

#include <algorithm>

#include "keys/input.h"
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

TRect DialogBounds(TSize text, std::int32_t margin, const TRect& monitor) {
  // A configured margin can be any 32-bit number; unbounded, the box's size would not fit the
  // window system (or an int) and its back buffer would ask for gigabytes.
  auto side = [margin](int extent) {
    return std::clamp<std::int64_t>(std::int64_t{extent} + 2 * std::int64_t{margin},
                                    -kMaxDialogSide, kMaxDialogSide);
  };
  const std::int64_t width = side(text.cx);
  const std::int64_t height = side(text.cy);
  // Each half truncates toward zero: a box 5 px wider than the monitor starts 2 px left of it.
  const std::int64_t top = monitor.Top + (std::int64_t{monitor.Height()} - height) / 2;
  const std::int64_t left = monitor.Left + (std::int64_t{monitor.Width()} - width) / 2;
  return {ClampToInt(left), ClampToInt(top), ClampToInt(left + width), ClampToInt(top + height)};
}

TDeleteDialog::TDeleteDialog() {
  BorderStyle = TBorderStyle::None;
  StayOnTop = true;
  Caption = "Korvalen";
  Canvas().Font.Name = "ＭＳ Ｐゴシック";
  OnShow = [this] { FormShow(); };
  OnPaint = [this] { FormPaint(); };
  // FormKeyDown, FormMouseDown, FormMouseWheel and the dialog-key handler.
  ConnectInput(*this, [this](std::uint16_t code) { DoKey(code); });
}

void TDeleteDialog::FormShow() {
  Color = BackColor;
  TFont& font = Canvas().Font;
  if (!FontName.empty()) font.Name = CutFaceName(FontName);
  font.Size = FontSize;
  font.Color = FontColor;
  const TRect r = DialogBounds(Canvas().TextExtent(Prompt), Margin,
                               TScreen::MonitorBounds(TScreen::MonitorIndex(Monitor)));
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TDeleteDialog::FormPaint() {
  TCanvas& c = Canvas();
  const TRect client{0, 0, ClientWidth(), ClientHeight()};
  c.Pen.Style = TPenStyle::Clear;
  c.Brush.Style = TBrushStyle::Solid;
  c.Brush.Color = BackColor;
  c.FillRect(client);
  c.Brush.Style = TBrushStyle::Clear;
  c.Pen.Style = TPenStyle::Solid;
  c.Pen.Color = BorderColor;
  c.Rectangle(client);
  c.Pen.Style = TPenStyle::Clear;
  c.TextOut(Margin, Margin, Prompt);
}

void TDeleteDialog::DoKey(std::uint16_t code) {
  if (KeyMap == nullptr) return;
  const std::string word = LookupCommand(*KeyMap, code);
  if (word == "SELECT")
    ModalResult = mrOk;
  else if (word == "CANCEL")
    ModalResult = mrCancel;
}

}  // namespace kv
