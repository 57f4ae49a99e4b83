// The list's shows of the player and its boxes: a clip, the clips that follow it with
// Play_Next on, and the boxes' set-up from the configuration.
#include <chrono>
#include <optional>

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/dialog/next_episode_box.h"
#include "korvalen/list/list_form.h"
#include "korvalen/player/player_form.h"

namespace kv {

void ListForm::Play(const ListEntry& item) {
  GetCanvas().brush.fill = Fill::Solid;
  GetCanvas().brush.color = kBlack;
  GetCanvas().pen.stroke = Stroke::None;
  GetCanvas().FillArea({0, 0, Width(), Height()});
  // By name: the player's nested loops may bring a new listing of the folder.
  std::string name = item.name;
  ModalResult result = ShowPlayer(name);
  // Each neighbour in a show of its own, as if it had been chosen in the list; the cursor
  // follows the clip played.
  for (PlayerForm::Follow follow; (follow = player_.Following()) != PlayerForm::Follow::None;) {
    // The neighbour is looked up by name on each pass, because a listing that arrives during a
    // show can replace list_ and shift the entries. Without a list, or without a neighbour on that
    // side, the chain ends.
    const std::optional<std::size_t> index =
        list_ ? NeighbourFile(name, follow == PlayerForm::Follow::Next) : std::nullopt;
    if (!index) break;
    name = list_->Name(*index);
    PlaceCursorOn(name);
    result = ShowPlayer(name);
  }
  // Done again after the last show, since a listing that arrived meanwhile may have moved the clip
  // to another index.
  PlaceCursorOn(name);
  if (result == ModalResult::PlayedToEnd)
    keysDroppedUntil_ = std::chrono::steady_clock::now() + kKeysDroppedAfterClipEnd;
}

ModalResult ListForm::ShowPlayer(const std::string& name) {
  player_.clipPath = PathOf(ListEntry{{}, name, false});
  player_.monitorIndex = config_.monitor;
  player_.skipStep = config_.player.skip;
  // The bindings and the resume store are lent as pointers to what this form holds, so both must
  // stay in place while the player is shown.
  player_.keyBindings = &config_.player.keys;
  player_.resumeStore = resume_.get();
  player_.onScreenDisplay = config_.player.onScreenDisplay;
  player_.matchRefreshRate = config_.player.matchRefreshRate;
  player_.language = config_.language;
  player_.playback = config_.player.playback;
  // The same player form serves each show, so both are cleared first; otherwise a clip without a
  // next file would keep the callback of the one before.
  player_.neighbours = {};
  player_.askPlayNext = nullptr;
  if (config_.player.playNext && list_) {
    const std::optional<std::size_t> next = NeighbourFile(name, true);
    player_.neighbours = {NeighbourFile(name, false).has_value(), next.has_value()};
    // The next entry's text is copied into the callback now: list_ may be replaced before the
    // player calls it, and the index would then mean another entry.
    if (next)
      player_.askPlayNext = [this, text = std::string(list_->Text(*next))] {
        return AskPlayNext(text);
      };
  }
  return player_.ShowModal();
}

// Callers check list_ first; it is dereferenced here without a test.
std::optional<std::size_t> ListForm::NeighbourFile(const std::string& name, bool forward) const {
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < list_->size() && !at; ++i)
    if (!list_->IsDir(i) && list_->Name(i) == name) at = i;
  if (!at) return std::nullopt;
  const auto isFile = [this](std::size_t i) { return !list_->IsDir(i) && !list_->Name(i).empty(); };
  if (forward) {
    for (std::size_t i = *at + 1; i < list_->size(); ++i)
      if (isFile(i)) return i;
  } else {
    // Comparing before decrementing keeps the unsigned index in range inside the body: from entry
    // 2 it looks at 1 and 0, from entry 0 at nothing.
    for (std::size_t i = *at; i-- > 0;)
      if (isFile(i)) return i;
  }
  return std::nullopt;
}

void ListForm::PlaceCursorOn(const std::string& name) {
  if (!list_) return;
  for (std::size_t i = 0; i < list_->size(); ++i) {
    if (list_->IsDir(i) || list_->Name(i) != name) continue;
    const auto count = static_cast<std::int32_t>(list_->size());
    // SettleCursor takes a distance, not a target: with the cursor on 4 and the file at 7 it gets
    // 3.
    SettleCursor(cursor_, static_cast<std::int32_t>(i) - cursor_.cursor, count, config_.list.rows);
    return;
  }
}

bool ListForm::AskPlayNext(std::string nextText) {
  SetUpBox(nextEpisodeBox_);
  nextEpisodeBox_.playerKeys = &config_.player.keys;
  nextEpisodeBox_.dialogKeys = &config_.dialog.keys;
  nextEpisodeBox_.language = config_.language;
  nextEpisodeBox_.nextText = std::move(nextText);
  return nextEpisodeBox_.ShowModal() == ModalResult::Ok;
}

void ListForm::SetUpBox(PromptBox& box) const {
  box.monitor = config_.monitor;
  box.margin = config_.dialog.margin;
  box.fontName = config_.dialog.fontName;
  box.fontSize = config_.dialog.fontSize;
  box.fontColor = config_.dialog.fontColor;
  box.backColor = config_.dialog.backColor;
  box.borderColor = config_.dialog.borderColor;
}

ModalResult ListForm::ShowDialog(std::string prompt) {
  SetUpBox(deleteDialog_);
  deleteDialog_.keyBindings = &config_.dialog.keys;
  deleteDialog_.prompt = std::move(prompt);
  return deleteDialog_.ShowModal();
}

}  // namespace kv
