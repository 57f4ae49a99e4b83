// The media graph over one libmpv handle.
#include "platform/media/media_session.h"

#include <mpv/client.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/framework/framework_state.h"
#include "platform/framework/wakeup.h"

namespace kv {

namespace {

// The player is a plain local-file player: no user configuration, scripts, on-screen
// controls, key bindings or network, and no file may lead it to open another resource.
constexpr std::pair<const char*, const char*> kDefaultOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"input-media-keys", "no"},
    {"input-terminal", "no"},
    {"cursor-autohide", "no"},
    {"terminal", "no"},
    {"ytdl", "no"},
    {"idle", "yes"},
    {"keep-open", "no"},
    {"osd-level", "0"},
    {"hwdec", "no"},
    {"gpu-hwdec-interop", "no"},  // no decoding in hardware, so no driver probing either
    {"vo", "libmpv"},
    // A machine without a sound device still plays the picture instead of failing.
    {"audio-fallback-to-null", "yes"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"use-filedir-conf", "no"},
    {"load-unsafe-playlists", "no"},
    {"prefetch-playlist", "no"},
    // References inside a file (playlists, chained demuxers) are never followed. The
    // player hands FFmpeg the opened file itself, so FFmpeg's demuxers need no protocol at
    // all: an empty whitelist (no protocol is called "none") also stops the ones that open
    // further files, such as a concat list naming a neighbouring clip.
    {"access-references", "no"},
    {"demuxer-lavf-o", "protocol_whitelist=[none]"},
    {"stream-lavf-o", "protocol_whitelist=[file]"},
};

// How long a seek or a newly loaded file may take to show its picture before the call
// stops waiting for it.
constexpr double kPictureWaitSeconds = 5.0;
// With a video window attached the wait turns at least this often to draw pending frames;
// libmpv also interrupts it when a frame is announced, so this only bounds a lost wake-up.
constexpr double kDrawTurnSeconds = 0.05;

void WakeupFromMpv(void* data) {
  static_cast<Wakeup*>(data)->Post();
}

}  // namespace

// ---- errors and arithmetic ----

std::string MediaError::MessageFor(int code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return std::string(mpv_error_string(code)) + " ($" + hex + ").";
}

MediaError::MediaError(int code) : Error(MessageFor(code)), code_(code) {}

double LevelToDecibels(int level) {
  return (level - 10000) / 100.0;
}

double LevelToMpvVolume(int level) {
  return 100.0 * std::pow(10.0, LevelToDecibels(level) / 60.0);
}

std::int64_t SecondsToRefTime(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * 1e7));
}

double RefTimeToSeconds(std::int64_t units) {
  return static_cast<double>(units) / 1e7;
}

// ---- the graph ----

struct MediaSession::Impl {
  explicit Impl(MediaSession& o) : owner(o), wakeup([this] { owner.ProcessEvents(); }) {}

  MediaSession& owner;
  mpv_handle* mpv = nullptr;
  // Bumped whenever the handle goes or comes, so an event loop notices that a handler
  // replaced the handle under it.
  std::uint64_t generation = 0;
  Wakeup wakeup;
  VideoSink* sink = nullptr;

  std::string expectedPath;  // the only file the player may open
  std::int64_t entryId = 0;  // playlist entry of the rendered file; 0 when none
  bool loaded = false;
  bool restarted = false;  // first picture (or the seeked-to one) is ready
  bool refused = false;    // the file tried to lead the player elsewhere
  bool hasAudio = false;
  bool completePending = false;  // an end of file seen while waiting synchronously
  int volume = 10000;

  // One turn of a synchronous wait: the next player event (or none after `timeout`
  // seconds; negative waits without bound), with any frame the video output holds drawn.
  const mpv_event* WaitEvent(double timeout) {
    if (sink != nullptr && (timeout < 0 || timeout > kDrawTurnSeconds)) timeout = kDrawTurnSeconds;
    const mpv_event* ev = mpv_wait_event(mpv, timeout);
    if (sink != nullptr) sink->DrawPending();
    return ev;
  }

  // Waits for the picture of the file being opened or seeked in: until `restarted` follows
  // `loaded`. Opening takes what it takes, as any synchronous open does; once the file is
  // loaded its picture gets kPictureWaitSeconds. Every event is handled, then shown to
  // `seen`, which may throw or return false to end the wait early.
  template <class Seen>
  void WaitForPicture(Seen seen) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    for (;;) {
      double timeout = -1;
      if (loaded) {
        if (deadline == Clock::time_point{})
          deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(kPictureWaitSeconds));
        timeout = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (timeout <= 0) return;
      }
      const mpv_event* ev = WaitEvent(timeout);
      if (Handle(*ev)) completePending = true;
      if (!seen(*ev)) return;
      if (loaded && restarted) return;
    }
  }

  void Check(int rc) const {
    if (rc < 0) throw MediaError(rc);
  }

  void SetOption(const char* name, const char* value) {
    const int rc = mpv_set_option_string(mpv, name, value);
    if (rc < 0) throw MediaError(rc);
  }

  void Command(std::initializer_list<const char*> args) const {
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    Check(mpv_command(mpv, argv.data()));
  }

  std::string StringProperty(const char* name) const {
    char* s = mpv_get_property_string(mpv, name);
    if (s == nullptr) return {};
    std::string result(s);
    mpv_free(s);
    return result;
  }

  // Stops whatever the player was led to, and empties its playlist.
  void Refuse() {
    refused = true;
    const char* stop[] = {"stop", nullptr};
    mpv_command(mpv, stop);
  }

  // Handles one event; returns true when it is the end of the rendered file by EOF.
  bool Handle(const mpv_event& ev) {
    switch (ev.event_id) {
      case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<const mpv_event_hook*>(ev.data);
        // A playlist or any other redirection asks to open a second resource; only the
        // rendered path itself may pass.
        if (StringProperty("stream-open-filename") != expectedPath || entryId == 0) Refuse();
        mpv_hook_continue(mpv, hook->id);
        return false;
      }
      case MPV_EVENT_FILE_LOADED:
        if (entryId != 0 && !refused) {
          if (StringProperty("path") == expectedPath) {
            loaded = true;
            restarted = false;  // a restart seen before belonged to the previous file
          } else {
            Refuse();
          }
        }
        return false;
      case MPV_EVENT_PLAYBACK_RESTART:
        restarted = true;
        return false;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
        if (end->playlist_entry_id != entryId || entryId == 0) return false;
        const bool eof = end->reason == MPV_END_FILE_REASON_EOF && loaded;
        loaded = false;
        entryId = 0;
        return eof;
      }
      default:
        return false;
    }
  }
};

MediaSession::MediaSession() : impl_(std::make_unique<Impl>(*this)) {}

MediaSession::~MediaSession() {
  SetActive(false);
  if (impl_->sink != nullptr) impl_->sink->GraphGone();
}

std::span<const std::pair<const char*, const char*>> MediaSession::DefaultOptions() {
  return kDefaultOptions;
}

void MediaSession::SetTestOptions(std::vector<std::pair<std::string, std::string>> options) {
  Framework().media.testOptions = std::move(options);
}

bool MediaSession::Active() const {
  return impl_->mpv != nullptr;
}

bool MediaSession::Loaded() const {
  return impl_->mpv != nullptr && impl_->loaded;
}

void MediaSession::SetActive(bool active) {
  Impl& d = *impl_;
  if (active == (d.mpv != nullptr)) return;
  ++d.generation;
  d.loaded = false;
  d.entryId = 0;
  d.hasAudio = false;
  d.completePending = false;
  if (!active) {
    if (d.sink != nullptr) d.sink->Detach();
    mpv_terminate_destroy(d.mpv);
    d.mpv = nullptr;
    return;
  }
  d.mpv = mpv_create();
  if (d.mpv == nullptr) throw MediaError(MPV_ERROR_NOMEM);
  try {
    for (const auto& [name, value] : kDefaultOptions) d.SetOption(name, value);
    for (const auto& [name, value] : Framework().media.testOptions)
      d.SetOption(name.c_str(), value.c_str());
    // Every file open passes through here first, redirections from playlists included.
    d.Check(mpv_hook_add(d.mpv, 0, "on_load", 0));
    mpv_set_wakeup_callback(d.mpv, WakeupFromMpv, &d.wakeup);
    d.Check(mpv_initialize(d.mpv));
    if (d.sink != nullptr) d.sink->Attach(d.mpv);
  } catch (...) {
    mpv_terminate_destroy(d.mpv);
    d.mpv = nullptr;
    throw;
  }
}

void MediaSession::SetVideoSink(VideoSink* sink) {
  Impl& d = *impl_;
  if (d.sink == sink) return;
  if (d.sink != nullptr && d.mpv != nullptr) d.sink->Detach();
  d.sink = sink;
  if (d.sink != nullptr && d.mpv != nullptr) d.sink->Attach(d.mpv);
}

void MediaSession::ClearGraph() {
  Impl& d = *impl_;
  if (d.mpv == nullptr) return;
  d.loaded = false;
  d.entryId = 0;
  d.hasAudio = false;
  d.completePending = false;
  d.Command({"stop"});
}

void MediaSession::RenderFile(const std::string& path) {
  Impl& d = *impl_;
  if (d.mpv == nullptr) throw MediaError(MPV_ERROR_UNINITIALIZED);
  ClearGraph();
  d.refused = false;
  d.restarted = false;
  d.volume = 10000;
  // Only an absolute path of a regular file: anything else could be taken for a URL, an
  // option, a device or a folder (which the player would list as a playlist), and a FIFO
  // would block this thread for good.
  struct stat st {};
  if (path.empty() || path.front() != '/' || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw MediaError(MPV_ERROR_LOADING_FAILED);

  d.Check(mpv_set_property_string(d.mpv, "pause", "yes"));
  d.Check(mpv_set_property_string(d.mpv, "volume", "100"));
  d.expectedPath = path;
  const char* load[] = {"loadfile", path.c_str(), "replace", nullptr};
  mpv_node result{};
  d.Check(mpv_command_ret(d.mpv, load, &result));
  if (result.format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < result.u.list->num; ++i)
      if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
          result.u.list->values[i].format == MPV_FORMAT_INT64)
        d.entryId = result.u.list->values[i].u.int64;
  }
  mpv_free_node_contents(&result);
  if (d.entryId == 0) {
    d.Refuse();
    throw MediaError(MPV_ERROR_LOADING_FAILED);
  }
  const std::int64_t id = d.entryId;

  // Wait for the first picture: the file is then loaded and positions are valid.
  d.WaitForPicture([&](const mpv_event& ev) {
    int failure = 0;
    if (ev.event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
      if (end->playlist_entry_id == id && end->reason == MPV_END_FILE_REASON_ERROR)
        failure = end->error < 0 ? end->error : MPV_ERROR_LOADING_FAILED;
    }
    if (d.refused) failure = MPV_ERROR_LOADING_FAILED;
    if (failure == 0 && !d.completePending && d.entryId == 0)
      failure = MPV_ERROR_LOADING_FAILED;  // ended without error and unloaded: redirected
    if (failure != 0) {
      ClearGraph();
      throw MediaError(failure);
    }
    return !d.completePending;  // loaded and already over: reported from the event loop
  });
  d.hasAudio = !d.StringProperty("current-tracks/audio/id").empty();
  if (d.completePending) d.wakeup.Post();
}

void MediaSession::Run() {
  if (impl_->mpv == nullptr) return;
  impl_->Check(mpv_set_property_string(impl_->mpv, "pause", "no"));
}

void MediaSession::Pause() {
  if (impl_->mpv == nullptr) return;
  impl_->Check(mpv_set_property_string(impl_->mpv, "pause", "yes"));
}

bool MediaSession::Paused() const {
  const Impl& d = *impl_;
  if (d.mpv == nullptr || !d.loaded) return true;
  int paused = 1;
  if (mpv_get_property(d.mpv, "pause", MPV_FORMAT_FLAG, &paused) < 0) return true;
  return paused != 0;
}

bool MediaSession::HasAudio() const {
  return Loaded() && impl_->hasAudio;
}

bool MediaSession::GetVolume(int& level) const {
  if (!HasAudio()) return false;
  level = impl_->volume;
  return true;
}

bool MediaSession::SetVolume(int level) {
  Impl& d = *impl_;
  if (level < 0 || level > 10000 || !HasAudio()) return false;
  double volume = LevelToMpvVolume(level);
  if (mpv_set_property(d.mpv, "volume", MPV_FORMAT_DOUBLE, &volume) < 0) return false;
  d.volume = level;
  return true;
}

bool MediaSession::GetPositions(std::int64_t& current, std::int64_t& stop) const {
  const Impl& d = *impl_;
  if (!Loaded()) return false;
  int seekable = 0;
  double pos = 0, duration = 0;
  if (mpv_get_property(d.mpv, "seekable", MPV_FORMAT_FLAG, &seekable) < 0 || !seekable)
    return false;
  if (mpv_get_property(d.mpv, "time-pos", MPV_FORMAT_DOUBLE, &pos) < 0) return false;
  if (mpv_get_property(d.mpv, "duration", MPV_FORMAT_DOUBLE, &duration) < 0) return false;
  current = SecondsToRefTime(pos);
  stop = SecondsToRefTime(duration);
  return true;
}

bool MediaSession::SetPositions(std::int64_t current) {
  Impl& d = *impl_;
  // A negative absolute position would count from the end in libmpv.
  if (!Loaded() || current < 0) return false;
  int seekable = 0;
  if (mpv_get_property(d.mpv, "seekable", MPV_FORMAT_FLAG, &seekable) < 0 || !seekable)
    return false;
  char target[40];
  std::snprintf(target, sizeof target, "%.7f", RefTimeToSeconds(current));
  const char* seek[] = {"seek", target, "absolute+exact", nullptr};
  if (mpv_command(d.mpv, seek) < 0) return false;

  // The seek completes asynchronously; wait for its picture so that positions read right
  // after this call are the new ones, as callers of a seek expect. A seek past the end
  // ends the file instead, which is reported from the event loop.
  d.restarted = false;
  d.WaitForPicture([&](const mpv_event&) { return d.loaded; });
  if (d.completePending) d.wakeup.Post();
  return true;
}

void MediaSession::ProcessEvents() {
  Impl& d = *impl_;
  const std::uint64_t generation = d.generation;
  auto complete = [&] {
    // The handler may clear or drop the graph; stop looking at a handle that went.
    if (onGraphComplete) onGraphComplete();
    return d.generation == generation && d.mpv != nullptr;
  };
  if (d.mpv == nullptr) return;
  if (d.completePending) {
    d.completePending = false;
    if (!complete()) return;
  }
  for (;;) {
    const mpv_event* ev = mpv_wait_event(d.mpv, 0);
    if (ev->event_id == MPV_EVENT_NONE) break;
    if (d.Handle(*ev) && !complete()) return;
  }
}

}  // namespace kv
