// What the program keeps for itself between runs: where such files live, a file's identity
// (so that a replaced file is told from the one it replaced) and writing a file whole so that
// a reader finds the old bytes or the new ones, never a mix.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A regular file's identity: its size and its modification time. A file replaced by another
// (copied over, re-encoded, renamed onto it) almost always changes one of them.
struct FileIdentity {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file at path (symbolic links followed); none when it is missing
// or no regular file. A stat: it can block for as long as a sleeping share takes to answer,
// so the user-interface thread never calls it.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// Whether nothing is at path (no such name, or a component of it is no folder), as opposed to
// a file there that cannot be looked at now. A stat, for threads off the user-interface one.
bool NothingAt(const std::string& path);

// The folder a program keeps its state in, with a trailing "/": $XDG_STATE_HOME/<program>/
// when that variable holds an absolute path, otherwise $HOME/.local/state/<program>/; empty
// when neither variable gives an absolute path. Looks at the environment only, not the disk.
std::string StateFolder(std::string_view program);

// Who may read and write a file the program keeps: the user alone (mode 0600, folders 0700),
// or, for a file every box of a household writes on a share, everyone the umask allows
// (0666, folders 0777, less the umask).
enum class FileSharing { Private, Shared };

// Replaces the file at path with bytes, atomically: the folder is made (parents too) when
// missing, the bytes go to a temporary file beside the target, are flushed to the disk, and
// the temporary file is renamed over the target. False on any failure (a read-only folder, a
// full disk), which leaves the old file as it was and no temporary file behind.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         FileSharing sharing = FileSharing::Private);

// An advisory lock (flock) on the file at path, made (empty, its folder too, as a shared
// file's) when missing, held for as long as the object lives. Tried again every few milliseconds
// until timeout; a share that offers no locks, or a file that cannot be made, gives Unavailable at
// once. Blocks on a stalled share like any file call: never made on the user-interface thread.
class FileLock {
 public:
  enum class State { Held, Unavailable, TimedOut };
  FileLock(const std::string& path, std::chrono::milliseconds timeout);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  State GetState() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
};

// Moves the file at path out of the way, kept: renamed to "<path>.corrupt-<UTC time>" (a
// number added when that name is taken). The new path; empty when the rename failed.
std::string KeepAside(const std::string& path);

}  // namespace kv
