// Wake-ups as toolkit user events: a post pushes one event naming the wake-up by a number,
// and the application's dispatcher runs its callback if the wake-up still lives.
#include "platform/framework/wakeup.h"

#include <SDL.h>

#include <atomic>
#include <map>
#include <mutex>

namespace kv {

struct Wakeup::State {
  std::function<void()> callback;
  std::atomic<bool> pending{false};
  std::uintptr_t id = 0;
};

namespace {

struct WakeupRegistry {
  std::mutex mutex;
  std::map<std::uintptr_t, std::weak_ptr<Wakeup::State>> states;
  std::uintptr_t next = 1;
};

WakeupRegistry& Registry() {
  static WakeupRegistry registry;
  return registry;
}

}  // namespace

std::uint32_t Wakeup::EventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

void Wakeup::Deliver(std::uintptr_t id) {
  std::shared_ptr<State> state;
  {
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().states.find(id);
    if (it == Registry().states.end()) return;
    state = it->second.lock();
  }
  if (!state) return;
  state->pending = false;
  state->callback();
}

Wakeup::Wakeup(std::function<void()> onUiThread) : state_(std::make_shared<State>()) {
  state_->callback = std::move(onUiThread);
  std::lock_guard lock(Registry().mutex);
  state_->id = Registry().next++;
  Registry().states[state_->id] = state_;
}

Wakeup::~Wakeup() {
  std::lock_guard lock(Registry().mutex);
  Registry().states.erase(state_->id);
}

void Wakeup::Post() {
  if (state_->pending.exchange(true)) return;
  SDL_Event e{};
  e.type = EventType();
  e.user.data1 = reinterpret_cast<void*>(state_->id);
  SDL_PushEvent(&e);
}

}  // namespace kv
