// The idle-pointer rule over SDL's timer: the timer only wakes the user-interface thread,
// which decides whether the mouse has rested long enough.
#include "platform/framework/pointer_auto_hide.h"

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/framework/application.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/wakeup.h"

namespace kv {
namespace {

constexpr Uint64 kRestMs = PointerAutoHide::kPointerRest.count();

// The timer runs on SDL's timer thread, which may only post a wake-up. A timer carries a
// number, not a pointer: the callback looks the number up among the live rules under one
// lock, and a rule leaves that list before it goes. Nothing crosses threads that either side
// frees, so a callback running while its timer is removed finds nothing and does nothing.
// (SDL_RemoveTimer may report a removal while the callback is already running, so its answer
// cannot decide who frees what.)
struct LiveRules {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Wakeup*> wakeups;
  std::uintptr_t next = 1;
};

LiveRules& Rules() {
  // Never destroyed: SDL's timer thread may look it up until the toolkit stops.
  static auto* rules = new LiveRules;
  return *rules;
}

Uint32 OnTimer(Uint32, void* param) {
  LiveRules& rules = Rules();
  std::lock_guard lock(rules.mutex);
  const auto it = rules.wakeups.find(reinterpret_cast<std::uintptr_t>(param));
  if (it != rules.wakeups.end()) it->second->Post();
  return 0;
}

// Puts the rule's decision in force; a rule that outlives the application has no pointer
// left to rule.
void Decide(IdlePointer decision) {
  if (Application::Current() == nullptr) return;
  FrameworkState& state = Framework();
  state.idlePointer = decision;
  ApplyPointer(state);
}

}  // namespace

struct PointerAutoHide::Impl {
  Impl() : wakeup([this] { TimerFired(); }) {
    LiveRules& rules = Rules();
    std::lock_guard lock(rules.mutex);
    id = rules.next++;
    rules.wakeups.emplace(id, &wakeup);
  }

  ~Impl() {
    {
      LiveRules& rules = Rules();
      std::lock_guard lock(rules.mutex);
      rules.wakeups.erase(id);
    }
    CancelTimer();
  }

  void Arm(Uint64 ms) {
    if (timerId != 0) return;  // the armed timer looks again when it fires
    timerId = SDL_AddTimer(static_cast<Uint32>(ms), OnTimer, reinterpret_cast<void*>(id));
  }

  void CancelTimer() {
    if (timerId == 0) return;
    SDL_RemoveTimer(timerId);
    timerId = 0;
  }

  void Activity() {
    lastActivity = SDL_GetTicks64();
    Decide(IdlePointer::Shown);
    Arm(kRestMs);
  }

  void TimerFired() {
    // The timer has fired; removing it frees what SDL keeps of it.
    CancelTimer();
    const Uint64 rested = SDL_GetTicks64() - lastActivity;
    if (rested >= kRestMs)
      Decide(IdlePointer::Hidden);
    else
      Arm(kRestMs - rested);
  }

  Wakeup wakeup;
  std::uintptr_t id = 0;
  SDL_TimerID timerId = 0;
  Uint64 lastActivity = 0;
};

PointerAutoHide::PointerAutoHide() : impl_(std::make_unique<Impl>()) {
  impl_->Activity();
}

PointerAutoHide::~PointerAutoHide() {
  impl_->CancelTimer();
  Decide(IdlePointer::NoRule);
}

void PointerAutoHide::MouseActivity() {
  impl_->Activity();
}

}  // namespace kv
