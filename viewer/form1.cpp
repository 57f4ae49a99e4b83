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
  OnKeyDown = [this](std::uint16_t& key) { FormKeyDown(key); };
  OnMouseDown = [this](TMouseButton b, int, int) { FormMouseDown(b); };
  OnMouseWheel = [this](int delta, bool& handled) { FormMouseWheel(delta, handled); };
}

void TForm1::FormCreate() {
  Canvas().Font.Size = kCodeFontSize;
  const TSize s = Canvas().TextExtent("0000");
  SetClientSize(s.cx, s.cy);
}

void TForm1::FormKeyDown(std::uint16_t& key) {
  ShowCode(key);
}

void TForm1::FormMouseDown(TMouseButton button) {
  ShowCode(MouseButtonCode(button));
}

void TForm1::FormMouseWheel(int wheelDelta, bool& handled) {
  if (const std::uint16_t code = WheelCode(wheelDelta)) ShowCode(code);
  handled = true;
}

void TForm1::ShowCode(std::uint16_t code) {
  TCanvas& c = Canvas();
  c.Font.Size = kCodeFontSize;
  c.Brush.Style = TBrushStyle::Solid;
  c.Brush.Color = Color;
  c.TextOut(0, 0, KeyCodeText(code));
}

}  // namespace kv
