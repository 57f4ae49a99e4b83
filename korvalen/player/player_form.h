// PlayerForm: plays one file over the whole configured monitor and obeys the play keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "keys/commands.h"
#include "platform/framework/form.h"

namespace kv {

class MediaSession;
class VideoRenderer;

class PlayerForm : public Form {
 public:
  PlayerForm();
  // Plays through `session` (not null), which the form owns from then on; a test keeps a
  // pointer to it to watch the playback.
  explicit PlayerForm(std::unique_ptr<MediaSession> session);
  ~PlayerForm() override;

  // Written by the list before each show.
  std::string clipPath;              // full path
  std::int32_t monitorIndex = 0;     // one out of range means monitor 0
  std::chrono::seconds skipStep{0};  // how far FLUSHRW and FLUSHFF skip
  // Borrowed from the configuration, read while shown.
  const PlayerKeyBindings* keyBindings = nullptr;

  void DoKey(KeyCode code);

  // Whether PLAY has paused the clip, so that the next PLAY resumes it; every show starts
  // unpaused. Tests read it: once the player has closed, its session no longer tells.
  bool PausedByPlay() const { return paused_; }

  // When the last show closed by itself, its clip played to the end (not STOP, not a
  // failure); none otherwise, and while shown.
  std::optional<std::chrono::steady_clock::time_point> EndedByItselfAt() const { return endedAt_; }

 private:
  // The form's handlers: a show covers the monitor and plays the clip from its start; a
  // close or a hide stops the clip and lets the player instance go; the clip's end closes
  // the form.
  void StartClip();
  void ReleaseBeforeClose(bool& canClose);
  void ReleaseOnHide();
  void CloseAtEnd();
  void Skip(bool forward);
  void ReleaseSession();

  std::unique_ptr<MediaSession> session_;
  std::unique_ptr<VideoRenderer> renderer_;
  bool paused_ = false;
  std::optional<std::chrono::steady_clock::time_point> endedAt_;
};

}  // namespace kv
