/*
 * Derives what MPRIS clients are told from plain state values, with no bus and no stored state, so
 * the results depend on the arguments alone. PositionAt carries a position read earlier forward to
 * a given time. PositionJumped uses it to predict where playing would have taken the old state and
 * compares that with the new one, while ChangedPlayerProperties compares the remaining fields.
 */
#include "platform/mpris/mpris_state.h"

#include <algorithm>

namespace kv {

const char* PlaybackStatusWord(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return "Playing";
    case PlaybackStatus::Paused:
      return "Paused";
    case PlaybackStatus::Stopped:
      break;
  }
  return "Stopped";
}

std::chrono::microseconds PositionAt(const MprisState& state,
                                     std::chrono::steady_clock::time_point now) {
  using std::chrono::microseconds;
  if (!state.position) return microseconds::zero();
  microseconds position = *state.position;
  if (state.status == PlaybackStatus::Playing && now > state.takenAt)
    position += std::chrono::duration_cast<microseconds>(now - state.takenAt);
  // Read at 58 s of 60 and 5 s ago, 63 s is cut to 60 s. A position read past the length, say 61
  // s, stays at 61 s rather than going back.
  if (state.length && position > *state.length) position = std::max(*state.length, *state.position);
  return std::max(position, microseconds::zero());
}

std::vector<const char*> ChangedPlayerProperties(const MprisState& before,
                                                 const MprisState& after) {
  std::vector<const char*> changed;
  const auto note = [&changed](bool differs, const char* name) {
    if (differs) changed.push_back(name);
  };
  note(before.status != after.status, "PlaybackStatus");
  // These four fields travel in one property, so a change in one of them resends the whole
  // dictionary.
  note(before.trackId != after.trackId || before.title != after.title || before.url != after.url ||
           before.length != after.length,
       "Metadata");
  note(before.volume != after.volume, "Volume");
  note(before.canPlay != after.canPlay, "CanPlay");
  note(before.canPause != after.canPause, "CanPause");
  note(before.canSeek != after.canSeek, "CanSeek");
  note(before.canGoNext != after.canGoNext, "CanGoNext");
  note(before.canGoPrevious != after.canGoPrevious, "CanGoPrevious");
  return changed;
}

bool PositionJumped(const MprisState& before, const MprisState& after) {
  // Another clip, or a position unknown on either side, leaves nothing to compare and is not a
  // jump.
  if (before.trackId.empty() || before.trackId != after.trackId || !before.position ||
      !after.position)
    return false;
  // From 10 s while playing, a state taken 3 s later is expected at 13 s: 14 s is within the
  // tolerance, 20 s is a jump, and so is 10 s.
  const std::chrono::microseconds expected = PositionAt(before, after.takenAt);
  const std::chrono::microseconds off = *after.position - expected;
  return off > kJumpTolerance || off < -kJumpTolerance;
}

}  // namespace kv
