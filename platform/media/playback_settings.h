// What the configuration chooses of the player's decoding and sound. Every value reaching
// libmpv is one of the words listed here or a device name libmpv itself listed: nothing the
// configuration holds is handed over unchecked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct PlaybackSettings {
  // "auto", "no" or one decoding API of kHardwareDecoders.
  std::string hardwareDecoding = "auto";
  // libmpv's name of a sound device ("pulse/alsa_output.pci-0000_00_1f.3.hdmi-stereo");
  // empty: the system's default. A device libmpv does not list plays on the default.
  std::string audioDevice;
  // The formats sent undecoded to the receiver (kPassthroughFormats), each once.
  std::vector<std::string> passthrough;

  friend bool operator==(const PlaybackSettings&, const PlaybackSettings&) = default;
};

// The decoding APIs libmpv can use on Linux, by its names.
inline constexpr std::string_view kHardwareDecoders[] = {
    "vaapi", "vdpau", "nvdec", "cuda", "v4l2m2m", "drm", "rkmpp", "mmal",
};
// The formats a receiver can take undecoded over S/PDIF or HDMI, by libmpv's names.
inline constexpr std::string_view kPassthroughFormats[] = {"ac3", "eac3", "dts", "dts-hd",
                                                           "truehd"};

// The choice a configuration word makes, blanks around it and letter case ignored: "auto",
// "no" or a known API; any other word (an empty one included) is "auto".
std::string HardwareDecodingFrom(std::string_view word);
// The formats of a list separated by blanks or commas, letter case ignored, in the order
// given; unknown words and repeats are dropped.
std::vector<std::string> PassthroughFrom(std::string_view list);
// A device name as written, without the blanks around it; empty when it holds a control
// character or a blank inside (no device of libmpv's is named so).
std::string AudioDeviceFrom(std::string_view text);

// libmpv's `hwdec` value for a choice: hardware decoding the picture output can show. The GL
// output maps decoded frames directly ("auto-safe", the API itself); the software output
// needs them copied back to memory ("auto-copy-safe", the API's copying variant).
std::string MpvHardwareDecoding(std::string_view choice, bool throughGl);
// libmpv's `gpu-hwdec-interop` value for a choice: how the GL output takes decoded frames,
// only the one for the API named (no other driver probed), any for "auto", none for "no".
std::string MpvHardwareInterop(std::string_view choice);
// libmpv's `audio-spdif` value: the formats, comma-separated.
std::string MpvPassthrough(const std::vector<std::string>& formats);

// Night mode's audio filter chain (libmpv's `af`): loud passages are compressed and the
// quiet ones, speech mostly, lifted; a limiter keeps the lifted sum from clipping.
inline constexpr const char* kNightModeFilter =
    "lavfi=[acompressor=threshold=0.0316:ratio=8:attack=5:release=250:makeup=4,"
    "alimiter=limit=0.9]";

}  // namespace kv
