// libmpv's teardown waits for its threads, and one reading a share that stopped answering
// may never end: the handle goes on a thread of its own.
#include "platform/media/mpv_teardown.h"

#include <mpv/client.h>

#include <system_error>
#include <thread>

#include "platform/media/clip_stream.h"

namespace kv {

bool Teardown::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, limit, [&] { return done_; });
}

void Teardown::Finish() {
  std::lock_guard lock(mutex_);
  done_ = true;
  finished_.notify_all();
}

// The thread touches nothing but the handle, its clip protocol (freed once libmpv can no
// longer call it) and the record it shares with the caller.
std::shared_ptr<Teardown> DestroyOffThread(mpv_handle* handle,
                                           std::unique_ptr<ClipProtocol> protocol) {
  auto teardown = std::make_shared<Teardown>();
  try {
    std::thread([teardown, handle, protocol = protocol.get()] {
      mpv_terminate_destroy(handle);
      delete protocol;
      teardown->Finish();
    }).detach();
    protocol.release();  // the thread's now
  } catch (const std::system_error&) {
    mpv_terminate_destroy(handle);  // no thread to be had: here, as before
    teardown->Finish();
  }
  return teardown;
}

}  // namespace kv
