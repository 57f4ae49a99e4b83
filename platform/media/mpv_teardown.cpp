// libmpv's teardown waits for its threads, and one reading a share that stopped answering
// may never end: the handle goes on a thread of its own.
#include "platform/media/mpv_teardown.h"

#include <mpv/client.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/media/clip_stream.h"

namespace kv {

namespace {

// How long a shutdown waits for libmpv's teardown, which takes a few tens of milliseconds
// when nothing is stuck; the sound device is then free for the next clip.
constexpr std::chrono::milliseconds kTeardownWait{300};

}  // namespace

// The thread touches nothing but the handle, its clip protocol (freed once libmpv can no
// longer call it) and the state it shares with the caller.
void DestroyOffThread(mpv_handle* handle, std::unique_ptr<ClipProtocol> protocol) {
  struct Teardown {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  auto teardown = std::make_shared<Teardown>();
  try {
    std::thread([teardown, handle, protocol = protocol.get()] {
      mpv_terminate_destroy(handle);
      delete protocol;
      std::lock_guard lock(teardown->mutex);
      teardown->done = true;
      teardown->finished.notify_all();
    }).detach();
    protocol.release();  // the thread's now
  } catch (const std::system_error&) {
    mpv_terminate_destroy(handle);  // no thread to be had: here, as before
    return;
  }
  std::unique_lock lock(teardown->mutex);
  teardown->finished.wait_for(lock, kTeardownWait, [&] { return teardown->done; });
}

}  // namespace kv
