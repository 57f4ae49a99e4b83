/*
 * Packs names end to end into fixed-size blocks and keeps a small record per entry saying where
 * its name lies. Name and Text rebuild views from that record, and operator[] copies them into a
 * TListEntry. Blocks are never moved or resized, so views of stored names survive later calls to
 * Add.
 */
#include "selector/entry_list.h"

#include <algorithm>

namespace kv {

void TEntryList::AddParent(std::string text) {
  parentText_ = std::move(text);
  entries_.push_back({0, 0, 2, 0, true, true});
}

void TEntryList::Add(std::string_view name, std::size_t textLength, bool isDir) {
  // readdir's names fit in 255 bytes; a longer one could not be a listed entry.
  if (name.size() > 255 || textLength > name.size()) return;
  // A name is not split across blocks: with used_ at 65500, 36 bytes are free, so a 40-byte name
  // starts a new block.
  if (kBlockSize - used_ < name.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    used_ = 0;
  }
  std::copy(name.begin(), name.end(), blocks_.back().get() + used_);
  entries_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                      static_cast<std::uint16_t>(used_), static_cast<std::uint8_t>(name.size()),
                      static_cast<std::uint8_t>(textLength), isDir, false});
  used_ += name.size();
}

std::string_view TEntryList::Name(std::size_t i) const {
  const Entry& e = entries_[i];
  // The parent's block and offset are placeholders and must not be followed.
  if (e.parent) return "..";
  return {blocks_[e.block].get() + e.offset, e.nameLength};
}

std::string_view TEntryList::Text(std::size_t i) const {
  const Entry& e = entries_[i];
  if (e.parent) return parentText_;
  return Name(i).substr(0, e.textLength);
}

TListEntry TEntryList::operator[](std::size_t i) const {
  TListEntry entry;
  entry.Text = Text(i);
  entry.Item.Name = Name(i);
  entry.Item.IsDir = IsDir(i);
  return entry;
}

}  // namespace kv
