/*
 * Translates between the remote state and MPRIS without keeping any state of its own. MprisStateOf
 * makes what the desktop sees. In the other direction a request is offered to SeekTargetFor,
 * NeighbourFor and WordsFor, which are cut so that at most one of them has an answer for it.
 */
#include "korvalen/remote/mpris_rules.h"

#include <algorithm>
#include <cmath>

#include "korvalen/player/play_rules.h"

namespace kv {
namespace {

constexpr double kRange = kFullVolume.Value() - kQuietestVolume.Value();
constexpr double kStepsInRange = kRange / kVolumeStep.Value();

}  // namespace

// Linear in decibels: the quietest volume is 0 and full volume 1, with anything beyond clamped.
double MprisVolume(double volumeDb) {
  return std::clamp((volumeDb - kQuietestVolume.Value()) / kRange, 0.0, 1.0);
}

int VolumeStepsTo(double volumeDb, double mprisVolume) {
  // Both volumes are rounded to whole steps before subtracting. With 20 steps in the range, going
  // from 0.5 to 0.72 gives round(14.4) - 10 = 4 steps up; a negative result means down.
  const double target = std::round(std::clamp(mprisVolume, 0.0, 1.0) * kStepsInRange);
  const double now = std::round(MprisVolume(volumeDb) * kStepsInRange);
  return static_cast<int>(target - now);
}

std::string TrackIdFor(std::uint64_t number) {
  return "/org/korvalen/clip/" + std::to_string(number);
}

bool ShowsClip(const RemoteState& state) {
  // A box over the list has no clip url, so it does not count as showing a clip.
  return state.window == RemoteWindow::Player ||
         (state.window == RemoteWindow::Box && !state.clip.url.empty());
}

MprisState MprisStateOf(const RemoteState& state, const std::string& trackId,
                        std::chrono::steady_clock::time_point takenAt) {
  MprisState s;
  s.takenAt = takenAt;
  if (!ShowsClip(state)) return s;
  const RemoteClip& clip = state.clip;
  s.status = clip.paused ? PlaybackStatus::Paused : PlaybackStatus::Playing;
  s.trackId = trackId;
  // The list shows a file by its name up to its extension's dot: so does MPRIS.
  s.title = clip.title.substr(0, clip.title.rfind('.'));
  s.url = clip.url;
  s.length = clip.duration;
  s.position = clip.position;
  s.volume = MprisVolume(clip.volumeDb);
  const bool commands = state.window == RemoteWindow::Player;
  s.canPlay = s.canPause = commands;
  // Without neighbours, next and previous skip within the clip, so like seeking they need a known
  // duration. With neighbours the block below replaces both flags, and the duration no longer
  // matters.
  s.canSeek = s.canGoNext = s.canGoPrevious = commands && clip.duration.has_value();
  if (clip.neighbours) {
    s.canGoNext = commands && clip.neighbours->next;
    s.canGoPrevious = commands && clip.neighbours->previous;
  }
  return s;
}

std::optional<RemoteNeighbour> NeighbourFor(const MprisRequest& request, const RemoteState& state) {
  if (state.window != RemoteWindow::Player || !state.clip.neighbours) return std::nullopt;
  const RemoteNeighbours& neighbours = *state.clip.neighbours;
  // When there is no clip on that side the result is nullopt, and WordsFor adds no skip either, so
  // the request does nothing.
  if (request.kind == MprisRequest::Kind::Next && neighbours.next) return RemoteNeighbour::Next;
  if (request.kind == MprisRequest::Kind::Previous && neighbours.previous)
    return RemoteNeighbour::Previous;
  return std::nullopt;
}

std::vector<std::string> WordsFor(const MprisRequest& request, const RemoteState& state) {
  if (state.window != RemoteWindow::Player) return {};
  // With Play_Next on, Next and Previous go to the neighbours (NeighbourFor), never skip.
  const bool skips = !state.clip.neighbours;
  using Kind = MprisRequest::Kind;
  switch (request.kind) {
    case Kind::PlayPause:
      return {"PLAY"};
    case Kind::Play:
      // Play and Pause share one word, so it is sent only when the paused state has to change.
      return state.clip.paused ? std::vector<std::string>{"PLAY"} : std::vector<std::string>{};
    case Kind::Pause:
      return state.clip.paused ? std::vector<std::string>{} : std::vector<std::string>{"PLAY"};
    case Kind::Stop:
      return {"STOP"};
    case Kind::Next:
      return skips ? std::vector<std::string>{"FLUSHFF"} : std::vector<std::string>{};
    case Kind::Previous:
      return skips ? std::vector<std::string>{"FLUSHRW"} : std::vector<std::string>{};
    case Kind::SetVolume: {
      const int steps = VolumeStepsTo(state.clip.volumeDb, request.volume);
      // One word for each step: -3 gives VOLDOWN three times, and 0 gives an empty list.
      return std::vector<std::string>(static_cast<std::size_t>(std::abs(steps)),
                                      steps > 0 ? "VOLUP" : "VOLDOWN");
    }
    case Kind::Seek:
    case Kind::SetPosition:
      break;
  }
  return {};
}

std::optional<std::chrono::microseconds> SeekTargetFor(const MprisRequest& request,
                                                       const MprisState& shown,
                                                       std::chrono::steady_clock::time_point now) {
  using std::chrono::microseconds;
  // Seek is relative to the position extrapolated to now and stops at zero: 5 seconds in, a
  // request for -10 seconds goes to the start.
  if (!shown.canSeek || !shown.length) return std::nullopt;
  if (request.kind == MprisRequest::Kind::Seek)
    return std::max(PositionAt(shown, now) + request.time, microseconds::zero());
  // An absolute position must name the track shown and lie within its length, so a late request
  // for the previous clip does not move this one.
  if (request.kind == MprisRequest::Kind::SetPosition && request.trackId == shown.trackId &&
      request.time >= microseconds::zero() && request.time <= *shown.length)
    return request.time;
  return std::nullopt;
}

}  // namespace kv
