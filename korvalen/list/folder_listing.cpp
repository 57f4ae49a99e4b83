#include "korvalen/list/folder_listing.h"

#include "korvalen/list/list_rules.h"
#include "korvalen/list/name_order.h"
#include "platform/os/folder.h"
#include "platform/os/paths.h"

namespace kv {

std::unique_ptr<EntryList> ListFolderEntries(const std::string& folder,
                                             const std::string& rootFolder,
                                             const ListSettings& settings) {
  auto list = std::make_unique<EntryList>();
  if (WithTrailingSlash(folder) != WithTrailingSlash(rootFolder) &&
      !settings.parentEntryText.empty())
    list->AddParent(settings.parentEntryText);
  const VideoExtensions& types = settings.fileTypes;
  ListFolder(
      WithTrailingSlash(folder),
      [&types](std::string_view name, bool isDir) { return isDir || types.Matches(name); },
      // A listed file is a video file: its text is its name without the extension.
      [&](const FolderEntry& d) {
        list->Add(d.name, d.isDir ? d.name.size() : d.name.rfind('.'), d.isDir);
      });
  // The file system's order is its own (a hash on most): the list is in name order.
  SortByName(*list);
  return list;
}

}  // namespace kv
