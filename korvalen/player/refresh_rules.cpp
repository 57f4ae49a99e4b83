/*
 * Finds a display mode whose refresh rate is nearly a whole multiple of a clip's frame rate.
 * ModeForFrameRate puts the current mode through FittingMultiple first, then the offered modes of
 * the same size, and ranks those that fit by multiple and then by Distance. No state is kept
 * between calls.
 */
#include "korvalen/player/refresh_rules.h"

#include <cmath>

namespace kv {
namespace {

// Past this a "frame rate" is no clip's: a still picture's stream, say.
constexpr double kFastestClip = 1000;

// The relative distance from the rate to `multiple` frames a picture.
double Distance(int millihertz, double frameRate, int multiple) {
  const double target = frameRate * multiple;
  return std::abs(millihertz / 1000.0 - target) / target;
}

}  // namespace

std::optional<int> FittingMultiple(int millihertz, double frameRate) {
  // NaN fails both comparisons, so the negated test turns it away before the division and lround.
  if (!(frameRate > 0 && frameRate <= kFastestClip) || millihertz <= 0) return std::nullopt;
  // Rounding only proposes a candidate: 60000 at 24 fps gives 2.5, rounded to 3, and Distance from
  // 72 Hz is about 0.17, so it is refused.
  const int multiple = static_cast<int>(std::lround(millihertz / 1000.0 / frameRate));
  if (multiple < 1 || Distance(millihertz, frameRate, multiple) >= kRateTolerance)
    return std::nullopt;
  return multiple;
}

std::optional<DisplayMode> ModeForFrameRate(const DisplayMode& current,
                                            std::span<const DisplayMode> offered,
                                            double frameRate) {
  if (FittingMultiple(current.millihertz, frameRate)) return std::nullopt;
  std::optional<DisplayMode> best;
  int bestMultiple = 0;
  double bestDistance = 0;
  for (const DisplayMode& mode : offered) {
    if (mode.width != current.width || mode.height != current.height) continue;
    const std::optional<int> multiple = FittingMultiple(mode.millihertz, frameRate);
    if (!multiple) continue;
    const double distance = Distance(mode.millihertz, frameRate, *multiple);
    if (!best || *multiple < bestMultiple ||
        (*multiple == bestMultiple && distance < bestDistance)) {
      best = mode;
      bestMultiple = *multiple;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace kv
