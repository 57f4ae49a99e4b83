#include "viewer/form1.h"

#include "keys/input.h"
#include "keys/keys.h"

namespace kv {
namespace {
constexpr int kCodeFontSize = 40;
}

TForm1::TForm1() {
  Caption = "Pellimor";
  BorderStyle = TBorderStyle::ToolWindow;
  VisibleAtCreation = true;
  Color = clBtnFace;
  SetBounds(192, 107, 200, 80);
  // A fixed-pitch face, so every four-digit code covers the previous one exactly.
  Canvas().Font.Name = "ＭＳ ゴシック";
  Canvas().Font.Color = clWindowText;
  OnCreate = [this] { FormCreate(); };
  // FormKeyDown (every key, the arrows included: this window has no dialog-key handler),
  // FormMouseDown and FormMouseWheel.
  ConnectInput(
      *this, [this](std::uint16_t code) { ShowCode(code); }, TArrowRoute::KeyDown);
}

void TForm1::FormCreate() {
  Canvas().Font.Size = kCodeFontSize;
  const TSize s = Canvas().TextExtent("0000");
  SetClientSize(s.cx, s.cy);
}

void TForm1::ShowCode(std::uint16_t code) {
  TCanvas& c = Canvas();
  c.Font.Size = kCodeFontSize;
  c.Brush.Style = TBrushStyle::Solid;
  c.Brush.Color = Color;
  c.TextOut(0, 0, KeyCodeText(code));
}

}  // namespace kv
