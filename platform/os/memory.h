// Memory for large stores that are filled once and then read (a folder's entry list).
#pragma once

#include <cstddef>

namespace kv {

// kSize bytes, aligned to kSize, backed by one huge page where the system grants it. On a
// virtual machine a page fault costs microseconds, and a store of several megabytes filled
// page by page pays thousands of them; a huge page costs one. The bytes start as zeros, and
// unlike a malloc'd buffer the whole block is resident once touched, so it suits stores that
// are already large.
class LargeBlock {
 public:
  static constexpr std::size_t kSize = std::size_t{2} << 20;

  LargeBlock();  // throws std::bad_alloc
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
};

}  // namespace kv
