// Shared by the media tests: the clips (made once per test program into a temporary
// folder), an offscreen application object and a bounded event pump.
#pragma once

#include <functional>
#include <string>

#include "tests/fixtures/pump.h"

namespace kv::test {

// Full path of a clip made by the fixture script: clip.avi, clip.wmv, clip.asf, clip.mpg,
// silent.avi (no sound), halves.avi (a white top half, a black bottom half, no sound),
// corrupt.avi (random bytes), empty.avi.
std::string Clip(const std::string& name);
// The temporary folder the clips are in (tests may add files of their own).
const std::string& ClipDir();

int OpenFdCount();
int ThreadCount();

}  // namespace kv::test
