#include "korvalen/player/player_form.h"

#include <algorithm>
#include <optional>

#include "keys/input.h"
#include "korvalen/player/play_rules.h"
#include "korvalen/player/resume_store.h"
#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/screen.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"

namespace kv {

PlayerForm::PlayerForm() : PlayerForm(std::make_unique<MediaSession>()) {}

PlayerForm::PlayerForm(std::unique_ptr<MediaSession> session)
    : session_(std::move(session)),
      renderer_(std::make_unique<VideoRenderer>(*this)),
      positionTimer_([this] {
        positionTimer_.Start(kPositionReading);
        ReadPosition();
      }),
      askTimer_([this] { AskPlayNext(); }) {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  fullScreen = true;
  hidePointerWhenIdle = true;
  color = kBlack;
  renderer_->SetSession(session_.get());
  session_->onEnded = [this] { CloseAtEnd(); };
  onShow = [this] {
    // The show hands the failure to the error box; STOP then ends the show as Failed.
    try {
      StartClip();
    } catch (...) {
      startFailed_ = true;
      throw;
    }
  };
  canClose = [this] { return ReleaseBeforeClose(); };
  onHide = [this] { ReleaseOnHide(); };
  // The video window covers the whole form, so its keys, buttons and wheel steps are the
  // form's.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
  longPress = [this](KeyCode code) {
    return keyBindings != nullptr ? LongPressUseIn(*keyBindings, code) : LongPressUse::None;
  };
}

PlayerForm::~PlayerForm() {
  positionTimer_.Stop();
  // The video window draws from the session; it goes first.
  renderer_.reset();
  session_.reset();
}

void PlayerForm::StartClip() {
  showing_ = true;
  startFailed_ = false;
  opened_ = false;
  // The screen saver is refused for as long as the player is shown, also when its file
  // fails below and the window stays black.
  renderer_->Shown();
  SetBounds(Monitors::Bounds(Monitors::ExistingOrFirst(monitorIndex)));
  paused_ = false;
  ended_ = false;
  follow_ = Follow::None;
  resumeSettled_ = false;
  lastPosition_.reset();
  lastDuration_.reset();
  lastPlayback_ = {};
  readings_ = 0;
  LookUpIdentity();
  // Each show starts from a fresh player instance, whatever the previous one left behind.
  session_->Stop();
  session_->Shutdown();
  session_->SetOnScreenDisplay(onScreenDisplay);
  // The last picture stays under the next-episode box.
  session_->SetHoldLastPicture(neighbours.next && askPlayNext);
  session_->SetPlayback(playback);
  session_->SetNightMode(nightMode);
  session_->Start();
  // The identity is mostly known by now (the player took longer to start than a stat): the
  // clip then opens where it stopped; otherwise it seeks there once the identity comes.
  std::chrono::microseconds start{0};
  if (const FileIdentity* identity = Identity()) {
    start = resumeStore->StartFor(clipPath, *identity);
    resumeSettled_ = true;
  }
  paused_ = false;
  keysWaiting_.clear();
  if (!WaitingFor([this, start] { return session_->Open(clipPath, start); }))
    return;  // STOP came first
  opened_ = true;
  MatchRefreshRate();
  session_->Play();  // at full volume, as every clip opens
  if (resumeStore != nullptr) positionTimer_.Start(kPositionReading);
  ApplyResume();
  // Keys pressed while the clip opened, in order.
  ReplayKeysWaiting();
}

bool PlayerForm::WaitingFor(const std::function<bool()>& call) {
  waiting_ = true;
  const ScopeExit done([this] { waiting_ = false; });
  return call();
}

void PlayerForm::ReplayKeysWaiting() {
  std::vector<PlayerCommand> commands;
  commands.swap(keysWaiting_);
  for (const PlayerCommand command : commands)
    if (Result() == ModalResult::None) RunCommand(command);
}

void PlayerForm::LookUpIdentity() {
  identityLookup_.reset();
  if (resumeStore == nullptr) return;
  identityLookup_ = std::make_unique<BackgroundCall<ClipLookup>>(
      resumeStore->LookUpWork(clipPath), [this](ClipLookup&) { ApplyResume(); });
}

const FileIdentity* PlayerForm::Identity() {
  if (resumeStore == nullptr || !identityLookup_) return nullptr;
  ClipLookup* lookup = identityLookup_->Result();
  if (lookup == nullptr) return nullptr;
  // A position kept in another room since the list last looked counts for this start.
  if (lookup->shared) {
    resumeStore->Absorb(*lookup->shared);
    lookup->shared.reset();
  }
  return lookup->identity ? &*lookup->identity : nullptr;
}

void PlayerForm::ApplyResume() {
  const FileIdentity* identity = Identity();
  // While another wait runs (a skip's seek), the skip applies it once its own wait is over.
  if (resumeSettled_ || waiting_ || identity == nullptr || !session_->Loaded()) return;
  resumeSettled_ = true;
  const std::chrono::milliseconds start = resumeStore->StartFor(clipPath, *identity);
  if (start > std::chrono::milliseconds::zero()) WaitingFor([&] { return session_->Seek(start); });
}

void PlayerForm::ReadPosition() {
  RefreshPosition();
  if (++readings_ % kReadingsPerSave != 0) return;
  KeepPosition();
  resumeStore->Save();
}

void PlayerForm::RefreshPosition() {
  // A clip that failed after it started no longer tells its position: the last one read
  // stands for it.
  if (const auto position = session_->Position()) lastPosition_ = position;
  if (const auto duration = session_->Duration()) lastDuration_ = duration;
}

void PlayerForm::KeepPosition() {
  const FileIdentity* identity = Identity();
  // Before the kept position is applied the clip plays from its start: nothing to keep yet.
  if (identity == nullptr || !resumeSettled_ || ended_) return;
  RefreshPosition();
  if (!lastPosition_ || !lastDuration_) return;
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  resumeStore->KeepStop(clipPath, *identity, duration_cast<milliseconds>(*lastPosition_),
                        duration_cast<milliseconds>(*lastDuration_));
}

void PlayerForm::StopPlayback() {
  modeSwitch_.Restore();
  positionTimer_.Stop();
  askTimer_.Stop();
  if (resumeStore != nullptr) KeepPosition();
  session_->Stop();
}

void PlayerForm::ReleaseSession() {
  StopPlayback();
  session_->Shutdown();
  if (resumeStore != nullptr) resumeStore->Save();
}

// Everything that takes time waits for the hide: the list is on screen first.
bool PlayerForm::ReleaseBeforeClose() {
  try {
    StopPlayback();
    return true;
  } catch (const std::exception& e) {
    // The window stays open; the next STOP tries again.
    Application::Current()->ShowError(e);
    return false;
  }
}

void PlayerForm::ReleaseOnHide() {
  showing_ = false;
  renderer_->Hidden();
  try {
    ReleaseSession();
  } catch (const std::exception& e) {
    Application::Current()->ShowError(e);
  }
}

void PlayerForm::CloseAtEnd() {
  if (const FileIdentity* identity = Identity(); identity != nullptr && !ended_) {
    resumeStore->KeepEnd(clipPath, *identity);
    resumeStore->Save();
  }
  ended_ = true;
  if (neighbours.next && askPlayNext) {
    askTimer_.Start(std::chrono::milliseconds::zero());
    return;
  }
  Done(ModalResult::PlayedToEnd);
}

void PlayerForm::AskPlayNext() {
  const bool playNext = askPlayNext();
  if (Result() != ModalResult::None) return;  // the application ends
  // Returning to the list is the user's own key, as STOP is: no key is dropped after it.
  follow_ = playNext ? Follow::Next : Follow::None;
  Done(playNext ? ModalResult::PlayedToEnd : ModalResult::Stopped);
}

bool PlayerForm::PlayNeighbour(Follow which) {
  const bool exists = which == Follow::Next       ? neighbours.next
                      : which == Follow::Previous ? neighbours.previous
                                                  : false;
  if (!exists || !Visible() || Result() != ModalResult::None) return false;
  follow_ = which;
  Done(ModalResult::Stopped);
  session_->Interrupt();  // a wait under way ends too
  return true;
}

ModalResult PlayerForm::StopResult() const {
  // A clip that fails while it plays is unloaded by the session.
  return startFailed_ || (opened_ && !session_->Loaded()) ? ModalResult::Failed
                                                          : ModalResult::Stopped;
}

void PlayerForm::DoKey(KeyCode code) {
  if (keyBindings == nullptr) return;
  if (const std::optional<PlayerCommand> command = keyBindings->CommandFor(code))
    RunCommand(*command);
}

PlayerForm::Playback PlayerForm::GetPlayback() const {
  if (!showing_ || !session_->Loaded()) return {};
  if (waiting_) return lastPlayback_;
  lastPlayback_ = {session_->Position(), session_->Duration(),
                   session_->Volume().value_or(kFullVolume)};
  return lastPlayback_;
}

void PlayerForm::RunCommand(PlayerCommand command) {
  if (waiting_) {
    // The player has not answered yet (a clip on a share opening, a seek): STOP does not
    // wait for it.
    if (command == PlayerCommand::Stop) {
      Done(StopResult());
      session_->Interrupt();
    } else {
      keysWaiting_.push_back(command);
    }
    return;
  }
  switch (command) {
    case PlayerCommand::PlayPause:
      TogglePause();
      break;
    case PlayerCommand::Stop:
      Done(StopResult());
      break;
    case PlayerCommand::VolumeUp:
    case PlayerCommand::VolumeDown: {
      if (const std::optional<Decibels> volume = session_->Volume()) {
        session_->SetVolume(VolumeAfterStep(*volume, command == PlayerCommand::VolumeUp));
        session_->ShowText(VolumeText(language, session_->Volume().value_or(*volume)));
      }
      break;
    }
    case PlayerCommand::SkipBack:
      Skip(false);
      break;
    case PlayerCommand::SkipForward:
      Skip(true);
      break;
    case PlayerCommand::NextAudio:
      NextTrack(true);
      break;
    case PlayerCommand::NextSubtitle:
      NextTrack(false);
      break;
    case PlayerCommand::NightMode:
      ToggleNightMode();
      break;
  }
}

void PlayerForm::TogglePause() {
  paused_ = !paused_;
  if (paused_)
    session_->Pause();
  else
    session_->Play();
  session_->ShowProgress(DecodingText(session_->HardwareDecoder().value_or("")));
}

void PlayerForm::ToggleNightMode() {
  nightMode = !nightMode;
  session_->SetNightMode(nightMode);
  session_->ShowText(NightModeText(nightMode));
}

void PlayerForm::NextTrack(bool audio) {
  if (!session_->Loaded()) return;
  const std::optional<MediaTrack> track =
      audio ? session_->NextAudioTrack() : session_->NextSubtitleTrack();
  const TrackName name = track ? TrackName{track->id, track->language, track->title} : TrackName{};
  session_->ShowText(TrackText(language, audio, track ? &name : nullptr));
}

void PlayerForm::Skip(bool forward) {
  if (const std::optional<std::chrono::microseconds> position = session_->Position())
    SeekTo(SkipTarget(*position, skipStep, forward));
}

void PlayerForm::SeekTo(std::chrono::microseconds position) {
  // Only an open clip of known length is sought in.
  if (waiting_ || !session_->Position() || !session_->Duration()) return;
  const std::chrono::microseconds target = std::max(position, std::chrono::microseconds::zero());
  WaitingFor([&] { return session_->Seek(target); });
  session_->ShowProgress();
  ApplyResume();
  // Keys pressed during the seek, in order (another skip starts another wait).
  ReplayKeysWaiting();
}

}  // namespace kv
