#include "platform/os/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace kv {

LargeBlock::LargeBlock() {
  // Twice the size is mapped so that an aligned block lies inside; the rest goes back. A huge
  // page can only back a block that is aligned to its size.
  void* p = mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kSize - 1) & ~std::uintptr_t{kSize - 1};
  if (aligned > start) munmap(p, aligned - start);
  if (const std::uintptr_t tail = start + kSize - aligned; tail > 0)
    munmap(reinterpret_cast<void*>(aligned + kSize), tail);
  data_ = reinterpret_cast<char*>(aligned);
  // Only advice: without huge pages the block is as good as any other memory.
  madvise(data_, kSize, MADV_HUGEPAGE);
}

LargeBlock::~LargeBlock() {
  if (data_ != nullptr) munmap(data_, kSize);
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, kSize);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

}  // namespace kv
