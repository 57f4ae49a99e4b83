// Work that may block (a file-system call on a share that sleeps) run off the user-interface
// thread, its result carried back to it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

// Runs `work` once on a thread of its own and then `done` on the user-interface thread
// (through a Wakeup), unless it was destroyed before. Destroying it never waits for the work:
// a thread stuck on a share is abandoned and finishes by itself later, so the work must own
// everything it touches. `done` runs from whatever message loop turns next, at most once.
// BackgroundCall below carries a result; this is its thread and its wake-up.
class BackgroundThread {
 public:
  BackgroundThread(std::function<void()> work, std::function<void()> done);
  ~BackgroundThread();
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Whether the work has returned: what it wrote is then visible to the caller, before `done`
  // runs.
  bool Finished() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// A call whose work returns a T, run as BackgroundThread runs it: `work` owns what it touches
// (it captures by value), its result is kept by the call and handed to `done` on the
// user-interface thread, which may take it (move from it) or leave it for Result(). A result
// that comes after the call is destroyed is thrown away with the thread's copy; `done` never
// runs then. What the work throws is thrown again on the user-interface thread in place of
// `done` (the message loop hands it to the application's error handling) and by Result().
// An empty `done` only wakes the message loop (a wait on Finished() then sees it).
template <class T>
class BackgroundCall {
 public:
  BackgroundCall(std::function<T()> work, std::function<void(T&)> done)
      : outcome_(std::make_shared<Outcome>()),
        thread_([outcome = outcome_, work = std::move(work)] { outcome->Run(work); },
                [this, done = std::move(done)] {
                  // The call may go inside `done`: its result stays until `done` returns.
                  const std::shared_ptr<Outcome> outcome = outcome_;
                  T* result = Result();
                  if (done) done(*result);
                }) {}
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;

  // Whether the work has returned (or thrown).
  bool Finished() const { return thread_.Finished(); }

  // The work's result once it has returned, nullptr before; rethrows what it threw.
  T* Result() {
    if (!Finished()) return nullptr;
    if (outcome_->error) std::rethrow_exception(outcome_->error);
    return &*outcome_->value;
  }
  const T* Result() const { return const_cast<BackgroundCall*>(this)->Result(); }

 private:
  // Written by the work's thread before it reports the end, read here only after.
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    void Run(const std::function<T()>& work) {
      try {
        value.emplace(work());
      } catch (...) {
        error = std::current_exception();
      }
    }
  };

  std::shared_ptr<Outcome> outcome_;
  BackgroundThread thread_;
};

}  // namespace kv
