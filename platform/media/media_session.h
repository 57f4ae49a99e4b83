// The media session: one libmpv player instance that plays one local file at a time, driven
// through start, stop, open, play, pause, volume, position, seek and the end of the clip.
//
// Threads: every member is called on the user-interface thread. libmpv decodes and reads on
// threads of its own; its events are fetched on the user-interface thread only (through a
// Wakeup posted by libmpv's wake-up callback), so onEnded runs there too. Nothing here waits
// for a file on the user-interface thread: opening looks at the file on a thread of its own
// and waits for the player while the message loop turns, and a shutdown leaves a teardown
// stuck on a share that stopped answering to its own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/types.h"
#include "platform/media/playback_settings.h"
#include "platform/media/volume.h"

struct mpv_handle;  // Only the video window, inside the platform, touches the handle.

namespace kv {

// A failed media operation. The message is libmpv's text for the error code followed by the
// code as a 32-bit value in eight upper-case hex digits: "loading failed ($FFFFFFF3).".
class MediaError : public Error {
 public:
  explicit MediaError(int code);
  int Code() const { return code_; }
  static std::string TextFor(int code);

 private:
  int code_;
};

// libmpv's `volume` property for a gain. libmpv applies (volume / 100)^3 to the amplitude,
// so a gain of g dB is volume = 100 * 10^(g / 60): 0 dB gives 100, -10 dB about 68.1,
// -100 dB about 2.15.
double MpvVolume(Decibels gain);
// Media time (positions, durations, skips) travels as microseconds; libmpv speaks seconds.
// Seconds are rounded to the nearest microsecond.
std::chrono::microseconds FromMpvSeconds(double seconds);
double MpvSeconds(std::chrono::microseconds time);

// One audio or subtitle track of the open file, as the file names it.
struct MediaTrack {
  std::int64_t id = 0;   // libmpv's track number, from 1
  std::string language;  // e.g. "jpn"; empty when the file gives none
  std::string title;     // empty when the file gives none
};

class MediaSession {
 public:
  MediaSession();
  ~MediaSession();
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  // Raised on the user-interface thread when the open file has played to its end; never
  // for a stop, a shutdown or a failure. The handler may stop or shut down the session.
  std::function<void()> onEnded;

  // Starting makes a fresh player instance (attached to the video window, if one is set);
  // shutting down destroys it with everything it held, on a thread of its own, and returns
  // at once: an instance whose reads are stuck on a share goes whenever they end (or with
  // the process). Start waits a few hundred milliseconds at most for the last instance to
  // go only where that one had a sound device to itself (ALSA without a sound server), and
  // so does the session's end. Neither does anything when the session is already in the
  // state asked for. Start throws MediaError when libmpv refuses.
  void Start();
  void Shutdown();
  bool Started() const;

  // Stops playback and unloads the file; the session stays started. Nothing on a session
  // that is not started.
  void Stop();

  // Opens `path` and returns once it is loaded, paused on its first frame, so that Play
  // starts it. Only an absolute path of a regular file is accepted; the file is never
  // allowed to lead the player elsewhere (playlists, references, URLs): such a file fails
  // like one that no decoder reads. Same-named .srt and .ass files beside it that are regular
  // files are handed to the player as its subtitles. Waits while turning the message loop (a nested
  // one): the forms keep painting, the video window draws the frames the player announces (it holds
  // its first frame until it is drawn), and keys arrive; the session's own event processing
  // (onEnded) waits until the call returns. Returns false when Interrupt or the application's end
  // cut the wait short: the file may still be loading, and Stop or Shutdown drops it. Throws
  // MediaError on failure, and on a session not started. `start` is where playback begins (the
  // first picture is the one there); zero or a negative value start at the beginning, one past the
  // end ends the file at once.
  bool Open(const std::string& path, std::chrono::microseconds start = {});
  // Ends a wait of Open or Seek under way (called from a handler its message loop runs, a
  // key's, say): the call returns at once.
  void Interrupt();

  // Start or pause playback. Nothing on a session not started.
  void Play();
  void Pause();
  // True while paused, or when nothing plays (not started, nothing open, ended).
  bool Paused() const;

  // Whether the open file plays a sound track.
  bool HasAudio() const;
  // The last volume set (full volume after opening); none without sound.
  std::optional<Decibels> Volume() const;
  // Refuses (false, no change) a volume that is not playable (IsPlayableVolume) or a file
  // without sound.
  bool SetVolume(Decibels volume);

  // The current position and the length of the open file; none when nothing seekable is
  // open. Right after Seek the position is the one asked for.
  std::optional<std::chrono::microseconds> Position() const;
  std::optional<std::chrono::microseconds> Duration() const;
  // The open file's frame rate in hertz (the container's, else the one libmpv measures from
  // the pictures); none when nothing is loaded or the file does not tell.
  std::optional<double> FrameRate() const;
  // Absolute, exact seek, waiting for its picture as Open does (Interrupt ends the wait). A
  // position past the end is passed on as it is (playback then ends). False when refused (a
  // negative position, say) or nothing seekable is open.
  bool Seek(std::chrono::microseconds position);

  // Selects the open file's next audio track, the first after the last; the track now
  // playing, none when the file has no sound (or libmpv refused). Neither call throws.
  std::optional<MediaTrack> NextAudioTrack();
  // Selects the next subtitle track; after the last none is shown, after none the first
  // again. The track now shown, none when none is. Subtitles in the file and a same-named
  // .srt or .ass file beside it (found by Open) count; at opening libmpv picks as it does by
  // default.
  std::optional<MediaTrack> NextSubtitleTrack();

  // Whether a clip that plays to its end stays loaded, paused on its last picture, which the
  // video window keeps drawing until Stop (a box shown over it, say); onEnded is raised as
  // without it. Off at start; takes effect at once, for the clip open too.
  void SetHoldLastPicture(bool hold);
  // How the instances started from now on decode and where their sound goes.
  void SetPlayback(const PlaybackSettings& playback);
  // Night mode: the sound's loud passages compressed and its quiet ones lifted
  // (kNightModeFilter), at once and in every instance started later; off at first. Never
  // throws: a refusal of libmpv's leaves the sound as it was.
  void SetNightMode(bool on);
  bool NightMode() const;
  // The API decoding the open clip's picture in hardware; none in software, or when nothing
  // is loaded.
  std::optional<std::string> HardwareDecoder() const;

  // The on-screen display drawn over the video by libmpv (in either output): off at start.
  // While off the two calls below show nothing. None of the three throws.
  void SetOnScreenDisplay(bool on);
  // A short text, gone after about 1.5 s.
  void ShowText(const std::string& text);
  // The position and the length with a bar (and the pause sign when paused), and `note` on
  // a line below, gone the same.
  void ShowProgress(std::string_view note = {});

  // Fetches and follows every pending player event now. The wake-up does this on the
  // user-interface thread; a test without a message loop calls it itself. A loaded file that
  // fails (a read of its share failed, a decoder gave up) is thrown as MediaError, once; the
  // message loop hands it to the application's error handling, as a failed open's is.
  void ProcessEvents();

  // Options applied after the defaults at every start (tests: vo=null, ao=null).
  static void SetTestOptions(std::vector<std::pair<std::string, std::string>> options);
  // The libmpv options every session starts with (benchmarks start a bare handle the same
  // way).
  static std::span<const std::pair<const char*, const char*>> DefaultOptions();

  // Platform internals: the video window plugs its renderer in here.
  class VideoOutput {
   public:
    virtual ~VideoOutput() = default;
    // After the handle is initialised, before any file is loaded.
    virtual void Attach(mpv_handle* handle) = 0;
    // Before the handle is destroyed.
    virtual void Detach() = 0;
    // Whether the attached picture goes through OpenGL (decoded frames then need no copy).
    virtual bool DrawsThroughGl() const = 0;
    // The session is being destroyed; the output must forget it.
    virtual void SessionGone() = 0;
  };
  // The output is not owned; it unlinks itself (SetVideoOutput(nullptr)) before it goes. A
  // session destroyed first tells its output (SessionGone), so either may go first.
  void SetVideoOutput(VideoOutput* output);
  // Whether a file is loaded (the video window draws black otherwise).
  bool Loaded() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
