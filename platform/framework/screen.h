// The screen as the program sees it: the monitors, and whether the pointer shows over our
// windows.
#pragma once

#include <cstdint>

#include "platform/common/types.h"

namespace kv {

// The monitors as the toolkit lists them, read once when the application starts.
struct Monitors {
  static int Count();
  // Full bounds of monitor i (not the work area); i must be in range.
  static Rect Bounds(int i);
  // The monitor a configured index names: the index itself when it is in the list, else 0.
  static int ExistingOrFirst(std::int32_t i) { return i >= 0 && i < Count() ? i : 0; }
};

// The pointer over our windows is hidden while hide requests outnumber show requests: each
// HidePointer counts one down, each ShowPointer one up, from 0. A pair of them, in either
// order, leaves it as it was, so independent parts of the program can each hide it for a
// while. Each returns the new count. A shown form that hides an idle pointer overrules the
// count while it is shown (Form::hidePointerWhenIdle).
int HidePointer();
int ShowPointer();

}  // namespace kv
