// list_folder: the product's listing (ListFolder) of one folder, timed, for the share row of
// bench/run beside floor_stat, made as the program makes it: through the share helper, started
// first thing. Prints the wall time in seconds and the number of entries listed.
#include <chrono>
#include <cstdio>

#include "platform/os/folder.h"
#include "platform/os/share_helper.h"

int main(int argc, char** argv) {
  kv::StartShareHelper();
  if (argc != 2) {
    std::fprintf(stderr, "usage: list_folder FOLDER\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  long count = 0;
  kv::ListFolder(
      argv[1], [](std::string_view, bool) { return true; },
      [&](const kv::FolderEntry&) { ++count; });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld\n", took.count(), count);
  return 0;
}
