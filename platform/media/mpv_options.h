// The option policy: the fixed libmpv option set every handle starts with. Internal to the
// media layer.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;

namespace kv {

// The options every handle starts with, in the order they are set.
std::span<const std::pair<const char*, const char*>> FixedMpvOptions();

// Sets the fixed options on a handle not yet initialised, then the on-screen display's level,
// then `extra` (tests' options) after them. Throws MediaError when libmpv refuses one.
void SetMpvOptions(mpv_handle* mpv, bool onScreenDisplay,
                   const std::vector<std::pair<std::string, std::string>>& extra);

}  // namespace kv
