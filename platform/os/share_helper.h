// File-system calls that may block on a share for good, made by a helper process.
//
// A share that stops answering (a FUSE share like sshfs, rclone's mount or gvfs, which does
// not give a call up when its caller is interrupted) holds the thread that called it in the
// kernel, and a process with such a thread cannot end, not even by SIGKILL. So the calls of
// the program that may meet a share (listing a folder and its kinds, a file's status, opening
// a clip, deleting a file) are made by a helper process of the program's own, which answers
// over a socket: names and kinds, a status, an open descriptor passed back, a result. The
// helper is forked from a spawner forked before any thread exists; a call that finds every
// helper busy (one stuck on a share) gets a fresh one, and the program ends without waiting
// for a stuck one, which ends by itself once its share answers (its socket is then closed).
//
// ListFolder (folder.h), DeleteRegularFile (paths.h), IdentifyFile (state_file.h) and a
// ShareSession's calls (share_session.h) go through the helper once it is started; in a process
// that never started it (tests, tools) they make the call themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// Starts the helpers' spawner. Call it first thing in main(), before any thread exists (a
// process with threads cannot fork safely); a second call does nothing. When it cannot be
// started the calls are made in this process, as without it. At the program's normal end the
// idle helpers and the spawner end too; a killed program's helpers end on their own (their
// socket reads its end, and the kernel sends them SIGKILL when the spawner goes).
void StartShareHelper();

// Whether the calls below go through a helper.
bool ShareHelperStarted();

// What a file is, as stat tells it (symbolic links followed).
struct FileStatus {
  std::uint32_t mode = 0;  // st_mode: the kind and the permission bits
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool IsRegular() const;
  bool IsFolder() const;
};

// The status of the file at path; none when it is missing, cannot be asked about, or the
// helper failed. Blocks for as long as the share takes to answer, so it is called off the
// user-interface thread.
std::optional<FileStatus> StatFile(const std::string& path);

// A regular file opened for reading, and its status at the open.
struct OpenedFile {
  int fd = -1;  // the caller's, to close (close-on-exec)
  FileStatus status;
};

// Opens the regular file at path (symbolic links followed) for reading. Never blocks on a
// FIFO or a device put under the name: anything but a regular file is refused. None when it
// cannot be opened or the helper failed.
std::optional<OpenedFile> OpenFileForReading(const std::string& path);

}  // namespace kv
