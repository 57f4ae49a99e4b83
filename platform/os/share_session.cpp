// The program's side of a session's file calls (share_session.h).
#include "platform/os/share_session.h"

#include <algorithm>

#include "platform/os/share_calls.h"

namespace kv {

ShareSession::ShareSession() : here_(!ShareHelperStarted()) {
  if (!here_) socket_ = share::TakeHelper();
}

ShareSession::~ShareSession() {
  // Without a socket there is nothing to tell or give back. A lock taken in this process is in
  // lock_, whose own destructor lets it go once this body has run.
  if (socket_ < 0) return;
  // The lock goes with the helper's descriptor; a helper that does not say so is ended.
  const bool answered = !locked_ || (share::SendRequest(socket_, share::Op::Unlock, {}) &&
                                     share::ReceiveUnlocked(socket_));
  // With no lock held, answered is true without a message having been sent.
  share::GiveBack(socket_, answered);
}

// Runs call(socket) on the helper; a call that fails ends it, and so every later call.
template <class Call>
bool ShareSession::Ask(Call call) {
  // A session that failed earlier stops here, so callers need no check of their own.
  if (socket_ < 0) return false;
  if (call(socket_)) return true;
  share::GiveBack(socket_, false);
  socket_ = -1;
  return false;
}

FileLock::State ShareSession::Lock(const std::string& path, std::chrono::milliseconds timeout) {
  FileLock::State state = FileLock::State::Unavailable;
  // Both are set by a first attempt whatever state it gave, so a second Lock after TimedOut also
  // gets Unavailable.
  if (locked_ || lock_) return state;  // one lock a session
  // A negative timeout becomes zero, which still allows one try at the lock.
  timeout = std::clamp(timeout, std::chrono::milliseconds::zero(), share::kMaxLockWait);
  if (here_) {
    lock_ = std::make_unique<FileLock>(path, timeout);
    return lock_->GetState();
  }
  locked_ = Ask([&](int socket) {
    return share::SendRequest(socket, share::Op::Lock, path, timeout.count()) &&
           share::ReceiveLockState(socket, state);
  });
  // Whatever a failed exchange left in state is not passed on.
  if (!locked_) state = FileLock::State::Unavailable;
  return state;
}

ShareFileRead ShareSession::ReadFile(const std::string& path, std::int64_t maxBytes) {
  maxBytes = std::clamp<std::int64_t>(maxBytes, 0, kMaxShareFileBytes);
  if (here_) return share::ReadFileHere(path, maxBytes);
  ShareFileRead read;
  // The result of Ask can be ignored: with no helper to ask, read keeps its default outcome,
  // Failed.
  Ask([&](int socket) {
    return share::SendRequest(socket, share::Op::Read, path, maxBytes) &&
           share::ReceiveRead(socket, maxBytes, read);
  });
  return read;
}

bool ShareSession::WriteFile(const std::string& path, std::string_view bytes) {
  // Checked before anything is sent, so a file too large costs neither the helper nor the
  // session's later calls.
  if (static_cast<std::int64_t>(bytes.size()) > kMaxShareFileBytes) return false;
  if (here_) return WriteFileAtomically(path, bytes, FileSharing::Shared);
  bool written = false;
  Ask([&](int socket) {
    return share::SendRequest(socket, share::Op::Write, path) && share::SendBytes(socket, bytes) &&
           share::ReceiveWritten(socket, written);
  });
  return written;
}

std::string ShareSession::KeepAside(const std::string& path) {
  // The kv:: is needed: a plain KeepAside would name this method again.
  if (here_) return kv::KeepAside(path);
  std::string aside;
  Ask([&](int socket) {
    return share::SendRequest(socket, share::Op::KeepAside, path) &&
           share::ReceiveAside(socket, aside);
  });
  return aside;
}

}  // namespace kv
