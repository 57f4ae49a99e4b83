// The input route shared by every window of both programs: each key press, mouse button press
// and wheel step reaches the window's command operation once, as one key code.
#pragma once

#include <utility>

#include "keys/keys.h"

namespace kv {

// Connects a form's three input events to `command` (the form's DoKey, or Pellimor's
// ShowCode): a key as its code, a mouse button as the button's code, a wheel step as its
// direction's code. Form is any type with the framework form's onKey, onMouseButton and onWheel
// members; this header includes nothing of the framework.
template <class Form, class Command>
void ConnectInput(Form& form, Command command) {
  form.onKey = command;
  form.onMouseButton = [command](MouseButton button, auto) { command(MouseButtonCode(button)); };
  form.onWheel = [command = std::move(command)](WheelStep step) { command(WheelStepCode(step)); };
}

}  // namespace kv
