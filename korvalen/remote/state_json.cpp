// The state as JSON for the page.
#include <cstdio>

#include "korvalen/remote/web_rules.h"

namespace kv {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s (shortest form, no
// surrogates, at most U+10FFFF); 0 when it is not one.
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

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

std::string Seconds(const std::optional<std::chrono::microseconds>& t) {
  if (!t) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(t->count()) / 1e6);
  return text;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const std::size_t n = Utf8Length(text);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return out + "\"";
}

std::string StateJson(const RemoteState& state) {
  std::string out = "{\"generation\":" + std::to_string(state.generation) + ",\"window\":\"" +
                    WindowName(state.window) + "\",\"folder\":" + JsonString(state.folder) +
                    ",\"entries\":[";
  bool first = true;
  for (const RemoteEntry& e : *state.entries) {
    if (!first) out += ',';
    first = false;
    out += "{\"text\":" + JsonString(e.text) + ",\"kind\":\"" + KindName(e.kind) + "\"}";
  }
  const RemoteClip& clip = state.clip;
  char volume[32];
  std::snprintf(volume, sizeof volume, "%.1f", clip.volumeDb);
  out += "],\"cursor\":" + std::to_string(state.cursor) +
         ",\"topIndex\":" + std::to_string(state.topIndex) +
         ",\"rows\":" + std::to_string(state.rows) +
         ",\"busy\":" + (state.busy ? "true" : "false") +
         ",\"clip\":{\"title\":" + JsonString(clip.title) +
         ",\"position\":" + Seconds(clip.position) + ",\"duration\":" + Seconds(clip.duration) +
         ",\"paused\":" + (clip.paused ? "true" : "false") + ",\"volumeDb\":" + volume +
         "},\"prompt\":" + JsonString(state.prompt) + "}";
  return out;
}

}  // namespace kv
