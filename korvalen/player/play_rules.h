// The player's arithmetic and words: volume steps, skip targets and the on-screen texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvalen/texts/texts.h"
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

// The on-screen text after VOLUP / VOLDOWN: "音量 -10 dB" (whole decibels), in English
// "Volume -10 dB".
std::string VolumeText(Language language, Decibels volume);

// The on-screen text after AUDIO or SUBTITLE: the kind ("音声", "字幕") and the track as the
// file names it: its title and language ("日本語 (jpn)"), either alone, or its number
// ("#2") when it has neither; `none` names no track ("字幕 なし").
struct TrackName {
  std::int64_t number = 0;
  std::string_view language;
  std::string_view title;
};
std::string TrackText(Language language, bool audio, const TrackName* track);

// The on-screen line under PLAY's bar: how the clip's picture is decoded, in hardware by the
// API named ("デコード ハードウェア (vaapi)") or, for an empty name, in software.
std::string DecodingText(std::string_view hardwareApi);
// The on-screen text after NIGHT: "ナイトモード オン" / "ナイトモード オフ".
std::string NightModeText(bool on);

}  // namespace kv
