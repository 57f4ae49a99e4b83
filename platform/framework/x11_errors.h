// Keeps a wake-up message sent to a window that shutdown destroyed from ending the program.
#pragma once

namespace kv {

// Installs the process-wide X error handler once; call after the toolkit has started.
void IgnoreLostX11Wakeups();

}  // namespace kv
