// The clip's file and the subtitle files beside it, looked at through stat only, by the share
// helper: a stat on a share that stopped answering may never return.
#include "platform/media/clip_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/os/share_helper.h"

namespace kv {

namespace {

std::optional<FileStatus> RegularFile(const std::string& path) {
  std::optional<FileStatus> status = StatFile(path);
  if (status && !status->IsRegular()) status.reset();
  return status;
}

// Regular files only: a FIFO under such a name would block the player's loading for good.
std::vector<std::string> SubtitleFilesBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string stem = dot != std::string::npos && dot > slash ? path.substr(0, dot) : path;
  std::vector<std::string> found;
  // A file system blind to letter case has one file under several names.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // device and inode
  for (const char* extension : {".srt", ".ass", ".SRT", ".ASS"}) {
    const std::string candidate = stem + extension;
    const std::optional<FileStatus> st = candidate == path ? std::nullopt : RegularFile(candidate);
    if (!st) continue;
    if (std::find(seen.begin(), seen.end(), std::pair(st->device, st->inode)) != seen.end())
      continue;
    seen.emplace_back(st->device, st->inode);
    found.push_back(candidate);
  }
  return found;
}

}  // namespace

ClipFiles LookAtClip(const std::string& path) {
  ClipFiles found;
  found.regular = RegularFile(path).has_value();
  if (found.regular) found.subtitles = SubtitleFilesBeside(path);
  return found;
}

}  // namespace kv
