#include "keys/long_press.h"

namespace kv {

std::vector<KeyCode> LongPressRule::OnKey(KeyCode code, KeyAction action, LongPressUse use,
                                          Clock::time_point now) {
  std::vector<KeyCode> out;
  const bool isWatched = watched_ && watched_->code == code;
  if (action == KeyAction::Release) {
    if (isWatched) Settle(now, out);
    if (settled_ == code) settled_.reset();
    return out;
  }
  if (isWatched) {
    // A repeat of the held key.
    Watched& w = *watched_;
    if (const std::optional<KeyCode> due = OnTime(now)) out.push_back(*due);
    if (w.use == LongPressUse::Also && out.empty())
      out.push_back(w.longGiven ? LongCode(code) : code);
    return out;
  }
  // A key settled by another's press and still held: its repeats wait for its release.
  if (settled_ == code && use == LongPressUse::Instead) return out;
  if (watched_) {
    settled_ = watched_->code;
    Settle(now, out);
  }
  if (use != LongPressUse::None) watched_ = Watched{code, use, now + kLongPressTime};
  // A press acts at once unless it waits for its release.
  if (use != LongPressUse::Instead) out.push_back(code);
  return out;
}

std::optional<KeyCode> LongPressRule::OnTime(Clock::time_point now) {
  if (!watched_ || watched_->longGiven || now < watched_->longAt) return std::nullopt;
  watched_->longGiven = true;
  return LongCode(watched_->code);
}

std::optional<LongPressRule::Clock::time_point> LongPressRule::NextDue() const {
  if (!watched_ || watched_->longGiven) return std::nullopt;
  return watched_->longAt;
}

void LongPressRule::Settle(Clock::time_point now, std::vector<KeyCode>& out) {
  // Held long enough, though the time was not looked at since: the long code is owed still.
  if (const std::optional<KeyCode> due = OnTime(now)) {
    out.push_back(*due);
  } else if (watched_->use == LongPressUse::Instead && !watched_->longGiven) {
    out.push_back(watched_->code);
  }
  watched_.reset();
}

}  // namespace kv
