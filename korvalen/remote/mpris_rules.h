// How the program shows itself to MPRIS and obeys it: the remote state in MPRIS's units, and
// an MPRIS request as the command words of the window shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvalen/remote/remote_control.h"
#include "platform/mpris/mpris_state.h"

namespace kv {

// The player's volume on MPRIS's scale: -100 dB (its quietest) is 0.0, 0 dB (full) 1.0, its
// 10 dB steps a tenth each; a gain outside the player's range is clamped into it.
double MprisVolume(double volumeDb);

// How many VOLUP (positive) or VOLDOWN (negative) steps take the player from `volumeDb` to
// the step nearest `mprisVolume` (clamped to 0..1).
int VolumeStepsTo(double volumeDb, double mprisVolume);

// The object path naming the `number`th clip shown since the start (from 1).
std::string TrackIdFor(std::uint64_t number);

// Whether the remote state shows a clip: the player, or a box over it.
bool ShowsClip(const RemoteState& state);

// The state MPRIS is shown: Stopped while no clip is (the list, a box over it), Playing or
// Paused as the player is (also under a box), the clip's title the list's text for it; the
// player alone takes commands, a clip of known length alone seeks, and skips with Next and
// Previous while Play_Next is off; with it on, those go to the folder's next and previous
// video files, where there are. `trackId` names the clip, `takenAt` is when the state was
// read.
MprisState MprisStateOf(const RemoteState& state, const std::string& trackId,
                        std::chrono::steady_clock::time_point takenAt);

// The neighbour Next or Previous plays with Play_Next on; none for another request, with
// Play_Next off, without that neighbour, or outside the player.
std::optional<RemoteNeighbour> NeighbourFor(const MprisRequest& request, const RemoteState& state);

// The player's command words a request gives (Seek and SetPosition give none: they seek;
// nor do Next and Previous with Play_Next on); none for a request the window shown does not
// take (Play in the list, say).
std::vector<std::string> WordsFor(const MprisRequest& request, const RemoteState& state);

// Where Seek and SetPosition take the clip shown as `shown` at `now`; none when the request
// is to be ignored (MPRIS: SetPosition of another clip, or outside the clip's length). A
// relative seek lands never before the start; past the end it is passed on, as a skip is.
std::optional<std::chrono::microseconds> SeekTargetFor(const MprisRequest& request,
                                                       const MprisState& shown,
                                                       std::chrono::steady_clock::time_point now);

}  // namespace kv
