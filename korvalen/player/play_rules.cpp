/*
 * Turns values the player form has already read into its on-screen texts, keeping no state; the
 * decoding and night mode texts take no language.
 */
#include "korvalen/player/play_rules.h"

#include <cmath>

namespace kv {

std::string VolumeText(Language language, Decibels volume) {
  // Halves round away from zero, so -10.5 shows as -11; a long has no negative zero, so -0.4 shows
  // as 0.
  const long gain = std::lround(volume.Value());
  return Text(language, TextId::Volume, {std::to_string(gain)});
}

std::string TrackText(Language language, bool audio, const TrackName* track) {
  std::string text(Text(language, audio ? TextId::AudioTrack : TextId::SubtitleTrack));
  text += ' ';
  // Returns before the track is dereferenced below.
  if (track == nullptr) return text + std::string(Text(language, TextId::NoTrack));
  if (!track->title.empty() && !track->language.empty())
    return text + std::string(track->title) + " (" + std::string(track->language) + ")";
  if (!track->title.empty()) return text + std::string(track->title);
  if (!track->language.empty()) return text + std::string(track->language);
  return text + "#" + std::to_string(track->number);
}

std::string DecodingText(std::string_view hardwareApi) {
  // TogglePause passes an empty name when the session reports no decoder.
  if (hardwareApi.empty()) return "デコード ソフトウェア";
  return "デコード ハードウェア (" + std::string(hardwareApi) + ")";
}

std::string NightModeText(bool on) {
  return on ? "ナイトモード オン" : "ナイトモード オフ";
}

}  // namespace kv
