// The option policy: the fixed set of libmpv options every handle starts with.
#include "platform/media/mpv_options.h"

#include <mpv/client.h>

#include "platform/media/media_session.h"
#include "platform/media/mpv_node.h"

namespace kv {

namespace {

// The player is a plain local-file player: no user configuration, scripts, on-screen
// controls, key bindings or network, and no file may lead it to open another resource.
constexpr std::pair<const char*, const char*> kFixedOptions[] = {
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
    // Decoding in hardware is the session's choice, made once the picture output is known;
    // until then none, and no driver probed for it.
    {"hwdec", "no"},
    {"gpu-hwdec-interop", "no"},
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

void SetOption(mpv_handle* mpv, const char* name, const char* value) {
  const int rc = mpv_set_option_string(mpv, name, value);
  if (rc < 0) throw MediaError(rc);
}

}  // namespace

std::span<const std::pair<const char*, const char*>> FixedMpvOptions() {
  return kFixedOptions;
}

void SetMpvOptions(mpv_handle* mpv, const SessionChoices& choices,
                   const std::vector<std::pair<std::string, std::string>>& extra) {
  for (const auto& [name, value] : kFixedOptions) SetOption(mpv, name, value);
  if (choices.onScreenDisplay) SetOption(mpv, "osd-level", "1");
  if (choices.nightMode) SetOption(mpv, "af", kNightModeFilter);
  const PlaybackSettings& playback = choices.playback;
  // The GL output loads the interop for the API the decoder picks, when it picks one.
  SetOption(mpv, "gpu-hwdec-interop", MpvHardwareInterop(playback.hardwareDecoding).c_str());
  if (!playback.passthrough.empty())
    SetOption(mpv, "audio-spdif", MpvPassthrough(playback.passthrough).c_str());
  for (const auto& [name, value] : extra) SetOption(mpv, name.c_str(), value.c_str());
}

bool ChooseAudioDevice(mpv_handle* mpv, const std::string& device) {
  if (device.empty()) return true;
  MpvNode list;
  bool listed = false;
  if (mpv_get_property(mpv, "audio-device-list", MPV_FORMAT_NODE, list.Out()) >= 0) {
    ForEachElement(list.Node(), [&](const mpv_node& entry) {
      ForEachEntry(entry, [&](std::string_view key, const mpv_node& value) {
        if (key == "name" && StringOf(value) == device) listed = true;
      });
    });
  }
  return listed && mpv_set_property_string(mpv, "audio-device", device.c_str()) >= 0;
}

}  // namespace kv
