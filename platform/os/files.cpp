#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/scope_exit.h"

namespace kv {

std::string ReadWholeFile(const std::string& path, std::int64_t maxBytes) {
  // O_NONBLOCK so that a FIFO under the name cannot block the open; it is refused below as
  // not a regular file. On a regular file the flag changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw FileError("cannot open " + path + ": " + std::strerror(errno));
  const ScopeExit closeFile([fd] { ::close(fd); });

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw FileError("cannot read " + path + ": not a regular file");
  const auto tooLarge = [&path] { return FileError("cannot read " + path + ": file too large"); };
  if (st.st_size > maxBytes) throw tooLarge();

  // Read in place up to the size fstat gives; a file that grew meanwhile is read on through a
  // small buffer and appended, so the common case never copies what it has read.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  char more[4096];
  for (;;) {
    const bool inPlace = done < bytes.size();
    char* into = inPlace ? bytes.data() + done : more;
    const std::size_t room = inPlace ? bytes.size() - done : sizeof more;
    const ssize_t n = ::read(fd, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError("cannot read " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    if (!inPlace) bytes.append(more, static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
    if (static_cast<std::int64_t>(done) > maxBytes) throw tooLarge();
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace kv
