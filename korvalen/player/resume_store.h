// The clips' resume positions: where each of the most recently played clips stopped, and
// whether it was played to its end. Kept in one small text file between runs.
//
// The text holds one line per clip, the most recent last:
//   path <TAB> size <TAB> modification time (ns) <TAB> position (ms) <TAB> played (0 or 1)
// with "\\", tab, line feed and carriage return in the path written as \\, \t, \n and \r. A
// line that does not read so is skipped, so a damaged file loses only its damaged lines.
//
// Threads: the user-interface thread only. Nothing here looks at a clip on the disk (the
// caller brings its identity); only Load and Save touch the state file, which is local.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/os/state_file.h"

namespace kv {

// Where a clip kept at `position` starts again: a few seconds earlier, so the viewer finds
// the thread of what was said, never before the start.
constexpr std::chrono::seconds kResumeRewind{4};
std::chrono::milliseconds ResumePoint(std::chrono::milliseconds position);

// Whether a clip stopped at `position` was played to its end: within its last 5 % or its last
// 30 seconds, whichever is less.
bool StoppedNearEnd(std::chrono::milliseconds position, std::chrono::milliseconds duration);

class ResumeStore {
 public:
  static constexpr std::size_t kCapacity = 1000;

  // A store with no file behind it (Save does nothing).
  ResumeStore() = default;
  // The store of the file at path: its lines as far as they read; a missing, unreadable or
  // damaged file gives what could be read, possibly nothing. Never throws.
  static ResumeStore Load(std::string path);
  // Writes the store to its file atomically when it changed since it was loaded or last
  // saved. A failure (a read-only folder) is ignored: the store stays changed and the next
  // Save tries again. Never throws.
  void Save();

  // Reads and writes the text form (see above); Read replaces what the store held.
  void Read(std::string_view text);
  std::string Text() const;

  // Where the clip at path starts: its kept position less kResumeRewind when one is kept for
  // the same identity, otherwise the start (zero).
  std::chrono::milliseconds StartFor(const std::string& path, const FileIdentity& identity) const;
  // Keeps where the clip stopped, as the most recent clip: a position near its end
  // (StoppedNearEnd) counts as played to its end and starts it from the start next time. A
  // clip of another identity than the one kept starts over (its played mark included).
  void KeepStop(const std::string& path, const FileIdentity& identity,
                std::chrono::milliseconds position, std::chrono::milliseconds duration);
  // The clip played to its end: it starts from the start next time and is marked played.
  void KeepEnd(const std::string& path, const FileIdentity& identity);
  // Forgets the clip (deleted).
  void Forget(const std::string& path);

  // Whether the clip at path was played to its end, by path alone (no disk access, for
  // painting the list).
  bool PlayedToEnd(const std::string& path) const;
  bool AnyPlayed() const { return playedCount_ > 0; }
  // Whether a position is kept for the clip at path (it starts there, not from its start), by
  // path alone as PlayedToEnd.
  bool KeptPosition(const std::string& path) const;

  std::size_t size() const { return entries_.size(); }
  bool Changed() const { return changed_; }

 private:
  struct Entry {
    FileIdentity identity;
    std::chrono::milliseconds position{0};
    bool played = false;
    std::uint64_t order = 0;  // larger is more recent
  };
  void Put(const std::string& path, Entry entry);
  void Erase(std::unordered_map<std::string, Entry>::iterator it);

  std::string path_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t nextOrder_ = 1;
  std::size_t playedCount_ = 0;
  bool changed_ = false;
};

}  // namespace kv
