// The folder list's store: entries come out as they went in and in the same order, across the
// edges of its blocks, and what cannot be an entry is refused.
#include "korvalen/list/entry_list.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Entry i's name: its number, then a filler up to the given length, so that a record read from
// the wrong place or an entry out of order shows.
std::string NameFor(std::size_t i, std::size_t length) {
  std::string name = std::to_string(i);
  if (name.size() < length) name.append(length - name.size(), static_cast<char>('a' + i % 26));
  return name;
}

TEST(EntryListTest, KeepsEveryEntryAndTheOrderAcrossBlocks) {
  // Names of every length up to 255 for the first entries, so records end at every offset
  // near a block's edge and their bytes pass several megabytes of blocks; then short names
  // until the references pass their first block (16 384 of them) and a large one (524 288).
  constexpr std::size_t kLong = 40000, kCount = 16384 + 524288 + 1000;
  auto length = [](std::size_t i) { return i < kLong ? 1 + i * 7 % 255 : 1 + i % 12; };
  auto isDir = [](std::size_t i) { return i % 3 == 0; };
  auto textLength = [&](std::size_t i, std::size_t nameLength) {
    return isDir(i) ? nameLength : nameLength * (i % 5) / 4;
  };
  EntryList list;
  list.AddParent("[up]");
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::string name = NameFor(i, length(i));
    list.Add(name, textLength(i, name.size()), isDir(i));
  }
  ASSERT_EQ(list.size(), kCount + 1);
  EXPECT_EQ(list.Name(0), "..");
  EXPECT_EQ(list.Text(0), "[up]");
  EXPECT_TRUE(list.IsDir(0));
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::string name = NameFor(i, length(i));
    const std::string_view text = std::string_view(name).substr(0, textLength(i, name.size()));
    ASSERT_EQ(list.Name(i + 1), name) << "entry " << i;
    ASSERT_EQ(list.Text(i + 1), text) << "entry " << i;
    ASSERT_EQ(list.IsDir(i + 1), isDir(i)) << "entry " << i;
  }
}

TEST(EntryListTest, RefusesWhatCannotBeAnEntry) {
  const std::string longest(255, '\xe6');
  const struct {
    std::string name;
    std::size_t textLength;
    bool listed;
  } cases[] = {
      {longest, 255, true},  {longest + "x", 255, false},  // longer than a file system's name
      {"clip.avi", 4, true}, {"clip.avi", 9, false},       // a text longer than the name
      {"clip.avi", 0, true},
  };
  EntryList list;
  for (const auto& c : cases) list.Add(c.name, c.textLength, false);
  std::size_t i = 0;
  for (const auto& c : cases) {
    if (!c.listed) continue;
    ASSERT_LT(i, list.size());
    const ListEntry e = list[i++];
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.text, c.name.substr(0, c.textLength));
    EXPECT_FALSE(e.isDir);
  }
  EXPECT_EQ(list.size(), i);
}

}  // namespace
}  // namespace kv
