// The framework's process-wide state in one place, owned by the application object: made
// when the application starts and gone when it ends. Forms, the monitor list and the
// pointer counter exist only while an application runs. Internal to the framework.
#pragma once

#include <vector>

#include "platform/framework/forms.h"

namespace kv {

struct TFrameworkState {
  // Every form alive, in creation order: the dispatcher finds a window's form here and the
  // modal loop disables the others.
  std::vector<TForm*> liveForms;
  // The shown forms in the order they were shown: the last is the topmost, the one that has
  // the focus and that a modal form is kept above.
  std::vector<TForm*> shownForms;
  // The monitors as the toolkit lists them, read once when the application starts.
  std::vector<TRect> monitors;
  int cursorCount = 0;
  TPointerOverride pointer = TPointerOverride::None;
};

// The running application's state; throws Exception when no application runs.
TFrameworkState& Framework();

}  // namespace kv
