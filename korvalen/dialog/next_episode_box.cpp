#include "korvalen/dialog/next_episode_box.h"

#include <algorithm>
#include <optional>

#include "keys/input.h"

namespace kv {

NextEpisodeBox::NextEpisodeBox() : timer_([this] { Tick(); }) {
  onShow = [this] { Start(); };
  onHide = [this] { timer_.Stop(); };
  // Keys, buttons and wheel turns, each as one key code.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
  // A held key gives its long code where the player's or the box's bindings bind it.
  longPress = [this](KeyCode code) {
    const auto use = [code](const auto* keys) {
      return keys != nullptr ? LongPressUseIn(*keys, code) : LongPressUse::None;
    };
    return use(playerKeys) == LongPressUse::Instead ? LongPressUse::Instead : use(dialogKeys);
  };
}

void NextEpisodeBox::Start() {
  left_ = countdown;
  // Sized once, for the widest count (the first): the box stays put while it counts.
  prompt = PromptFor(left_);
  FitToPrompt();
  if (left_ <= 0) {
    Done(ModalResult::Ok);
    return;
  }
  timer_.Start(step);
}

void NextEpisodeBox::Tick() {
  if (--left_ <= 0) {
    Done(ModalResult::Ok);
    return;
  }
  prompt = PromptFor(left_);
  timer_.Start(step);
  Repaint();
}

std::string NextEpisodeBox::PromptFor(std::int32_t seconds) const {
  return Text(language, TextId::NextEpisode, {nextText, std::to_string(seconds)});
}

Rect NextEpisodeBox::Place(Size text, const Rect& monitorBounds) const {
  const Rect centred = PromptBox::Place(text, monitorBounds);
  // Its middle at three quarters of the monitor's height.
  const int down = monitorBounds.Height() / 4;
  return centred.Offset(0, std::max(0, std::min(down, monitorBounds.bottom - centred.bottom)));
}

void NextEpisodeBox::DoKey(KeyCode code) {
  std::optional<ModalResult> answer;
  if (const auto command = playerKeys != nullptr ? playerKeys->CommandFor(code) : std::nullopt) {
    if (*command == PlayerCommand::PlayPause) answer = ModalResult::Ok;
    if (*command == PlayerCommand::Stop) answer = ModalResult::Cancel;
  } else if (const auto word =
                 dialogKeys != nullptr ? dialogKeys->CommandFor(code) : std::nullopt) {
    answer = *word == DialogCommand::Confirm ? ModalResult::Ok : ModalResult::Cancel;
  }
  if (answer) Answer(*answer == ModalResult::Ok);
}

void NextEpisodeBox::Answer(bool playNext) {
  timer_.Stop();
  Done(playNext ? ModalResult::Ok : ModalResult::Cancel);
}

}  // namespace kv
