#include "platform/framework/timer.h"

#include <algorithm>

#include "platform/framework/application.h"
#include "platform/framework/framework_state.h"

namespace kv {

Timer::Timer(std::function<void()> onDue) : onDue_(std::move(onDue)) {
  Framework().timers.push_back(this);
}

Timer::~Timer() {
  // A timer that outlives the application (a test's form, say) has no list left to leave.
  if (Application::Current() == nullptr) return;
  auto& timers = Framework().timers;
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void Timer::Start(std::chrono::milliseconds delay) {
  due_ = std::chrono::steady_clock::now() + delay;
  running_ = true;
}

void Timer::Stop() {
  running_ = false;
}

}  // namespace kv
