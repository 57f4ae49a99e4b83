// Memory for large stores that are filled once and then read (a folder's entry list), and
// for large scratch space used once (sorting that list).
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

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

// At least `bytes` bytes in one piece, as whole LargeBlock sizes aligned like one and backed by
// huge pages where the system grants them, for scratch space that is filled at once: a few
// megabytes of 4 KiB pages cost thousands of page faults. All of it goes back to the system
// when the buffer goes. Holds objects of trivial types only (cast data()).
class LargeBuffer {
 public:
  explicit LargeBuffer(std::size_t bytes);  // throws std::bad_alloc
  ~LargeBuffer();
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Room for n objects of a trivial type, uninitialised, used once: from the heap when it is
// small, a LargeBuffer when it is large (a LargeBuffer costs at least one huge page).
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kLargeFrom = std::size_t{256} << 10;

  explicit ScratchArray(std::size_t n) {
    if (n * sizeof(T) < kLargeFrom) {
      small_ = std::make_unique_for_overwrite<T[]>(n);
      data_ = small_.get();
    } else {
      large_ = std::make_unique<LargeBuffer>(n * sizeof(T));
      data_ = reinterpret_cast<T*>(large_->data());
    }
  }

  T* data() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> small_;
  std::unique_ptr<LargeBuffer> large_;
  T* data_ = nullptr;
};

}  // namespace kv
