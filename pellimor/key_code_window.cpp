#include "pellimor/key_code_window.h"

#include "keys/input.h"
#include "keys/keys.h"

namespace kv {
namespace {
constexpr int kCodeFontSize = 40;
}

KeyCodeWindow::KeyCodeWindow() {
  caption = "Pellimor";
  borderStyle = BorderStyle::Utility;
  visibleAtCreation = true;
  color = kPlainBackground;
  SetBounds(192, 107, 200, 80);
  // A fixed-pitch face, so every four-digit code covers the previous one exactly.
  GetCanvas().font.name = "ＭＳ ゴシック";
  GetCanvas().font.color = kPlainText;
  onCreate = [this] { FitToCode(); };
  // Keys (every one, the arrows included: this window has no dialog-key handler), buttons and
  // wheel turns, each as one key code.
  ConnectInput(
      *this, [this](std::uint16_t code) { ShowCode(code); }, ArrowRoute::KeyDown);
}

void KeyCodeWindow::FitToCode() {
  GetCanvas().font.size = kCodeFontSize;
  const Size s = GetCanvas().TextExtent("0000");
  SetClientSize(s.cx, s.cy);
}

void KeyCodeWindow::ShowCode(std::uint16_t code) {
  Canvas& c = GetCanvas();
  c.font.size = kCodeFontSize;
  c.brush.style = BrushStyle::Solid;
  c.brush.color = color;
  c.TextOut(0, 0, KeyCodeText(code));
}

}  // namespace kv
