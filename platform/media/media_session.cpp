// The media session over one libmpv handle.
#include "platform/media/media_session.h"

#include <mpv/client.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/framework/background.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/timer.h"
#include "platform/framework/wakeup.h"
#include "platform/media/clip_stream.h"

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
    // The on-screen display is off until the player asks for it; when on it shows only what
    // the player asks for, for 1.5 s, in a Japanese face (libass asks fontconfig for it).
    {"osd-level", "0"},
    {"osd-on-seek", "no"},
    {"osd-duration", "1500"},
    {"osd-bar", "yes"},
    {"osd-font", "IPAPGothic"},
    {"sub-font", "IPAPGothic"},
    {"hwdec", "no"},
    {"gpu-hwdec-interop", "no"},  // no decoding in hardware, so no driver probing either
    {"vo", "libmpv"},
    // The system's own sound server or driver, never libmpv's SDL output: that one runs
    // SDL's audio on libmpv's thread, where SDL keeps state for a thread it did not make and
    // never frees it (some 130 bytes lost with every clip).
    {"ao", "pipewire,pulse,alsa,jack"},
    // A machine without a sound device still plays the picture instead of failing.
    {"audio-fallback-to-null", "yes"},
    // The player never looks for files beside the clip itself: Open hands it the same-named
    // subtitle files it found to be regular files.
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"use-filedir-conf", "no"},
    {"load-unsafe-playlists", "no"},
    // Clips on a share that answers late now and then play on from memory: the file is read
    // up to 20 s ahead on every file system (libmpv's own choice reads 1 s ahead, or up to
    // 150 MiB on the file systems it knows as network ones), bounded in bytes, with a little
    // kept behind for short skips back.
    {"cache", "yes"},
    {"cache-secs", "20"},
    {"demuxer-readahead-secs", "20"},
    {"demuxer-max-bytes", "64MiB"},
    {"demuxer-max-back-bytes", "16MiB"},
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
// How long a shutdown waits for libmpv's teardown, which takes a few tens of milliseconds
// when nothing is stuck; the sound device is then free for the next clip.
constexpr std::chrono::milliseconds kTeardownWait{300};

void WakeupFromMpv(void* data) {
  static_cast<Wakeup*>(data)->Post();
}

// libmpv's errors go to stderr, except those of its audio outputs: for every clip libmpv tries
// one output after another (PipeWire, PulseAudio, ALSA, JACK...), each that the machine lacks
// fails with an error, and without any the clip plays in silence, as designed. Nothing tells
// those errors from one of an output that did open.
void ReportLogMessage(const mpv_event_log_message& m) {
  const std::string_view prefix(m.prefix);
  if (prefix == "ao" || prefix.starts_with("ao/")) return;
  const std::string_view text(m.text);
  std::fprintf(stderr, "libmpv [%s] %.*s%s", m.prefix, static_cast<int>(text.size()), text.data(),
               text.ends_with('\n') ? "" : "\n");
}

// The subtitle files named like the clip beside it ("Film.srt", "Film.ass" for "Film.mkv"),
// regular files only: a FIFO under such a name would block the player's loading for good.
std::vector<std::string> SubtitleFilesBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string stem = dot != std::string::npos && dot > slash ? path.substr(0, dot) : path;
  std::vector<std::string> found;
  std::vector<std::pair<dev_t, ino_t>> seen;  // a file system blind to letter case has one file
  for (const char* extension : {".srt", ".ass", ".SRT", ".ASS"}) {
    const std::string candidate = stem + extension;
    struct stat st {};
    if (candidate == path || stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (std::find(seen.begin(), seen.end(), std::pair(st.st_dev, st.st_ino)) != seen.end())
      continue;
    seen.emplace_back(st.st_dev, st.st_ino);
    found.push_back(candidate);
  }
  return found;
}

// libmpv's teardown waits for its threads, and one reading a share that stopped answering may
// never end. So the handle is destroyed on a thread of its own, waited for kTeardownWait at
// most, then left to finish alone: nothing waits for it, the process's end included. It
// touches nothing but the handle, its clip protocol (freed once libmpv can no longer call it)
// and the state it owns with the caller.
void DestroyOffThread(mpv_handle* handle, std::unique_ptr<ClipProtocol> protocol) {
  struct Teardown {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  auto teardown = std::make_shared<Teardown>();
  try {
    std::thread([teardown, handle, protocol = protocol.get()] {
      mpv_terminate_destroy(handle);
      delete protocol;
      std::lock_guard lock(teardown->mutex);
      teardown->done = true;
      teardown->finished.notify_all();
    }).detach();
    protocol.release();  // the thread's now
  } catch (const std::system_error&) {
    mpv_terminate_destroy(handle);  // no thread to be had: here, as before
    return;
  }
  std::unique_lock lock(teardown->mutex);
  teardown->finished.wait_for(lock, kTeardownWait, [&] { return teardown->done; });
}

}  // namespace

// ---- errors and arithmetic ----

std::string MediaError::TextFor(int code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return std::string(mpv_error_string(code)) + " ($" + hex + ").";
}

MediaError::MediaError(int code) : Error(TextFor(code)), code_(code) {}

double MpvVolume(Decibels gain) {
  return 100.0 * std::pow(10.0, gain.Value() / 60.0);
}

std::chrono::microseconds FromMpvSeconds(double seconds) {
  return std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

double MpvSeconds(std::chrono::microseconds time) {
  return std::chrono::duration<double>(time).count();
}

// ---- the session ----

struct MediaSession::Impl {
  explicit Impl(MediaSession& o) : owner(o), wakeup([this] { owner.HandleEvents(); }) {}

  MediaSession& owner;
  mpv_handle* mpv = nullptr;
  // Bumped whenever the handle goes or comes, so an event loop notices that a handler
  // replaced the handle under it.
  std::uint64_t generation = 0;
  Wakeup wakeup;
  VideoOutput* output = nullptr;

  // The open clip is read through a protocol of the handle's own (clip_stream.h), so a read
  // that failed is known when the player reports the file's end.
  std::unique_ptr<ClipProtocol> protocol;
  std::shared_ptr<ClipReads> reads;
  std::string expectedPath;  // the only address the player may open: the clip's
  std::int64_t entryId = 0;  // playlist entry of the open file; 0 when none
  bool loaded = false;
  bool restarted = false;  // first picture (or the seeked-to one) is ready
  bool refused = false;    // the file tried to lead the player elsewhere
  bool hasAudio = false;
  bool endPending = false;   // an end of file seen while waiting synchronously
  int failurePending = 0;    // the loaded file failed (libmpv's error code), not yet reported
  bool osd = false;          // the on-screen display is on
  bool waiting = false;      // a wait turns the message loop; HandleEvents stands aside
  bool interrupted = false;  // Interrupt ended the wait
  Decibels volume = kFullVolume;

  // Waits for the picture of the file being opened or seeked in: until `restarted` follows
  // `loaded`. Opening takes what it takes, as any synchronous open does; once the file is
  // loaded its picture gets kPictureWaitSeconds. The message loop turns meanwhile, so the
  // window keeps painting, the frames the player announces are drawn, and a key can end the
  // wait (Interrupt); the session's own event handling stands aside, and every player event
  // is handled here, then shown to `seen`, which may throw or return false to end the wait
  // early. False when the wait was interrupted, or the application is ending.
  template <class Seen>
  bool WaitForPicture(Seen seen) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    Timer deadlineTimer([] {});  // only wakes the loop at the deadline
    waiting = true;
    const ScopeExit endWait([this] { waiting = false; });
    bool over = false;
    const auto turn = [&] {
      while (!over) {
        const mpv_event* ev = mpv_wait_event(mpv, 0);
        if (ev->event_id == MPV_EVENT_NONE) break;
        if (Handle(*ev)) endPending = true;
        over = !seen(*ev) || (loaded && restarted);
      }
      if (!over && loaded) {
        const auto wait = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kPictureWaitSeconds));
        if (deadline == Clock::time_point{}) {
          deadline = Clock::now() + wait;
          deadlineTimer.Start(std::chrono::ceil<std::chrono::milliseconds>(wait));
        }
        over = Clock::now() >= deadline;
      }
      return over || interrupted;
    };
    Application::Current()->ProcessUntil(turn);
    // Events left (libmpv calls its wake-up again only once they are all fetched), and an
    // end seen meanwhile, go to the session's own handling.
    wakeup.Post();
    return over;
  }

  // Runs `call` (a file-system call that may block on a share) on a thread of its own while
  // the message loop turns; its result, or none when the wait was interrupted.
  template <class T>
  std::optional<T> CallOffThread(std::function<T()> call) {
    // The end's wake-up only ends the loop's wait for events.
    BackgroundCall<T> job(std::move(call), {});
    if (!Application::Current()->ProcessUntil([&] { return job.Finished() || interrupted; }) ||
        !job.Finished())
      return std::nullopt;
    return std::move(*job.Result());
  }

  // Forgets the open file when the handle goes or comes; the new generation tells an event
  // loop that its handle changed under it.
  void Forget() {
    ++generation;
    loaded = false;
    entryId = 0;
    hasAudio = false;
    endPending = false;
    failurePending = 0;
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

  // Whether the loaded file allows seeking: positions and seeks need it.
  bool Seekable() const {
    int seekable = 0;
    return mpv_get_property(mpv, "seekable", MPV_FORMAT_FLAG, &seekable) >= 0 && seekable != 0;
  }

  // A time property of a loaded, seekable file; none otherwise.
  std::optional<std::chrono::microseconds> SeekableTime(const char* name) const {
    double seconds = 0;
    if (mpv == nullptr || !loaded || !Seekable() ||
        mpv_get_property(mpv, name, MPV_FORMAT_DOUBLE, &seconds) < 0)
      return std::nullopt;
    return FromMpvSeconds(seconds);
  }

  std::string StringProperty(const char* name) const {
    char* s = mpv_get_property_string(mpv, name);
    if (s == nullptr) return {};
    std::string result(s);
    mpv_free(s);
    return result;
  }

  // The tracks of one type ("audio", "sub") in the file's order, and which one is selected.
  std::vector<MediaTrack> Tracks(std::string_view type, std::int64_t& selected) const {
    std::vector<MediaTrack> tracks;
    selected = 0;
    mpv_node list{};
    if (mpv_get_property(mpv, "track-list", MPV_FORMAT_NODE, &list) < 0) return tracks;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
      for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& track = list.u.list->values[i];
        if (track.format != MPV_FORMAT_NODE_MAP) continue;
        MediaTrack t;
        bool ofType = false, isSelected = false;
        for (int k = 0; k < track.u.list->num; ++k) {
          const std::string_view key = track.u.list->keys[k];
          const mpv_node& v = track.u.list->values[k];
          if (key == "id" && v.format == MPV_FORMAT_INT64) t.id = v.u.int64;
          if (key == "type" && v.format == MPV_FORMAT_STRING) ofType = type == v.u.string;
          if (key == "selected" && v.format == MPV_FORMAT_FLAG) isSelected = v.u.flag != 0;
          if (key == "lang" && v.format == MPV_FORMAT_STRING) t.language = v.u.string;
          if (key == "title" && v.format == MPV_FORMAT_STRING) t.title = v.u.string;
        }
        if (!ofType || t.id <= 0) continue;
        if (isSelected) selected = t.id;
        tracks.push_back(std::move(t));
      }
    }
    mpv_free_node_contents(&list);
    return tracks;
  }

  // Selects the track after the selected one of a type through `property` ("aid", "sid"):
  // after the last comes none when `noneInTurn`, else the first. The track now selected; a
  // refusal changes nothing and selects none.
  std::optional<MediaTrack> SelectNextTrack(std::string_view type, const char* property,
                                            bool noneInTurn) {
    if (mpv == nullptr || !loaded) return std::nullopt;
    std::int64_t selected = 0;
    const std::vector<MediaTrack> tracks = Tracks(type, selected);
    if (tracks.empty()) return std::nullopt;
    std::size_t next = 0;  // the first, after none
    for (std::size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].id == selected) next = i + 1;
    if (next == tracks.size()) {
      if (noneInTurn) {
        mpv_set_property_string(mpv, property, "no");
        return std::nullopt;
      }
      next = 0;
    }
    std::int64_t id = tracks[next].id;
    if (mpv_set_property(mpv, property, MPV_FORMAT_INT64, &id) < 0) return std::nullopt;
    return tracks[next];
  }

  // Stops whatever the player was led to, and empties its playlist.
  void Refuse() {
    refused = true;
    const char* stop[] = {"stop", nullptr};
    mpv_command(mpv, stop);
  }

  // Handles one event; returns true when it is the end of the open file by EOF. A loaded
  // file that ends in an error, or whose end came from a read that failed (libmpv reports a
  // read error as the end of the file), is a failure instead, kept in failurePending.
  bool Handle(const mpv_event& ev) {
    switch (ev.event_id) {
      case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<const mpv_event_hook*>(ev.data);
        // A playlist or any other redirection asks to open a second resource; only the
        // opened path itself may pass.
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
      case MPV_EVENT_LOG_MESSAGE:
        ReportLogMessage(*static_cast<const mpv_event_log_message*>(ev.data));
        return false;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
        if (end->playlist_entry_id != entryId || entryId == 0) return false;
        bool eof = end->reason == MPV_END_FILE_REASON_EOF && loaded;
        if (loaded && end->reason == MPV_END_FILE_REASON_ERROR)
          failurePending = end->error < 0 ? end->error : MPV_ERROR_LOADING_FAILED;
        if (eof && reads != nullptr && reads->Failed()) {
          failurePending = MPV_ERROR_LOADING_FAILED;
          eof = false;
        }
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
  Shutdown();
  if (impl_->output != nullptr) impl_->output->SessionGone();
}

std::span<const std::pair<const char*, const char*>> MediaSession::DefaultOptions() {
  return kDefaultOptions;
}

void MediaSession::SetTestOptions(std::vector<std::pair<std::string, std::string>> options) {
  Framework().media.testOptions = std::move(options);
}

bool MediaSession::Started() const {
  return impl_->mpv != nullptr;
}

bool MediaSession::Loaded() const {
  return impl_->mpv != nullptr && impl_->loaded;
}

void MediaSession::Shutdown() {
  Impl& d = *impl_;
  if (d.mpv == nullptr) return;
  d.Forget();
  if (d.output != nullptr) d.output->Detach();
  // libmpv hands out its log after its other events: the reason a file failed may still
  // wait behind the end that reported the failure.
  for (const mpv_event* ev; (ev = mpv_wait_event(d.mpv, 0))->event_id != MPV_EVENT_NONE;)
    if (ev->event_id == MPV_EVENT_LOG_MESSAGE)
      ReportLogMessage(*static_cast<const mpv_event_log_message*>(ev->data));
  // From here on the handle calls nothing of ours.
  mpv_set_wakeup_callback(d.mpv, nullptr, nullptr);
  DestroyOffThread(std::exchange(d.mpv, nullptr), std::move(d.protocol));
}

void MediaSession::Interrupt() {
  impl_->interrupted = true;
}

void MediaSession::Start() {
  Impl& d = *impl_;
  if (d.mpv != nullptr) return;
  d.Forget();
  d.mpv = mpv_create();
  if (d.mpv == nullptr) throw MediaError(MPV_ERROR_NOMEM);
  try {
    for (const auto& [name, value] : kDefaultOptions) d.SetOption(name, value);
    if (d.osd) d.SetOption("osd-level", "1");
    for (const auto& [name, value] : Framework().media.testOptions)
      d.SetOption(name.c_str(), value.c_str());
    // Every file open passes through here first, redirections from playlists included.
    d.Check(mpv_hook_add(d.mpv, 0, "on_load", 0));
    // libmpv prints nothing itself (terminal=no); its errors come here as events.
    d.Check(mpv_request_log_messages(d.mpv, "error"));
    mpv_set_wakeup_callback(d.mpv, WakeupFromMpv, &d.wakeup);
    d.Check(mpv_initialize(d.mpv));
    d.protocol = std::make_unique<ClipProtocol>();
    d.Check(d.protocol->Register(d.mpv));
    if (d.output != nullptr) d.output->Attach(d.mpv);
  } catch (...) {
    mpv_terminate_destroy(d.mpv);
    d.mpv = nullptr;
    d.protocol.reset();
    throw;
  }
}

void MediaSession::SetVideoOutput(VideoOutput* output) {
  Impl& d = *impl_;
  if (d.output == output) return;
  if (d.output != nullptr && d.mpv != nullptr) d.output->Detach();
  d.output = output;
  if (d.output != nullptr && d.mpv != nullptr) d.output->Attach(d.mpv);
}

void MediaSession::Stop() {
  Impl& d = *impl_;
  if (d.mpv == nullptr) return;
  d.loaded = false;
  d.entryId = 0;
  d.hasAudio = false;
  d.endPending = false;
  d.failurePending = 0;
  d.Command({"stop"});
}

bool MediaSession::Open(const std::string& path, std::chrono::microseconds start) {
  Impl& d = *impl_;
  if (d.mpv == nullptr) throw MediaError(MPV_ERROR_UNINITIALIZED);
  Stop();
  d.refused = false;
  d.restarted = false;
  d.interrupted = false;
  d.volume = kFullVolume;
  // Only an absolute path of a regular file: anything else could be taken for a URL, an
  // option, a device or a folder (which the player would list as a playlist), and a FIFO
  // would block the player for good. The file and its subtitles beside it are looked at off
  // this thread: on a share that stopped answering, the look itself never returns.
  if (path.empty() || path.front() != '/') throw MediaError(MPV_ERROR_LOADING_FAILED);
  struct Look {
    bool regular = false;
    std::vector<std::string> subtitles;
  };
  const std::optional<Look> look = d.CallOffThread<Look>([path] {
    Look found;
    struct stat st {};
    found.regular = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (found.regular) found.subtitles = SubtitleFilesBeside(path);
    return found;
  });
  if (!look) return false;
  if (!look->regular) throw MediaError(MPV_ERROR_LOADING_FAILED);

  d.Check(mpv_set_property_string(d.mpv, "pause", "yes"));
  d.Check(mpv_set_property_string(d.mpv, "volume", "100"));
  if (start > std::chrono::microseconds::zero()) {
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%.6f", MpvSeconds(start));
    d.Check(mpv_set_property_string(d.mpv, "start", seconds));
  } else {
    d.Check(mpv_set_property_string(d.mpv, "start", "none"));
  }
  d.Command({"change-list", "sub-files", "clr", ""});  // a list of one empty name would be opened
  for (const std::string& subtitles : look->subtitles)
    d.Command({"change-list", "sub-files", "append", subtitles.c_str()});
  d.reads = std::make_shared<ClipReads>();
  d.expectedPath = d.protocol->Expect(path, d.reads);
  const char* load[] = {"loadfile", d.expectedPath.c_str(), "replace", nullptr};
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
  const bool pictured = d.WaitForPicture([&](const mpv_event& ev) {
    int failure = 0;
    if (ev.event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
      if (end->playlist_entry_id == id && end->reason == MPV_END_FILE_REASON_ERROR)
        failure = end->error < 0 ? end->error : MPV_ERROR_LOADING_FAILED;
    }
    if (d.refused) failure = MPV_ERROR_LOADING_FAILED;
    if (failure == 0 && d.failurePending != 0) failure = d.failurePending;
    if (failure == 0 && !d.endPending && d.entryId == 0)
      failure = MPV_ERROR_LOADING_FAILED;  // ended without error and unloaded: redirected
    if (failure != 0) {
      Stop();
      throw MediaError(failure);
    }
    return !d.endPending;  // loaded and already over: reported from the event loop
  });
  if (!pictured && d.interrupted) return false;
  d.hasAudio = !d.StringProperty("current-tracks/audio/id").empty();
  if (d.endPending || d.failurePending != 0) d.wakeup.Post();
  return true;
}

void MediaSession::Play() {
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

std::optional<Decibels> MediaSession::Volume() const {
  if (!HasAudio()) return std::nullopt;
  return impl_->volume;
}

bool MediaSession::SetVolume(Decibels volume) {
  Impl& d = *impl_;
  if (!IsPlayableVolume(volume) || !HasAudio()) return false;
  double mpvVolume = MpvVolume(volume);
  if (mpv_set_property(d.mpv, "volume", MPV_FORMAT_DOUBLE, &mpvVolume) < 0) return false;
  d.volume = volume;
  return true;
}

std::optional<std::chrono::microseconds> MediaSession::Position() const {
  return impl_->SeekableTime("time-pos");
}

std::optional<std::chrono::microseconds> MediaSession::Duration() const {
  return impl_->SeekableTime("duration");
}

bool MediaSession::Seek(std::chrono::microseconds position) {
  Impl& d = *impl_;
  // A negative absolute position would count from the end in libmpv.
  if (!Loaded() || position < std::chrono::microseconds::zero() || !d.Seekable()) return false;
  char target[40];
  std::snprintf(target, sizeof target, "%.6f", MpvSeconds(position));
  const char* seek[] = {"seek", target, "absolute+exact", nullptr};
  if (mpv_command(d.mpv, seek) < 0) return false;

  // The seek completes asynchronously; wait for its picture so that a position read right
  // after this call is the new one, which a skip relies on. A seek past the end
  // ends the file instead, which is reported from the event loop.
  d.restarted = false;
  d.interrupted = false;
  d.WaitForPicture([&](const mpv_event&) { return d.loaded; });
  if (d.endPending || d.failurePending != 0) d.wakeup.Post();
  return true;
}

std::optional<MediaTrack> MediaSession::NextAudioTrack() {
  return impl_->SelectNextTrack("audio", "aid", false);
}

std::optional<MediaTrack> MediaSession::NextSubtitleTrack() {
  return impl_->SelectNextTrack("sub", "sid", true);
}

// The indication is a courtesy: a refusal from libmpv is ignored, never reported.
void MediaSession::SetOnScreenDisplay(bool on) {
  impl_->osd = on;
  if (impl_->mpv != nullptr) mpv_set_property_string(impl_->mpv, "osd-level", on ? "1" : "0");
}

void MediaSession::ShowText(const std::string& text) {
  if (!Loaded() || !impl_->osd) return;
  const char* command[] = {"show-text", text.c_str(), nullptr};
  mpv_command(impl_->mpv, command);
}

void MediaSession::ShowProgress() {
  if (!Loaded() || !impl_->osd) return;
  // The prefix asks for both the text and the bar: without it a command from the client API
  // shows neither.
  const char* command[] = {"osd-msg-bar", "show-progress", nullptr};
  mpv_command(impl_->mpv, command);
}

void MediaSession::HandleEvents() {
  Impl& d = *impl_;
  const std::uint64_t generation = d.generation;
  auto reportEnd = [&] {
    // The handler may stop or shut down the session; stop looking at a handle that went.
    if (onEnded) onEnded();
    return d.generation == generation && d.mpv != nullptr;
  };
  // The failure is thrown once; the events after it wait for the next wake-up.
  const auto reportFailure = [&] {
    if (const int failure = std::exchange(d.failurePending, 0); failure != 0) {
      d.wakeup.Post();
      throw MediaError(failure);
    }
  };
  if (d.mpv == nullptr || d.waiting) return;
  reportFailure();
  if (d.endPending) {
    d.endPending = false;
    if (!reportEnd()) return;
  }
  for (;;) {
    const mpv_event* ev = mpv_wait_event(d.mpv, 0);
    if (ev->event_id == MPV_EVENT_NONE) break;
    if (d.Handle(*ev) && !reportEnd()) return;
    reportFailure();
  }
}

}  // namespace kv
