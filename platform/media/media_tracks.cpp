// Track stepping over libmpv's track list.
#include "platform/media/media_tracks.h"

#include <mpv/client.h>

#include <cstdint>
#include <vector>

#include "platform/media/mpv_node.h"

namespace kv {

namespace {

// The tracks of one type in the file's order, and which one is selected (0 for none).
struct TypeTracks {
  std::vector<MediaTrack> tracks;
  std::int64_t selected = 0;
};

// An empty result stands both for a file without such tracks and for a list libmpv would not give,
// so the caller treats the two alike.
TypeTracks ReadTracks(mpv_handle* mpv, std::string_view type) {
  TypeTracks found;
  MpvNode list;
  if (mpv_get_property(mpv, "track-list", MPV_FORMAT_NODE, list.Out()) < 0) return found;
  ForEachElement(list.Node(), [&](const mpv_node& track) {
    MediaTrack t;
    bool ofType = false, selected = false;
    ForEachEntry(track, [&](std::string_view key, const mpv_node& v) {
      if (key == "id") t.id = Int64Of(v).value_or(t.id);
      if (key == "type") ofType = StringOf(v) == type;
      if (key == "selected") selected = FlagOf(v).value_or(selected);
      if (const auto text = StringOf(v); text && key == "lang") t.language = *text;
      if (const auto text = StringOf(v); text && key == "title") t.title = *text;
    });
    // Checked only once the whole entry is read, so the order of its keys does not matter. An
    // entry without an id keeps 0, which must stay free to mean that none is selected.
    if (!ofType || t.id <= 0) return;
    if (selected) found.selected = t.id;
    found.tracks.push_back(std::move(t));
  });
  return found;
}

}  // namespace

std::optional<MediaTrack> SelectNextTrack(mpv_handle* mpv, std::string_view type,
                                          const char* property, bool noneInTurn) {
  const TypeTracks found = ReadTracks(mpv, type);
  const std::vector<MediaTrack>& tracks = found.tracks;
  if (tracks.empty()) return std::nullopt;
  std::size_t next = 0;  // the first, after none
  // With ids 1, 2, 3 and 2 selected, next becomes 2, the index of id 3; with 3 selected it becomes
  // 3, the list's size, and wraps below.
  for (std::size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].id == found.selected) next = i + 1;
  if (next == tracks.size()) {
    if (noneInTurn) {
      mpv_set_property_string(mpv, property, "no");
      return std::nullopt;
    }
    // A lone track is thus selected again.
    next = 0;
  }
  // libmpv takes the value through a non-const pointer, and the list is const here.
  std::int64_t id = tracks[next].id;
  if (mpv_set_property(mpv, property, MPV_FORMAT_INT64, &id) < 0) return std::nullopt;
  return tracks[next];
}

}  // namespace kv
