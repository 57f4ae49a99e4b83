// NextEpisodeBox: shown over a clip's last picture when it ended by itself and its folder has
// a video file after it. It says what comes next and counts down the seconds; its end plays
// the next clip (Ok), PLAY or SELECT does so at once, STOP or CANCEL returns to the list
// (Cancel).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "keys/commands.h"
#include "korvalen/dialog/prompt_box.h"
#include "korvalen/texts/texts.h"
#include "platform/framework/timer.h"

namespace kv {

class NextEpisodeBox : public PromptBox {
 public:
  NextEpisodeBox();

  // Written by the folder list before each show, with the look (the prompt is the box's own).
  // The player's PLAY and STOP, then the confirmation box's SELECT and CANCEL: a key bound in
  // both does what the player's binding says. Borrowed from the configuration.
  const PlayerKeyBindings* playerKeys = nullptr;
  const DialogKeyBindings* dialogKeys = nullptr;
  std::string nextText;  // the next entry as the list shows it
  Language language = Language::Japanese;
  // The seconds counted down, one each `step` (tests shorten the step).
  std::int32_t countdown = 5;
  std::chrono::milliseconds step{1000};

  void DoKey(KeyCode code);
  // What its keys answer, whoever gives it (a key, a remote): the next clip, or the list.
  void Answer(bool playNext);
  std::int32_t SecondsLeft() const { return left_; }

 private:
  void Start();
  void Tick();
  // The prompt for the seconds left: "次は <text>  5".
  std::string PromptFor(std::int32_t seconds) const;
  // In the lower part of the monitor, over the picture's bottom rather than its middle.
  Rect Place(Size text, const Rect& monitorBounds) const override;

  std::int32_t left_ = 0;
  Timer timer_;
};

}  // namespace kv
