// Running a callback on the user-interface thread, posted from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

// Runs a callback on the user-interface thread, posted from any thread. Posts coalesce:
// several posts before the callback runs give one run. Destroying the wake-up discards a
// post still in the queue. The callback runs from whatever message loop turns (a modal one
// included), so it must not assume any particular form is shown.
class Wakeup {
 public:
  explicit Wakeup(std::function<void()> onUiThread);
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  void Post();  // thread-safe

  struct State;

 private:
  friend class Application;

  // The toolkit event type a post sends; registered at the first call.
  static std::uint32_t EventType();
  // Runs the callback of the wake-up a post named, if it still lives.
  static void Deliver(std::uintptr_t id);

  std::shared_ptr<State> state_;
};

}  // namespace kv
