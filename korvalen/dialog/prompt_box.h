// PromptBox: the hand-painted box of one line of text, in the configured face and colours,
// framed and placed on its monitor. The confirmation box and the next-episode box are ones.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/form.h"

namespace kv {

class PromptBox : public Form {
 public:
  PromptBox();

  // Written by the folder list before each show.
  std::string prompt;
  std::string fontName;       // at most its first 31 bytes are used; empty keeps the previous face
  std::int32_t fontSize = 0;  // points; 0 asks for the face's default height
  Color fontColor = kWhite;
  Color backColor = 0x660000;
  Color borderColor = kWhite;
  std::int32_t monitor = 0;
  std::int32_t margin = 32;

 protected:
  // Takes the colours and the font and sizes the box to the prompt, placed on the monitor by
  // Place.
  void FitToPrompt();
  // Where the box stands on the monitor, for a prompt of this extent: centred.
  virtual Rect Place(Size text, const Rect& monitorBounds) const;

 private:
  // onPaint.
  void PaintBox();
};

// Largest width or height of the box in pixels: wider than a 4K monitor and than any prompt a
// file name can make at the dialog's font size, yet small enough to paint without a pause.
constexpr std::int64_t kMaxDialogSide = 4096;

// The box's bounds: the prompt's extent plus the margin on every side, centred on the
// monitor's bounds with halves truncated toward zero. Each side is held within
// ±kMaxDialogSide, so a pathological margin gives a bounded box whose width and height fit an
// int; a negative side makes the window its smallest size.
Rect DialogBounds(Size text, std::int32_t margin, const Rect& monitor);

}  // namespace kv
