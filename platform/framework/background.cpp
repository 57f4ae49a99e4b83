// Background calls and interval timers over plain threads: the threads only post wake-ups,
// and whatever they share with the user-interface thread is kept alive by both sides.
#include "platform/framework/background.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/framework/wakeup.h"

namespace kv {

// What the work's thread and the call share: the thread posts the wake-up only while the
// call still holds it, under the lock the call takes to let it go.
struct BackgroundCall::Shared {
  std::mutex mutex;
  std::unique_ptr<Wakeup> wakeup;
  bool finished = false;
};

BackgroundCall::BackgroundCall(std::function<void()> work, std::function<void()> done)
    : shared_(std::make_shared<Shared>()) {
  shared_->wakeup = std::make_unique<Wakeup>(std::move(done));
  std::thread([shared = shared_, work = std::move(work)] {
    work();
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    if (shared->wakeup) shared->wakeup->Post();
  }).detach();
}

BackgroundCall::~BackgroundCall() {
  std::unique_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(shared_->mutex);
    wakeup = std::move(shared_->wakeup);
  }
  // Destroyed outside the lock; a post still queued is discarded with it.
}

bool BackgroundCall::Finished() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->finished;
}

struct IntervalTimer::Impl {
  Impl(std::chrono::milliseconds i, std::function<void()> tick)
      : interval(i), wakeup(std::move(tick)) {}

  std::chrono::milliseconds interval;
  Wakeup wakeup;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (wake.wait_for(lock, interval, [this] { return stopping; })) return;
      wakeup.Post();
    }
  }
};

IntervalTimer::IntervalTimer(std::chrono::milliseconds interval, std::function<void()> tick)
    : impl_(std::make_unique<Impl>(interval, std::move(tick))) {}

IntervalTimer::~IntervalTimer() {
  Stop();
}

void IntervalTimer::Start() {
  Stop();
  impl_->stopping = false;
  impl_->thread = std::thread([this] { impl_->Run(); });
}

void IntervalTimer::Stop() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
}

bool IntervalTimer::Running() const {
  return impl_->thread.joinable();
}

}  // namespace kv
