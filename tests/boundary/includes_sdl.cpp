// A subsystem translation unit that reaches for the toolkit. It must not compile: the
// platform links SDL2 privately, so SDL's headers are not on a subsystem's include path. Only
// the boundary test builds it, and passes when the compiler cannot find the header.
#include <SDL.h>

#include "korvalen/list/list_form.h"

int ReachesForTheToolkit() {
  return SDL_GetTicks() > 0;
}
