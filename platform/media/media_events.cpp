// The session's event state machine: libmpv's events followed on the user-interface thread,
// the nested waits for a picture, and the session's own processing of what they leave.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/common/scope_exit.h"
#include "platform/framework/timer.h"
#include "platform/media/media_session_impl.h"
#include "platform/media/mpv_node.h"

namespace kv {

namespace {

// How long a seek or a newly loaded file may take to show its picture before the call
// stops waiting for it.
constexpr double kPictureWaitSeconds = 5.0;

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

}  // namespace

int EndFailure(const mpv_event_end_file& end) {
  return end.error < 0 ? end.error : MPV_ERROR_LOADING_FAILED;
}

bool MediaSession::Impl::Follow(const mpv_event& ev) {
  switch (ev.event_id) {
    case MPV_EVENT_HOOK: {
      const auto* hook = static_cast<const mpv_event_hook*>(ev.data);
      // A playlist or any other redirection asks to open a second resource; only the
      // opened path itself may pass.
      if (StringProperty(mpv, "stream-open-filename") != clip.expectedPath || clip.entryId == 0)
        Refuse();
      mpv_hook_continue(mpv, hook->id);
      return false;
    }
    case MPV_EVENT_FILE_LOADED:
      if (clip.entryId != 0 && !clip.refused) {
        if (StringProperty(mpv, "path") == clip.expectedPath) {
          clip.loaded = true;
          wait.restarted = false;  // a restart seen before belonged to the previous file
        } else {
          Refuse();
        }
      }
      return false;
    case MPV_EVENT_PLAYBACK_RESTART:
      wait.restarted = true;
      return false;
    case MPV_EVENT_LOG_MESSAGE:
      ReportLogMessage(*static_cast<const mpv_event_log_message*>(ev.data));
      return false;
    case MPV_EVENT_PROPERTY_CHANGE:
      return FollowHeldEnd(*static_cast<const mpv_event_property*>(ev.data));
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
      if (end->playlist_entry_id != clip.entryId || clip.entryId == 0) return false;
      bool eof = end->reason == MPV_END_FILE_REASON_EOF && clip.loaded;
      if (clip.loaded && end->reason == MPV_END_FILE_REASON_ERROR)
        clip.failurePending = EndFailure(*end);
      if (eof && clip.reads != nullptr && clip.reads->Failed()) {
        clip.failurePending = MPV_ERROR_LOADING_FAILED;
        eof = false;
      }
      clip.loaded = false;
      clip.entryId = 0;
      return eof;
    }
    default:
      return false;
  }
}

bool MediaSession::Impl::FollowHeldEnd(const mpv_event_property& property) {
  // libmpv pauses on the last picture and says so; the clip stays loaded until Stop.
  if (std::string_view(property.name) != "eof-reached" || property.format != MPV_FORMAT_FLAG ||
      *static_cast<const int*>(property.data) == 0 || !holdLastPicture || !clip.loaded ||
      clip.endHeld)
    return false;
  clip.endHeld = true;
  if (clip.reads != nullptr && clip.reads->Failed()) {
    clip.failurePending = MPV_ERROR_LOADING_FAILED;
    return false;
  }
  return true;
}

bool MediaSession::Impl::WaitForPicture(const std::function<bool(const mpv_event&)>& seen) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline{};
  Timer deadlineTimer([] {});  // only wakes the loop at the deadline
  wait.waiting = true;
  const ScopeExit endWait([this] { wait.waiting = false; });
  bool over = false;
  const auto turn = [&] {
    while (!over) {
      const mpv_event* ev = mpv_wait_event(mpv, 0);
      if (ev->event_id == MPV_EVENT_NONE) break;
      if (Follow(*ev)) clip.endPending = true;
      over = !seen(*ev) || (clip.loaded && wait.restarted);
    }
    if (!over && clip.loaded) {
      const auto limit = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(kPictureWaitSeconds));
      if (deadline == Clock::time_point{}) {
        deadline = Clock::now() + limit;
        deadlineTimer.Start(std::chrono::ceil<std::chrono::milliseconds>(limit));
      }
      over = Clock::now() >= deadline;
    }
    return over || wait.interrupted;
  };
  Application::Current()->ProcessUntil(turn);
  // Events left (libmpv calls its wake-up again only once they are all fetched), and an
  // end or a failure seen meanwhile, go to the session's own processing.
  wakeup.Post();
  return over;
}

bool MediaSession::Impl::WaitForFirstPicture() {
  const std::int64_t id = clip.entryId;
  return WaitForPicture([&](const mpv_event& ev) {
    int failure = 0;
    if (ev.event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
      if (end->playlist_entry_id == id && end->reason == MPV_END_FILE_REASON_ERROR)
        failure = EndFailure(*end);
    }
    if (clip.refused) failure = MPV_ERROR_LOADING_FAILED;
    if (failure == 0 && clip.failurePending != 0) failure = clip.failurePending;
    if (failure == 0 && !clip.endPending && clip.entryId == 0)
      failure = MPV_ERROR_LOADING_FAILED;  // ended without error and unloaded: redirected
    if (failure != 0) {
      owner.Stop();
      throw MediaError(failure);
    }
    return !clip.endPending;  // loaded and already over: reported from the event loop
  });
}

void MediaSession::Impl::DrainEvents() {
  // libmpv hands out its log after its other events: the reason a file failed may still
  // wait behind the end that reported the failure.
  for (const mpv_event* ev; (ev = mpv_wait_event(mpv, 0))->event_id != MPV_EVENT_NONE;)
    if (ev->event_id == MPV_EVENT_LOG_MESSAGE)
      ReportLogMessage(*static_cast<const mpv_event_log_message*>(ev->data));
}

void MediaSession::ProcessEvents() {
  Impl& d = *impl_;
  const std::uint64_t generation = d.generation;
  auto reportEnd = [&] {
    // The handler may stop or shut down the session; stop looking at a handle that went.
    if (onEnded) onEnded();
    return d.generation == generation && d.mpv != nullptr;
  };
  // The failure is thrown once; the events after it wait for the next wake-up.
  const auto reportFailure = [&] {
    if (const int failure = std::exchange(d.clip.failurePending, 0); failure != 0) {
      d.wakeup.Post();
      throw MediaError(failure);
    }
  };
  if (d.mpv == nullptr || d.wait.waiting) return;
  reportFailure();
  if (d.clip.endPending) {
    d.clip.endPending = false;
    if (!reportEnd()) return;
  }
  for (;;) {
    const mpv_event* ev = mpv_wait_event(d.mpv, 0);
    if (ev->event_id == MPV_EVENT_NONE) break;
    if (d.Follow(*ev) && !reportEnd()) return;
    reportFailure();
  }
}

}  // namespace kv
