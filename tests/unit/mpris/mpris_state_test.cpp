// The rules the MPRIS service derives from a state: the position now, the properties that
// changed, and whether the position jumped (Seeked).
#include "platform/mpris/mpris_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Test times are offsets from this fixed instant, not readings of the real clock, so the expected
// positions are exact.
const Clock::time_point kT0 = Clock::time_point() + seconds(1000);

// The url, volume and abilities keep their defaults. The change cases below rely on that: a volume
// of 0.9 or an ability set to true must differ from what this returns.
MprisState Clip(PlaybackStatus status, seconds position, seconds length = seconds(60)) {
  MprisState s;
  s.status = status;
  s.trackId = "/org/korvalen/clip/1";
  s.title = "clip";
  s.length = length;
  s.position = position;
  s.takenAt = kT0;
  return s;
}

// While playing, the time since takenAt is added and the sum capped: 10 s read 2.5 s later gives
// 12.5 s, and 59 s read 5 s later gives 60 s, not 64 s. A reading time before takenAt adds nothing
// rather than moving the position back.
TEST(MprisPositionTest, AdvancesOnlyWhilePlayingAndStopsAtTheLength) {
  struct Case {
    const char* what;
    MprisState state;
    Clock::duration later;
    microseconds expected;
  };
  MprisState none;
  none.takenAt = kT0;
  // The cap limits only the advance, so a paused 70 s in a 60 s clip is reported unchanged.
  MprisState beyond = Clip(PlaybackStatus::Paused, seconds(70));  // a skip past the end
  const Case cases[] = {
      {"playing", Clip(PlaybackStatus::Playing, seconds(10)), milliseconds(2500),
       microseconds(12'500'000)},
      {"paused", Clip(PlaybackStatus::Paused, seconds(10)), seconds(5), seconds(10)},
      {"read before it was taken", Clip(PlaybackStatus::Playing, seconds(10)), -seconds(1),
       seconds(10)},
      {"playing up to the length", Clip(PlaybackStatus::Playing, seconds(59)), seconds(5),
       seconds(60)},
      {"a position read past the length stands", beyond, seconds(5), seconds(70)},
      {"no position known", none, seconds(5), microseconds(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(PositionAt(c.state, kT0 + c.later), c.expected) << c.what;
}

// The order of the expected names counts. Metadata covers track, title, url and length and is
// named once even when several of them change, as in the return to the list. A new position names
// nothing.
TEST(MprisChangesTest, NamesEachPropertyWhoseValueDiffers) {
  const MprisState base = Clip(PlaybackStatus::Playing, seconds(1));
  struct Case {
    const char* what;
    void (*change)(MprisState&);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing", [](MprisState&) {}, {}},
      {"the position alone", [](MprisState& s) { s.position = seconds(30); }, {}},
      {"paused", [](MprisState& s) { s.status = PlaybackStatus::Paused; }, {"PlaybackStatus"}},
      {"another clip", [](MprisState& s) { s.trackId = "/org/korvalen/clip/2"; }, {"Metadata"}},
      {"the title", [](MprisState& s) { s.title = "other"; }, {"Metadata"}},
      {"the url", [](MprisState& s) { s.url = "file:///x.avi"; }, {"Metadata"}},
      {"the length", [](MprisState& s) { s.length.reset(); }, {"Metadata"}},
      {"the volume", [](MprisState& s) { s.volume = 0.9; }, {"Volume"}},
      {"back to the list", [](MprisState& s) { s = MprisState(); }, {"PlaybackStatus", "Metadata"}},
      {"abilities",
       [](MprisState& s) {
         s.canPlay = s.canPause = s.canSeek = s.canGoNext = s.canGoPrevious = true;
       },
       {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"}},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so changes don't add up from row to row.
    MprisState after = base;
    c.change(after);
    const std::vector<const char*> names = ChangedPlayerProperties(base, after);
    // Comparing the const char* elements directly would compare addresses, so they become strings
    // first.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.expected) << c.what;
  }
}

// The new position is held against where the old state would be by then. After 3.95 s from 10 s
// that is 13.95 s, and a reading of 13 s still passes, being 0.95 s behind. A paused clip that
// moves by 2 s has jumped.
TEST(MprisJumpTest, ASeekIsAPositionPlayingAloneWouldNotHaveReached) {
  struct Case {
    const char* what;
    MprisState before;
    seconds position;
    Clock::duration later;
    bool jumped;
  };
  MprisState list;
  list.takenAt = kT0;
  const MprisState playing = Clip(PlaybackStatus::Playing, seconds(10));
  const MprisState paused = Clip(PlaybackStatus::Paused, seconds(10));
  const Case cases[] = {
      {"played on", playing, seconds(13), seconds(3), false},
      {"played on, read a little late", playing, seconds(13), milliseconds(3500), false},
      {"played on, read in whole seconds", playing, seconds(13), milliseconds(3950), false},
      {"skipped forward", playing, seconds(23), seconds(3), true},
      {"skipped back", playing, seconds(1), seconds(3), true},
      {"stayed paused", paused, seconds(10), seconds(3), false},
      {"skipped while paused", paused, seconds(12), seconds(3), true},
      {"from the list", list, seconds(30), seconds(3), false},
  };
  for (const Case& c : cases) {
    // A state without a track gets a playing clip as its successor; otherwise the track stays the
    // same and just position and time differ.
    MprisState after =
        c.before.trackId.empty() ? Clip(PlaybackStatus::Playing, c.position) : c.before;
    after.position = c.position;
    after.takenAt = kT0 + c.later;
    EXPECT_EQ(PositionJumped(c.before, after), c.jumped) << c.what;
  }
  // On the same track, going from 10 s to 40 s in no time would be a jump; the new trackId alone
  // prevents it.
  MprisState next = Clip(PlaybackStatus::Playing, seconds(40));
  next.trackId = "/org/korvalen/clip/2";
  EXPECT_FALSE(PositionJumped(playing, next)) << "another clip is new metadata, not a seek";
}

// MPRIS clients match these exact strings, so they must survive any renaming of the enumerators.
TEST(MprisStatusTest, WordsAreMprisOwn) {
  EXPECT_STREQ(PlaybackStatusWord(PlaybackStatus::Stopped), "Stopped");
  EXPECT_STREQ(PlaybackStatusWord(PlaybackStatus::Playing), "Playing");
  EXPECT_STREQ(PlaybackStatusWord(PlaybackStatus::Paused), "Paused");
}

}  // namespace
}  // namespace kv
