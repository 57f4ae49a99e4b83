// The platform's process-wide state in one place, owned by the application object: made
// when the application starts and gone when it ends. Forms, the monitor list, the pointer
// counter and the media layer's settings exist only while an application runs. Internal to
// the platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/framework/forms.h"

namespace kv {

// What the first GL context of the process showed (the media layer's verdict).
enum class TGlVerdict { Unknown, Hardware, Software };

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
  // The media layer's settings. Tests set the switches: options added to every graph
  // activated meanwhile, never trying OpenGL, drawing through a CPU rasterizer's OpenGL.
  struct TMedia {
    std::vector<std::pair<std::string, std::string>> testOptions;
    bool softwareOnly = false;
    bool acceptSoftwareGl = false;
    TGlVerdict glVerdict = TGlVerdict::Unknown;
  } media;
};

// The running application's state; throws Exception when no application runs.
TFrameworkState& Framework();

}  // namespace kv
