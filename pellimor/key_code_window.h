// KeyCodeWindow: Pellimor's one window. It shows the key code of the latest key, button or wheel
// turn, drawn at once; a repaint shows the empty background until the next input.
#pragma once

#include "keys/keys.h"
#include "platform/framework/form.h"

namespace kv {

class KeyCodeWindow : public Form {
 public:
  KeyCodeWindow();
  void ShowCode(KeyCode code);

 private:
  // onCreate: the client area takes the size of a four-digit code in the code's font.
  void FitToCode();
};

}  // namespace kv
