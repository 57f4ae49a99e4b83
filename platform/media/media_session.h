// The media graph: one libmpv player instance that renders one local file at a time, driven
// through activate, clear, render, run, pause, volume level, positions and completion.
//
// Threads: every member is called on the user-interface thread. libmpv decodes on threads
// of its own; its events are fetched on the user-interface thread only (through a Wakeup
// posted by libmpv's wake-up callback), so OnGraphComplete runs there too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/types.h"

struct mpv_handle;  // Only the video window, inside the platform, touches the handle.

namespace kv {

// A failed graph operation. The message is libmpv's text for the error code followed by the
// code as a 32-bit value in eight upper-case hex digits: "loading failed ($FFFFFFF3).".
class MediaError : public Error {
 public:
  explicit MediaError(int code);
  int Code() const { return code_; }
  static std::string MessageFor(int code);

 private:
  int code_;
};

// Volume level 0..10000 (10000 is full volume) as the gain in decibels it stands for:
// (level - 10000) / 100 dB.
double LevelToDecibels(int level);
// libmpv's `volume` property for a level. libmpv applies (volume / 100)^3 to the amplitude,
// so a gain of g dB is volume = 100 * 10^(g / 60): 10000 gives 100, 9000 about 68.1, 0 about
// 2.15 (-100 dB).
double LevelToMpvVolume(int level);
// Media positions travel in units of 100 ns; libmpv speaks seconds.
std::int64_t SecondsToRefTime(double seconds);
double RefTimeToSeconds(std::int64_t units);

class MediaSession {
 public:
  MediaSession();
  ~MediaSession();
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  // Raised on the user-interface thread when the rendered file has played to its end;
  // never for a stop, a clear or a failure. The handler may clear or deactivate the graph.
  std::function<void()> onGraphComplete;

  // Activating makes a fresh player instance (attached to the video window, if one is set);
  // deactivating destroys it with everything it held. Both do nothing when the state is
  // already the one asked for. Activation throws MediaError when libmpv refuses.
  void SetActive(bool active);
  bool Active() const;

  // Stops playback; the graph stays active and empty. Nothing on an inactive graph.
  void ClearGraph();

  // Opens `path` and returns once it is loaded, paused on its first frame, so that Run
  // starts it. Only an absolute path of a regular file is accepted; the file is never
  // allowed to lead the player elsewhere (playlists, references, URLs): such a file fails
  // like one that no decoder reads. Waits on the calling thread, handling only the player's
  // own events and drawing the video window's frames (the player holds its first frame
  // until it is drawn). Throws MediaError on failure, and on an inactive graph.
  void RenderFile(const std::string& path);

  // Start or pause playback. Nothing on an inactive graph.
  void Run();
  void Pause();
  // True while paused, or when nothing plays (inactive, idle, ended).
  bool Paused() const;

  // Whether the loaded file plays a sound track.
  bool HasAudio() const;
  // The last level set (10000 after rendering); false without sound.
  bool GetVolume(int& level) const;
  // Refuses (false, no change) a level outside 0..10000 or a file without sound.
  bool SetVolume(int level);

  // Current position and duration in 100 ns units; false when nothing seekable is loaded.
  // Right after SetPositions the current position is the one asked for.
  bool GetPositions(std::int64_t& current, std::int64_t& stop) const;
  // Absolute, exact seek; the stop position stays. A position past the end is passed on
  // as it is (playback then ends). False when refused or nothing seekable is loaded.
  bool SetPositions(std::int64_t current);

  // Fetches and handles every pending player event now. The wake-up does this on the
  // user-interface thread; a test without a message loop calls it itself.
  void ProcessEvents();

  // Options applied after the defaults at every activation (tests: vo=null, ao=null).
  static void SetTestOptions(std::vector<std::pair<std::string, std::string>> options);
  // The libmpv options every graph starts with (benchmarks start a bare handle the same way).
  static std::span<const std::pair<const char*, const char*>> DefaultOptions();

  // Platform internals: the video window plugs its renderer in here.
  class VideoSink {
   public:
    virtual ~VideoSink() = default;
    // After the handle is initialised, before any file is loaded.
    virtual void Attach(mpv_handle* handle) = 0;
    // Before the handle is destroyed.
    virtual void Detach() = 0;
    // The graph is being destroyed; the sink must forget it.
    virtual void GraphGone() = 0;
    // Called on the user-interface thread while the graph waits for the player (opening a
    // file, seeking): the player's video output holds each frame until it is drawn, so a
    // frame it announced must be drawn now, not after the wait. Draws nothing when no new
    // frame is ready; never shows anything on a hidden window.
    virtual void DrawPending() = 0;
  };
  // The sink is not owned; it unlinks itself (SetVideoSink(nullptr)) before it goes. A graph
  // destroyed first tells its sink (GraphGone), so either may go first.
  void SetVideoSink(VideoSink* sink);
  // Whether a file is loaded (the video window draws black otherwise).
  bool Loaded() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
