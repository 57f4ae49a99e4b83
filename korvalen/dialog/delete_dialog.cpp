/*
 * Ends the box with OK or Cancel: each input arrives as a key code at DoKey, which looks it up in
 * the borrowed bindings and hands a bound command to RunCommand.
 */
#include "korvalen/dialog/delete_dialog.h"

#include <optional>

#include "keys/input.h"

namespace kv {

DeleteDialog::DeleteDialog() {
  // Keys, buttons and wheel turns, each as one key code.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
  // Reads keyBindings when called, so bindings set after construction count.
  longPress = [this](KeyCode code) {
    return keyBindings != nullptr ? LongPressUseIn(*keyBindings, code) : LongPressUse::None;
  };
}

void DeleteDialog::DoKey(KeyCode code) {
  if (keyBindings == nullptr) return;
  if (const std::optional<DialogCommand> command = keyBindings->CommandFor(code))
    RunCommand(*command);
}

void DeleteDialog::RunCommand(DialogCommand command) {
  switch (command) {
    case DialogCommand::Confirm:
      Done(ModalResult::Ok);
      break;
    case DialogCommand::Cancel:
      Done(ModalResult::Cancel);
      break;
  }
}

}  // namespace kv
