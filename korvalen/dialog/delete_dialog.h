// DeleteDialog: the hand-painted confirmation box, answered with OK or Cancel through the
// two commands of its key bindings.
#pragma once

#include "keys/commands.h"
#include "korvalen/dialog/prompt_box.h"

namespace kv {

class DeleteDialog : public PromptBox {
 public:
  DeleteDialog();

  // Written by the folder list before each show, with the look; for the error report only
  // the prompt changes. Borrowed from the configuration, read while shown.
  const DialogKeyBindings* keyBindings = nullptr;

  void DoKey(KeyCode code);
  // What a bound key does, whoever gives it (a key, a remote).
  void RunCommand(DialogCommand command);
};

}  // namespace kv
