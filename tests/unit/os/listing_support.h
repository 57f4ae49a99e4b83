// What the listing tests of the folder and the share helper ask of a folder.
#pragma once

#include <dirent.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/folder.h"

namespace kv {

// What ListFolder hands over, accepting every entry: the names in its order, and each name
// with whether it is a folder.
struct Listing {
  std::vector<std::string> order;
  std::map<std::string, bool> kinds;
};

inline Listing ListInOrder(const std::string& folder) {
  Listing listing;
  ListFolder(
      folder, [](std::string_view, bool) { return true; },
      [&](const FolderEntry& e) {
        listing.order.emplace_back(e.name);
        listing.kinds.emplace(e.name, e.isDir);
      });
  return listing;
}

// Everything ListFolder lists in a folder: each name with whether it is a folder.
inline std::map<std::string, bool> ListAll(const std::string& folder) {
  return ListInOrder(folder).kinds;
}

// The names a bare readdir gives, in its order, without the "." names.
inline std::vector<std::string> ReaddirOrder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

}  // namespace kv
