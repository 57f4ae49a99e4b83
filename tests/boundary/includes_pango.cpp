// A subsystem translation unit that reaches for the text library. It must not compile: the
// platform links Pango privately, so its headers are not on a subsystem's include path. Only
// the boundary test builds it, and passes when the compiler cannot find the header.
#include <pango/pangoft2.h>

#include "pellimor/key_code_window.h"

int ReachesForTheTextLibrary() {
  return pango_version() > 0;
}
