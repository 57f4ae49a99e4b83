#include "korvalen/player/player_form.h"

#include "keys/input.h"
#include "keys/keys.h"
#include "korvalen/player/play_rules.h"
#include "platform/framework/application.h"
#include "platform/framework/screen.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"

namespace kv {

PlayerForm::PlayerForm()
    : filterGraph_(std::make_unique<MediaSession>()),
      videoWindow_(std::make_unique<VideoRenderer>(*this)) {
  borderStyle = BorderStyle::None;
  stayOnTop = true;
  fullScreen = true;
  hidePointerWhenIdle = true;
  color = kBlack;
  caption = "Korvalen";
  videoWindow_->SetFilterGraph(filterGraph_.get());
  filterGraph_->onGraphComplete = [this] { FilterGraphGraphComplete(); };
  onShow = [this] { FormShow(); };
  onCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
  onHide = [this] { FormHide(); };
  // VideoWindowKeyDown, VideoWindowMouseDown, VideoWindowMouseWheel and the window's
  // dialog-key handler: the video window covers the whole form, so its input is the form's.
  ConnectInput(*this, [this](std::uint16_t code) { DoKey(code); });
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
  const Rect m = Monitors::Bounds(Monitors::ExistingOrFirst(monitor));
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

void PlayerForm::DoKey(std::uint16_t code) {
  if (keyMap == nullptr) return;
  const std::string word = LookupCommand(*keyMap, code);
  if (word == "PLAY") {
    if (paused_) {
      paused_ = false;
      filterGraph_->Run();
    } else {
      paused_ = true;
      filterGraph_->Pause();
    }
  } else if (word == "STOP") {
    modalResult = ModalResult::Ok;
  } else if (word == "VOLUP" || word == "VOLDOWN") {
    int level = 0;
    if (filterGraph_->GetVolume(level))
      filterGraph_->SetVolume(VolumeAfterStep(level, word == "VOLUP"));
  } else if (word == "FLUSHRW") {
    Skip(false);
  } else if (word == "FLUSHFF") {
    Skip(true);
  }
}

void PlayerForm::Skip(bool forward) {
  std::int64_t current = 0, stop = 0;
  if (!filterGraph_->GetPositions(current, stop)) return;
  filterGraph_->SetPositions(SkipTarget(current, flushSec, forward));
}

}  // namespace kv
