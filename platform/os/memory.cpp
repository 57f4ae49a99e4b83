#include "platform/os/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace kv {
namespace {

// size bytes (a multiple of LargeBlock::kSize) aligned to LargeBlock::kSize.
char* MapAligned(std::size_t size) {
  constexpr std::size_t kAlign = LargeBlock::kSize;
  // kAlign more is mapped so that an aligned piece lies inside; the rest goes back. A huge
  // page can only back memory that is aligned to its size.
  void* p =
      mmap(nullptr, size + kAlign, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kAlign - 1) & ~std::uintptr_t{kAlign - 1};
  if (aligned > start) munmap(p, aligned - start);
  if (const std::uintptr_t tail = start + kAlign - aligned; tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  // Only advice: without huge pages the memory is as good as any other.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

LargeBlock::LargeBlock() : data_(MapAligned(kSize)) {}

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

LargeBuffer::LargeBuffer(std::size_t bytes)
    : size_((std::max<std::size_t>(bytes, 1) + LargeBlock::kSize - 1) / LargeBlock::kSize *
            LargeBlock::kSize) {
  data_ = MapAligned(size_);
}

LargeBuffer::~LargeBuffer() {
  munmap(data_, size_);
}

}  // namespace kv
