// The long press in the framework's key path (private to the platform): every key, from the
// display server or posted by another source, passes the long-press rule on its way to the
// forms, and a timer of the message loop gives a held key's long code once it is due.
#pragma once

#include <cstdint>
#include <functional>

#include "keys/long_press.h"
#include "platform/framework/timer.h"

namespace kv {

class LongPressKeys {
 public:
  // `press` delivers one key code to the form that takes the keys of a window (a toolkit
  // window id, or Application::kAnyWindow). Made while the application runs.
  explicit LongPressKeys(std::function<void(KeyCode code, std::uint32_t windowId)> press);

  // A key event for `windowId`; `use` is what the form that takes it makes of its long code.
  void OnKey(KeyCode code, KeyAction action, LongPressUse use, std::uint32_t windowId);

 private:
  void Deliver(const std::vector<KeyCode>& codes, std::uint32_t windowId);
  // Due when the watched key's long code is, stopped while no key is watched.
  void Rearm();

  std::function<void(KeyCode, std::uint32_t)> press_;
  LongPressRule rule_;
  Timer timer_;
  std::uint32_t watchedWindow_ = 0;  // where the watched key was pressed
};

}  // namespace kv
