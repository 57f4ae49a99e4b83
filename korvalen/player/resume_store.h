// The clips' resume positions: where each of the most recently played clips stopped, and
// whether it was played to its end. Kept in one small text file between runs (its format:
// state_table.h), and, with a shared file set (ShareWith), kept in step with every other box
// that shows the same share, through that file (shared_positions.h).
//
// Threads: the user-interface thread only. Nothing here looks at a clip on the disk (the
// caller brings its identity); Load and Save touch the local state file only; the shared file
// is read and written off the user-interface thread (SharedPositions, LookUpWork).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvalen/player/state_table.h"
#include "platform/os/state_file.h"

namespace kv {

class SharedPositions;
struct SharedRead;

// Where a clip kept at `position` starts again: a few seconds earlier, so the viewer finds
// the thread of what was said, never before the start.
constexpr std::chrono::seconds kResumeRewind{4};
std::chrono::milliseconds ResumePoint(std::chrono::milliseconds position);

// Whether a clip stopped at `position` was played to its end: within its last 5 % or its last
// 30 seconds, whichever is less.
bool StoppedNearEnd(std::chrono::milliseconds position, std::chrono::milliseconds duration);

// What a clip's start needs from the disks, looked up off the user-interface thread: the
// clip's identity and, with a shared file, that file read again when it changed.
struct ClipLookup {
  std::optional<FileIdentity> identity;
  std::shared_ptr<SharedRead> shared;  // none: unchanged, not answered in time, or not shared
};

class ResumeStore {
 public:
  static constexpr std::size_t kCapacity = 1000;

  // A store with no file behind it (Save does nothing).
  ResumeStore();
  ~ResumeStore();
  ResumeStore(ResumeStore&&) noexcept;
  ResumeStore& operator=(ResumeStore&&) noexcept;
  // The store of the file at path: its lines as far as they read; a missing, unreadable or
  // damaged file gives what could be read, possibly nothing. Never throws.
  static ResumeStore Load(std::string path);
  // Writes the store to its file atomically when it changed since it was loaded or last
  // saved, and then to the shared file (off this thread). A failure (a read-only folder) is
  // ignored: the store stays changed and the next Save tries again. Never throws.
  void Save();

  // Clips are keyed by their path below root from now on (ClipKey), as a shared file wants.
  void KeyBelow(std::string root) { root_ = std::move(root); }
  // Keeps the store in step with the shared file at sharedPath (while an application runs):
  // the file is read and merged now and after every Save, and read again (when it changed)
  // by Refresh and by each clip's LookUpWork. timeout bounds the wait for the file's lock.
  // The store is not moved afterwards.
  void ShareWith(std::string sharedPath, std::chrono::milliseconds timeout);
  // Reads the shared file again if it changed since it was last read (off this thread).
  void Refresh();
  // The work that looks up the clip at path (ClipLookup), for any thread: it owns what it
  // touches.
  std::function<ClipLookup()> LookUpWork(std::string path) const;
  // Takes in what a lookup or a sync read from the shared file; the caller keeps the rest.
  void Absorb(SharedRead& read);

  // Reads and writes the text form; Read replaces what the store held.
  void Read(std::string_view text);
  std::string Text() const;
  const StateTable& Table() const { return table_; }
  // Merges a copy read elsewhere (the shared file); true when the store changed, which
  // onMerged then tells (the list repaints its played marks).
  bool Merge(const StateTable& other);
  std::function<void()> onMerged;
  // The clock change times are taken from (nanoseconds since the epoch); the wall clock
  // unless a test sets another.
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  std::int64_t NowNs() const { return clock_(); }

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
  // Forgets the clip (deleted): a tombstone, so that no other copy brings it back.
  void Forget(const std::string& path);

  // Whether the clip at path was played to its end, by path alone (no disk access, for
  // painting the list).
  bool PlayedToEnd(const std::string& path) const;
  bool AnyPlayed() const { return playedCount_ > 0; }
  // Whether a position is kept for the clip at path (it starts there, not from its start), by
  // path alone as PlayedToEnd.
  bool KeptPosition(const std::string& path) const;

  // The clips kept (tombstones not counted).
  std::size_t size() const { return liveCount_; }
  bool Changed() const { return changed_; }

 private:
  const StateEntry* Find(const std::string& path) const;
  void Put(const std::string& path, StateEntry entry);
  void Recount();
  void WriteLocal();

  std::string path_;
  std::string root_;  // clips are keyed below it (with a shared file)
  StateTable table_;
  std::function<std::int64_t()> clock_;
  std::int64_t lastChangeNs_ = 0;
  std::size_t liveCount_ = 0;
  std::size_t playedCount_ = 0;
  bool changed_ = false;
  std::unique_ptr<SharedPositions> shared_;
};

}  // namespace kv
