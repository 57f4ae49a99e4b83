// floor_stat: one readdir pass over a folder with a stat of every entry, one after another
// (what a listing that must ask each entry what it is does without a pool), the floor for
// listing a folder of unknown entry kinds on a share. Prints the wall time in seconds and the
// number of entries stat'ed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_stat FOLDER\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  DIR* d = opendir(argv[1]);
  if (d == nullptr) return 1;
  long count = 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0) ++count;
  }
  closedir(d);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld\n", took.count(), count);
  return 0;
}
