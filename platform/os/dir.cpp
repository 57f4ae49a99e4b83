#include "platform/os/dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/common/scope_exit.h"

namespace kv {
namespace {

void FillFromStat(const struct stat& st, DirEntry& entry) {
  entry.time = DosDateTime(st.st_mtime);
  entry.size = static_cast<std::int32_t>(static_cast<std::uint32_t>(st.st_size));
  if (S_ISDIR(st.st_mode))
    entry.attr = kAttrDirectory;
  else
    entry.attr = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? kAttrReadOnly : kAttrNormal;
}

}  // namespace

std::int32_t DosDateTime(std::int64_t unixTime) {
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  const std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const std::uint32_t time =
      static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return static_cast<std::int32_t>(date << 16 | time);
}

void EnumerateDir(const std::string& dir,
                  FunctionRef<bool(std::string_view name, bool isDir)> wanted,
                  FunctionRef<void(const DirEntry&)> add, DirDetail detail) {
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  // Closed on every path, the callbacks' exceptions included.
  const ScopeExit closeFolder([dfd] { close(dfd); });
  // The entries are read with getdents64 itself: readdir costs a locked call per entry, some
  // 3 ms on a folder of 300 000, 5% of the file system's own walk. The buffer is readdir's
  // size; a larger one saves nothing measurable.
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(dfd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      if (e->d_name[0] == '.') continue;
      struct stat st;
      bool haveStat = false;
      bool isDir;
      switch (e->d_type) {
        case DT_DIR:
          isDir = true;
          break;
        case DT_REG:
          isDir = false;
          break;
        case DT_LNK:
        case DT_UNKNOWN:
          // The entry does not say what it is (or points elsewhere): ask the file it names.
          if (fstatat(dfd, e->d_name, &st, 0) != 0) continue;  // broken link or gone
          if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
          isDir = S_ISDIR(st.st_mode);
          haveStat = true;
          break;
        default:
          continue;  // FIFO, socket, device: opening one could hang or harm
      }
      const std::string_view name(e->d_name);
      if (!wanted(name, isDir)) continue;
      DirEntry entry;
      if (detail == DirDetail::Full) {
        if (!haveStat && fstatat(dfd, e->d_name, &st, 0) != 0) continue;
        // A rename between readdir and stat may have put something else under the name.
        if (S_ISDIR(st.st_mode) != isDir || (!isDir && !S_ISREG(st.st_mode))) continue;
        FillFromStat(st, entry);
      }
      entry.name = name;
      entry.isDir = isDir;
      add(entry);
    }
  }
}

}  // namespace kv
