/*
 * Shows a box with a QR code, its address as text and a one-time code, sized to what it holds. The
 * constructor only hooks up the form's events: showing encodes the address, measures the texts and
 * starts the expiry timer; painting draws from the symbol and font left by that step; hiding stops
 * the timer. So the address, code, look and lifetime must be set before the box is shown. A bound
 * key and the timer both end it with Cancel.
 */
#include "korvalen/remote/pairing_box.h"

#include <algorithm>

#include "keys/input.h"
#include "platform/bitmap/fonts.h"
#include "platform/framework/screen.h"

namespace kv {

namespace {

// The light border every QR reader needs around the symbol, in modules.
constexpr int kQuietZone = 4;
// "Scan this with the phone, or open the address and type the code:"
constexpr const char* kInstruction = "スマートフォンで読み取るか、アドレスを開いてコードを入力:";

// Splits an eight-character code for reading, so ABCD1234 becomes ABCD-1234; a code of another
// length is shown unchanged.
std::string Grouped(const std::string& code) {
  return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

}  // namespace

PairingBox::PairingBox() : expiry_([this] { Done(ModalResult::Cancel); }) {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  GetCanvas().font.name = kDefaultFontFace;
  onShow = [this] { FitToContent(); };
  onHide = [this] { expiry_.Stop(); };
  onPaint = [this] { PaintBox(); };
  ConnectInput(*this, [this](KeyCode key) { DoKey(key); });
}

std::string PairingBox::Prompt() const {
  return std::string(kInstruction) + "\n" + url + "\n" + Grouped(code);
}

// With a 25-module symbol on a monitor 1080 pixels high, 1080 / 3 / (25 + 8) gives 10 pixels a
// module. The floor of 3 lets a dense symbol on a low monitor take more than its third.
int PairingBox::ModuleSize() const {
  // The symbol takes about a third of the monitor's height, in whole pixels a module.
  const int side = (symbol_ ? symbol_->size : 21) + 2 * kQuietZone;
  const Rect m = Monitors::Bounds(Monitors::ExistingOrFirst(monitor));
  return std::max(3, m.Height() / 3 / side);
}

void PairingBox::FitToContent() {
  symbol_ = EncodeQr(url);
  color = backColor;
  Font& font = GetCanvas().font;
  if (!fontName.empty()) font.name = fontName;
  font.size = 0;
  font.color = fontColor;
  const int side = ((symbol_ ? symbol_->size : 0) + 2 * kQuietZone) * ModuleSize();
  const Size instruction = GetCanvas().MeasureText(kInstruction);
  const Size address = GetCanvas().MeasureText(url);
  // The code is measured at the size PaintBox draws it in; the two places must change together.
  font.size = 36;
  const Size big = GetCanvas().MeasureText(Grouped(code));
  font.size = 0;
  const int width = std::max({side, instruction.width, address.width, big.width});
  // The single margin added here is the gap PaintBox splits in two, half below the symbol and half
  // above the code; the outer margins are added to the rectangle below.
  const int height = side + instruction.height + address.height + big.height + margin;
  const Rect r = CentredRect(Monitors::Bounds(Monitors::ExistingOrFirst(monitor)),
                             std::int64_t{width} + 2 * margin, std::int64_t{height} + 2 * margin);
  SetBounds(r);
  if (lifetime.count() > 0) expiry_.Start(lifetime);
}

void PairingBox::PaintBox() {
  Canvas& c = GetCanvas();
  const Rect client{0, 0, Width(), Height()};
  c.pen.stroke = Stroke::None;
  c.brush.fill = Fill::Solid;
  c.brush.color = backColor;
  c.FillArea(client);
  int y = margin;
  if (symbol_) {
    const int unit = ModuleSize();
    const int side = (symbol_->size + 2 * kQuietZone) * unit;
    const int left = (Width() - side) / 2;
    c.brush.color = kWhite;
    c.FillArea({left, y, left + side, y + side});
    c.brush.color = kBlack;
    for (int my = 0; my < symbol_->size; ++my)
      for (int mx = 0; mx < symbol_->size; ++mx)
        if (symbol_->Dark(mx, my)) {
          const int x0 = left + (mx + kQuietZone) * unit, y0 = y + (my + kQuietZone) * unit;
          c.FillArea({x0, y0, x0 + unit, y0 + unit});
        }
    y += side + margin / 2;
  }
  c.brush.fill = Fill::None;
  c.pen.stroke = Stroke::Solid;
  c.pen.color = borderColor;
  c.DrawBox(client);
  c.pen.stroke = Stroke::None;
  for (const std::string& line : {std::string(kInstruction), url}) {
    c.DrawText(margin, y, line);
    y += c.MeasureText(line).height;
  }
  c.font.size = 36;
  c.DrawText(margin, y + margin / 2, Grouped(code));
  c.font.size = 0;
}

void PairingBox::DoKey(KeyCode key) {
  if (keyBindings == nullptr) return;
  // Either answer closes the box: pairing is done from the phone.
  if (keyBindings->CommandFor(key)) Done(ModalResult::Cancel);
}

}  // namespace kv
