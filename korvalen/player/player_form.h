// PlayerForm: plays one file over the whole configured monitor and obeys the play keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keys/commands.h"
#include "korvalen/texts/texts.h"
#include "platform/framework/background.h"
#include "platform/framework/display_mode.h"
#include "platform/framework/form.h"
#include "platform/framework/timer.h"
#include "platform/media/playback_settings.h"
#include "platform/media/volume.h"
#include "platform/os/state_file.h"

namespace kv {

class MediaSession;
class ResumeStore;
struct ClipLookup;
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
  // Borrowed from the list: where clips stopped. nullptr keeps no position (every clip
  // starts from its start).
  ResumeStore* resumeStore = nullptr;
  // Whether PLAY, the skips, the volume, the track and the night keys show a short
  // indication over the video.
  bool onScreenDisplay = false;
  // The language of those indications.
  Language language = Language::Japanese;
  // With Play_Next on: whether the folder has a video file before and after this clip.
  struct Neighbours {
    bool previous = false;
    bool next = false;
  };
  Neighbours neighbours;
  // Asked when the clip ends by itself and there is a next one, over the clip's last picture
  // (the player stays shown beneath): true plays the next clip. Empty: the end closes the
  // player as it always did.
  std::function<bool()> askPlayNext;

  // Which neighbour the list is to play once the show is over (each in a show of its own,
  // so resuming and the played mark treat it as played alone).
  enum class Follow { None, Next, Previous };
  Follow Following() const { return follow_; }
  // Ends the show so that the next (or previous) clip plays, where there is one: what a
  // remote's Next and Previous do. The clip's position is kept as on STOP; false, and
  // nothing done, without such a neighbour or outside a show. On the user-interface thread
  // (another thread brings the call there through a Wakeup).
  bool PlayNeighbour(Follow which);
  // How clips are decoded and where their sound goes.
  PlaybackSettings playback;
  // Night mode: set by the list once, at the start; NIGHT turns it over, and it stays so for
  // the next clips.
  bool nightMode = false;
  // Whether the monitor switches, while a clip plays, to a mode of the clip's frame rate
  // (refresh_rules.h), and back to its own when the player closes.
  bool matchRefreshRate = false;

  // How often the position is read while a clip plays, and how many readings go by between
  // two writes of the state file.
  static constexpr std::chrono::seconds kPositionReading{1};
  static constexpr int kReadingsPerSave = 10;

  void DoKey(KeyCode code);
  // What a bound key does, whoever gives it (a key, a remote).
  void RunCommand(PlayerCommand command);

  // From the start of a show (while the clip opens, before the form is visible) to its hide.
  bool Showing() const { return showing_; }

  // Where the clip shown is, for remotes to show; none of it while the clip is not open.
  // While the player waits for a picture (the clip opening, a seek) it is the last reading:
  // libmpv's core then waits for that picture, which this thread draws, so asking it would
  // hold the picture until libmpv gives up on it (a fifth of a second).
  struct Playback {
    std::optional<std::chrono::microseconds> position;
    std::optional<std::chrono::microseconds> duration;
    Decibels volume = kFullVolume;
  };
  Playback GetPlayback() const;

  // Whether PLAY has paused the clip, so that the next PLAY resumes it; every show starts
  // unpaused. Tests read it: once the player has closed, its session no longer tells.
  bool PausedByPlay() const { return paused_; }

  // Seeks the clip to `position` (a remote's seek), as a skip seeks: only in a clip of known
  // length, never before its start, and not while the player still waits for the clip or a
  // seek (the position asked for is dropped then, as out of date).
  void SeekTo(std::chrono::microseconds position);

 private:
  // The form's handlers: a show covers the monitor and plays the clip from its start; a
  // close or a hide stops the clip and lets the player instance go; the clip's end closes
  // the form.
  void StartClip();
  // Whether the session let go (else the window stays open and the error box says why).
  bool ReleaseBeforeClose();
  void ReleaseOnHide();
  void CloseAtEnd();
  // After a clip's end with a next one: the question, asked from the message loop (not from
  // inside the session's event processing, which raised the end).
  void AskPlayNext();
  // How STOP ends the show: Failed when the clip could not start or failed while it played,
  // else Stopped.
  ModalResult StopResult() const;
  void Skip(bool forward);
  void NextTrack(bool audio);
  void TogglePause();
  void ToggleNightMode();
  // STOP's part of the release: the sound and the picture stop, the position is kept in
  // memory. The hide's part, once what the player covered shows again: the player instance
  // goes (off this thread) and the kept positions are saved.
  void StopPlayback();
  void ReleaseSession();
  // Right after the clip opened, before its first picture shows (player_refresh.cpp).
  void MatchRefreshRate();
  // Runs a session call that waits for the player (opening, seeking) while the message loop
  // turns: meanwhile STOP ends the wait and closes the player, and other keys wait for it,
  // as they would in the message queue, and are carried out in order once it returns.
  bool WaitingFor(const std::function<bool()>& call);
  // Carries out, in order, the keys that arrived during a wait.
  void ReplayKeysWaiting();

  // Resuming: the clip's identity is looked up off the user-interface thread (a stat can
  // block on a share); the kept position is applied once both it and the clip are there.
  void LookUpIdentity();
  // The clip's identity once looked up (taking in the shared positions read with it).
  const FileIdentity* Identity();
  void ApplyResume();
  void ReadPosition();
  // The position and length read now, where the clip still tells them.
  void RefreshPosition();
  void KeepPosition();

  std::unique_ptr<MediaSession> session_;
  std::unique_ptr<VideoRenderer> renderer_;
  bool paused_ = false;
  bool showing_ = false;
  bool startFailed_ = false;  // the show's clip could not be started or opened
  bool opened_ = false;       // the show's clip opened

  std::unique_ptr<BackgroundCall<ClipLookup>> identityLookup_;
  bool resumeSettled_ = false;  // the start position was decided for this show
  bool ended_ = false;          // the clip played to its end in this show
  std::optional<std::chrono::microseconds> lastPosition_, lastDuration_;
  int readings_ = 0;
  Timer positionTimer_;  // restarted at each reading while the clip plays
  bool waiting_ = false;
  mutable Playback lastPlayback_;  // what GetPlayback gives while waiting_
  std::vector<PlayerCommand> keysWaiting_;
  DisplayModeSwitch modeSwitch_;  // the monitor's mode while the clip plays
  Follow follow_ = Follow::None;
  Timer askTimer_;  // brings AskPlayNext to the message loop
};

}  // namespace kv
