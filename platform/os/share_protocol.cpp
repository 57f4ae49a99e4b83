// The share helper's wire protocol and the calls it makes (share_calls.h).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/os/share_calls.h"

namespace kv {

// Frames the messages on a share helper's socket and runs the helper's request loop. SendMessage
// and ReceiveMessage move one packet and at most one descriptor, and the other senders and
// receivers build on them. In the helper, ServeCalls hands a session's file calls to FileCalls and
// the rest to Answer, which makes the call and replies. In the program, SendRequest is followed by
// the matching Receive function, which must take the whole answer before the socket is used again.
// A malformed request or failed send ends the loop instead of being answered.
bool FileStatus::IsRegular() const {
  return S_ISREG(mode);
}

bool FileStatus::IsFolder() const {
  return S_ISDIR(mode);
}

namespace share {
namespace {

constexpr char kBatch = 'B';
constexpr char kEnd = 'E';

}  // namespace

// The seconds are widened to 64 bits before the multiplication, so it is not done in a narrower
// time_t: 2 s and 5 ns become 2000000005.
FileStatus StatusOf(const struct stat& st) {
  return FileStatus{
      static_cast<std::uint32_t>(st.st_mode), static_cast<std::int64_t>(st.st_size),
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool SendMessage(int socket, const void* bytes, std::size_t size, int fd) {
  // iovec has no const form; sendmsg only reads the bytes.
  iovec part{const_cast<void*>(bytes), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Aligned for cmsghdr because CMSG_FIRSTHDR yields a header pointer into this array. It is
  // attached only when there is a descriptor to pass.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  for (;;) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by default
    // kill the process. The caller's fd stays open and remains the caller's to close.
    const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == size;
    if (errno != EINTR) return false;
  }
}

ssize_t ReceiveMessage(int socket, char* buffer, std::size_t size, int* fd) {
  if (fd != nullptr) *fd = -1;
  iovec part{buffer, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for more descriptors than the one allowed, so that surplus ones arrive, are counted and
  // can be closed.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    // Received descriptors become close-on-exec in the same step, leaving no moment in which
    // another thread's fork and exec could inherit them.
    got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  // Zero is the peer's end of the socket. An empty message would look the same, so each message of
  // the protocol carries at least its tag.
  if (got <= 0) return -1;
  std::vector<int> passed;
  for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
    if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
    // The header's length covers itself and the data: with a 16-byte header, a length of 20 leaves
    // 4 bytes, which is one descriptor.
    const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(h) + i * sizeof(int), sizeof received);
      passed.push_back(received);
    }
  }
  const bool truncated = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
  // Descriptors that arrived already belong to this process and would leak if dropped. When the
  // caller gave no fd, a single one is closed and the message still counts.
  if (fd == nullptr || passed.size() > 1 || truncated) {
    for (const int f : passed) close(f);
    return truncated || passed.size() > 1 ? -1 : got;
  }
  if (!passed.empty()) *fd = passed.front();
  return got;
}

namespace {

// The listing's batches: records appended until the next would not fit, then sent.
class BatchWriter {
 public:
  // bytes_ keeps the batch tag at its front throughout, so a size of 1 means that no record is
  // waiting.
  explicit BatchWriter(int socket) : socket_(socket) { bytes_.push_back(kBatch); }

  // A record is the name plus two bytes, its kind and the closing '\0', which no file name can
  // contain: the folder "a" becomes 'd', 'a', '\0'.
  bool Add(std::string_view name, bool isDir) {
    // A name is at most NAME_MAX bytes, so a record always fits a fresh batch.
    if (bytes_.size() + name.size() + 2 > kMaxMessage && !Flush()) return false;
    bytes_.push_back(isDir ? 'd' : 'f');
    bytes_.append(name);
    bytes_.push_back('\0');
    return true;
  }

  bool Flush() {
    if (bytes_.size() > 1 && !SendMessage(socket_, bytes_.data(), bytes_.size())) return false;
    // Drops the sent records but keeps the tag for the next batch.
    bytes_.resize(1);
    return true;
  }

 private:
  int socket_;
  std::string bytes_;
};

// Answers one request; false when the answer could not be sent.
bool Answer(int socket, Op op, const std::string& path) {
  switch (op) {
    case Op::List: {
      BatchWriter batches(socket);
      bool sent = true;
      // Every entry is sent, since the caller's filter exists only in the program, where
      // ReceiveListing applies it.
      ListFolderHere(
          path, [](std::string_view, bool) { return true; },
          [&](const FolderEntry& e) { sent = sent && batches.Add(e.name, e.isDir); });
      // Sends the last, partly filled batch before the end; a folder without entries yields the
      // end message alone.
      return sent && batches.Flush() && SendMessage(socket, &kEnd, 1);
    }
    case Op::Stat:
    case Op::Open: {
      std::optional<OpenedFile> opened;
      std::optional<FileStatus> status;
      if (op == Op::Open) {
        opened = OpenHere(path);
        if (opened) status = opened->status;
      } else {
        status = StatHere(path);
      }
      // The op's own letter serves as the answer's tag, 'S' or 'O', so both calls share this
      // reply.
      char reply[2 + sizeof(FileStatus)] = {static_cast<char>(op), status ? '\1' : '\0'};
      if (status) std::memcpy(reply + 2, &*status, sizeof *status);
      const bool sent =
          SendMessage(socket, reply, status ? sizeof reply : 2, opened ? opened->fd : -1);
      // The message holds its own reference to the open file, so closing the helper's copy does
      // not affect the program's.
      if (opened) close(opened->fd);
      return sent;
    }
    case Op::Delete: {
      const char reply[2] = {'D', DeleteHere(path) == DeleteResult::Deleted ? '\0' : '\1'};
      return SendMessage(socket, reply, sizeof reply);
    }
    default:  // a session's file calls: FileCalls
      return false;
  }
}

// A status answer of the given tag into status; false when malformed.
bool DecodeStatus(const char* bytes, ssize_t size, char tag, std::optional<FileStatus>& status) {
  // Cleared first, so a malformed answer leaves no status. A failed receive arrives here as size
  // -1 and is refused by the next test.
  status.reset();
  if (size < 2 || bytes[0] != tag) return false;
  if (bytes[1] == '\0') return size == 2;
  if (bytes[1] != '\1' || size != static_cast<ssize_t>(2 + sizeof(FileStatus))) return false;
  FileStatus found;
  std::memcpy(&found, bytes + 2, sizeof found);
  status = found;
  return true;
}

}  // namespace

std::optional<FileStatus> StatHere(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StatusOf(st);
}

std::optional<OpenedFile> OpenHere(const std::string& path) {
  // Opened without blocking, so a FIFO put in the file's place cannot hold the caller; the
  // flag goes once the file is known to be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // fstat asks about the opened descriptor, not the path, so the status belongs to this very file
  // even if the name is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return std::nullopt;
  }
  return OpenedFile{fd, StatusOf(st)};
}

void ServeCalls(int socket) {
  // The op, a number and a path at most.
  std::vector<char> request(PATH_MAX + 1 + sizeof(std::int64_t) + 1);
  // Lives as long as the loop, so a session's lock lasts across requests and is released when the
  // function returns.
  FileCalls files;
  for (;;) {
    const ssize_t got = ReceiveMessage(socket, request.data(), request.size());
    if (got < 1) return;
    // Any byte can arrive here, so the value may be no enumerator at all; the checks below end the
    // loop for an unknown op.
    const auto op = static_cast<Op>(request[0]);
    const std::string_view rest(request.data() + 1, static_cast<std::size_t>(got - 1));
    if (FileCalls::Handles(op)) {
      if (!files.Answer(socket, op, rest)) return;
      continue;
    }
    if (op != Op::List && op != Op::Stat && op != Op::Open && op != Op::Delete) return;
    if (rest.find('\0') != std::string_view::npos) return;
    if (!Answer(socket, op, std::string(rest))) return;
  }
}

bool SendRequest(int socket, Op op, std::string_view path) {
  // Nothing has been sent at this point, yet CallHelper takes false as a failed exchange and ends
  // the helper.
  if (path.size() > PATH_MAX || path.find('\0') != std::string_view::npos) return false;
  std::string message(1, static_cast<char>(op));
  message.append(path);
  return SendMessage(socket, message.data(), message.size());
}

bool SendSocket(int socket, int passed) {
  const char answer = 'W';
  // With passed at -1 the byte goes alone, which tells the program that no helper could be forked.
  return SendMessage(socket, &answer, 1, passed);
}

bool ReceiveSocket(int socket, int& passed) {
  char answer[2];
  const ssize_t got = ReceiveMessage(socket, answer, sizeof answer, &passed);
  if (got == 1 && answer[0] == 'W') return true;
  // A descriptor can come with a wrong answer too; it is closed here because the caller is told of
  // none.
  if (passed >= 0) close(passed);
  passed = -1;
  return false;
}

bool DecodeBatch(std::string_view records,
                 FunctionRef<void(std::string_view name, bool isDir)> each) {
  while (!records.empty()) {
    const char kind = records.front();
    // The search starts behind the kind byte. In "da\0fb\0" it finds 2, so the name is "a" and
    // three bytes are removed, leaving the record for "b"; a hit at 1 means an empty name.
    const std::size_t end = records.find('\0', 1);
    if ((kind != 'd' && kind != 'f') || end == std::string_view::npos || end == 1) return false;
    each(records.substr(1, end - 1), kind == 'd');
    records.remove_prefix(end + 1);
  }
  return true;
}

bool ReceiveListing(int socket, WantedEntry wanted, AddEntry add) {
  std::vector<char> buffer(kMaxMessage);
  for (;;) {
    const ssize_t got = ReceiveMessage(socket, buffer.data(), buffer.size());
    if (got < 1) return false;
    if (buffer[0] == kEnd) return got == 1;
    if (buffer[0] != kBatch) return false;
    const std::string_view records(buffer.data() + 1, static_cast<std::size_t>(got - 1));
    // The names point into buffer, which the next message overwrites, so wanted must not keep the
    // view it is given.
    const bool whole = DecodeBatch(records, [&](std::string_view name, bool isDir) {
      if (wanted(name, isDir)) add(FolderEntry{name, isDir});
    });
    // Entries already handed to add stay with the caller, so false can follow a partial listing.
    if (!whole) return false;
  }
}

bool ReceiveStatus(int socket, std::optional<FileStatus>& status) {
  char reply[2 + sizeof(FileStatus) + 1];
  const ssize_t got = ReceiveMessage(socket, reply, sizeof reply);
  return DecodeStatus(reply, got, 'S', status);
}

bool ReceiveOpened(int socket, std::optional<OpenedFile>& opened) {
  opened.reset();
  char reply[2 + sizeof(FileStatus) + 1];
  int fd = -1;
  const ssize_t got = ReceiveMessage(socket, reply, sizeof reply, &fd);
  std::optional<FileStatus> status;
  // A descriptor comes exactly with a status.
  if (!DecodeStatus(reply, got, 'O', status) || status.has_value() != (fd >= 0)) {
    // Covers a descriptor that came with a malformed answer or without a status; it would stay
    // open otherwise.
    if (fd >= 0) close(fd);
    return false;
  }
  if (status) opened = OpenedFile{fd, *status};
  return true;
}

bool ReceiveDeletion(int socket, DeleteResult& result) {
  char reply[3];
  const ssize_t got = ReceiveMessage(socket, reply, sizeof reply);
  // On false result is left as it was, so the Refused that DeleteThroughHelper starts with stands
  // when the answer fails.
  if (got != 2 || reply[0] != 'D' || (reply[1] != '\0' && reply[1] != '\1')) return false;
  result = reply[1] == '\0' ? DeleteResult::Deleted : DeleteResult::Refused;
  return true;
}

}  // namespace share
}  // namespace kv
