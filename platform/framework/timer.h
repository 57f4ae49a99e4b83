// One-shot timers kept by the message loop: no thread of their own.
#pragma once

#include <chrono>
#include <functional>

namespace kv {

// Runs `onDue` once on the user-interface thread, from whichever message loop turns (a modal
// one included), once the delay given to Start has passed. Made, started and destroyed on the
// user-interface thread while an application runs; destroying or stopping it before it is due
// cancels it. The message loop waits no longer than the next due timer.
class Timer {
 public:
  explicit Timer(std::function<void()> onDue);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // (Re)starts the timer: due `delay` from now.
  void Start(std::chrono::milliseconds delay);
  void Stop();
  bool Running() const { return running_; }

 private:
  friend class Application;

  std::function<void()> onDue_;
  std::chrono::steady_clock::time_point due_{};
  bool running_ = false;
};

}  // namespace kv
