// A clip's volume as a gain in decibels, and the range the media session plays at.
#pragma once

#include <compare>
#include <ostream>

namespace kv {

// A gain in decibels: 0 dB plays the sound as the file holds it, a negative gain quieter.
class Decibels {
 public:
  constexpr Decibels() = default;
  constexpr explicit Decibels(double gain) : gain_(gain) {}

  constexpr double Value() const { return gain_; }

  friend constexpr Decibels operator+(Decibels a, Decibels b) {
    return Decibels(a.gain_ + b.gain_);
  }
  friend constexpr Decibels operator-(Decibels a, Decibels b) {
    return Decibels(a.gain_ - b.gain_);
  }
  friend constexpr auto operator<=>(const Decibels&, const Decibels&) = default;

  friend std::ostream& operator<<(std::ostream& out, Decibels d) { return out << d.gain_ << " dB"; }

 private:
  double gain_ = 0;
};

// Full volume, where every clip starts, and the quietest volume the session plays at.
constexpr Decibels kFullVolume{0};
constexpr Decibels kQuietestVolume{-100};

// Whether the session plays at `volume`; it refuses any other (a NaN included).
constexpr bool IsPlayableVolume(Decibels volume) {
  return volume >= kQuietestVolume && volume <= kFullVolume;
}

}  // namespace kv
