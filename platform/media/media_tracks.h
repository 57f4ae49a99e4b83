// The open file's audio and subtitle tracks: reading libmpv's track list and stepping to the
// next one. Internal to the media layer.
#pragma once

#include <optional>
#include <string_view>

#include "platform/media/media_session.h"

namespace kv {

// Selects, through `property` ("aid", "sid"), the track of `type` ("audio", "sub") after the
// selected one: after the last comes none when `noneInTurn`, else the first. The track now
// selected; none when the file has no track of the type, or after a refusal (which changes
// nothing).
std::optional<MediaTrack> SelectNextTrack(mpv_handle* mpv, std::string_view type,
                                          const char* property, bool noneInTurn);

}  // namespace kv
