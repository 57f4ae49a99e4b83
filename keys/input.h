// The input route shared by every window of both programs: each key press, mouse button press
// and wheel turn reaches the window's command operation once, as one key code.
#pragma once

#include <cstdint>
#include <utility>

#include "keys/keys.h"

namespace kv {

// Where the four arrow keys arrive. Korvalen's windows override the dialog-key handler, which
// the framework offers the arrows before their key-down; Pellimor has no such handler, so its
// arrows arrive as ordinary key-downs.
enum class ArrowRoute { DialogKey, KeyDown };

// Connects a form's input events to `command` (the form's DoKey, or Pellimor's ShowCode):
//   - dialog-key handler (ArrowRoute::DialogKey only): an arrow key goes to the command and
//     is reported as not taken, so its key-down follows; any other key is left alone;
//   - key-down (FormKeyDown, VideoWindowKeyDown): every key goes to the command, except the
//     arrows when the dialog-key handler has already taken them, so none is seen twice;
//   - mouse button down (FormMouseDown, VideoWindowMouseDown): its button code;
//   - wheel (FormMouseWheel, VideoWindowMouseWheel): one wheel code per event whatever its
//     size, none for a zero delta; the event is marked handled.
// Form is any type with the framework form's OnDialogKey, OnKeyDown, OnMouseDown and
// OnMouseWheel members; this header includes nothing of the framework.
template <class Form, class Command>
void ConnectInput(Form& form, Command command, ArrowRoute arrows = ArrowRoute::DialogKey) {
  const bool arrowsTaken = arrows == ArrowRoute::DialogKey;
  if (arrowsTaken) {
    form.onDialogKey = [command](std::uint16_t key) {
      if (IsArrowKey(key)) command(key);
      return false;
    };
  }
  form.onKeyDown = [command, arrowsTaken](std::uint16_t& key) {
    if (!(arrowsTaken && IsArrowKey(key))) command(key);
  };
  form.onMouseDown = [command](MouseButton button, int, int) { command(MouseButtonCode(button)); };
  form.onMouseWheel = [command = std::move(command)](int wheelDelta, bool& handled) {
    if (const std::uint16_t code = WheelCode(wheelDelta)) command(code);
    handled = true;
  };
}

}  // namespace kv
