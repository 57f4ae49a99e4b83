// Background calls over plain threads: the threads only post wake-ups,
// and whatever they share with the user-interface thread is kept alive by both sides.
#include "platform/framework/background.h"

#include <mutex>
#include <thread>

#include "platform/framework/wakeup.h"

namespace kv {

// What the work's thread and its owner share: the thread posts the wake-up only while the
// owner still holds it, under the lock the owner takes to let it go.
struct BackgroundThread::Shared {
  std::mutex mutex;
  std::unique_ptr<Wakeup> wakeup;
  bool finished = false;
};

BackgroundThread::BackgroundThread(std::function<void()> work, std::function<void()> done)
    : shared_(std::make_shared<Shared>()) {
  shared_->wakeup = std::make_unique<Wakeup>(std::move(done));
  std::thread([shared = shared_, work = std::move(work)] {
    work();
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    if (shared->wakeup) shared->wakeup->Post();
  }).detach();
}

BackgroundThread::~BackgroundThread() {
  std::unique_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(shared_->mutex);
    wakeup = std::move(shared_->wakeup);
  }
  // Destroyed outside the lock; a post still queued is discarded with it.
}

bool BackgroundThread::Finished() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->finished;
}

}  // namespace kv
