// PairingBox: the box over the list that pairs a phone: a QR code of the address to open, the
// one-time code, and the address as text. It closes with either of the confirmation box's
// commands, when a phone pairs or the code is voided (the owner sets the modal result), and
// when the code's life is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "keys/commands.h"
#include "platform/framework/form.h"
#include "platform/framework/timer.h"
#include "platform/web/qr_code.h"

namespace kv {

class PairingBox : public Form {
 public:
  PairingBox();

  // Written before each show, the look as the confirmation box's.
  const DialogKeyBindings* keyBindings = nullptr;
  std::string url;                        // the address the QR code holds
  std::string code;                       // the one-time code
  std::chrono::milliseconds lifetime{0};  // the box closes by itself after it
  std::string fontName;
  Color fontColor = kWhite;
  Color backColor = 0x660000;
  Color borderColor = kWhite;
  std::int32_t monitor = 0;
  std::int32_t margin = 32;

  void DoKey(KeyCode code);
  // The box's text, as remotes show it.
  std::string Prompt() const;

 private:
  // onShow: encodes the address and sizes the box to the code and the texts.
  void FitToContent();
  void PaintBox();
  int ModuleSize() const;

  std::optional<QrSymbol> symbol_;
  Timer expiry_;
};

}  // namespace kv
