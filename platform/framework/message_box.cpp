/*
 * Builds a modal error box and paints all of it by hand on the form's canvas. The constructor does
 * the measuring and placing once: it splits the text into lines, sizes the box around them and
 * keeps the lines, the line height and the button's rectangle. Painting and the click test then
 * work from those same stored values, so the button drawn is the button that answers. Keys, clicks
 * and a close request all end in the same Done call.
 */
#include "platform/framework/message_box.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "platform/framework/screen.h"

namespace kv {
namespace {

constexpr int kPad = 16;
constexpr int kCaptionHeight = 28;
constexpr int kIcon = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
// Red is the low byte, as in the icon's 0x0000D0, so this is a dark blue.
constexpr Color kCaptionColor = 0x803000;

class MessageBoxForm : public Form {
 public:
  MessageBoxForm(const std::string& title, const std::string& text) : caption_(title) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
    // Empty text gives no line at all, so one blank line stands in for it.
    if (lines_.empty()) lines_.emplace_back();
    caption = title;
    stayOnTop = true;
    color = kPlainBackground;
    // Set before anything is measured, as the sizes below depend on it; Paint leaves it alone.
    GetCanvas().font.size = 11;
    int textWidth = GetCanvas().MeasureText(caption_).width;
    lineHeight_ = std::max(GetCanvas().MeasureText("Ag").height, 1);
    for (const auto& l : lines_) textWidth = std::max(textWidth, GetCanvas().MeasureText(l).width);
    const int bodyHeight = std::max(kIcon, lineHeight_ * static_cast<int>(lines_.size()));
    // The pads stand left of the icon, between icon and text, and right of the text: text 300 wide
    // gives 48 + 32 + 300 = 380, while text up to 200 wide gets the minimum of 280.
    const int width = std::max(kPad * 3 + kIcon + textWidth, 280);
    const int height = kCaptionHeight + kPad + bodyHeight + kPad + kButtonHeight + kPad;
    // Centred on the main form while it is shown, else on the first monitor.
    Rect area = Monitors::Bounds(0);
    if (Form* main = Application::Current()->MainForm(); main != nullptr && main->Visible())
      area = main->Bounds();
    SetBounds(CentredRect(area, width, height));
    // In the form's own coordinates, right and bottom exclusive: a box of 280 by 136 has its
    // button from (96, 92) to (184, 120).
    button_ = {(width - kButtonWidth) / 2, height - kPad - kButtonHeight,
               (width + kButtonWidth) / 2, height - kPad};
    onPaint = [this] { Paint(); };
    onKey = [this](KeyCode key) {
      if (key == kKeyEnter || key == kKeyEscape || key == kKeySpace) Done(ModalResult::Ok);
    };
    onMouseButton = [this](MouseButton b, Point at) {
      if (b == MouseButton::Left && at.x >= button_.left && at.x < button_.right &&
          at.y >= button_.top && at.y < button_.bottom)
        Done(ModalResult::Ok);
    };
    // A close request answers as the button does.
    onClose = [this] { Done(ModalResult::Ok); };
  }

 private:
  void Paint() {
    Canvas& c = GetCanvas();
    c.pen.stroke = Stroke::Solid;
    c.pen.color = 0x808080;
    c.brush.fill = Fill::None;
    c.DrawBox({0, 0, Width(), Height()});
    c.brush.fill = Fill::Solid;
    c.brush.color = kCaptionColor;
    // Inset by one pixel so that the border drawn before it stays visible.
    c.FillArea({1, 1, Width() - 1, kCaptionHeight});
    c.brush.fill = Fill::None;
    c.font.color = kWhite;
    c.DrawText(8, (kCaptionHeight - lineHeight_) / 2, caption_);
    // The error sign: a red disc stand-in with a white cross.
    const int iconTop = kCaptionHeight + kPad;
    c.brush.fill = Fill::Solid;
    c.brush.color = 0x0000D0;
    c.FillArea({kPad, iconTop, kPad + kIcon, iconTop + kIcon});
    c.brush.fill = Fill::None;
    c.font.color = kWhite;
    const Size x = c.MeasureText("X");
    c.DrawText(kPad + (kIcon - x.width) / 2, iconTop + (kIcon - x.height) / 2, "X");
    c.font.color = kPlainText;
    int y = iconTop;
    for (const auto& l : lines_) {
      c.DrawText(kPad * 2 + kIcon, y, l);
      y += lineHeight_;
    }
    c.brush.fill = Fill::Solid;
    c.brush.color = 0xFFFFFF;
    c.pen.color = 0x000000;
    c.DrawBox(button_);
    c.brush.fill = Fill::None;
    const Size ok = c.MeasureText("OK");
    c.DrawText(button_.left + (button_.Width() - ok.width) / 2,
               button_.top + (button_.Height() - ok.height) / 2, "OK");
  }

  std::string caption_;
  std::vector<std::string> lines_;
  int lineHeight_ = 16;
  Rect button_;
};

}  // namespace

void ShowErrorBox(const std::string& caption, const std::string& text) {
  // The handlers capture the box itself, so it must live until the modal loop ends.
  MessageBoxForm box(caption, text);
  box.ShowModal();
}

}  // namespace kv
