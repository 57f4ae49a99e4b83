// The teardown of a libmpv handle, on a thread of its own. Internal to the media layer.
#pragma once

#include <memory>

struct mpv_handle;

namespace kv {

class ClipProtocol;

// Destroys `handle` and then its clip protocol (which libmpv calls until its teardown
// returns) on a thread of its own, and waits a few hundred milliseconds at most for it: a
// normal teardown takes tens of milliseconds, and the sound device is then free for the next
// clip. One stuck on a share that stopped answering is left to finish alone, whenever its
// reads end (or never: nothing waits for it, the process's end included).
void DestroyOffThread(mpv_handle* handle, std::unique_ptr<ClipProtocol> protocol);

}  // namespace kv
