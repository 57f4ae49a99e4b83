// The monitor list and the pointer's visibility over SDL.
#include "platform/framework/screen.h"

#include <SDL.h>

#include "platform/framework/framework_state.h"

namespace kv {
namespace {

// Applies each change to the shared count at once; from 0, a hide gives -1 and a show then 0.
int CountPointer(int step) {
  FrameworkState& state = Framework();
  state.pointerCount += step;
  ApplyPointer(state);
  return state.pointerCount;
}

}  // namespace

int Monitors::Count() {
  return static_cast<int>(Framework().monitors.size());
}

Rect Monitors::Bounds(int i) {
  // A negative i becomes a huge index, so at() throws for it too.
  return Framework().monitors.at(static_cast<std::size_t>(i));
}

int HidePointer() {
  return CountPointer(-1);
}

int ShowPointer() {
  return CountPointer(+1);
}

void ApplyPointer(const FrameworkState& state) {
  bool shown = state.pointerCount >= 0;
  // A rule in force replaces the count's answer: at -1, Shown still shows the pointer.
  if (state.idlePointer != IdlePointer::NoRule) shown = state.idlePointer == IdlePointer::Shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace kv
