// The text of the positions file and the merge of two copies of it, as pure functions.
//
// The text is line-based, versioned, and keeps what a newer program wrote:
//   korvalen-state <TAB> 1
//   clip <TAB> path <TAB> size <TAB> modification time (ns) <TAB> position (ms) <TAB> played
//        <TAB> change time (ns) [<TAB> fields of a newer version...]
//   gone <TAB> path <TAB> change time (ns) [<TAB> ...]
// The path is the clip's path below the root folder when the file is shared (every box mounts
// the share elsewhere), its full path otherwise, with "\\", tab, line feed and carriage return
// written as \\, \t, \n and \r. A "gone" line is a tombstone: the clip was forgotten (deleted,
// replaced, stopped at its start) at that time, so an older copy elsewhere does not bring it
// back. Lines of another kind and fields past the known ones are kept on rewrite; a damaged
// known line is dropped, and so is a last line without its line feed (a truncated write).
// The headerless lines of the first format (path, size, time, position, played) still read.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/state_file.h"

namespace kv {

constexpr int kStateVersion = 1;

struct StateEntry {
  bool gone = false;  // a tombstone: the fields below but changedNs say nothing
  FileIdentity identity;
  std::chrono::milliseconds position{0};
  bool played = false;
  std::int64_t changedNs = 0;  // when this entry was made, on the clock of the box that made it
  std::string extra;           // fields of a newer version, tab-separated, kept as they came

  friend bool operator==(const StateEntry&, const StateEntry&) = default;
};

struct StateTable {
  int version = kStateVersion;
  std::map<std::string, StateEntry> entries;  // by the clip's key
  std::vector<std::string> otherLines;        // lines of kinds this version does not know

  friend bool operator==(const StateTable&, const StateTable&) = default;
};

// What a text turned out to be.
enum class StateOrigin {
  Empty,   // nothing (or only blank lines)
  Ours,    // our header
  Legacy,  // no header, but lines of the first format
  Foreign  // neither: another program's file, or damaged past reading
};

struct ParsedState {
  StateTable table;
  StateOrigin origin = StateOrigin::Empty;
};

ParsedState ParseState(std::string_view text);
std::string StateText(const StateTable& table);

// One entry's line as written (without its line feed).
std::string StateLine(const std::string& key, const StateEntry& entry);

// Whether a beats b for the same key: the later change time, and for equal times the larger
// line, so that every box picks the same one.
bool Supersedes(const std::string& key, const StateEntry& a, const StateEntry& b);

// Merges from into into, entry by entry, the superseding entry winning; other lines are
// joined. True when into changed.
bool MergeState(StateTable& into, const StateTable& from);

// Whether every entry of ours is in table or superseded there: a write of table lost nothing
// of ours.
bool Covers(const StateTable& table, const StateTable& ours);

// Keeps the table bounded: tombstones older than kTombstoneLife (by nowNs) go; then at most
// capacity clips and capacity tombstones stay, the most recently changed, and at most
// kMaxOtherLines other lines.
constexpr std::chrono::hours kTombstoneLife{24 * 60};
constexpr std::size_t kMaxOtherLines = 256;
void PruneState(StateTable& table, std::int64_t nowNs, std::size_t capacity);

// The key of the clip at path: its path below root (with or without a trailing "/") when it
// lies below it, its full path otherwise; an empty root keys by the full path.
std::string ClipKey(std::string_view path, std::string_view root);

}  // namespace kv
