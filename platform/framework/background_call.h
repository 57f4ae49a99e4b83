// A call that may block for good (a file-system call on a share that stopped answering) run
// on a thread of its own, its end reported on the user-interface thread.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/framework/wakeup.h"

namespace kv {

// Runs `call` on a new thread and hands its result to the user-interface thread. Nothing ever
// waits for that thread: it is detached, and when the call object goes first (the call is
// abandoned) the thread finishes alone whenever its call returns, or never, and its result is
// thrown away. So `call` must own everything it touches (captured by value or through
// shared_ptr), and the process may end while it still runs.
//
// `onDone` (optional) runs on the user-interface thread from whichever message loop turns,
// once the call has returned or thrown, unless the call object was destroyed first. Its
// Wakeup also ends a wait for events, so a loop turned until Done() notices at once. Made,
// read and destroyed on the user-interface thread while an application runs; throws
// std::system_error when no thread can be started.
template <class T>
class BackgroundCall {
 public:
  BackgroundCall(std::function<T()> call, std::function<void()> onDone = {})
      : shared_(std::make_shared<Shared>()), wakeup_([onDone = std::move(onDone)] {
          if (onDone) onDone();
        }) {
    shared_->wakeup = &wakeup_;
    std::thread([shared = shared_, call = std::move(call)]() mutable {
      std::optional<T> value;
      std::exception_ptr failure;
      try {
        value.emplace(call());
      } catch (...) {
        failure = std::current_exception();
      }
      // What the call captured goes here, on this thread, abandoned or not.
      call = nullptr;
      std::lock_guard lock(shared->mutex);
      shared->value = std::move(value);
      shared->failure = failure;
      shared->done = true;
      if (shared->wakeup != nullptr) shared->wakeup->Post();
    }).detach();
  }
  ~BackgroundCall() {
    std::lock_guard lock(shared_->mutex);
    shared_->wakeup = nullptr;
  }
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;

  // Whether the call has returned or thrown.
  bool Done() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
  }
  // The call's result once Done (moved out: once); rethrows what the call threw.
  T TakeResult() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->failure) std::rethrow_exception(shared_->failure);
    return std::move(*shared_->value);
  }

 private:
  // Owned by both sides; the thread's side may outlive the call object and the application.
  struct Shared {
    std::mutex mutex;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr failure;
    Wakeup* wakeup = nullptr;  // cleared when the call object goes
  };
  std::shared_ptr<Shared> shared_;
  Wakeup wakeup_;
};

}  // namespace kv
