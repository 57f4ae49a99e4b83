// A session's file calls (share_session.h) on the wire, both sides, and the whole read as this
// process makes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/os/share_calls.h"

namespace kv::share {
namespace {

// Carries a session's lock, read, write and keep-aside calls over a helper's socket. The program
// sends an op with a path, and for some ops a number, then reads the reply with the matching
// Receive function; in the helper, FileCalls::Answer decodes the request, does the file work and
// replies. File contents travel either way through SendBytes and ReceiveBytes, as chunks closed by
// an end message, so both sides must send and receive in the same order. The lock is the one thing
// kept between requests.
constexpr char kChunk = 'C';
constexpr char kEnd = 'E';

using Outcome = ShareFileRead::Outcome;

// The number a request carries before its path, and the path; false when either is missing
// or the path could not be a path.
bool SplitRequest(std::string_view rest, bool numbered, std::int64_t& number, std::string& path) {
  if (numbered) {
    if (rest.size() < sizeof number) return false;
    // The number follows the one-byte op, so it may be misaligned for a 64-bit integer and is
    // copied out instead of read through a cast pointer.
    std::memcpy(&number, rest.data(), sizeof number);
    rest.remove_prefix(sizeof number);
  }
  // A '\0' inside the path would cut it short at c_str(), and the call would then act on another
  // file.
  if (rest.empty() || rest.size() > PATH_MAX || rest.find('\0') != std::string_view::npos)
    return false;
  path = std::string(rest);
  return true;
}

bool SendTagged(int socket, char tag, char value) {
  const char reply[2] = {tag, value};
  return SendMessage(socket, reply, sizeof reply);
}

// A two-byte answer of the tag, its value below limit.
bool ReceiveTagged(int socket, char tag, char limit, char& value) {
  // One byte more than a valid answer, so a longer one shows up as a wrong size or as a truncated
  // message.
  char reply[3];
  const ssize_t got = ReceiveMessage(socket, reply, sizeof reply);
  // char may be signed, so a negative value is refused too before a caller casts it to an enum;
  // with limit 3, only 0, 1 and 2 pass.
  if (got != 2 || reply[0] != tag || reply[1] < 0 || reply[1] >= limit) return false;
  value = reply[1];
  return true;
}

}  // namespace

ShareFileRead ReadFileHere(const std::string& path, std::int64_t maxBytes) {
  ShareFileRead file;
  // O_NONBLOCK so that a FIFO under the name cannot hold the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either;
    // other errors, such as denied access, count as Failed.
    file.outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Failed;
    return file;
  }
  const ScopeExit closeFile([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return file;
  file.outcome = Outcome::TooLarge;
  if (st.st_size > maxBytes) return file;
  // A file that grows while it is read is read on, up to one byte past the bound.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.outcome = Outcome::Failed;
      return file;
    }
    if (n == 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(n));
    // The outcome is still TooLarge, set before the loop, and the bytes read so far stay in the
    // result, so callers must check the outcome before using them.
    if (static_cast<std::int64_t>(file.bytes.size()) > maxBytes) return file;
  }
  file.outcome = Outcome::Read;
  return file;
}

bool FileCalls::Handles(Op op) {
  return op == Op::Lock || op == Op::Unlock || op == Op::Read || op == Op::Write ||
         op == Op::KeepAside;
}

// On false ServeCalls returns, which destroys this object and the lock it holds.
bool FileCalls::Answer(int socket, Op op, std::string_view rest) {
  if (op == Op::Unlock) {
    if (!rest.empty()) return false;
    // Unlocking with no lock held is answered the same way.
    lock_.reset();
    return SendMessage(socket, "U", 1);
  }
  std::int64_t number = 0;
  std::string path;
  if (!SplitRequest(rest, op == Op::Lock || op == Op::Read, number, path)) return false;
  switch (op) {
    case Op::Lock: {
      // lock_ stays set whatever state the new lock reports, so even after an unsuccessful attempt
      // an Unlock must come before the next Lock.
      if (lock_ || number < 0 || number > kMaxLockWait.count()) return false;  // one lock a session
      lock_ = std::make_unique<FileLock>(path, std::chrono::milliseconds(number));
      return SendTagged(socket, 'K', static_cast<char>(lock_->GetState()));
    }
    case Op::Read: {
      if (number < 0 || number > kMaxShareFileBytes) return false;
      const ShareFileRead file = ReadFileHere(path, number);
      // The outcome goes first and bytes follow only for Read; ReceiveRead waits for them under
      // the same condition.
      return SendTagged(socket, 'F', static_cast<char>(file.outcome)) &&
             (file.outcome != Outcome::Read || SendBytes(socket, file.bytes));
    }
    case Op::Write: {
      std::string bytes;
      // The content is taken in whole before the file is touched, so a transfer that breaks off
      // changes nothing on disk.
      if (!ReceiveBytes(socket, kMaxShareFileBytes, bytes)) return false;
      const bool written = WriteFileAtomically(path, bytes, FileSharing::Shared);
      return SendTagged(socket, 'W', written ? '\0' : '\1');
    }
    case Op::KeepAside: {
      const std::string aside = KeepAside(path);
      // The status is added as a single char, so '\0' really becomes a byte of the reply: "/a/b"
      // gives six bytes, 'A', '\0' and the path.
      const std::string reply = std::string("A") + (aside.empty() ? '\1' : '\0') + aside;
      return SendMessage(socket, reply.data(), reply.size());
    }
    default:
      return false;
  }
}

bool SendRequest(int socket, Op op, std::string_view path, std::int64_t number) {
  if (path.size() > PATH_MAX || path.find('\0') != std::string_view::npos) return false;
  std::string message(1, static_cast<char>(op));
  message.append(reinterpret_cast<const char*>(&number), sizeof number);
  message.append(path);
  return SendMessage(socket, message.data(), message.size());
}

bool SendBytes(int socket, std::string_view bytes) {
  std::string chunk;
  while (!bytes.empty()) {
    // One byte of each message is the tag, leaving 65535 for data: 100000 bytes go as chunks of
    // 65535 and 34465, then the end. Empty content sends the end alone.
    const std::size_t size = std::min(bytes.size(), kMaxMessage - 1);
    chunk.assign(1, kChunk);
    chunk.append(bytes.substr(0, size));
    if (!SendMessage(socket, chunk.data(), chunk.size())) return false;
    bytes.remove_prefix(size);
  }
  return SendMessage(socket, &kEnd, 1);
}

bool ReceiveBytes(int socket, std::int64_t maxBytes, std::string& bytes) {
  bytes.clear();
  std::vector<char> buffer(kMaxMessage);
  for (;;) {
    const ssize_t got = ReceiveMessage(socket, buffer.data(), buffer.size());
    if (got < 1) return false;
    if (buffer[0] == kEnd) return got == 1;
    if (buffer[0] != kChunk || got == 1) return false;
    // Checked before appending, so bytes never outgrows maxBytes: with a bound of 10 and 8 bytes
    // held, a chunk carrying 3 more is refused.
    if (static_cast<std::int64_t>(bytes.size()) + got - 1 > maxBytes) return false;
    bytes.append(buffer.data() + 1, static_cast<std::size_t>(got - 1));
  }
}

bool ReceiveLockState(int socket, FileLock::State& state) {
  char value = 0;
  // The limit must grow along with FileLock::State, or a new state's answer is taken as malformed.
  if (!ReceiveTagged(socket, 'K', 3, value)) return false;
  state = static_cast<FileLock::State>(value);
  return true;
}

bool ReceiveUnlocked(int socket) {
  char reply[2];
  return ReceiveMessage(socket, reply, sizeof reply) == 1 && reply[0] == 'U';
}

bool ReceiveRead(int socket, std::int64_t maxBytes, ShareFileRead& read) {
  read = {};
  char value = 0;
  if (!ReceiveTagged(socket, 'F', 4, value)) return false;
  const auto outcome = static_cast<Outcome>(value);
  if (outcome == Outcome::Read && !ReceiveBytes(socket, maxBytes, read.bytes)) {
    read.bytes.clear();
    return false;
  }
  // Set only once the bytes have come whole, so a broken transfer cannot look like a finished
  // read.
  read.outcome = outcome;
  return true;
}

bool ReceiveWritten(int socket, bool& written) {
  char value = 0;
  if (!ReceiveTagged(socket, 'W', 2, value)) return false;
  written = value == '\0';
  return true;
}

bool ReceiveAside(int socket, std::string& aside) {
  aside.clear();
  std::vector<char> reply(PATH_MAX + 64);
  const ssize_t got = ReceiveMessage(socket, reply.data(), reply.size());
  if (got < 2 || reply[0] != 'A') return false;
  const std::string_view path(reply.data() + 2, static_cast<std::size_t>(got - 2));
  // A failed KeepAside is still a well-formed answer: the result is true and aside stays empty,
  // which is how the caller tells.
  if (reply[1] == '\1') return path.empty();
  if (reply[1] != '\0' || path.empty() || path.find('\0') != std::string_view::npos) return false;
  aside = std::string(path);
  return true;
}

}  // namespace kv::share
