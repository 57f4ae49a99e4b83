// The option policy: the fixed libmpv option set every handle starts with. Internal to the
// media layer.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/playback_settings.h"

struct mpv_handle;

namespace kv {

// The options every handle starts with, in the order they are set.
std::span<const std::pair<const char*, const char*>> FixedMpvOptions();

// What a session chose for its handles beside the fixed set.
struct SessionChoices {
  bool onScreenDisplay = false;
  bool nightMode = false;
  PlaybackSettings playback;
};

// Sets the fixed options on a handle not yet initialised, then the session's choices, then
// `extra` (tests' options) after them. Throws MediaError when libmpv refuses one.
void SetMpvOptions(mpv_handle* mpv, const SessionChoices& choices,
                   const std::vector<std::pair<std::string, std::string>>& extra);

// Sends an initialised handle's sound to `device` when libmpv lists a device of that name;
// false otherwise (a receiver switched off, a name mistyped): the sound stays on the default
// output. Nothing (true) for an empty name.
bool ChooseAudioDevice(mpv_handle* mpv, const std::string& device);

}  // namespace kv
