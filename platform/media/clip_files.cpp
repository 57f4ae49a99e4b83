// The clip's file and the subtitle files beside it, looked at through stat only.
#include "platform/media/clip_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace kv {

namespace {

bool IsRegularFile(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Regular files only: a FIFO under such a name would block the player's loading for good.
std::vector<std::string> SubtitleFilesBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string stem = dot != std::string::npos && dot > slash ? path.substr(0, dot) : path;
  std::vector<std::string> found;
  std::vector<std::pair<dev_t, ino_t>> seen;  // a file system blind to letter case has one file
  for (const char* extension : {".srt", ".ass", ".SRT", ".ASS"}) {
    const std::string candidate = stem + extension;
    struct stat st {};
    if (candidate == path || !IsRegularFile(candidate, st)) continue;
    if (std::find(seen.begin(), seen.end(), std::pair(st.st_dev, st.st_ino)) != seen.end())
      continue;
    seen.emplace_back(st.st_dev, st.st_ino);
    found.push_back(candidate);
  }
  return found;
}

}  // namespace

ClipFiles LookAtClip(const std::string& path) {
  ClipFiles found;
  struct stat st {};
  found.regular = IsRegularFile(path, st);
  if (found.regular) found.subtitles = SubtitleFilesBeside(path);
  return found;
}

}  // namespace kv
