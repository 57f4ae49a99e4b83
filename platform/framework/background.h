// Work that may block (a file-system call on a share that sleeps) run off the user-interface
// thread, its end reported back to it.
#pragma once

#include <functional>
#include <memory>

namespace kv {

// Runs `work` once on a thread of its own and then `done` on the user-interface thread
// (through a Wakeup), unless the call was destroyed before. Destroying it never waits for the
// work: a call stuck on a share is abandoned and its thread finishes by itself later, so the
// work must own everything it touches (capture by value, results through a shared_ptr).
// `done` runs from whatever message loop turns next, at most once.
class BackgroundCall {
 public:
  BackgroundCall(std::function<void()> work, std::function<void()> done);
  ~BackgroundCall();
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;

  // Whether the work has returned: what it wrote is then visible to the caller, before `done`
  // runs.
  bool Finished() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace kv
