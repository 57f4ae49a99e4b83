// Folder listing in the file system's own order (never sorted).
#pragma once

#include <string>
#include <string_view>

#include "platform/os/function_ref.h"

namespace kv {

// A listed entry as ListFolder hands it over: its name and whether it is a folder. The name is
// a view, valid only during the call: a folder of many entries costs no string an entry.
struct FolderEntry {
  std::string_view name;
  bool isDir = false;
};

// Lists the folder. For every entry, in the file system's order:
//   - names beginning with "." are skipped;
//   - symbolic links are followed; only folders and regular files are entries, so FIFOs,
//     sockets, devices and broken links are skipped;
//   - wanted(name, isDir) decides whether the entry is listed; the name view is only valid
//     during the call;
//   - a listed entry is handed to add, which copies what it keeps.
// The kind comes from the folder's own record of the entry; an entry is asked about (one
// stat) only where that record does not tell a folder from a file: a symbolic link, or a file
// system that keeps no kinds (some NFS and FUSE shares, VFAT, CD-ROMs). Nothing else is looked
// up: a stat per entry would make listing several times slower than reading the folder. Those
// stats run up to 32 at a time, on helper threads that live for the call, so a share that
// answers each in milliseconds is not asked one entry after another; the entries are still
// handed over in the folder's order. An entry that vanishes before its stat is skipped. A folder that is missing or cannot be read lists nothing; nothing throws, except
// what the callbacks throw (the folder is closed on every path). The callbacks are borrowed
// for the call: no allocation an entry.
void ListFolder(const std::string& folder,
                FunctionRef<bool(std::string_view name, bool isDir)> wanted,
                FunctionRef<void(const FolderEntry&)> add);

}  // namespace kv
