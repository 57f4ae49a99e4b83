// Key presses read straight from the kernel's input devices: remote controls, whose keys the
// display server cannot deliver (an IR receiver's OK, colour and info keys lie above what X
// passes on) and which reach a program only while its window has the focus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keys/keys.h"

namespace kv {

// One key event of a remote.
struct RemoteKey {
  KeyCode code = 0;                     // KeyCodeFromKernel of the kernel's key code
  KeyAction action = KeyAction::Press;  // a held key's repeats are presses

  friend bool operator==(const RemoteKey&, const RemoteKey&) = default;
};

// Reads every remote control there is and every one plugged in later, on a thread of its
// own, from its start to its destruction: the event devices below a remote-control (rc)
// device (IR receivers, the CEC adapters' remotes) and those whose name matches one of
// `patterns` (RemoteKind::Named, remote_devices.h). Each device is grabbed while read, so the
// display server does not deliver its keys a second time. A device plugged in is read
// within a second; one that goes (unplugged, a Bluetooth remote asleep) is let go quietly,
// its keys still down released. A device that cannot be opened is skipped with one line on
// stderr naming it and how to give the user access; so is a hot-plug watch that cannot be
// made, the devices there at the start being read all the same.
class RemoteReader {
 public:
  // `onKey` runs on the reader's thread, once for each key event, in order; it must hand
  // the key on (post it to the user-interface thread) and return.
  RemoteReader(std::vector<std::string> patterns, std::function<void(const RemoteKey&)> onKey);
  // Stops the thread and waits for it; the devices are let go.
  ~RemoteReader();
  RemoteReader(const RemoteReader&) = delete;
  RemoteReader& operator=(const RemoteReader&) = delete;

  struct Thread;

 private:
  std::unique_ptr<Thread> thread_;
};

}  // namespace kv
