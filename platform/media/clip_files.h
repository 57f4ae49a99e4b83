// The files of a clip: the clip itself and the subtitle files beside it. Looking at them may
// block on a share that stopped answering, so the session does it off the user-interface
// thread. Internal to the media layer.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct ClipFiles {
  bool regular = false;                // the clip is a regular file
  std::vector<std::string> subtitles;  // same-named .srt and .ass files, regular files only
};

// Looks at the clip at `path` (an absolute path) and, when it is a regular file, for the
// subtitle files named like it beside it ("Film.srt", "Film.ass" for "Film.mkv"; a file
// system blind to letter case gives each once). Touches nothing but the file system.
ClipFiles LookAtClip(const std::string& path);

}  // namespace kv
