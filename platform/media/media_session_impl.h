// The media session's state, grouped by how long each part lives, and the helpers its files
// share (media_session.cpp: the calls; media_events.cpp: the events and the waits). Internal
// to the media layer.
#pragma once

#include <mpv/client.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/background.h"
#include "platform/framework/wakeup.h"
#include "platform/media/clip_stream.h"
#include "platform/media/media_session.h"
#include "platform/media/mpv_options.h"
#include "platform/media/mpv_teardown.h"

namespace kv {

// What the session knows of the clip open in the handle. It all goes at once (a stop, the
// handle going or coming), so a new clip starts from these values.
struct OpenClip {
  std::shared_ptr<ClipReads> reads;  // what the clip's streams found
  std::string expectedPath;          // the only address the player may open: the clip's
  std::int64_t entryId = 0;          // playlist entry of the open file; 0 when none
  bool loaded = false;
  bool refused = false;  // the file tried to lead the player elsewhere
  bool hasAudio = false;
  bool endPending = false;  // an end of file seen while waiting, not yet reported
  bool endHeld = false;     // played to its end and held on its last picture (holdLastPicture)
  int failurePending = 0;   // the loaded file failed (libmpv's error code), not yet reported
  Decibels volume = kFullVolume;
};

// The wait of an Open or a Seek, for its picture.
struct PictureWait {
  bool waiting = false;      // a wait turns the message loop; ProcessEvents stands aside
  bool restarted = false;    // the first picture (or the seeked-to one) is ready
  bool interrupted = false;  // Interrupt ended the wait
};

struct MediaSession::Impl {
  explicit Impl(MediaSession& o) : owner(o), wakeup([this] { owner.ProcessEvents(); }) {}

  // For the session's life.
  MediaSession& owner;
  Wakeup wakeup;
  VideoOutput* output = nullptr;
  SessionChoices choices;      // the on-screen display, night mode, decoding and sound device
  std::string deviceReported;  // the missing sound device stderr was told of
  // The last handle's teardown, and whether that handle had a sound device opened for itself
  // alone (ALSA's, without a sound server): the next handle cannot open it before it is free.
  std::shared_ptr<Teardown> teardown;
  bool teardownHoldsDevice = false;
  // A clip's end keeps it loaded, paused on its last picture (libmpv's keep-open), until Stop.
  bool holdLastPicture = false;

  // Per handle, from Start to Shutdown. The open clip is read through a protocol of the
  // handle's own (clip_stream.h), so a read that failed is known when the player reports the
  // file's end. The generation is bumped whenever the handle goes or comes, so an event loop
  // notices that a handler replaced the handle under it.
  mpv_handle* mpv = nullptr;
  std::unique_ptr<ClipProtocol> protocol;
  std::uint64_t generation = 0;

  // Per clip, and per wait.
  OpenClip clip;
  PictureWait wait;

  // The one reset of the clip's state: a stop forgets the clip; the handle's going or coming
  // (Forget) forgets it too and starts a new generation.
  void ForgetClip() { clip = OpenClip{}; }
  void Forget() {
    ++generation;
    ForgetClip();
  }
  // A wait starts: a picture or an interruption seen before belongs to another.
  void StartWait() {
    wait.restarted = false;
    wait.interrupted = false;
  }

  static void Check(int rc) {
    if (rc < 0) throw MediaError(rc);
  }
  // Every libmpv command goes through here: its words, without the closing null. libmpv's
  // code (negative for a failure); with `answer`, libmpv writes the command's answer there.
  int Command(std::initializer_list<const char*> words, mpv_node* answer = nullptr) const;
  // Stops whatever the player was led to, and empties its playlist.
  void Refuse();

  // The session's decoding and sound device on a handle just initialised, its picture output
  // attached.
  void ApplyPlayback();
  // Sets libmpv's volume for a gain; libmpv's code.
  int SetMpvVolume(Decibels volume);
  // Loads the clip at `path` paused, from `start`, with `subtitles`, as the clip's only
  // address; throws MediaError when libmpv refuses.
  void Load(const std::string& path, std::chrono::microseconds start,
            const std::vector<std::string>& subtitles);

  // Whether the loaded file allows seeking: positions and seeks need it.
  bool Seekable() const;
  // A time property of a loaded, seekable file; none otherwise.
  std::optional<std::chrono::microseconds> SeekableTime(const char* name) const;

  // media_events.cpp: follows one event; true when it is the end of the open file by EOF. A
  // loaded file that ends in an error, or whose end came from a read that failed (libmpv
  // reports a read error as the end of the file), is a failure instead, kept in the clip.
  bool Follow(const mpv_event& ev);
  // The end of a clip held on its last picture (holdLastPicture), told by "eof-reached".
  bool FollowHeldEnd(const mpv_event_property& property);
  // Waits for the picture of the file being opened or seeked in: until `restarted` follows
  // `loaded`. Opening takes what it takes, as any synchronous open does; once the file is
  // loaded its picture gets a few seconds. The message loop turns meanwhile, so the window
  // keeps painting, the frames the player announces are drawn, and a key can end the wait
  // (Interrupt); the session's own event processing stands aside, and every player event is
  // followed here, then shown to `seen`, which may throw or return false to end the wait
  // early. False when the wait was interrupted, or the application is ending.
  bool WaitForPicture(const std::function<bool(const mpv_event&)>& seen);
  // The wait of Open for the clip's first picture. A failure, a redirection or an end
  // without the file loaded stops the clip and throws MediaError; a clip that ends while
  // loading ends the wait, its end reported from the session's event processing.
  bool WaitForFirstPicture();
  // Reports the log messages still queued and drops the other events (before the handle goes).
  void DrainEvents();

  // Runs `call` (a file-system call that may block on a share) on a thread of its own while
  // the message loop turns; its result, or none when the wait was interrupted.
  template <class T>
  std::optional<T> CallOffThread(std::function<T()> call) {
    // The end's wake-up only ends the loop's wait for events.
    BackgroundCall<T> job(std::move(call), {});
    if (!Application::Current()->ProcessUntil([&] { return job.Finished() || wait.interrupted; }) ||
        !job.Finished())
      return std::nullopt;
    return std::move(*job.Result());
  }
};

// The failure an end of file reports: libmpv's error, or a loading failure when it gives none.
int EndFailure(const mpv_event_end_file& end);

}  // namespace kv
