// The media session over one libmpv handle: its calls. The option set (mpv_options.cpp),
// the clip's files (clip_files.cpp), the tracks (media_tracks.cpp), the events and the waits
// (media_events.cpp) and the teardown (mpv_teardown.cpp) are apart.
#include "platform/media/media_session.h"

#include <mpv/client.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/framework/framework_state.h"
#include "platform/media/clip_files.h"
#include "platform/media/media_session_impl.h"
#include "platform/media/media_tracks.h"
#include "platform/media/mpv_node.h"

namespace kv {

namespace {

void WakeupFromMpv(void* data) {
  static_cast<Wakeup*>(data)->Post();
}

// A time as libmpv's options and commands take it: seconds, to the microsecond.
std::string MpvTimeText(std::chrono::microseconds time) {
  char seconds[40];
  std::snprintf(seconds, sizeof seconds, "%.6f", MpvSeconds(time));
  return seconds;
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

// ---- the handle's helpers ----

int MediaSession::Impl::Command(std::initializer_list<const char*> words, mpv_node* answer) const {
  std::vector<const char*> argv(words);
  argv.push_back(nullptr);
  return answer != nullptr ? mpv_command_ret(mpv, argv.data(), answer)
                           : mpv_command(mpv, argv.data());
}

void MediaSession::Impl::Refuse() {
  clip.refused = true;
  Command({"stop"});
}

bool MediaSession::Impl::Seekable() const {
  int seekable = 0;
  return mpv_get_property(mpv, "seekable", MPV_FORMAT_FLAG, &seekable) >= 0 && seekable != 0;
}

std::optional<std::chrono::microseconds> MediaSession::Impl::SeekableTime(const char* name) const {
  double seconds = 0;
  if (mpv == nullptr || !clip.loaded || !Seekable() ||
      mpv_get_property(mpv, name, MPV_FORMAT_DOUBLE, &seconds) < 0)
    return std::nullopt;
  return FromMpvSeconds(seconds);
}

void MediaSession::Impl::ApplyPlayback() {
  const PlaybackSettings& playback = choices.playback;
  const bool throughGl = output != nullptr && output->DrawsThroughGl();
  // An API this libmpv was built without decodes in software, as one that fails does.
  if (mpv_set_property_string(
          mpv, "hwdec", MpvHardwareDecoding(playback.hardwareDecoding, throughGl).c_str()) < 0)
    mpv_set_property_string(mpv, "hwdec", "no");
  if (ChooseAudioDevice(mpv, playback.audioDevice)) {
    deviceReported.clear();
  } else if (deviceReported != playback.audioDevice) {
    deviceReported = playback.audioDevice;
    std::fprintf(stderr,
                 "korvalen: no sound device \"%s\"; the sound plays on the default output\n",
                 playback.audioDevice.c_str());
  }
}

int MediaSession::Impl::SetMpvVolume(Decibels volume) {
  double mpvVolume = MpvVolume(volume);
  return mpv_set_property(mpv, "volume", MPV_FORMAT_DOUBLE, &mpvVolume);
}

void MediaSession::Impl::Load(const std::string& path, std::chrono::microseconds start,
                              const std::vector<std::string>& subtitles) {
  Check(mpv_set_property_string(mpv, "pause", "yes"));
  Check(SetMpvVolume(kFullVolume));  // every clip starts at full volume, 0 dB
  const std::string from =
      start > std::chrono::microseconds::zero() ? MpvTimeText(start) : std::string("none");
  Check(mpv_set_property_string(mpv, "start", from.c_str()));
  clip.reads = std::make_shared<ClipReads>();
  clip.expectedPath = protocol->Expect(path, clip.reads);
  Check(Command({"change-list", "sub-files", "clr", ""}));  // a list of one empty name is opened
  for (const std::string& file : subtitles)
    Check(Command({"change-list", "sub-files", "append", protocol->ExpectSubtitles(file).c_str()}));
  MpvNode answer;
  Check(Command({"loadfile", clip.expectedPath.c_str(), "replace"}, answer.Out()));
  ForEachEntry(answer.Node(), [&](std::string_view key, const mpv_node& value) {
    if (key == "playlist_entry_id") clip.entryId = Int64Of(value).value_or(clip.entryId);
  });
  if (clip.entryId == 0) {
    Refuse();
    throw MediaError(MPV_ERROR_LOADING_FAILED);
  }
}

// ---- the session ----

MediaSession::MediaSession() : impl_(std::make_unique<Impl>(*this)) {}

MediaSession::~MediaSession() {
  Shutdown();
  // The program's end lets a normal teardown finish; one stuck on a share is left.
  if (impl_->teardown) impl_->teardown->WaitFor(kTeardownWait);
  if (impl_->output != nullptr) impl_->output->SessionGone();
}

std::span<const std::pair<const char*, const char*>> MediaSession::DefaultOptions() {
  return FixedMpvOptions();
}

void MediaSession::SetTestOptions(std::vector<std::pair<std::string, std::string>> options) {
  Framework().media.testOptions = std::move(options);
}

bool MediaSession::Started() const {
  return impl_->mpv != nullptr;
}

bool MediaSession::Loaded() const {
  return impl_->mpv != nullptr && impl_->clip.loaded;
}

void MediaSession::Shutdown() {
  Impl& d = *impl_;
  if (d.mpv == nullptr) return;
  d.Forget();
  if (d.output != nullptr) d.output->Detach();
  d.DrainEvents();
  // From here on the handle calls nothing of ours.
  mpv_set_wakeup_callback(d.mpv, nullptr, nullptr);
  // A sound server shares its device; ALSA's own device is the handle's until it is gone.
  d.teardownHoldsDevice = StringProperty(d.mpv, "current-ao") == "alsa";
  d.teardown = DestroyOffThread(std::exchange(d.mpv, nullptr), std::move(d.protocol));
}

void MediaSession::Interrupt() {
  impl_->wait.interrupted = true;
}

void MediaSession::Start() {
  Impl& d = *impl_;
  if (d.mpv != nullptr) return;
  if (d.teardown && d.teardownHoldsDevice) d.teardown->WaitFor(kTeardownWait);
  d.Forget();
  d.mpv = mpv_create();
  if (d.mpv == nullptr) throw MediaError(MPV_ERROR_NOMEM);
  try {
    SetMpvOptions(d.mpv, d.choices, Framework().media.testOptions);
    if (d.holdLastPicture) d.Check(mpv_set_option_string(d.mpv, "keep-open", "yes"));
    // Every file open passes through here first, redirections from playlists included.
    d.Check(mpv_hook_add(d.mpv, 0, "on_load", 0));
    // libmpv prints nothing itself (terminal=no); its errors come here as events.
    d.Check(mpv_request_log_messages(d.mpv, "error"));
    mpv_set_wakeup_callback(d.mpv, WakeupFromMpv, &d.wakeup);
    d.Check(mpv_initialize(d.mpv));
    // The end of a clip held on its last picture is told by this flag, not by an end of file.
    d.Check(mpv_observe_property(d.mpv, 0, "eof-reached", MPV_FORMAT_FLAG));
    d.protocol = std::make_unique<ClipProtocol>();
    d.Check(d.protocol->Register(d.mpv));
    if (d.output != nullptr) d.output->Attach(d.mpv);
    d.ApplyPlayback();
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
  d.ForgetClip();
  d.Check(d.Command({"stop"}));
}

bool MediaSession::Open(const std::string& path, std::chrono::microseconds start) {
  Impl& d = *impl_;
  if (d.mpv == nullptr) throw MediaError(MPV_ERROR_UNINITIALIZED);
  Stop();
  d.StartWait();
  // Only an absolute path of a regular file: anything else could be taken for a URL, an
  // option, a device or a folder (which the player would list as a playlist), and a FIFO
  // would block the player for good. The file and its subtitles beside it are looked at off
  // this thread: on a share that stopped answering, the look itself never returns.
  if (path.empty() || path.front() != '/') throw MediaError(MPV_ERROR_LOADING_FAILED);
  const std::optional<ClipFiles> files =
      d.CallOffThread<ClipFiles>([path] { return LookAtClip(path); });
  if (!files) return false;
  if (!files->regular) throw MediaError(MPV_ERROR_LOADING_FAILED);
  d.Load(path, start, files->subtitles);
  // The file is then loaded and positions are valid.
  if (!d.WaitForFirstPicture() && d.wait.interrupted) return false;
  d.clip.hasAudio = !StringProperty(d.mpv, "current-tracks/audio/id").empty();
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
  if (d.mpv == nullptr || !d.clip.loaded) return true;
  int paused = 1;
  if (mpv_get_property(d.mpv, "pause", MPV_FORMAT_FLAG, &paused) < 0) return true;
  return paused != 0;
}

bool MediaSession::HasAudio() const {
  return Loaded() && impl_->clip.hasAudio;
}

std::optional<Decibels> MediaSession::Volume() const {
  if (!HasAudio()) return std::nullopt;
  return impl_->clip.volume;
}

bool MediaSession::SetVolume(Decibels volume) {
  Impl& d = *impl_;
  if (!IsPlayableVolume(volume) || !HasAudio()) return false;
  if (d.SetMpvVolume(volume) < 0) return false;
  d.clip.volume = volume;
  return true;
}

std::optional<std::chrono::microseconds> MediaSession::Position() const {
  return impl_->SeekableTime("time-pos");
}

std::optional<std::chrono::microseconds> MediaSession::Duration() const {
  return impl_->SeekableTime("duration");
}

std::optional<double> MediaSession::FrameRate() const {
  if (!Loaded()) return std::nullopt;
  for (const char* name : {"container-fps", "estimated-vf-fps"}) {
    double hertz = 0;
    if (mpv_get_property(impl_->mpv, name, MPV_FORMAT_DOUBLE, &hertz) >= 0 && hertz > 0)
      return hertz;
  }
  return std::nullopt;
}

bool MediaSession::Seek(std::chrono::microseconds position) {
  Impl& d = *impl_;
  // A negative absolute position would count from the end in libmpv.
  if (!Loaded() || position < std::chrono::microseconds::zero() || !d.Seekable()) return false;
  if (d.Command({"seek", MpvTimeText(position).c_str(), "absolute+exact"}) < 0) return false;
  // The seek completes asynchronously; wait for its picture so that a position read right
  // after this call is the new one, which a skip relies on. A seek past the end
  // ends the file instead, which is reported from the event loop.
  d.StartWait();
  d.WaitForPicture([&](const mpv_event&) { return d.clip.loaded; });
  return true;
}

std::optional<MediaTrack> MediaSession::NextAudioTrack() {
  if (!Loaded()) return std::nullopt;
  return SelectNextTrack(impl_->mpv, "audio", "aid", false);
}

std::optional<MediaTrack> MediaSession::NextSubtitleTrack() {
  if (!Loaded()) return std::nullopt;
  return SelectNextTrack(impl_->mpv, "sub", "sid", true);
}

void MediaSession::SetHoldLastPicture(bool hold) {
  impl_->holdLastPicture = hold;
  if (impl_->mpv != nullptr)
    impl_->Check(mpv_set_property_string(impl_->mpv, "keep-open", hold ? "yes" : "no"));
}

void MediaSession::SetPlayback(const PlaybackSettings& playback) {
  impl_->choices.playback = playback;
}

void MediaSession::SetNightMode(bool on) {
  Impl& d = *impl_;
  d.choices.nightMode = on;
  // A refusal leaves the sound as it was; the next handle tries again.
  if (d.mpv != nullptr) mpv_set_property_string(d.mpv, "af", on ? kNightModeFilter : "");
}

bool MediaSession::NightMode() const {
  return impl_->choices.nightMode;
}

std::optional<std::string> MediaSession::HardwareDecoder() const {
  if (!Loaded()) return std::nullopt;
  std::string api = StringProperty(impl_->mpv, "hwdec-current");
  if (api.empty() || api == "no") return std::nullopt;
  return api;
}

// The indication is a courtesy: a refusal from libmpv is ignored, never reported.
void MediaSession::SetOnScreenDisplay(bool on) {
  impl_->choices.onScreenDisplay = on;
  if (impl_->mpv != nullptr) mpv_set_property_string(impl_->mpv, "osd-level", on ? "1" : "0");
}

void MediaSession::ShowText(const std::string& text) {
  if (!Loaded() || !impl_->choices.onScreenDisplay) return;
  impl_->Command({"show-text", text.c_str()});
}

void MediaSession::ShowProgress(std::string_view note) {
  if (!Loaded() || !impl_->choices.onScreenDisplay) return;
  // The text by the bar: libmpv's own status line (empty: its default), then the note on a
  // line below, its "$" doubled, as libmpv's property expansion reads one.
  std::string status;
  if (!note.empty()) {
    status = "${time-pos}${?duration: / ${duration}}${?percent-pos: (${percent-pos}%)}\n";
    for (const char c : note) status += c == '$' ? std::string("$$") : std::string(1, c);
  }
  mpv_set_property_string(impl_->mpv, "osd-status-msg", status.c_str());
  // The prefix asks for both the text and the bar: without it a command from the client API
  // shows neither.
  impl_->Command({"osd-msg-bar", "show-progress"});
}

}  // namespace kv
