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
  SetBounds({192, 107, 192 + 200, 107 + 80});
  // A fixed-pitch face, so every four-digit code covers the previous one exactly.
  GetCanvas().font.name = "ＭＳ ゴシック";
  GetCanvas().font.color = kPlainText;
  onCreate = [this] { FitToCode(); };
  // Keys, buttons and wheel steps, each as one key code.
  ConnectInput(*this, [this](KeyCode code) { ShowCode(code); });
  // Binding nothing, it shows a key's code at its press and its long code once held.
  longPress = [](KeyCode) { return LongPressUse::Also; };
}

void KeyCodeWindow::FitToCode() {
  GetCanvas().font.size = kCodeFontSize;
  const Size s = GetCanvas().MeasureText("0000");
  SetClientSize(s.width, s.height);
}

void KeyCodeWindow::ShowCode(KeyCode code) {
  Canvas& c = GetCanvas();
  c.font.size = kCodeFontSize;
  c.brush.fill = Fill::Solid;
  c.brush.color = color;
  c.DrawText(0, 0, KeyCodeText(code));
}

}  // namespace kv
