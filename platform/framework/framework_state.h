// The platform's process-wide state in one place, owned by the application object: made
// when the application starts and gone when it ends. Forms, the monitor list, the pointer's
// state and the media layer's settings exist only while an application runs. Internal to
// the platform.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/types.h"
#include "platform/framework/program_window.h"

namespace kv {

class Form;
class Timer;

// What the display showed of GL when the program's window was made: a GPU's, or none worth
// drawing through (a CPU rasterizer, no GL at all, or GL that failed on the way).
enum class GlVerdict { Unknown, Hardware, Software };

// What a shown form that hides an idle pointer has decided: nothing (no such form is shown,
// and the count of hide and show requests rules), or the pointer shown or hidden.
enum class IdlePointer { NoRule, Shown, Hidden };

struct FrameworkState {
  // Every form alive, in the order they were made: the dispatcher finds a window's form here
  // and the modal loop disables the others.
  std::vector<Form*> liveForms;
  // The program's window, which every bare form is a layer of; made at the first show. It
  // goes before the toolkit does.
  std::unique_ptr<ProgramWindow> programWindow;
  // The live timers the message loop keeps (timer.h).
  std::vector<Timer*> timers;
  // The monitors as the toolkit lists them, read once when the application starts.
  std::vector<Rect> monitors;
  // Show requests less hide requests; the pointer is hidden while it is negative.
  int pointerCount = 0;
  IdlePointer idlePointer = IdlePointer::NoRule;
  // The media layer's settings. Tests set the switches: options added to every session
  // started meanwhile, never trying OpenGL, drawing through a CPU rasterizer's OpenGL. The
  // program's window reads the last two, and sets the verdict, when it is made.
  struct Media {
    std::vector<std::pair<std::string, std::string>> testOptions;
    bool softwareOnly = false;
    bool acceptSoftwareGl = false;
    GlVerdict glVerdict = GlVerdict::Unknown;
  } media;
};

// The running application's state; throws Error when no application runs.
FrameworkState& Framework();

// Shows or hides the pointer as the state says: the idle rule when one is in force, else the
// count.
void ApplyPointer(const FrameworkState& state);

}  // namespace kv
