#include "platform/os/paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "keys/text_rules.h"
#include "platform/os/share_calls.h"

namespace kv {
namespace {

constexpr char kDelim = '/';

}  // namespace

std::string ExecutablePath() {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink neither terminates the text nor reports truncation, so a result that fills the buffer
  // counts as cut off.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::string IniPathFor(std::string_view exePath) {
  const std::size_t slash = exePath.rfind(kDelim);
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = exePath.rfind('.');
  std::string result(exePath);
  // A dot before nameStart belongs to a folder: in "/opt/v1.2/app" the dot is at 7 and the name
  // starts at 10, so nothing is cut before ".ini" is added.
  if (dot != std::string_view::npos && dot >= nameStart) result.resize(dot);
  return result + ".ini";
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind(kDelim);
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return std::string(1, kDelim);
  return std::string(path.substr(0, slash));
}

std::string WithTrailingSlash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != kDelim) result += kDelim;
  return result;
}

std::string WithoutTrailingSlash(std::string_view path) {
  if (!path.empty() && path.back() == kDelim) path.remove_suffix(1);
  return std::string(path);
}

std::string LastComponent(std::string_view path) {
  if (!path.empty() && path.back() == kDelim) path.remove_suffix(1);
  const std::size_t slash = path.rfind(kDelim);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AbsolutePath(std::string_view path, std::string_view cwd) {
  // Views into path and cwd, copied only when the result is joined. "../c/" against "/a/b" pushes
  // a and b, pops b, pushes c and gives "/a/c/".
  std::vector<std::string_view> segments;
  const auto addSegments = [&segments](std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
      std::size_t end = text.find(kDelim, pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view seg = text.substr(pos, end - pos);
      if (seg == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!seg.empty() && seg != ".") {
        segments.push_back(seg);
      }
      pos = end + 1;
    }
  };
  if (path.empty() || path.front() != kDelim) addSegments(cwd);
  addSegments(path);

  std::string result;
  for (const std::string_view seg : segments) {
    result += kDelim;
    result += seg;
  }
  if (result.empty() || (!path.empty() && path.back() == kDelim)) result += kDelim;
  return result;
}

std::string AbsolutePath(std::string_view path) {
  std::string cwd(PATH_MAX, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return AbsolutePath(path, "/");
  // getcwd leaves a terminated text in a longer buffer; without the cut the zeros after it would
  // join the last segment.
  cwd.resize(cwd.find('\0'));
  return AbsolutePath(path, cwd);
}

bool StartsWithRoot(std::string_view target, std::string_view root) {
  if (target.size() < root.size()) return false;
  for (std::size_t i = 0; i < root.size(); ++i)
    if (AsciiLower(target[i]) != AsciiLower(root[i])) return false;
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

DeleteResult DeleteRegularFile(const std::string& path) {
  if (const std::optional<DeleteResult> result = share::DeleteThroughHelper(path)) return *result;
  return share::DeleteHere(path);
}

DeleteResult share::DeleteHere(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DeleteResult::Refused;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return DeleteResult::Refused;
  return unlink(path.c_str()) == 0 ? DeleteResult::Deleted : DeleteResult::Refused;
}

}  // namespace kv
