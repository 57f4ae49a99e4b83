#include "platform/framework/long_press_keys.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kv {

LongPressKeys::LongPressKeys(std::function<void(KeyCode, std::uint32_t)> press)
    : press_(std::move(press)), timer_([this] {
        const std::optional<KeyCode> code = rule_.OnTime(LongPressRule::Clock::now());
        Rearm();
        if (code) Deliver({*code}, watchedWindow_);
      }) {}

void LongPressKeys::OnKey(KeyCode code, KeyAction action, LongPressUse use,
                          std::uint32_t windowId) {
  const std::vector<KeyCode> codes = rule_.OnKey(code, action, use, LongPressRule::Clock::now());
  // The watched key's long code goes where the key was pressed.
  if (action == KeyAction::Press && rule_.NextDue()) watchedWindow_ = windowId;
  Rearm();
  // Last: a code may run a modal form's loop, whose keys come through here meanwhile.
  Deliver(codes, windowId);
}

void LongPressKeys::Deliver(const std::vector<KeyCode>& codes, std::uint32_t windowId) {
  for (const KeyCode c : codes) press_(c, windowId);
}

void LongPressKeys::Rearm() {
  const std::optional<LongPressRule::Clock::time_point> due = rule_.NextDue();
  if (!due) {
    timer_.Stop();
    return;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      std::max(*due - LongPressRule::Clock::now(), LongPressRule::Clock::duration::zero()));
  timer_.Start(left);
}

}  // namespace kv
