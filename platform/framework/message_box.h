// The error box: caption, error sign, the message and one OK button, answered by Enter,
// Esc, Space or a click on the button. Built on our own forms, so it shows and takes keys
// with or without a window manager.
#pragma once

#include <string>

namespace kv {

void ShowErrorBox(const std::string& caption, const std::string& text);

}  // namespace kv
