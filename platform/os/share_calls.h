// Internal to platform/os: the share calls as this process makes them (the helper does, and so
// does a process that started none), and the helper's wire protocol (share_helper.h).
//
// A helper's socket is a SOCK_SEQPACKET pair: one request a message, [op][path bytes]; the
// answers, their first byte a tag:
//   List    a run of 'B' batches, each of records [kind 'd' or 'f'][name]['\0'], then one 'E'
//   Stat    'S' [0 | 1 FileStatus]
//   Open    'O' [0 | 1 FileStatus], the descriptor passed along (SCM_RIGHTS) with a 1
//   Delete  'D' [0 deleted | 1 refused]
// and a session's file calls (share_session.h), whose requests carry a number (8 bytes)
// before the path where the call takes one:
//   Lock [timeout ms][path]     'K' [FileLock::State]; the lock held until Unlock or the end
//   Unlock                      'U'
//   Read [max bytes][path]      'F' [ShareFileRead::Outcome], with Read the bytes: a run of
//                               'C' chunks, then 'E'
//   Write [path], then chunks   'W' [0 written | 1 failed]
//   KeepAside [path]            'A' [0 the new path | 1 failed]
// The bytes of a read or write are kMaxShareFileBytes at most.
// Both ends are the same executable, so a FileStatus travels as its bytes. An answer that is
// short, too long, of another tag or missing its descriptor is an error: the socket is then
// given up.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/folder.h"
#include "platform/os/function_ref.h"
#include "platform/os/paths.h"
#include "platform/os/share_helper.h"
#include "platform/os/share_session.h"
#include "platform/os/state_file.h"

struct stat;

namespace kv::share {

using WantedEntry = FunctionRef<bool(std::string_view name, bool isDir)>;
using AddEntry = FunctionRef<void(const FolderEntry&)>;

// The calls made by this process itself.
void ListFolderHere(const std::string& folder, WantedEntry wanted, AddEntry add);
DeleteResult DeleteHere(const std::string& path);
std::optional<FileStatus> StatHere(const std::string& path);
std::optional<OpenedFile> OpenHere(const std::string& path);

ShareFileRead ReadFileHere(const std::string& path, std::int64_t maxBytes);
FileStatus StatusOf(const struct stat& st);

enum class Op : char {
  List = 'L',
  Stat = 'S',
  Open = 'O',
  Delete = 'D',
  Lock = 'K',
  Unlock = 'U',
  Read = 'R',
  Write = 'W',
  KeepAside = 'A'
};

// The longest wait for a lock a request may ask for (a longer one is asked as this).
constexpr std::chrono::milliseconds kMaxLockWait = std::chrono::hours(1);

// The largest message either end sends.
constexpr std::size_t kMaxMessage = 65536;

// The helper's side: answers the requests read from socket until it reads the socket's end
// (the program closed it, or ended) or an answer cannot be sent; then returns.
void ServeCalls(int socket);

// One message sent (fd passed along when not negative); one read whole into buffer: its size,
// or -1 at the end, on an error or when longer than the buffer. A descriptor passed along
// goes to *fd when fd is given, else it is closed; more than one is an error.
bool SendMessage(int socket, const void* bytes, std::size_t size, int fd = -1);
ssize_t ReceiveMessage(int socket, char* buffer, std::size_t size, int* fd = nullptr);

// The helper's side of a session's file calls: the lock it holds between requests.
class FileCalls {
 public:
  // Whether op is one of the file calls.
  static bool Handles(Op op);
  // Answers the request (what follows its op); false when it is malformed or the answer could
  // not be sent.
  bool Answer(int socket, Op op, std::string_view rest);

 private:
  std::unique_ptr<FileLock> lock_;
};

// The program's side, over one helper's socket. Each Receive returns false when the answer is
// missing or malformed; its out-value is then unset.
bool SendRequest(int socket, Op op, std::string_view path);
bool ReceiveListing(int socket, WantedEntry wanted, AddEntry add);
bool ReceiveStatus(int socket, std::optional<FileStatus>& status);
bool ReceiveOpened(int socket, std::optional<OpenedFile>& opened);
bool ReceiveDeletion(int socket, DeleteResult& result);
bool SendRequest(int socket, Op op, std::string_view path, std::int64_t number);
// Bytes as a run of chunks and their end; received, more than maxBytes is malformed.
bool SendBytes(int socket, std::string_view bytes);
bool ReceiveBytes(int socket, std::int64_t maxBytes, std::string& bytes);
bool ReceiveLockState(int socket, FileLock::State& state);
bool ReceiveUnlocked(int socket);
bool ReceiveRead(int socket, std::int64_t maxBytes, ShareFileRead& read);
bool ReceiveWritten(int socket, bool& written);
bool ReceiveAside(int socket, std::string& aside);

// The spawner's answer to a request for a helper: one byte, with the new helper's socket
// passed along (none when it could not fork one). ReceiveSocket sets passed to that socket or
// -1; false when the answer is missing or malformed.
bool SendSocket(int socket, int passed);
bool ReceiveSocket(int socket, int& passed);

// One listing batch's records (without the tag), handed to each in order; false when a
// record is malformed (then the records before it have been handed over).
bool DecodeBatch(std::string_view records,
                 FunctionRef<void(std::string_view name, bool isDir)> each);

// A helper's socket for a run of calls (-1 when none was started or none could be had), and
// given back after them: kept for the next calls when the last answer came whole, else ended.
int TakeHelper();
void GiveBack(int socket, bool answered);

// Calls made through a helper of the started spawner: false when none was started, so the
// caller makes the call itself.
bool ListThroughHelper(const std::string& folder, WantedEntry wanted, AddEntry add);
std::optional<DeleteResult> DeleteThroughHelper(const std::string& path);

}  // namespace kv::share
