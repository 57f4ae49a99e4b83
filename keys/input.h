// The input route shared by every window of both programs: each key press, mouse button press
// and wheel turn reaches the window's command operation once, as one key code.
#pragma once

#include <utility>

#include "keys/keys.h"

namespace kv {

// Where the four arrow keys arrive. Korvalen's windows set the dialog-key handler, which
// the framework offers the arrows before their key-down; Pellimor has no such handler, so its
// arrows arrive as ordinary key-downs.
enum class ArrowRoute { DialogKey, KeyDown };

// Connects a form's input events to `command` (the form's DoKey, or Pellimor's ShowCode):
//   - onDialogKey (ArrowRoute::DialogKey only): an arrow key goes to the command and is
//     reported as not taken, so its key-down follows; any other key is left alone;
//   - onKeyDown: every key goes to the command, except the arrows when onDialogKey has
//     already taken them, so none is seen twice;
//   - onMouseDown: the button's code;
//   - onMouseWheel: one wheel code per event whatever its size, none for a zero delta; the
//     event is marked handled.
// Form is any type with the framework form's onDialogKey, onKeyDown, onMouseDown and
// onMouseWheel members; this header includes nothing of the framework.
template <class Form, class Command>
void ConnectInput(Form& form, Command command, ArrowRoute arrows = ArrowRoute::DialogKey) {
  const bool arrowsTaken = arrows == ArrowRoute::DialogKey;
  if (arrowsTaken) {
    form.onDialogKey = [command](KeyCode key) {
      if (IsArrowKey(key)) command(key);
      return false;
    };
  }
  form.onKeyDown = [command, arrowsTaken](KeyCode& key) {
    if (!(arrowsTaken && IsArrowKey(key))) command(key);
  };
  form.onMouseDown = [command](MouseButton button, int, int) { command(MouseButtonCode(button)); };
  form.onMouseWheel = [command = std::move(command)](int wheelDelta, bool& handled) {
    if (const KeyCode code = WheelCode(wheelDelta)) command(code);
    handled = true;
  };
}

}  // namespace kv
