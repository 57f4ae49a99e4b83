// Folder enumeration in the file system's own order (never sorted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/function_ref.h"

namespace kv {

// One listed entry. Attribute bits as the rest of the program knows them.
constexpr std::uint32_t kAttrReadOnly = 0x01;
constexpr std::uint32_t kAttrDirectory = 0x10;
constexpr std::uint32_t kAttrNormal = 0x80;

// A listed entry as EnumerateDir hands it over. The name is a view, valid only during the
// call: a folder of many entries costs no string an entry.
struct DirEntry {
  std::string_view name;
  bool isDir = false;
  // Last-write time in local time, packed DOS form: date << 16 | time; 0 when the time lies
  // outside what that form can hold (before 1980 or after 2107).
  std::int32_t time = 0;
  // Low 32 bits of the size in bytes.
  std::int32_t size = 0;
  // kAttrDirectory for a folder; for a file kAttrReadOnly when no write bit is set, else
  // kAttrNormal.
  std::uint32_t attr = 0;
};

// How much EnumerateDir learns about a listed entry. Full stats every listed entry to fill
// Time, Size and Attr; NameAndKind leaves them 0 and costs one stat only where the directory
// entry itself does not tell a folder from a file (symbolic links, file systems without a
// type in their entries).
enum class DirDetail { Full, NameAndKind };

// Lists the folder dir. For every entry, in readdir order:
//   - names beginning with "." are skipped;
//   - symbolic links are followed; only folders and regular files are entries, so FIFOs,
//     sockets, devices and broken links are skipped;
//   - wanted(name, isDir) decides whether the entry is listed; the name view is only valid
//     during the call;
//   - a listed entry is handed to add, which copies what it keeps.
// An entry that vanishes between readdir and its stat is skipped. A folder that is missing or
// cannot be read lists nothing; nothing throws, except what the callbacks throw (the folder is
// closed on every path). The callbacks are borrowed for the call: no allocation an entry.
void EnumerateDir(const std::string& dir,
                  FunctionRef<bool(std::string_view name, bool isDir)> wanted,
                  FunctionRef<void(const DirEntry&)> add, DirDetail detail = DirDetail::Full);

// The packed DOS form of a time_t in local time; 0 outside 1980..2107.
std::int32_t DosDateTime(std::int64_t unixTime);

}  // namespace kv
