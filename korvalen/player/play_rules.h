// The player's arithmetic: volume steps and skip targets.
#pragma once

#include <chrono>

#include "platform/media/volume.h"

namespace kv {

constexpr Decibels kVolumeStep{10};

// The volume VOLUP / VOLDOWN asks for: one step from the volume read. The session refuses a
// volume it does not play (IsPlayableVolume), so the volume then stays where it was.
constexpr Decibels VolumeAfterStep(Decibels volume, bool up) {
  return up ? volume + kVolumeStep : volume - kVolumeStep;
}

// Where a skip lands: back never before 0, forward with no upper bound (the media layer
// decides what a position past the end does).
constexpr std::chrono::microseconds SkipTarget(std::chrono::microseconds position,
                                               std::chrono::seconds step, bool forward) {
  if (forward) return position + step;
  const std::chrono::microseconds back = position - step;
  return back < std::chrono::microseconds::zero() ? std::chrono::microseconds::zero() : back;
}

}  // namespace kv
