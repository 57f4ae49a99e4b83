/*
 * Passes remote states out to the MPRIS service through Show and brings its requests back through
 * Carry. Show keeps what it published in shown_, and Carry measures seeks against that.
 */
#include "korvalen/remote/mpris_remote.h"

#include "korvalen/remote/mpris_rules.h"

namespace kv {

MprisRemote::MprisRemote(RemoteControl& remote)
    : remote_(remote),
      service_(std::make_unique<MprisService>(
          "korvalen", "Korvalen", [this](const MprisRequest& request) { Carry(request); })) {
  Show(*remote_.State());
  listener_ = remote_.AddListener([this](const RemoteState& state) { Show(state); });
}

MprisRemote::~MprisRemote() {
  remote_.RemoveListener(listener_);
}

void MprisRemote::Show(const RemoteState& state) {
  // Each show of the player is a clip of its own, the same file played again included.
  const bool showsClip = ShowsClip(state);
  // A box over the player keeps the url, so the number stays; closing the player empties it, and
  // the next show counts anew.
  if (showsClip && (clipUrl_.empty() || clipUrl_ != state.clip.url)) ++clips_;
  clipUrl_ = showsClip ? state.clip.url : std::string();
  shown_ = MprisStateOf(state, TrackIdFor(clips_), std::chrono::steady_clock::now());
  service_->Publish(shown_);
}

void MprisRemote::Carry(const MprisRequest& request) {
  const std::shared_ptr<const RemoteState> state = remote_.State();
  // The order matters: a seek, then a neighbour, and only then command words.
  if (const auto target = SeekTargetFor(request, shown_, std::chrono::steady_clock::now())) {
    remote_.SeekTo(*target);
    return;
  }
  if (const auto neighbour = NeighbourFor(request, *state)) {
    remote_.PlayNeighbour(*neighbour);
    return;
  }
  for (const std::string& word : WordsFor(request, *state)) remote_.Run(word);
}

}  // namespace kv
