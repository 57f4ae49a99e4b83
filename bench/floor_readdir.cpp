// floor_readdir: one bare readdir pass over a folder (no stat, nothing kept), the floor for
// entering a large folder. Prints the pass's wall time in seconds and the entry count.
#include <dirent.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_readdir FOLDER\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  DIR* d = opendir(argv[1]);
  if (d == nullptr) return 1;
  long count = 0;
  while (readdir(d) != nullptr) ++count;
  closedir(d);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld\n", took.count(), count);
  return 0;
}
