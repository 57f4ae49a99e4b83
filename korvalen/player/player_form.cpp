#include "korvalen/player/player_form.h"

#include "keys/input.h"
#include "keys/keys.h"
#include "korvalen/player/play_rules.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"

namespace kv {

PlayerForm::PlayerForm() : PlayerForm(std::make_unique<MediaSession>()) {}

PlayerForm::PlayerForm(std::unique_ptr<MediaSession> session)
    : session_(std::move(session)), renderer_(std::make_unique<VideoRenderer>(*this)) {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  fullScreen = true;
  keyPreview = true;
  color = kBlack;
  caption = "Korvalen";
  renderer_->SetSession(session_.get());
  session_->onEnded = [this] { CloseAtEnd(); };
  onShow = [this] { StartClip(); };
  onCloseQuery = [this](bool& canClose) { ReleaseBeforeClose(canClose); };
  onHide = [this] { ReleaseOnHide(); };
  // The video window covers the whole form, so its keys, buttons, wheel turns and arrow
  // keys are the form's.
  ConnectInput(*this, [this](std::uint16_t code) { DoKey(code); });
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
  const Rect m = Screen::MonitorBounds(Screen::MonitorIndex(monitorIndex));
  SetBounds(m.left, m.top, m.Width(), m.Height());
  // Each show starts from a fresh player instance, whatever the previous one left behind.
  session_->Stop();
  session_->Shutdown();
  session_->Start();
  session_->Open(clipPath);
  session_->SetVolume(kFullVolume);
  paused_ = false;
  session_->Play();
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

void PlayerForm::DoKey(std::uint16_t code) {
  if (keyBindings == nullptr) return;
  const std::string word = LookupCommand(*keyBindings, code);
  if (word == "PLAY") {
    if (paused_) {
      paused_ = false;
      session_->Play();
    } else {
      paused_ = true;
      session_->Pause();
    }
  } else if (word == "STOP") {
    modalResult = ModalResult::Ok;
  } else if (word == "VOLUP" || word == "VOLDOWN") {
    if (const std::optional<Decibels> volume = session_->Volume())
      session_->SetVolume(VolumeAfterStep(*volume, word == "VOLUP"));
  } else if (word == "FLUSHRW") {
    Skip(false);
  } else if (word == "FLUSHFF") {
    Skip(true);
  }
}

void PlayerForm::Skip(bool forward) {
  // Only a clip of known length is skipped in.
  const std::optional<std::chrono::microseconds> position = session_->Position();
  if (!position || !session_->Duration()) return;
  session_->Seek(SkipTarget(*position, skipStep, forward));
}

}  // namespace kv
