/*
 * Feeds a LongPressRule scripted key events and timer looks, and compares the key codes each step
 * gives with a table. The steps of one script run in order on the same rule, so each expectation
 * rests on the steps before it. No test waits for real time: the clock is read once and the rule
 * is handed times computed from that reading. Two further tests check when the rule next wants a
 * timer look and how a long code is made from a plain one.
 */
#include "keys/long_press.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace kv {
namespace {

using std::chrono::milliseconds;
using Clock = LongPressRule::Clock;

constexpr KeyCode kOk = 0x2160;
constexpr KeyCode kDown = 0x28;

// One step of a script: a key event (a repeat is a press of the key held), or a look at the
// time (the framework's timer).
enum class Step { Press, Repeat, Release, Time };

// atMs counts from the start of the script, not from the step before. Time steps carry 0 and kNone
// as fillers, since the test body reads code and use only for key steps.
struct Event {
  int atMs;
  Step step;
  KeyCode code;
  LongPressUse use;
  std::vector<KeyCode> acts;  // what the rule gives at this step
};

struct Script {
  const char* what;
  std::vector<Event> events;
};

// GoogleTest prints a parameter through this operator, so a failing script is named by its
// sentence instead of a dump of bytes.
std::ostream& operator<<(std::ostream& o, const Script& s) {
  return o << s.what;
}

// The three uses differ in when the plain code comes: None gives it at the press and at each
// repeat, Instead holds it back until the release shows the press was short, and Also gives it at
// once and the long code later as well.
constexpr auto kNone = LongPressUse::None;
constexpr auto kInstead = LongPressUse::Instead;
constexpr auto kAlso = LongPressUse::Also;

class LongPressScripts : public ::testing::TestWithParam<Script> {};

TEST_P(LongPressScripts, GiveTheCodesInOrder) {
  LongPressRule rule;
  // Read once for the whole script. A fresh reading at each step would add the test's own running
  // time and blur the edge between 799 and 800 ms.
  const Clock::time_point start = Clock::now();
  for (const Event& e : GetParam().events) {
    const Clock::time_point at = start + milliseconds(e.atMs);
    std::vector<KeyCode> got;
    if (e.step == Step::Time) {
      // OnTime gives at most one code, OnKey a list. Putting the optional into the list lets both
      // kinds of step share one comparison, with an empty list meaning no code.
      if (const std::optional<KeyCode> code = rule.OnTime(at)) got.push_back(*code);
    } else {
      // A held key's repeat comes as one more press.
      const KeyAction action = e.step == Step::Release ? KeyAction::Release : KeyAction::Press;
      got = rule.OnKey(e.code, action, e.use, at);
    }
    EXPECT_EQ(got, e.acts) << "at " << e.atMs << " ms";
  }
}

// The limit is inclusive: 799 ms gives nothing, 800 ms gives LongCode(kOk). Where another key
// interrupts, kOk has been held 200 ms, so its plain code comes out before kDown. After that its
// repeats and its release give nothing, even at 1600 ms, until the new press at 1800 starts a
// fresh count; the release at 1900 is then 100 ms in and gives the plain code.
INSTANTIATE_TEST_SUITE_P(
    Table, LongPressScripts,
    ::testing::Values(
        Script{"short press with the long code bound acts at the release",
               {{0, Step::Press, kOk, kInstead, {}},
                {300, Step::Time, 0, kNone, {}},
                {350, Step::Release, kOk, kInstead, {kOk}},
                {2000, Step::Time, 0, kNone, {}}}},
        Script{"held 1.5 s with the long code bound gives the long code once, at 0.8 s",
               {{0, Step::Press, kOk, kInstead, {}},
                {100, Step::Repeat, kOk, kInstead, {}},
                {799, Step::Time, 0, kNone, {}},
                {800, Step::Time, 0, kNone, {LongCode(kOk)}},
                {900, Step::Repeat, kOk, kInstead, {}},
                {1000, Step::Time, 0, kNone, {}},
                {1500, Step::Release, kOk, kInstead, {}}}},
        Script{"held without the long code bound acts at the press and at every repeat",
               {{0, Step::Press, kDown, kNone, {kDown}},
                {500, Step::Repeat, kDown, kNone, {kDown}},
                {900, Step::Time, 0, kNone, {}},
                {1500, Step::Repeat, kDown, kNone, {kDown}},
                {1600, Step::Release, kDown, kNone, {}}}},
        Script{"a release after 0.8 s the timer did not see yet still gives the long code",
               {{0, Step::Press, kOk, kInstead, {}},
                {1200, Step::Release, kOk, kInstead, {LongCode(kOk)}},
                {1300, Step::Time, 0, kNone, {}}}},
        Script{"a repeat after 0.8 s gives the long code before the timer does",
               {{0, Step::Press, kOk, kInstead, {}},
                {850, Step::Repeat, kOk, kInstead, {LongCode(kOk)}},
                {900, Step::Time, 0, kNone, {}},
                {950, Step::Release, kOk, kInstead, {}}}},
        Script{"another key's press settles the held one first",
               {{0, Step::Press, kOk, kInstead, {}},
                {200, Step::Press, kDown, kNone, {kOk, kDown}},
                {250, Step::Repeat, kOk, kInstead, {}},
                {1500, Step::Time, 0, kNone, {}},
                {1600, Step::Repeat, kOk, kInstead, {}},
                {1700, Step::Release, kOk, kInstead, {}},
                {1800, Step::Press, kOk, kInstead, {}},
                {1900, Step::Release, kOk, kInstead, {kOk}}}},
        Script{"the key-code tool shows the code at once and the long code once held",
               {{0, Step::Press, kOk, kAlso, {kOk}},
                {400, Step::Repeat, kOk, kAlso, {kOk}},
                {800, Step::Time, 0, kNone, {LongCode(kOk)}},
                {900, Step::Repeat, kOk, kAlso, {LongCode(kOk)}},
                {1500, Step::Release, kOk, kAlso, {}}}},
        Script{"the key-code tool, released quickly, shows nothing more",
               {{0, Step::Press, kOk, kAlso, {kOk}},
                {100, Step::Release, kOk, kAlso, {}},
                {900, Step::Time, 0, kNone, {}}}},
        Script{"a release of a key never pressed gives nothing",
               {{0, Step::Release, kOk, kInstead, {}}}}));

// The deadline exists only while a long code is still owed. OnTime at exactly t0 + kLongPressTime
// already gives the code and clears the deadline, so a timer set from NextDue needs no extra
// margin.
TEST(LongPress, NextDueIsThePressPlusTheLongPressTimeUntilTheLongCodeIsGiven) {
  LongPressRule rule;
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(rule.NextDue(), std::nullopt);
  rule.OnKey(kDown, KeyAction::Press, kNone, t0);
  EXPECT_EQ(rule.NextDue(), std::nullopt) << "a key acting at its press is not watched";
  rule.OnKey(kOk, KeyAction::Press, kInstead, t0);
  EXPECT_EQ(rule.NextDue(), t0 + kLongPressTime);
  EXPECT_EQ(rule.OnTime(t0 + kLongPressTime), LongCode(kOk));
  EXPECT_EQ(rule.NextDue(), std::nullopt);
}

// The flag is 0x8000: 0x2160 + 0x8000 = 0xA160. Both plain codes here have that bit clear.
TEST(LongPress, LongCodeAddsTheFlag) {
  EXPECT_EQ(LongCode(0x2160), 0xA160);
  EXPECT_EQ(LongCode(0x000D), 0x800D);
}

}  // namespace
}  // namespace kv
