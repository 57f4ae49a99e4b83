#include "platform/os/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/common/scope_exit.h"
#include "platform/os/paths.h"
#include "platform/os/share_helper.h"

namespace kv {
namespace {

// Makes the folder and its parents; true when it exists as a folder afterwards.
bool MakeFolders(const std::string& folder) {
  if (folder.empty() || folder == "/") return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolders(FolderOf(folder))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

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

std::string StateFolder(std::string_view program) {
  const auto absolute = [](const char* value) { return value != nullptr && value[0] == '/'; };
  const char* state = std::getenv("XDG_STATE_HOME");
  if (absolute(state)) return WithTrailingSlash(state) + std::string(program) + "/";
  const char* home = std::getenv("HOME");
  if (absolute(home)) return WithTrailingSlash(home) + ".local/state/" + std::string(program) + "/";
  return {};
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder)) return false;
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool renamed = false;
  const ScopeExit cleanUp([&] {
    if (!renamed) ::unlink(temporary.c_str());
  });
  const bool written = WriteAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return false;
  renamed = true;
  // The rename itself reaches the disk with the folder's own flush.
  const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace kv
