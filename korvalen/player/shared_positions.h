// The positions file every box of a household shares (Play_StateFile): each box merges its
// positions into it and reads the others' from it, without a server.
//
// A write takes the advisory lock on "<file>.lock" beside it (where the share offers locks,
// waiting up to the share's timeout), reads the file, merges its own table into it entry by
// entry (Supersedes: the later change wins), writes the result to a temporary file beside it
// and renames it over the file; then it reads the file back and merges again should a box
// without the lock have renamed its own copy over it meanwhile. A crash leaves the last whole
// file. A file that is not ours (another program's, or damaged past reading) is kept beside
// it (KeepAside) and a new one started.
//
// Threads: SyncSharedFile runs on any thread and touches nothing but its request and the
// files, whose calls a share helper makes (ShareSession), so a share that never answers holds
// the helper, never the program's end; SharedPositions lives on the user-interface thread and runs
// it on a BackgroundCall, one at a time, so a share that stalls holds one thread, never a clip, a
// listing or the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvalen/player/state_table.h"
#include "platform/framework/background.h"
#include "platform/framework/timer.h"

namespace kv {

class ResumeStore;

// A state file larger than this is not ours (1 000 clips and as many tombstones of long
// paths stay far below it).
constexpr std::int64_t kMaxStateBytes = 4 << 20;

// How the shared file looked: a rename over it (every write) gives it a new file number on
// the share, so a change shows even where the share keeps times to the second and the size
// stayed the same.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What one look at the shared file found.
struct SharedRead {
  bool reached = false;             // the share answered: the file was read (and written)
  bool notOurs = false;             // a read found a file that is not ours: a write mends it
  bool wroteUnlocked = false;       // written without the lock (none offered, or held long)
  std::optional<StateTable> table;  // the file's entries; none when it did not change
  std::optional<FileStamp> stamp;   // how it looked when last seen
};

struct SyncRequest {
  std::string path;
  // Merged into the file and written when set; otherwise the file is only read.
  std::optional<StateTable> ours;
  // A read finding the file with this stamp reads nothing more.
  std::optional<FileStamp> lastStamp;
  std::chrono::milliseconds lockTimeout{0};
  std::int64_t nowNs = 0;
  std::size_t capacity = 0;
};

// The read, or the locked merge and write, of the shared file. Never throws.
SharedRead SyncSharedFile(const SyncRequest& request);

class SharedPositions {
 public:
  // The store must stay where it is for as long as this lives.
  SharedPositions(ResumeStore& store, std::string path, std::chrono::milliseconds timeout);
  // Waits a little (kEndWait) for a write under way, then abandons it (a read at once): the
  // local state file keeps what it carried, and the next run merges it.
  ~SharedPositions();
  SharedPositions(const SharedPositions&) = delete;
  SharedPositions& operator=(const SharedPositions&) = delete;

  static constexpr std::chrono::milliseconds kEndWait{500};
  // How long a clip's lookup waits for the shared file before it starts from the local state.
  static constexpr std::chrono::milliseconds kLookupWait{1000};
  // After a write the share refused, the next try; after a write without the lock, the
  // merge once more.
  static constexpr std::chrono::seconds kRetry{30};
  static constexpr std::chrono::seconds kUnlockedRecheck{3};

  // The store changed: merge it into the file.
  void Push();
  // Read the file again if it changed.
  void Refresh();
  // A read of the file for any thread, waiting kLookupWait at most: none when it did not
  // change or did not answer in time.
  std::function<std::shared_ptr<SharedRead>()> ReadWork() const;
  // Takes in a read or a sync: its entries go into the store.
  void Absorb(SharedRead& read);

 private:
  void Start();
  void Arrived(SharedRead& read);

  ResumeStore& store_;
  std::string path_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<BackgroundCall<SharedRead>> call_;
  Timer retry_;
  // At the start the local state may hold what an earlier run could not write.
  bool pushWanted_ = true;
  bool refreshWanted_ = false;
  bool pushing_ = false;  // the call under way carries the store's entries
  std::optional<FileStamp> stamp_;
};

}  // namespace kv
