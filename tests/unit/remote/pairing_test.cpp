/*
 * Runs a pairing window through opening, tries and closing, with the clock handed in as an
 * argument so that no test has to wait. A try is answered Closed, Wrong or Paired. A try that
 * shuts the window also leaves a note, which TakeClosedByTry hands over once and then clears.
 */
#include <gtest/gtest.h>

#include "korvalen/remote/web_rules.h"

namespace kv {
namespace {

using Verdict = PairingWindow::Verdict;
const PairingWindow::Clock::time_point kT0{std::chrono::hours(1000)};

TEST(Pairing, TheCodeIsTakenOnce) {
  PairingWindow w;
  EXPECT_EQ(w.Try("ABCD2345", kT0), Verdict::Closed);
  w.Open("ABCD2345", kT0);
  EXPECT_TRUE(w.IsOpen(kT0));
  EXPECT_EQ(w.Try("ABCD2346", kT0), Verdict::Wrong);
  EXPECT_FALSE(w.TakeClosedByTry());
  EXPECT_EQ(w.Try("ABCD2345", kT0 + std::chrono::seconds(1)), Verdict::Paired);
  EXPECT_TRUE(w.TakeClosedByTry());
  EXPECT_FALSE(w.TakeClosedByTry());
  EXPECT_EQ(w.Try("ABCD2345", kT0 + std::chrono::seconds(2)), Verdict::Closed);
}

TEST(Pairing, FiveWrongCodesVoidIt) {
  PairingWindow w;
  w.Open("ABCD2345", kT0);
  for (int i = 0; i < kPairingAttempts - 1; ++i) EXPECT_EQ(w.Try("ZZZZZZZZ", kT0), Verdict::Wrong);
  EXPECT_FALSE(w.TakeClosedByTry());
  EXPECT_TRUE(w.IsOpen(kT0));
  // An empty code uses up an attempt like another wrong one, and the try that voids the code still
  // answers Wrong; Closed comes from the next.
  EXPECT_EQ(w.Try("", kT0), Verdict::Wrong);  // the fifth
  EXPECT_TRUE(w.TakeClosedByTry());
  EXPECT_FALSE(w.IsOpen(kT0));
  EXPECT_EQ(w.Try("ABCD2345", kT0), Verdict::Closed);
  // A new box brings a new count.
  w.Open("EFGH6789", kT0);
  // Four wrong tries must still leave room for the right one; a count carried over from the voided
  // code would answer Closed here.
  for (int i = 0; i < kPairingAttempts - 1; ++i) w.Try("ZZZZZZZZ", kT0);
  EXPECT_EQ(w.Try("EFGH6789", kT0), Verdict::Paired);
}

TEST(Pairing, ACodeLivesFiveMinutesAndWhileTheBoxShows) {
  PairingWindow w;
  w.Open("ABCD2345", kT0);
  EXPECT_TRUE(w.IsOpen(kT0 + kPairingLifetime - std::chrono::milliseconds(1)));
  EXPECT_EQ(w.Try("ABCD2345", kT0 + kPairingLifetime), Verdict::Closed);
  w.Open("ABCD2345", kT0);
  w.Close();
  EXPECT_EQ(w.Try("ABCD2345", kT0), Verdict::Closed);
  // A longer or shorter guess is wrong, not a match of its prefix.
  w.Open("ABCD2345", kT0);
  EXPECT_EQ(w.Try("ABCD23456", kT0), Verdict::Wrong);
  EXPECT_EQ(w.Try("ABCD234", kT0), Verdict::Wrong);
}

}  // namespace
}  // namespace kv
