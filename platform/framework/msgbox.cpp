/*
 * Draws a modal error dialog by hand, with no child controls. The constructor measures the text,
 * fixes the window size and button rectangle and installs the handlers; painting later relies on
 * those stored measurements. The key, mouse and close handlers all answer by setting ModalResult
 * to mrOk.
 */
#include "platform/framework/msgbox.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/framework/forms.h"

namespace kv {
namespace {

constexpr int kPad = 16;
constexpr int kCaptionHeight = 28;
constexpr int kIcon = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr TColor kCaptionColor = 0x803000;

class TMessageBoxForm : public TForm {
 public:
  TMessageBoxForm(const std::string& caption, const std::string& text) : caption_(caption) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
    // Empty text gives no line at all, so one blank line keeps the list non-empty.
    if (lines_.empty()) lines_.emplace_back();
    Caption = caption;
    StayOnTop = true;
    Color = clBtnFace;
    // Must come before the measuring below. Paint sets no size of its own, so the layout fits only
    // while this one stays.
    Canvas().Font.Size = 11;
    int textWidth = Canvas().TextWidth(caption_);
    lineHeight_ = std::max(Canvas().TextHeight("Ag"), 1);
    for (const auto& l : lines_) textWidth = std::max(textWidth, Canvas().TextWidth(l));
    const int bodyHeight = std::max(kIcon, lineHeight_ * static_cast<int>(lines_.size()));
    // The three pads stand left of the icon, between icon and text, and right of the text: 300
    // pixels of text give 48 + 32 + 300 = 380, while 200 or fewer give the minimum of 280.
    const int width = std::max(kPad * 3 + kIcon + textWidth, 280);
    const int height = kCaptionHeight + kPad + bodyHeight + kPad + kButtonHeight + kPad;
    TRect area = TScreen::MonitorBounds(0);
    // A visible main form takes the place of the first monitor as the area to centre in.
    if (TForm* main = Application->MainForm(); main != nullptr && main->Visible())
      area = {main->Left(), main->Top(), main->Left() + main->Width(),
              main->Top() + main->Height()};
    SetBounds(area.Left + (area.Width() - width) / 2, area.Top + (area.Height() - height) / 2,
              width, height);
    // In the form's own coordinates; a width of 280 puts the button from 96 to 184. The click test
    // leaves out the right and bottom edges.
    button_ = {(width - kButtonWidth) / 2, height - kPad - kButtonHeight,
               (width + kButtonWidth) / 2, height - kPad};
    OnPaint = [this] { Paint(); };
    OnKeyDown = [this](std::uint16_t& key) {
      if (key == 0x0D || key == 0x1B || key == 0x20) ModalResult = mrOk;
    };
    OnMouseDown = [this](TMouseButton b, int x, int y) {
      if (b == TMouseButton::Left && x >= button_.Left && x < button_.Right && y >= button_.Top &&
          y < button_.Bottom)
        ModalResult = mrOk;
    };
    OnClose = [this](TCloseAction&) { ModalResult = mrOk; };
  }

 private:
  void Paint() {
    TCanvas& c = Canvas();
    c.Pen.Style = TPenStyle::Solid;
    c.Pen.Color = 0x808080;
    c.Brush.Style = TBrushStyle::Clear;
    c.Rectangle({0, 0, Width(), Height()});
    c.Brush.Style = TBrushStyle::Solid;
    c.Brush.Color = kCaptionColor;
    // Inset by one pixel so the border drawn above stays visible.
    c.FillRect({1, 1, Width() - 1, kCaptionHeight});
    c.Brush.Style = TBrushStyle::Clear;
    c.Font.Color = clWhite;
    c.TextOut(8, (kCaptionHeight - lineHeight_) / 2, caption_);
    // The error sign: a red disc stand-in with a white cross.
    const int iconTop = kCaptionHeight + kPad;
    c.Brush.Style = TBrushStyle::Solid;
    c.Brush.Color = 0x0000D0;
    c.FillRect({kPad, iconTop, kPad + kIcon, iconTop + kIcon});
    c.Brush.Style = TBrushStyle::Clear;
    c.Font.Color = clWhite;
    const TSize x = c.TextExtent("X");
    c.TextOut(kPad + (kIcon - x.cx) / 2, iconTop + (kIcon - x.cy) / 2, "X");
    c.Font.Color = clWindowText;
    // Text starts level with the icon and moves down by lineHeight_, the same step that sized the
    // body.
    int y = iconTop;
    for (const auto& l : lines_) {
      c.TextOut(kPad * 2 + kIcon, y, l);
      y += lineHeight_;
    }
    c.Brush.Style = TBrushStyle::Solid;
    c.Brush.Color = 0xFFFFFF;
    c.Pen.Color = 0x000000;
    // The same rectangle the mouse handler tests, so the drawn button and the clickable area
    // cannot drift apart.
    c.Rectangle(button_);
    c.Brush.Style = TBrushStyle::Clear;
    const TSize ok = c.TextExtent("OK");
    c.TextOut(button_.Left + (button_.Width() - ok.cx) / 2,
              button_.Top + (button_.Height() - ok.cy) / 2, "OK");
  }

  std::string caption_;
  std::vector<std::string> lines_;
  int lineHeight_ = 16;
  TRect button_;
};

}  // namespace

void ShowErrorBox(const std::string& caption, const std::string& text) {
  TMessageBoxForm box(caption, text);
  box.ShowModal();
}

}  // namespace kv
