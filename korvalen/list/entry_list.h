// The entry list of one folder, as the folder list shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/function_ref.h"
#include "platform/os/memory.h"

namespace kv {

// One entry of the folder list, as a copy.
struct ListEntry {
  std::string text;  // what the list shows
  std::string name;  // on disk, with extension, without path
  bool isDir = false;
};

// The entries of one folder in listing order, stored compactly: a folder of 300 000 entries
// costs under 30 bytes an entry, no allocation per entry, and growing never moves what is
// stored. Names (at most 255 bytes, as the file system gives them) lie in shared blocks; an
// entry's text is its name or a prefix of it, except the parent entry's. Entries are handed
// out as copies (ListEntry) or views.
class EntryList {
 public:
  // The parent entry ("..", shown as text); only as the first entry.
  void AddParent(std::string text);
  // An entry whose text is the first textLength bytes of its name.
  void Add(std::string_view name, std::size_t textLength, bool isDir);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view Name(std::size_t i) const;
  std::string_view Text(std::size_t i) const;
  bool IsDir(std::size_t i) const { return (Record(i)[kFlags] & kDir) != 0; }
  ListEntry operator[](std::size_t i) const;
  ListEntry front() const { return (*this)[0]; }

  // An entry's place in the store: 4 bytes, which is what a reordering moves.
  using Ref = std::uint32_t;
  // Lets sorter put the entries after the parent entry in a new order: it gets their
  // references in the present order, in one contiguous span, and rearranges them in place,
  // each exactly once; NameAt tells it an entry's name meanwhile. No entry is copied.
  void Reorder(FunctionRef<void(std::span<Ref>)> sorter);
  std::string_view NameAt(Ref ref) const;

  class const_iterator {
   public:
    const_iterator(const EntryList* list, std::size_t i) : list_(list), i_(i) {}
    ListEntry operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

   private:
    const EntryList* list_;
    std::size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  // Bytes appended in pieces that stay where they are: a first block of 64 KiB, so a small
  // folder costs what it uses, then large blocks, so a large one costs a few page faults
  // instead of one per 4 KiB. A piece never straddles two blocks.
  class Store {
   public:
    static constexpr std::size_t kFirstSize = 65536;
    // Room for n bytes (at most kFirstSize) in one piece; returns its position.
    std::size_t Append(std::size_t n);
    char* At(std::size_t position) const {
      if (position < kFirstSize) return first_.get() + position;
      position -= kFirstSize;
      return blocks_[position / LargeBlock::kSize].data() + position % LargeBlock::kSize;
    }

   private:
    std::unique_ptr<char[]> first_;
    std::vector<LargeBlock> blocks_;
    std::size_t end_ = 0;       // position past the last piece
    std::size_t capacity_ = 0;  // position past the last block
  };

  // A record: name length, text length, flags, then the name's bytes.
  static constexpr std::size_t kNameLength = 0, kTextLength = 1, kFlags = 2, kHeader = 3;
  static constexpr char kDir = 1, kParent = 2;
  // An entry's reference: its record's position, 4 bytes; records beyond 4 GiB are not
  // listed, which no folder a file system can hold comes near.
  static constexpr std::size_t kRefSize = 4;
  static_assert(Store::kFirstSize % kRefSize == 0 && LargeBlock::kSize % kRefSize == 0);

  void Append(std::string_view name, std::size_t textLength, char flags);
  const char* Record(std::size_t i) const;

  Store records_;
  Store refs_;  // entry i's reference at i * kRefSize: blocks hold whole references
  std::size_t size_ = 0;
  std::string parentText_;
};

}  // namespace kv
