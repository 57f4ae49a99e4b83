// The state as JSON for the page.
#include <nlohmann/json.hpp>

#include "korvalen/remote/web_rules.h"

namespace kv {

namespace {

// The kinds as words in the JSON. A new kind needs a case here, or it goes out as "file".
const char* KindName(RemoteEntryKind kind) {
  switch (kind) {
    case RemoteEntryKind::Parent:
      return "parent";
    case RemoteEntryKind::Folder:
      return "folder";
    case RemoteEntryKind::File:
      return "file";
    case RemoteEntryKind::PlayedFile:
      return "played";
  }
  return "file";
}

// As with the kinds, a window without a case would be reported as "list".
const char* WindowName(RemoteWindow window) {
  switch (window) {
    case RemoteWindow::List:
      return "list";
    case RemoteWindow::Player:
      return "player";
    case RemoteWindow::Box:
      return "box";
    case RemoteWindow::Pairing:
      return "pairing";
  }
  return "list";
}

// An unknown time becomes null, which stays distinct from 0; 1500000 microseconds become 1.5.
nlohmann::json Seconds(const std::optional<std::chrono::microseconds>& t) {
  if (!t) return nullptr;
  return static_cast<double>(t->count()) / 1e6;
}

}  // namespace

// Gives one line of JSON: the compact dump adds no line breaks and those inside names are escaped.
// The event stream needs this, as its data field ends at a line break. The clip's url and
// neighbours are not sent.
std::string StateJson(const RemoteState& state, bool withEntries) {
  const RemoteClip& clip = state.clip;
  nlohmann::json json = {
      {"generation", state.generation},
      {"window", WindowName(state.window)},
      {"folder", state.folder},
      {"entryCount", state.entryCount},
      {"entriesStart", state.entriesStart},
      {"cursor", state.cursor},
      {"topIndex", state.topIndex},
      {"rows", state.rows},
      {"busy", state.busy},
      {"clip",
       {{"title", clip.title},
        {"position", Seconds(clip.position)},
        {"duration", Seconds(clip.duration)},
        {"paused", clip.paused},
        {"volumeDb", clip.volumeDb}}},
      {"prompt", state.prompt},
  };
  // Without entries the key is absent rather than an empty array, so a list not sent differs from
  // an empty one.
  if (withEntries) {
    nlohmann::json entries = nlohmann::json::array();
    for (const RemoteEntry& e : *state.entries)
      entries.push_back({{"text", e.text}, {"kind", KindName(e.kind)}});
    json["entries"] = std::move(entries);
  }
  // A file name need not be UTF-8: its stray bytes become U+FFFD, so the text stays JSON.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kv
