/*
 * Checks the text format of the shared state and the merging of two boxes' copies. Small helpers
 * build the lines, ParseState turns them into a table, and MergeState, PruneState and StateText
 * work on that table. The last tests go through ResumeStore, where two stores exchange tables by
 * Table and Merge as two boxes would. What decides between two versions of an entry is its change
 * time, so most cases set that time by hand.
 */
#include "korvalen/player/state_table.h"

#include <gtest/gtest.h>

#include <string>

#include "korvalen/player/resume_store.h"

namespace kv {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

const std::string kHeader = "korvalen-state\t1\n";

// Fields are the key, file size, modification time, position in milliseconds, played flag and
// change time: minute 10 is written as 600000. An extra has to bring its own leading tab, since it
// is appended directly after the change time.
std::string Clip(const std::string& key, int minute, std::int64_t changed,
                 const std::string& extra = "") {
  return "clip\t" + key + "\t1000\t17\t" + std::to_string(minute * 60000) + "\t0\t" +
         std::to_string(changed) + extra + "\n";
}

// A tombstone carries only the key and the time of the deletion, which is what lets it win or lose
// against a clip line in a merge.
std::string Gone(const std::string& key, std::int64_t changed) {
  return "gone\t" + key + "\t" + std::to_string(changed) + "\n";
}

StateTable Table(const std::string& lines) {
  const ParsedState parsed = ParseState(kHeader + lines);
  // A fatal assertion cannot be used in a function that returns a value, so a bad origin is
  // recorded here and the test goes on with the table.
  EXPECT_EQ(parsed.origin, StateOrigin::Ours) << lines;
  return parsed.table;
}

// Two boxes' copies merged either way round give the same table: the later change of each
// clip, a tombstone included; equal times pick the same line on both.
TEST(MergeState, TheLaterChangeWinsEntryByEntryWhicheverWayRound) {
  struct Row {
    const char* what;
    // Merged is the expected text, oldest change first and not by key: b.avi changed at 50 comes
    // before a.avi changed at 100. At equal times the lines compare as text, so 600000 beats
    // 1200000 because 6 sorts after 1, and gone beats clip.
    std::string mine, theirs, merged;
  } rows[] = {
      {"newer wins", Clip("a.avi", 10, 100), Clip("a.avi", 20, 200), Clip("a.avi", 20, 200)},
      {"each keeps its own", Clip("a.avi", 10, 100), Clip("b.avi", 20, 50),
       Clip("b.avi", 20, 50) + Clip("a.avi", 10, 100)},
      {"a deletion is not undone by an older copy", Gone("a.avi", 300), Clip("a.avi", 20, 200),
       Gone("a.avi", 300)},
      {"a later stop outlives a deletion", Gone("a.avi", 300), Clip("a.avi", 5, 400),
       Clip("a.avi", 5, 400)},
      {"equal times: the larger line", Clip("a.avi", 10, 100), Clip("a.avi", 20, 100),
       Clip("a.avi", 10, 100)},
      {"equal times, a clip against a tombstone", Gone("a.avi", 100), Clip("a.avi", 10, 100),
       Gone("a.avi", 100)},
      {"fields of a newer version come with their entry", Clip("a.avi", 10, 100),
       Clip("a.avi", 20, 200, "\taudio=2\tsub=jpn"), Clip("a.avi", 20, 200, "\taudio=2\tsub=jpn")},
      {"other lines of both are kept", "bookmark\tx\t1\n", "bookmark\ty\t2\n",
       "bookmark\tx\t1\nbookmark\ty\t2\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StateTable a = Table(r.mine);
    StateTable b = Table(r.theirs);
    // Merging works in place, so copies are merged and a and b stay as they were for the Covers
    // checks below.
    StateTable ab = a;
    MergeState(ab, b);
    StateTable ba = b;
    MergeState(ba, a);
    EXPECT_EQ(StateText(ab), kHeader + r.merged);
    // Only the entries are compared here, which leaves open the order in which unknown lines end
    // up when merged the other way round.
    EXPECT_EQ(ab.entries, ba.entries);
    EXPECT_TRUE(Covers(ab, a));
    EXPECT_TRUE(Covers(ab, b));
    // Merging again changes nothing.
    EXPECT_FALSE(MergeState(ab, b));
  }
}

TEST(ParseState, WhatATextIs) {
  struct Row {
    const char* what;
    // The binary row contains NUL bytes, so its string is built with an explicit length of 10;
    // otherwise it would end at the first NUL. Its literal is split because the E would be read as
    // a further hex digit of the escape before it.
    std::string text;
    StateOrigin origin;
    // Tombstones count as entries, so the row with one clip and one deletion expects 2. A foreign
    // text yields none, even if valid clip lines follow the bad header.
    std::size_t entries;
  } rows[] = {
      {"nothing", "", StateOrigin::Empty, 0},
      {"blank lines", "\n\n", StateOrigin::Empty, 0},
      {"ours", kHeader + Clip("a.avi", 1, 1) + Gone("b.avi", 2), StateOrigin::Ours, 2},
      {"a newer version reads", "korvalen-state\t7\n" + Clip("a.avi", 1, 1), StateOrigin::Ours, 1},
      {"truncated: the last line without its line feed goes",
       kHeader + Clip("a.avi", 1, 1) + "clip\tb.avi\t1000\t17\t600", StateOrigin::Ours, 1},
      {"damaged known lines go, the rest stays",
       kHeader + "clip\ta.avi\t1000\t17\t600\t0\n" + "gone\tb.avi\tsoon\n" + Clip("c.avi", 1, 1),
       StateOrigin::Ours, 1},
      {"the first format", "/v/a.avi\t1000\t17\t600000\t0\n", StateOrigin::Legacy, 1},
      {"another program's file", "[Desktop Entry]\nName=x\n", StateOrigin::Foreign, 0},
      {"a truncated header", "korvalen-st", StateOrigin::Foreign, 0},
      {"a header with no version", "korvalen-state\tx\n" + Clip("a.avi", 1, 1),
       StateOrigin::Foreign, 0},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       StateOrigin::Foreign, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ParsedState parsed = ParseState(r.text);
    EXPECT_EQ(parsed.origin, r.origin);
    EXPECT_EQ(parsed.table.entries.size(), r.entries);
  }
}

TEST(StateText, UnknownFieldsAndLinesSurviveARewriteAndTheVersionStays) {
  // The lines are already in the order StateText writes, changes 5 and 9 and then the unknown
  // line, so the text can be compared byte for byte.
  const std::string text = "korvalen-state\t3\n" + Clip("a b.avi", 3, 5, "\tx=1") +
                           Gone("c\\tpath", 9) + "mark\twhatever\tit\tis\n";
  const ParsedState parsed = ParseState(text);
  EXPECT_EQ(parsed.table.version, 3);
  // In the file the tab in the key is written as a backslash and a t; in the table it is a real
  // tab.
  EXPECT_EQ(parsed.table.entries.at("c\tpath").changedNs, 9);
  EXPECT_EQ(StateText(parsed.table), text);
}

TEST(PruneState, OldTombstonesGoAndTheMostRecentStayWithinTheCapacity) {
  // With this time a tombstone from 999 is one nanosecond older than its allowed life and goes,
  // while one from 1001 is one nanosecond younger and stays.
  const std::int64_t now = std::chrono::nanoseconds(kTombstoneLife).count() + 1000;
  StateTable table = Table(Gone("old.avi", 999) + Gone("recent.avi", 1001) + Clip("a.avi", 1, 1) +
                           Clip("b.avi", 1, 3) + Clip("c.avi", 1, 2) + "x\n" + "y\n");
  // Room for two clips keeps the changes at 3 and 2 and drops the one at 1. The recent tombstone
  // stays beside them, so it takes no clip's place.
  PruneState(table, now, 2);
  std::string kept;
  for (const auto& [key, entry] : table.entries) kept += key + " ";
  EXPECT_EQ(kept, "b.avi c.avi recent.avi ");
  EXPECT_EQ(table.otherLines.size(), 2u);
}

// A slash at the end of the root makes no difference. A path that is not below the root keeps its
// whole path as key, and its leading slash tells it apart from a key below a root.
TEST(ClipKey, ThePathBelowTheRootWhereverTheShareIsMounted) {
  struct Row {
    std::string path, root, key;
  } rows[] = {
      {"/mnt/films/a/b.avi", "/mnt/films", "a/b.avi"},
      {"/media/nas/a/b.avi", "/media/nas/", "a/b.avi"},
      {"/mnt/films/a.avi", "/", "mnt/films/a.avi"},
      {"/mnt/filmsx/a.avi", "/mnt/films", "/mnt/filmsx/a.avi"},  // beside the root, not below
      {"/mnt/films", "/mnt/films", "/mnt/films"},
      {"/mnt/films/a.avi", "", "/mnt/films/a.avi"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path + " in " + r.root);
    EXPECT_EQ(ClipKey(r.path, r.root), r.key);
  }
}

// Two boxes mount the same share in different places: a position kept by one is found by the
// other for the same file (path below the root, size, modification time), not for another.
TEST(ResumeStoreShared, KeyedBelowTheRootBySizeAndTime) {
  const FileIdentity clip{1000, 17};
  ResumeStore living;
  // The root is set before the stop is kept, so the entry is stored under a key that holds nothing
  // of this box's mount point.
  living.KeyBelow("/mnt/films");
  living.KeepStop("/mnt/films/a/film.avi", clip, minutes(36), minutes(90));
  ASSERT_EQ(living.Table().entries.size(), 1u);
  EXPECT_EQ(living.Table().entries.begin()->first, "a/film.avi");
  ResumeStore bedroom;
  bedroom.KeyBelow("/media/nas/");
  EXPECT_TRUE(bedroom.Merge(living.Table()));
  EXPECT_EQ(bedroom.StartFor("/media/nas/a/film.avi", clip), minutes(36) - kResumeRewind);
  // Each of these lookups differs in one thing only: the size, the modification time, then a path
  // outside this box's own root.
  EXPECT_EQ(bedroom.StartFor("/media/nas/a/film.avi", {1001, 17}), milliseconds(0));
  EXPECT_EQ(bedroom.StartFor("/media/nas/a/film.avi", {1000, 18}), milliseconds(0));
  EXPECT_EQ(bedroom.StartFor("/mnt/films/a/film.avi", clip), milliseconds(0));
}

// A box whose clock lags still wins with a change made after it saw the other's entry.
TEST(ResumeStoreShared, AChangeAfterAnotherBoxsIsLaterWhateverTheClocksSay) {
  const FileIdentity clip{1000, 17};
  ResumeStore ahead;
  ahead.SetClock([] { return std::int64_t{5'000'000}; });
  ahead.KeepStop("/v/a.avi", clip, minutes(10), minutes(90));
  ResumeStore behind;
  behind.SetClock([] { return std::int64_t{1'000}; });
  // Seeing the other entry first is what matters: the next stop must be stamped later than 5000000
  // although this clock reads 1000. With the bare clock time, the merge back would keep the 10
  // minute position.
  behind.Merge(ahead.Table());
  behind.KeepStop("/v/a.avi", clip, minutes(50), minutes(90));
  ahead.Merge(behind.Table());
  EXPECT_EQ(ahead.StartFor("/v/a.avi", clip), minutes(50) - kResumeRewind);
  // A deletion too: the tombstone is later than the entry it hides.
  behind.Forget("/v/a.avi");
  ahead.Merge(behind.Table());
  // The tombstone is still in the table but is not counted as a clip.
  EXPECT_EQ(ahead.size(), 0u);
  EXPECT_EQ(ahead.StartFor("/v/a.avi", clip), milliseconds(0));
}

}  // namespace
}  // namespace kv
