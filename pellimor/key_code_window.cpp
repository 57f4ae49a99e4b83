#include "pellimor/key_code_window.h"

#include "keys/input.h"
#include "keys/keys.h"

namespace kv {
namespace {
constexpr int kCodeFontSize = 40;
}

TForm1::TForm1() {
  caption = "Pellimor";
  borderStyle = TBorderStyle::ToolWindow;
  visibleAtCreation = true;
  color = clBtnFace;
  SetBounds(192, 107, 200, 80);
  // A fixed-pitch face, so every four-digit code covers the previous one exactly.
  Canvas().font.name = "ＭＳ ゴシック";
  Canvas().font.color = clWindowText;
  onCreate = [this] { FormCreate(); };
  // FormKeyDown (every key, the arrows included: this window has no dialog-key handler),
  // FormMouseDown and FormMouseWheel.
  ConnectInput(
      *this, [this](std::uint16_t code) { ShowCode(code); }, TArrowRoute::KeyDown);
}

void TForm1::FormCreate() {
  Canvas().font.size = kCodeFontSize;
  const TSize s = Canvas().TextExtent("0000");
  SetClientSize(s.cx, s.cy);
}

void TForm1::ShowCode(std::uint16_t code) {
  TCanvas& c = Canvas();
  c.font.size = kCodeFontSize;
  c.brush.style = TBrushStyle::Solid;
  c.brush.color = color;
  c.TextOut(0, 0, KeyCodeText(code));
}

}  // namespace kv
