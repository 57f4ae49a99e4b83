#include "korvalen/player/resume_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kv {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

const FileIdentity kClip{1000, 1'700'000'000'000'000'000};
const FileIdentity kReplaced{1001, 1'700'000'000'000'000'000};
const FileIdentity kTouched{1000, 1'700'000'000'000'000'001};

TEST(ResumePoint, AFewSecondsEarlierNeverBeforeTheStart) {
  EXPECT_EQ(ResumePoint(minutes(10)), minutes(10) - kResumeRewind);
  EXPECT_EQ(ResumePoint(seconds(4)), milliseconds(0));
  EXPECT_EQ(ResumePoint(seconds(1)), milliseconds(0));
  EXPECT_EQ(ResumePoint(milliseconds(4001)), milliseconds(1));
}

TEST(StoppedNearEnd, LastFivePercentOrLastThirtySecondsWhicheverIsLess) {
  struct Row {
    milliseconds position, duration;
    bool nearEnd;
  } rows[] = {
      // A 100-second clip: 5 % is 5 s, less than 30 s.
      {seconds(95), seconds(100), true},
      {milliseconds(94'999), seconds(100), false},
      {seconds(100), seconds(100), true},
      // A two-hour film: 30 s is less than 5 % (6 min).
      {minutes(120) - seconds(30), minutes(120), true},
      {minutes(120) - seconds(31), minutes(120), false},
      {minutes(115), minutes(120), false},
      // Ten minutes: 5 % is exactly 30 s.
      {minutes(10) - seconds(30), minutes(10), true},
      {minutes(10) - seconds(31), minutes(10), false},
      // Unknown length: never near the end.
      {seconds(5), milliseconds(0), false},
      {seconds(5), milliseconds(-1), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.position.count()) + " of " + std::to_string(r.duration.count()));
    EXPECT_EQ(StoppedNearEnd(r.position, r.duration), r.nearEnd);
  }
}

TEST(ResumeStore, StartsWhereTheSameClipStopped) {
  ResumeStore store;
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), milliseconds(0));
  store.KeepStop("/v/a.mkv", kClip, minutes(20), minutes(90));
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), minutes(20) - kResumeRewind);
  EXPECT_FALSE(store.PlayedToEnd("/v/a.mkv"));
  EXPECT_TRUE(store.KeptPosition("/v/a.mkv"));
  EXPECT_FALSE(store.KeptPosition("/v/b.mkv"));
  // Another file under the same name, or the same name touched, starts over.
  EXPECT_EQ(store.StartFor("/v/a.mkv", kReplaced), milliseconds(0));
  EXPECT_EQ(store.StartFor("/v/a.mkv", kTouched), milliseconds(0));
  // A path is the whole path: no other clip shares the position.
  EXPECT_EQ(store.StartFor("/v/A.mkv", kClip), milliseconds(0));
  EXPECT_EQ(store.StartFor("/w/a.mkv", kClip), milliseconds(0));
  // A later stop replaces the position.
  store.KeepStop("/v/a.mkv", kClip, minutes(30), minutes(90));
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), minutes(30) - kResumeRewind);
  EXPECT_EQ(store.size(), 1u);
}

TEST(ResumeStore, AStopNearTheEndStartsOverAndMarksTheClipPlayed) {
  ResumeStore store;
  store.KeepStop("/v/a.mkv", kClip, seconds(98), seconds(100));
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), milliseconds(0));
  EXPECT_TRUE(store.PlayedToEnd("/v/a.mkv"));
  // Watched again and stopped half way: it resumes there and stays played.
  store.KeepStop("/v/a.mkv", kClip, seconds(50), seconds(100));
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), seconds(46));
  EXPECT_TRUE(store.PlayedToEnd("/v/a.mkv"));
  // A replaced file loses the mark.
  store.KeepStop("/v/a.mkv", kReplaced, seconds(50), seconds(100));
  EXPECT_FALSE(store.PlayedToEnd("/v/a.mkv"));
  EXPECT_FALSE(store.AnyPlayed());
}

TEST(ResumeStore, TheEndMarksPlayedAndForgettingForgetsAll) {
  ResumeStore store;
  store.KeepStop("/v/a.mkv", kClip, minutes(3), minutes(10));
  EXPECT_TRUE(store.KeptPosition("/v/a.mkv"));
  store.KeepEnd("/v/a.mkv", kClip);
  EXPECT_TRUE(store.PlayedToEnd("/v/a.mkv"));
  EXPECT_FALSE(store.KeptPosition("/v/a.mkv"));  // it starts from its start again
  EXPECT_TRUE(store.AnyPlayed());
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), milliseconds(0));
  store.Forget("/v/a.mkv");
  EXPECT_FALSE(store.PlayedToEnd("/v/a.mkv"));
  EXPECT_FALSE(store.AnyPlayed());
  EXPECT_EQ(store.size(), 0u);
}

TEST(ResumeStore, AStopAtTheVeryStartKeepsNothing) {
  ResumeStore store;
  store.KeepStop("/v/a.mkv", kClip, minutes(3), minutes(10));
  store.KeepStop("/v/a.mkv", kClip, seconds(2), minutes(10));
  EXPECT_EQ(store.size(), 0u);
  EXPECT_FALSE(store.KeptPosition("/v/a.mkv"));
  EXPECT_EQ(store.StartFor("/v/a.mkv", kClip), milliseconds(0));
}

TEST(ResumeStore, ChangedOnlyWhenSomethingChanged) {
  ResumeStore store;
  EXPECT_FALSE(store.Changed());
  store.KeepStop("/v/a.mkv", kClip, minutes(3), minutes(10));
  EXPECT_TRUE(store.Changed());
  store.Read(store.Text());
  EXPECT_FALSE(store.Changed());
  // A paused clip read again at the same position: no write.
  store.KeepStop("/v/a.mkv", kClip, minutes(3), minutes(10));
  EXPECT_FALSE(store.Changed());
  store.KeepStop("/v/a.mkv", kClip, minutes(4), minutes(10));
  EXPECT_TRUE(store.Changed());
}

TEST(ResumeStore, KeepsTheMostRecentThousandClips) {
  ResumeStore store;
  const auto path = [](int i) { return "/v/clip " + std::to_string(i) + ".mkv"; };
  for (int i = 0; i < 1005; ++i) store.KeepStop(path(i), kClip, minutes(1), minutes(10));
  // The first clip again: now the most recent, it stays.
  store.KeepStop(path(5), kClip, minutes(2), minutes(10));
  store.KeepStop(path(2000), kClip, minutes(1), minutes(10));
  EXPECT_EQ(store.size(), ResumeStore::kCapacity);
  for (int i = 0; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(store.StartFor(path(i), kClip) > milliseconds(0), i == 5);
  }
  EXPECT_EQ(store.StartFor(path(1004), kClip), minutes(1) - kResumeRewind);
  // The order survives the text: reading it back and adding one drops the next oldest.
  ResumeStore copy;
  copy.Read(store.Text());
  EXPECT_EQ(copy.size(), ResumeStore::kCapacity);
  copy.KeepStop(path(3000), kClip, minutes(1), minutes(10));
  EXPECT_EQ(copy.StartFor(path(7), kClip), milliseconds(0));
  EXPECT_EQ(copy.StartFor(path(8), kClip), minutes(1) - kResumeRewind);
  EXPECT_EQ(copy.StartFor(path(5), kClip), minutes(2) - kResumeRewind);
}

TEST(ResumeStore, TextRoundTripsAnyPath) {
  const std::string paths[] = {"/v/plain.avi",       "/v/アニメ/第 1 話.mkv", "/v/tab\there.mp4",
                               "/v/line\nfeed\r.ts", "/v/back\\slash\\t.wmv", "/v/\\"};
  ResumeStore store;
  int minute = 1;
  for (const std::string& p : paths) store.KeepStop(p, kClip, minutes(minute++), minutes(60));
  store.KeepEnd("/v/plain.avi", kClip);
  const std::string text = store.Text();
  // The header and one line per clip, whatever its name holds.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::size(paths) + 1);
  ResumeStore copy;
  copy.Read(text);
  minute = 1;
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    const milliseconds expected =
        p == "/v/plain.avi" ? milliseconds(0) : minutes(minute) - kResumeRewind;
    EXPECT_EQ(copy.StartFor(p, kClip), expected);
    ++minute;
  }
  EXPECT_TRUE(copy.PlayedToEnd("/v/plain.avi"));
  EXPECT_EQ(copy.Text(), text);
}

constexpr char kNulInNumber[] = "/v/a.avi\t1000\t17\0\t600000\t0\n";

TEST(ResumeStore, DamagedLinesAreSkippedTheRestIsKept) {
  const std::string good = "/v/good.avi\t1000\t1700000000000000000\t600000\t0\n";
  const std::string lines[] = {
      "",
      "garbage",
      "/v/a.avi\t1000\t1700000000000000000\t600000\n",        // a field short
      "/v/a.avi\t1000\t1700000000000000000\t600000\t0\t9\n",  // a field too many
      "/v/a.avi\t-1\t1700000000000000000\t600000\t0\n",       // negative size
      "/v/a.avi\t1000\t1700000000000000000\t-5\t0\n",         // negative position
      "/v/a.avi\t1000\t17e17\t600000\t0\n",                   // not a whole number
      "/v/a.avi\t1000\t1700000000000000000\t600000\t2\n",     // no flag
      "/v/a.avi\t99999999999999999999\t0\t600000\t0\n",       // out of range
      "v/a.avi\t1000\t1700000000000000000\t600000\t0\n",      // not a full path
      "/v/a\\x.avi\t1000\t1700000000000000000\t600000\t0\n",  // unknown escape
      "/v/a\\\t1000\t1700000000000000000\t600000\t0\n",       // dangling escape
      "\t1000\t1700000000000000000\t600000\t0\n",             // no path
      std::string(kNulInNumber, sizeof kNulInNumber - 1),
  };
  for (const std::string& bad : lines) {
    SCOPED_TRACE(bad);
    ResumeStore store;
    store.Read(good + bad + good.substr(0, 2) + "\n" + good);
    EXPECT_EQ(store.StartFor("/v/good.avi", kClip), minutes(10) - kResumeRewind);
    EXPECT_EQ(store.size(), 1u);
  }
  // A last line without its line feed still reads.
  ResumeStore store;
  store.Read(good + "/v/b.avi\t1\t2\t600000\t1");
  EXPECT_EQ(store.size(), 2u);
  EXPECT_TRUE(store.PlayedToEnd("/v/b.avi"));
}

}  // namespace
}  // namespace kv
