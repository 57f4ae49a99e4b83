// The teardown of a libmpv handle, on a thread of its own. Internal to the media layer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct mpv_handle;

namespace kv {

class ClipProtocol;

// How long a wait for a teardown lasts at most: one that plays through ALSA's own device
// takes a few tens of milliseconds; one stuck on a share that stopped answering may never end.
inline constexpr std::chrono::milliseconds kTeardownWait{300};

// A handle's teardown under way, for whoever needs what the handle held (a sound device
// opened for itself alone, the process's end).
class Teardown {
 public:
  // True once the handle is gone; waits `limit` at most for that.
  bool WaitFor(std::chrono::milliseconds limit);
  void Finish();

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
};

// Destroys `handle` and then its clip protocol (which libmpv calls until its teardown
// returns) on a thread of its own, and returns at once. One stuck on a share that stopped
// answering finishes alone, whenever its reads end (or never: nothing waits for it longer
// than a WaitFor, the process's end included).
std::shared_ptr<Teardown> DestroyOffThread(mpv_handle* handle,
                                           std::unique_ptr<ClipProtocol> protocol);

}  // namespace kv
