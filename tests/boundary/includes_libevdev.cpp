// A subsystem translation unit that reads an input device itself. It must not compile: the
// platform links libevdev privately, so its headers are not on a subsystem's include path. Only
// the boundary test builds it, and passes when the compiler cannot find the header.
#include <libevdev/libevdev.h>

#include "korvalen/list/list_form.h"

int ReachesForTheInputDevices() {
  return libevdev_new() != nullptr;
}
