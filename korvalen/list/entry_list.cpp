/*
 * Keeps each entry as a variable-length record in one block store and the record's 4-byte position
 * in a second one. A lookup reads reference i, then follows it to the record. Since records stay
 * where they were written, a new order is made by rewriting references alone. The parent entry is
 * a record named ".." whose shown text lives outside the stores.
 */
#include "korvalen/list/entry_list.h"

#include <cstring>
#include <limits>

namespace kv {

std::size_t EntryList::Store::Append(std::size_t n) {
  if (end_ + n > capacity_) {
    // The rest of the full block stays unused: a piece lies in one block.
    if (capacity_ == 0) {
      first_ = std::make_unique_for_overwrite<char[]>(kFirstSize);
      capacity_ = kFirstSize;
    } else {
      blocks_.emplace_back();
      // Skips to the new block's start: with 65530 bytes used, a 10-byte piece gets position
      // 65536, which At resolves to offset 0 of blocks_[0].
      end_ = capacity_;
      capacity_ += LargeBlock::kSize;
    }
  }
  const std::size_t position = end_;
  end_ += n;
  return position;
}

void EntryList::AddParent(std::string text) {
  parentText_ = std::move(text);
  Append("..", 0, kDir | kParent);
}

void EntryList::Add(std::string_view name, std::size_t textLength, bool isDir) {
  // readdir's names fit in 255 bytes; a longer one could not be a listed entry.
  if (name.size() > 255 || textLength > name.size()) return;
  Append(name, textLength, isDir ? kDir : 0);
}

void EntryList::Append(std::string_view name, std::size_t textLength, char flags) {
  const std::size_t position = records_.Append(kHeader + name.size());
  if (position > std::numeric_limits<std::uint32_t>::max()) return;
  char* r = records_.At(position);
  // Lengths up to 255 wrap in a signed char, so the readers cast back through unsigned char: 200
  // is stored as -56 and read as 200.
  r[kNameLength] = static_cast<char>(name.size());
  r[kTextLength] = static_cast<char>(textLength);
  r[kFlags] = flags;
  std::memcpy(r + kHeader, name.data(), name.size());
  const auto ref = static_cast<std::uint32_t>(position);
  std::memcpy(refs_.At(refs_.Append(kRefSize)), &ref, kRefSize);
  ++size_;
}

const char* EntryList::Record(std::size_t i) const {
  std::uint32_t ref;
  std::memcpy(&ref, refs_.At(i * kRefSize), kRefSize);
  return records_.At(ref);
}

std::string_view EntryList::Name(std::size_t i) const {
  const char* r = Record(i);
  return {r + kHeader, static_cast<unsigned char>(r[kNameLength])};
}

std::string_view EntryList::NameAt(Ref ref) const {
  const char* r = records_.At(ref);
  return {r + kHeader, static_cast<unsigned char>(r[kNameLength])};
}

void EntryList::Reorder(FunctionRef<void(std::span<Ref>)> sorter) {
  // The size test comes first because an empty list has no record 0 to read. With a parent entry,
  // sorting starts at 1 and ".." keeps its place.
  const std::size_t first = size_ > 0 && (Record(0)[kFlags] & kParent) != 0 ? 1 : 0;
  if (size_ - first < 2) return;
  const std::size_t n = size_ - first;
  const ScratchArray<Ref> refs(n);
  for (std::size_t i = first; i < size_; ++i)
    std::memcpy(&refs[i - first], refs_.At(i * kRefSize), kRefSize);
  sorter(std::span<Ref>(refs.data(), n));
  for (std::size_t i = first; i < size_; ++i)
    std::memcpy(refs_.At(i * kRefSize), &refs[i - first], kRefSize);
}

std::string_view EntryList::Text(std::size_t i) const {
  const char* r = Record(i);
  // The record of ".." carries text length 0, so its flag decides here, not its length.
  if ((r[kFlags] & kParent) != 0) return parentText_;
  return {r + kHeader, static_cast<unsigned char>(r[kTextLength])};
}

ListEntry EntryList::operator[](std::size_t i) const {
  ListEntry entry;
  entry.text = Text(i);
  entry.name = Name(i);
  entry.isDir = IsDir(i);
  return entry;
}

}  // namespace kv
