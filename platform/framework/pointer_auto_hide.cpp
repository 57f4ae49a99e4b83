// The idle-pointer rule over SDL's timer: the timer only wakes the user-interface thread,
// which decides whether the mouse has rested long enough.
#include "platform/framework/pointer_auto_hide.h"

#include <SDL.h>

#include <mutex>

#include "platform/framework/application.h"
#include "platform/framework/framework_state.h"
#include "platform/framework/wakeup.h"

namespace kv {
namespace {

constexpr Uint64 kRestMs = PointerAutoHide::kPointerRest.count();

// The timer runs on SDL's timer thread, which may only post a wake-up. The shared block lets
// the rule withdraw its wake-up while a timer is still in flight; each armed timer owns one
// reference, released by its callback or by a successful removal.
struct TimerShared {
  std::mutex mutex;
  Wakeup* wakeup = nullptr;
};

Uint32 OnTimer(Uint32, void* param) {
  auto* shared = static_cast<std::shared_ptr<TimerShared>*>(param);
  {
    std::lock_guard lock((*shared)->mutex);
    if ((*shared)->wakeup != nullptr) (*shared)->wakeup->Post();
  }
  delete shared;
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
  Impl() : wakeup([this] { TimerFired(); }), shared(std::make_shared<TimerShared>()) {
    shared->wakeup = &wakeup;
  }

  ~Impl() {
    {
      std::lock_guard lock(shared->mutex);
      shared->wakeup = nullptr;
    }
    CancelTimer();
  }

  void Arm(Uint64 ms) {
    if (timerId != 0) return;  // the armed timer looks again when it fires
    timerParam = new std::shared_ptr<TimerShared>(shared);
    timerId = SDL_AddTimer(static_cast<Uint32>(ms), OnTimer, timerParam);
    if (timerId == 0) {
      delete timerParam;
      timerParam = nullptr;
    }
  }

  void CancelTimer() {
    if (timerId == 0) return;
    // A timer that already fired has released its reference itself.
    if (SDL_RemoveTimer(timerId)) delete timerParam;
    timerId = 0;
    timerParam = nullptr;
  }

  void Activity() {
    lastActivity = SDL_GetTicks64();
    Decide(IdlePointer::Shown);
    Arm(kRestMs);
  }

  void TimerFired() {
    timerId = 0;
    timerParam = nullptr;
    const Uint64 rested = SDL_GetTicks64() - lastActivity;
    if (rested >= kRestMs)
      Decide(IdlePointer::Hidden);
    else
      Arm(kRestMs - rested);
  }

  Wakeup wakeup;
  std::shared_ptr<TimerShared> shared;
  SDL_TimerID timerId = 0;
  std::shared_ptr<TimerShared>* timerParam = nullptr;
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
