#include "korvalen/player/play_rules.h"

#include <cmath>

namespace kv {

std::string VolumeText(Decibels volume) {
  const long gain = std::lround(volume.Value());
  return "音量 " + std::to_string(gain) + " dB";
}

std::string TrackText(std::string_view kind, const TrackName* track) {
  std::string text(kind);
  text += ' ';
  if (track == nullptr) return text + "なし";
  if (!track->title.empty() && !track->language.empty())
    return text + std::string(track->title) + " (" + std::string(track->language) + ")";
  if (!track->title.empty()) return text + std::string(track->title);
  if (!track->language.empty()) return text + std::string(track->language);
  return text + "#" + std::to_string(track->number);
}

std::string DecodingText(std::string_view hardwareApi) {
  if (hardwareApi.empty()) return "デコード ソフトウェア";
  return "デコード ハードウェア (" + std::string(hardwareApi) + ")";
}

std::string NightModeText(bool on) {
  return on ? "ナイトモード オン" : "ナイトモード オフ";
}

}  // namespace kv
