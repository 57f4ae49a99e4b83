// PlayerForm: plays one file over the whole configured monitor and obeys the play keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "keys/keys.h"
#include "platform/framework/form.h"

namespace kv {

class MediaSession;
class VideoRenderer;

class PlayerForm : public Form {
 public:
  PlayerForm();
  ~PlayerForm() override;

  // Written by the selector before each show.
  std::string fileName;  // full path
  std::int32_t monitor = 0;
  std::int32_t flushSec = 0;
  const KeyMap* keyMap = nullptr;  // borrowed from the configuration, read while shown

  void DoKey(std::uint16_t code);

  // For tests: the graph this window plays through and whether PLAY paused it.
  MediaSession& FilterGraph() { return *filterGraph_; }
  bool Paused() const { return paused_; }

 private:
  void FormShow();
  void FormCloseQuery(bool& canClose);
  void FormHide();
  void FilterGraphGraphComplete();
  void Skip(bool forward);
  void TearDown();

  std::unique_ptr<MediaSession> filterGraph_;
  std::unique_ptr<VideoRenderer> videoWindow_;
  bool paused_ = false;
};

}  // namespace kv
