#include "korvalen/player/player_form.h"

#include <optional>

#include "keys/input.h"
#include "korvalen/player/play_rules.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"

namespace kv {

PlayerForm::PlayerForm()
    : filterGraph_(std::make_unique<MediaSession>()),
      videoWindow_(std::make_unique<VideoRenderer>(*this)) {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  fullScreen = true;
  keyPreview = true;
  color = kBlack;
  caption = "Korvalen";
  videoWindow_->SetFilterGraph(filterGraph_.get());
  filterGraph_->onGraphComplete = [this] { FilterGraphGraphComplete(); };
  onShow = [this] { FormShow(); };
  onCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
  onHide = [this] { FormHide(); };
  // VideoWindowKeyDown, VideoWindowMouseDown, VideoWindowMouseWheel and the window's
  // dialog-key handler: the video window covers the whole form, so its input is the form's.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
}

PlayerForm::~PlayerForm() {
  // The video window draws from the graph; it goes first.
  videoWindow_.reset();
  filterGraph_.reset();
}

void PlayerForm::FormShow() {
  // The screen saver is refused for as long as the player is shown, also when its file
  // fails below and the window stays black.
  videoWindow_->Shown();
  const Rect m = Screen::MonitorBounds(Screen::MonitorIndex(monitor));
  SetBounds(m.left, m.top, m.Width(), m.Height());
  // Each show starts from an empty graph, whatever the previous one left behind.
  filterGraph_->ClearGraph();
  filterGraph_->SetActive(false);
  filterGraph_->SetActive(true);
  filterGraph_->RenderFile(fileName);
  filterGraph_->SetVolume(kFullVolume);
  paused_ = false;
  filterGraph_->Run();
}

void PlayerForm::TearDown() {
  filterGraph_->ClearGraph();
  filterGraph_->SetActive(false);
}

void PlayerForm::FormCloseQuery(bool& canClose) {
  try {
    TearDown();
    canClose = true;
  } catch (const std::exception& e) {
    // The window stays open; the next STOP tries again.
    Application::Current()->HandleException(e);
    canClose = false;
  }
}

void PlayerForm::FormHide() {
  videoWindow_->Hidden();
  try {
    TearDown();
  } catch (const std::exception& e) {
    Application::Current()->HandleException(e);
  }
}

void PlayerForm::FilterGraphGraphComplete() {
  modalResult = ModalResult::Cancel;
}

void PlayerForm::DoKey(KeyCode code) {
  if (keyBindings == nullptr) return;
  const std::optional<PlayerCommand> command = keyBindings->CommandFor(code);
  if (!command) return;
  switch (*command) {
    case PlayerCommand::PlayPause:
      if (paused_) {
        paused_ = false;
        filterGraph_->Run();
      } else {
        paused_ = true;
        filterGraph_->Pause();
      }
      break;
    case PlayerCommand::Stop:
      modalResult = ModalResult::Ok;
      break;
    case PlayerCommand::VolumeUp:
    case PlayerCommand::VolumeDown: {
      int level = 0;
      if (filterGraph_->GetVolume(level))
        filterGraph_->SetVolume(VolumeAfterStep(level, *command == PlayerCommand::VolumeUp));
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
  std::int64_t current = 0, stop = 0;
  if (!filterGraph_->GetPositions(current, stop)) return;
  filterGraph_->SetPositions(SkipTarget(current, flushSec, forward));
}

}  // namespace kv
