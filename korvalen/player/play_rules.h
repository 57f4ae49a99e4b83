// The player's arithmetic: volume steps and skip targets.
#pragma once

#include <cstdint>

namespace kv {

constexpr int kFullVolume = 10000;
constexpr int kVolumeStep = 1000;
constexpr std::int64_t kUnitsPerSecond = 10'000'000;  // positions are in 100 ns units

// The level VOLUP / VOLDOWN writes: one step from the level read. The graph refuses a level
// outside 0..10000, so the volume then stays where it was.
constexpr int VolumeAfterStep(int level, bool up) {
  return up ? level + kVolumeStep : level - kVolumeStep;
}

// Where a skip lands: back never before 0, forward with no upper bound (the media layer
// decides what a position past the end does).
constexpr std::int64_t SkipTarget(std::int64_t current, std::int32_t flushSec, bool forward) {
  const std::int64_t step = static_cast<std::int64_t>(flushSec) * kUnitsPerSecond;
  if (forward) return current + step;
  const std::int64_t back = current - step;
  return back < 0 ? 0 : back;
}

}  // namespace kv
