// What the program shows the desktop through MPRIS (the media-player interface of the session
// bus), in MPRIS's own units, and the rules the service derives from it: the position now,
// which properties changed, whether the position jumped.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

enum class PlaybackStatus : std::uint8_t { Stopped, Playing, Paused };

// MPRIS's word for a status: "Stopped", "Playing", "Paused".
const char* PlaybackStatusWord(PlaybackStatus status);

struct MprisState {
  PlaybackStatus status = PlaybackStatus::Stopped;
  // An object path naming the clip shown; empty while none is (MPRIS's NoTrack is sent then).
  std::string trackId;
  std::string title;
  std::string url;
  std::optional<std::chrono::microseconds> length;
  // The position read at `takenAt`; while playing it advances from there in real time.
  std::optional<std::chrono::microseconds> position;
  std::chrono::steady_clock::time_point takenAt{};
  double volume = 1.0;  // 0 silent .. 1 full
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  bool canGoNext = false;
  bool canGoPrevious = false;
};

// The object path MPRIS names "no track" by.
inline constexpr const char* kNoTrackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The position at `now`: the one read, plus the time since while playing, never past the
// length; zero when none is known.
std::chrono::microseconds PositionAt(const MprisState& state,
                                     std::chrono::steady_clock::time_point now);

// The player interface's properties (org.mpris.MediaPlayer2.Player) whose values differ
// between the two states, by their MPRIS names. Position is never among them: MPRIS sends no
// change of it (clients read it, and Seeked tells a jump).
std::vector<const char*> ChangedPlayerProperties(const MprisState& before, const MprisState& after);

// How far the position may stray from where playing alone would have taken it before it
// counts as a jump (a seek): more than a position read in whole seconds may lag, less than
// the skips people use.
inline constexpr std::chrono::milliseconds kJumpTolerance{1500};

// Whether the position of the same clip went elsewhere than playing moves it (a seek, a
// skip, a resume): MPRIS's Seeked signal.
bool PositionJumped(const MprisState& before, const MprisState& after);

// What a remote asks of the player, already in MPRIS's terms; carried out on the
// user-interface thread.
struct MprisRequest {
  enum class Kind : std::uint8_t {
    PlayPause,
    Play,
    Pause,
    Stop,
    Next,
    Previous,
    Seek,         // by `time`, relative
    SetPosition,  // to `time` in the clip `trackId`
    SetVolume,    // to `volume`
  };
  Kind kind = Kind::PlayPause;
  std::chrono::microseconds time{};
  std::string trackId;
  double volume = 0;
};

}  // namespace kv
