// The calls on a file that lives on a share (the positions file every box of a household
// writes), made in order by one helper process (share_helper.h): a lock held while the others
// are made, whole reads, atomic writes, keeping a file aside. A share that never answers holds
// the helper, never a thread of the program past its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/state_file.h"

namespace kv {

// The most bytes one read or write of a session carries.
constexpr std::int64_t kMaxShareFileBytes = 16 << 20;

// What a whole read of a file found.
struct ShareFileRead {
  enum class Outcome {
    Read,      // bytes holds the file
    Missing,   // nothing at the path (no such name, or a component of it is no folder)
    TooLarge,  // the file holds more than the read allowed
    Failed     // anything else: no regular file, a read error, the share or helper failed
  };
  Outcome outcome = Outcome::Failed;
  std::string bytes;
};

// One helper's calls, one after another, for as long as the session lives; in a process that
// never started the helper, this process's own. Once an answer fails (the helper ended, or
// answered what it could not have sent), every later call of the session fails too. Each call
// blocks for as long as the share takes: off the user-interface thread only.
class ShareSession {
 public:
  ShareSession();
  // Lets the lock go (when one is held) and gives the helper back.
  ~ShareSession();
  ShareSession(const ShareSession&) = delete;
  ShareSession& operator=(const ShareSession&) = delete;

  // A FileLock on path, held until the session ends. One lock a session.
  FileLock::State Lock(const std::string& path, std::chrono::milliseconds timeout);
  // The regular file's bytes, at most maxBytes (kMaxShareFileBytes at most).
  ShareFileRead ReadFile(const std::string& path, std::int64_t maxBytes);
  // WriteFileAtomically, as a file every box shares (FileSharing::Shared); at most
  // kMaxShareFileBytes.
  bool WriteFile(const std::string& path, std::string_view bytes);
  // KeepAside (state_file.h).
  std::string KeepAside(const std::string& path);

 private:
  template <class Call>
  bool Ask(Call call);

  bool here_;        // no helper started: the calls are made by this process
  int socket_ = -1;  // the helper's; -1 once it failed or none could be had
  bool locked_ = false;
  std::unique_ptr<FileLock> lock_;  // made here
};

}  // namespace kv
