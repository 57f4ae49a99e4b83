#include "korvalen/player/player_form.h"

#include <optional>

#include "keys/input.h"
#include "korvalen/player/play_rules.h"
#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/screen.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"

namespace kv {

PlayerForm::PlayerForm() : PlayerForm(std::make_unique<MediaSession>()) {}

PlayerForm::PlayerForm(std::unique_ptr<MediaSession> session)
    : session_(std::move(session)), renderer_(std::make_unique<VideoRenderer>(*this)) {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  fullScreen = true;
  hidePointerWhenIdle = true;
  color = kBlack;
  caption = "Korvalen";
  renderer_->SetSession(session_.get());
  session_->onEnded = [this] { CloseAtEnd(); };
  onShow = [this] { StartClip(); };
  onCloseQuery = [this](bool& canClose) { ReleaseBeforeClose(canClose); };
  onHide = [this] { ReleaseOnHide(); };
  // The video window covers the whole form, so its keys, buttons, wheel turns and arrow
  // keys are the form's.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
}

PlayerForm::~PlayerForm() {
  // The video window draws from the session; it goes first.
  renderer_.reset();
  session_.reset();
}

void PlayerForm::StartClip() {
  // The screen saver is refused for as long as the player is shown, also when its file
  // fails below and the window stays black.
  renderer_->Shown();
  const Rect m = Monitors::Bounds(Monitors::ExistingOrFirst(monitorIndex));
  SetBounds(m.left, m.top, m.Width(), m.Height());
  // Each show starts from a fresh player instance, whatever the previous one left behind.
  session_->Stop();
  session_->Shutdown();
  session_->Start();
  paused_ = false;
  keysWaiting_.clear();
  if (!WaitingFor([this] { return session_->Open(clipPath); })) return;  // STOP came first
  session_->SetVolume(kFullVolume);
  session_->Play();
  // Keys pressed while the clip opened, in order.
  for (std::size_t i = 0; i < keysWaiting_.size() && modalResult == ModalResult::None; ++i)
    DoKey(keysWaiting_[i]);
  keysWaiting_.clear();
}

bool PlayerForm::WaitingFor(const std::function<bool()>& call) {
  waiting_ = true;
  const ScopeExit done([this] { waiting_ = false; });
  return call();
}

void PlayerForm::ReleaseSession() {
  session_->Stop();
  session_->Shutdown();
}

void PlayerForm::ReleaseBeforeClose(bool& canClose) {
  try {
    ReleaseSession();
    canClose = true;
  } catch (const std::exception& e) {
    // The window stays open; the next STOP tries again.
    Application::Current()->HandleException(e);
    canClose = false;
  }
}

void PlayerForm::ReleaseOnHide() {
  renderer_->Hidden();
  try {
    ReleaseSession();
  } catch (const std::exception& e) {
    Application::Current()->HandleException(e);
  }
}

void PlayerForm::CloseAtEnd() {
  modalResult = ModalResult::Cancel;
}

void PlayerForm::DoKey(KeyCode code) {
  if (keyBindings == nullptr) return;
  const std::optional<PlayerCommand> command = keyBindings->CommandFor(code);
  if (!command) return;
  if (waiting_) {
    // The player has not answered yet (a clip on a share opening, a seek): STOP does not
    // wait for it.
    if (*command == PlayerCommand::Stop) {
      modalResult = ModalResult::Ok;
      session_->Interrupt();
    } else {
      keysWaiting_.push_back(code);
    }
    return;
  }
  switch (*command) {
    case PlayerCommand::PlayPause:
      if (paused_) {
        paused_ = false;
        session_->Play();
      } else {
        paused_ = true;
        session_->Pause();
      }
      break;
    case PlayerCommand::Stop:
      modalResult = ModalResult::Ok;
      break;
    case PlayerCommand::VolumeUp:
    case PlayerCommand::VolumeDown: {
      if (const std::optional<Decibels> volume = session_->Volume())
        session_->SetVolume(VolumeAfterStep(*volume, *command == PlayerCommand::VolumeUp));
      break;
    }
    case PlayerCommand::SkipBack:
      Skip(false);
      break;
    case PlayerCommand::SkipForward:
      Skip(true);
      break;
  }
}

void PlayerForm::Skip(bool forward) {
  // Only a clip of known length is skipped in.
  const std::optional<std::chrono::microseconds> position = session_->Position();
  if (!position || !session_->Duration()) return;
  WaitingFor([&] { return session_->Seek(SkipTarget(*position, skipStep, forward)); });
  // Keys pressed during the seek, in order (another skip starts another wait).
  std::vector<KeyCode> keys;
  keys.swap(keysWaiting_);
  for (const KeyCode key : keys)
    if (modalResult == ModalResult::None) DoKey(key);
}

}  // namespace kv
