/*
 * Wraps the POSIX calls for finding, replacing, locking and renaming files, and reports a failed
 * call through the return value or the lock's state. A replacement goes through folder, temporary
 * file, bytes, flush and rename in that order, so the target's name changes hands only once the
 * new content is complete. The lock and the replacement know nothing of each other: programs that
 * must not overwrite each other's changes have to hold the same lock around both their read and
 * their write.
 */
#include "platform/os/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/common/scope_exit.h"
#include "platform/os/paths.h"
#include "platform/os/share_helper.h"

namespace kv {
namespace {

// Makes the folder and its parents; true when it exists as a folder afterwards.
bool MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty() || folder == "/") return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Parents come first, as mkdir makes one level only: for /a/b/c with just /a present, the calls
  // go down to /a, then make /a/b and /a/b/c on the way back.
  if (!MakeFolders(FolderOf(folder), mode)) return false;
  // Another process or box may make the folder between the stat and here; losing that race counts
  // as success.
  return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

// A temporary file beside path, made with O_EXCL so that the mode given (less the umask)
// applies; -1 when none could be made.
int MakeTemporary(const std::string& path, FileSharing sharing, std::string& name) {
  if (sharing == FileSharing::Private) {
    // mkostemp replaces the six X's in place, so name holds the real file name afterwards.
    name = path + ".XXXXXX";
    return ::mkostemp(name.data(), O_CLOEXEC);
  }
  // The counter tells this process's threads apart and the process id tells processes apart. Two
  // boxes can still share an id: if .tmp-812-0 is taken, O_EXCL gives EEXIST and .tmp-812-1 is
  // tried.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A write may take only part of the bytes, so the rest is offered again until none is left. A
// result of 0 counts as failure, or the loop might not end.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  const std::optional<FileStatus> status = StatFile(path);
  if (!status || !status->IsRegular()) return std::nullopt;
  return FileIdentity{status->size, status->modifiedNs};
}

bool NothingAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string StateFolder(std::string_view program) {
  // A relative value is treated like an unset one, so the folder does not depend on the working
  // directory.
  const auto absolute = [](const char* value) { return value != nullptr && value[0] == '/'; };
  const char* state = std::getenv("XDG_STATE_HOME");
  if (absolute(state)) return WithTrailingSlash(state) + std::string(program) + "/";
  const char* home = std::getenv("HOME");
  if (absolute(home)) return WithTrailingSlash(home) + ".local/state/" + std::string(program) + "/";
  return {};
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, FileSharing sharing) {
  const std::string folder = FolderOf(path);
  const bool shared = sharing == FileSharing::Shared;
  if (!MakeFolders(folder, shared ? 0777 : 0700)) return false;
  std::string temporary;
  const int fd = MakeTemporary(path, sharing, temporary);
  if (fd < 0) return false;
  bool renamed = false;
  // Covers each return between here and the rename. Once renamed, the temporary name is no longer
  // this call's to remove.
  const ScopeExit cleanUp([&] {
    if (!renamed) ::unlink(temporary.c_str());
  });
  // The flush must come before the rename, or a crash could leave the new name on a file whose
  // bytes never reached the disk.
  const bool written =
      WriteAll(fd, bytes) && (shared || ::fchmod(fd, 0600) == 0) && ::fsync(fd) == 0;
  // The close stands first so that it runs even after a failed write; network file systems may
  // report a write error only here.
  if (::close(fd) != 0 || !written) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return false;
  renamed = true;
  // The rename itself reaches the disk with the folder's own flush.
  const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed does not turn the result to false, as the target has
  // already been replaced.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds timeout) {
  // The first box to write makes the folder; the others must find the same lock file there.
  if (!MakeFolders(FolderOf(path), 0777)) return;
  // flock belongs to the opened file, not to its name. If a rename replaced the file at path, a
  // later opener would lock another file, so the locked path should not be one that
  // WriteFileAtomically replaces.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      state_ = State::Held;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // ENOLCK, EOPNOTSUPP: no locks here
    // Looked at only after a failed try: with a timeout of 12 ms the tries come at about 0, 5, 10
    // and 15 ms, and the last one gives TimedOut.
    if (std::chrono::steady_clock::now() >= until) {
      state_ = State::TimedOut;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd_);
  // Keeps the destructor from closing the same number again, which may belong to another file by
  // then.
  fd_ = -1;
}

FileLock::~FileLock() {
  // Closing the last descriptor lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

std::string KeepAside(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".corrupt-" + stamp;
  // The stamp counts whole seconds, so a second file set aside within the same second gets "-1",
  // the next "-2".
  for (int n = 0; n < 100; ++n) {
    const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    struct stat st {};
    // rename would replace a file already there. lstat also sees a symbolic link whose target is
    // gone, which stat would report as a free name.
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    // A failed rename ends the search, since only a taken name is a reason to try the next number.
    return {};
  }
  return {};
}

}  // namespace kv
