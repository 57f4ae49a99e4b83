// Internal to platform/os: the share calls as this process makes them (the helper does, and so
// does a process that started none), and the helper's wire protocol (share_helper.h).
//
// A helper's socket is a SOCK_SEQPACKET pair: one request a message, [op][path bytes]; the
// answers, their first byte a tag:
//   List    a run of 'B' batches, each of records [kind 'd' or 'f'][name]['\0'], then one 'E'
//   Stat    'S' [0 | 1 FileStatus]
//   Open    'O' [0 | 1 FileStatus], the descriptor passed along (SCM_RIGHTS) with a 1
//   Delete  'D' [0 deleted | 1 refused]
// Both ends are the same executable, so a FileStatus travels as its bytes. An answer that is
// short, too long, of another tag or missing its descriptor is an error: the socket is then
// given up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/folder.h"
#include "platform/os/function_ref.h"
#include "platform/os/paths.h"
#include "platform/os/share_helper.h"

namespace kv::share {

using WantedEntry = FunctionRef<bool(std::string_view name, bool isDir)>;
using AddEntry = FunctionRef<void(const FolderEntry&)>;

// The calls made by this process itself.
void ListFolderHere(const std::string& folder, WantedEntry wanted, AddEntry add);
DeleteResult DeleteHere(const std::string& path);
std::optional<FileStatus> StatHere(const std::string& path);
std::optional<OpenedFile> OpenHere(const std::string& path);

enum class Op : char { List = 'L', Stat = 'S', Open = 'O', Delete = 'D' };

// The largest message either end sends.
constexpr std::size_t kMaxMessage = 65536;

// The helper's side: answers the requests read from socket until it reads the socket's end
// (the program closed it, or ended) or an answer cannot be sent; then returns.
void ServeCalls(int socket);

// The program's side, over one helper's socket. Each Receive returns false when the answer is
// missing or malformed; its out-value is then unset.
bool SendRequest(int socket, Op op, std::string_view path);
bool ReceiveListing(int socket, WantedEntry wanted, AddEntry add);
bool ReceiveStatus(int socket, std::optional<FileStatus>& status);
bool ReceiveOpened(int socket, std::optional<OpenedFile>& opened);
bool ReceiveDeletion(int socket, DeleteResult& result);

// One message over a SOCK_SEQPACKET socket, with fd passed along when it is not negative;
// false when it was not sent whole.
bool SendMessage(int socket, const void* bytes, std::size_t size, int fd = -1);

// The spawner's answer to a request for a helper: one byte, with the new helper's socket
// passed along (none when it could not fork one). ReceiveSocket sets passed to that socket or
// -1; false when the answer is missing or malformed.
bool SendSocket(int socket, int passed);
bool ReceiveSocket(int socket, int& passed);

// One listing batch's records (without the tag), handed to each in order; false when a
// record is malformed (then the records before it have been handed over).
bool DecodeBatch(std::string_view records,
                 FunctionRef<void(std::string_view name, bool isDir)> each);

// Calls made through a helper of the started spawner: false when none was started, so the
// caller makes the call itself.
bool ListThroughHelper(const std::string& folder, WantedEntry wanted, AddEntry add);
std::optional<DeleteResult> DeleteThroughHelper(const std::string& path);

}  // namespace kv::share
