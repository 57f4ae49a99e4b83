// PlayerForm: plays one file over the whole configured monitor and obeys the play keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  // Runs a session call that waits for the player (opening, seeking) while the message loop
  // turns: meanwhile STOP ends the wait and closes the player, and other keys wait for it,
  // as they would in the message queue, and are carried out in order once it returns.
  bool WaitingFor(const std::function<bool()>& call);

  std::unique_ptr<MediaSession> session_;
  std::unique_ptr<VideoRenderer> renderer_;
  bool paused_ = false;
  bool waiting_ = false;
  std::vector<KeyCode> keysWaiting_;
};

}  // namespace kv
