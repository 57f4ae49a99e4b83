// The entry list of one folder, as the selector shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One entry of the folder list.
struct TFileItem {
  std::int32_t Time = 0;
  std::int32_t Size = 0;
  std::uint32_t Attr = 0;
  std::string Name;  // on disk, with extension, without path
  bool IsDir = false;
};

struct TListEntry {
  std::string Text;  // what the list shows
  TFileItem Item;
};

// The entries of one folder in listing order, stored compactly: a folder of 300 000 entries
// costs about 30 bytes an entry and no allocation per entry. Names (at most 255 bytes, as
// the file system gives them) lie in shared blocks; an entry's text is its name or a prefix
// of it, except the parent entry's. Entries are handed out as copies (TListEntry) or views.
class TEntryList {
 public:
  // The parent entry ("..", shown as text); only as the first entry.
  void AddParent(std::string text);
  // An entry whose text is the first textLength bytes of its name.
  void Add(std::string_view name, std::size_t textLength, bool isDir);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::string_view Name(std::size_t i) const;
  std::string_view Text(std::size_t i) const;
  bool IsDir(std::size_t i) const { return entries_[i].isDir; }
  TListEntry operator[](std::size_t i) const;
  TListEntry front() const { return (*this)[0]; }

  class const_iterator {
   public:
    const_iterator(const TEntryList* list, std::size_t i) : list_(list), i_(i) {}
    TListEntry operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

   private:
    const TEntryList* list_;
    std::size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct Entry {
    std::uint32_t block;
    std::uint16_t offset;
    std::uint8_t nameLength;
    std::uint8_t textLength;
    bool isDir;
    bool parent;
  };
  static constexpr std::size_t kBlockSize = 65536;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlockSize;  // bytes taken in the last block
  std::string parentText_;
};

}  // namespace kv
