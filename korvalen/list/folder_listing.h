// The listing of one folder as the folder list shows it, made anywhere: the list runs it on a
// thread of its own, since a folder on a share may not answer.
#pragma once

#include <memory>
#include <string>

#include "korvalen/list/config.h"
#include "korvalen/list/entry_list.h"

namespace kv {

// Lists `folder` (read with a trailing delimiter, so an empty one reads "/"): the parent entry
// first when the folder is not `rootFolder` and settings.parentEntryText is not empty, then its
// folders and video files. Touches nothing but its arguments, so it may run on any thread. A
// folder that cannot be read gives the parent entry alone (or nothing at the root).
std::unique_ptr<EntryList> ListFolderEntries(const std::string& folder,
                                             const std::string& rootFolder,
                                             const ListSettings& settings);

}  // namespace kv
