/*
 * Checks which display mode is picked for a clip's frame rate. FittingMultiple decides whether a
 * refresh rate is a whole multiple of the frame rate, and ModeForFrameRate is expected to choose
 * among the offered modes by the same tolerance. An empty optional from the first means no fit,
 * from the second that the display stays as it is.
 */
#include "korvalen/player/refresh_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace kv {
namespace {

// The exact rate is 23.97602… fps while a mode stores 23976 mHz, so even the right mode is off by
// about one part in a million and an exact comparison would miss it.
constexpr double kFilm = 24000.0 / 1001;  // 23.976…
constexpr double kNtsc = 30000.0 / 1001;  // 29.97…

DisplayMode Hd(int millihertz) {
  return {1920, 1080, millihertz};
}

TEST(RefreshRate, TheModeForEachClipRate) {
  const std::vector<DisplayMode> tv{Hd(60000), Hd(59940), Hd(50000), Hd(30000),
                                    Hd(25000), Hd(24000), Hd(23976), {3840, 2160, 24000}};
  // The exact double stands last, behind a 24 Hz mode that is near but does not fit, so list order
  // cannot decide.
  const std::vector<DisplayMode> noExactFilm{Hd(60000), Hd(50000), Hd(24000), Hd(47952)};
  const std::vector<DisplayMode> onlyWhole{Hd(60000), Hd(50000), Hd(24000)};
  const std::vector<DisplayMode> doubles{Hd(60000), Hd(50000), Hd(48000)};
  struct Row {
    double frameRate;
    DisplayMode current;
    // Points at the lists above, which outlive the rows, so that many rows can share one list.
    const std::vector<DisplayMode>* offered;
    std::optional<DisplayMode> chosen;
  } rows[] = {
      {24, Hd(60000), &tv, Hd(24000)},
      {kFilm, Hd(60000), &tv, Hd(23976)},
      {23.976, Hd(60000), &tv, Hd(23976)},
      {25, Hd(60000), &tv, Hd(25000)},
      {kNtsc, Hd(60000), &tv, Hd(59940)},  // no 29.97 Hz mode: its double
      // The rate itself first, then the smallest multiple; 24 Hz is no 23.976 Hz.
      {kFilm, Hd(60000), &noExactFilm, Hd(47952)},
      {kFilm, Hd(60000), &onlyWhole, std::nullopt},
      {24, Hd(60000), &doubles, Hd(48000)},
      {25, Hd(60000), &doubles, Hd(50000)},
      {kNtsc, Hd(50000), &onlyWhole, std::nullopt},  // 60 Hz is 0.1 % off 59.94
      {12.5, Hd(60000), &onlyWhole, Hd(50000)},
      // A mode that fits already stays, also for a multiple (no needless switch).
      {60, Hd(60000), &tv, std::nullopt},
      {30, Hd(60000), &tv, std::nullopt},
      {25, Hd(50000), &tv, std::nullopt},
      {kFilm, Hd(23976), &tv, std::nullopt},
      {59.94, Hd(60000), &tv, Hd(59940)},
      // No fit, another size only, or no rate known: nothing changes.
      {17, Hd(60000), &tv, std::nullopt},
      {24, {1280, 720, 60000}, &tv, std::nullopt},
      {24, {3840, 2160, 60000}, &tv, DisplayMode{3840, 2160, 24000}},
      {0, Hd(60000), &tv, std::nullopt},
      {-24, Hd(60000), &tv, std::nullopt},
      {std::nan(""), Hd(60000), &tv, std::nullopt},
      {std::numeric_limits<double>::infinity(), Hd(60000), &tv, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.frameRate << " fps at " << r.current.millihertz);
    EXPECT_EQ(ModeForFrameRate(r.current, *r.offered, r.frameRate), r.chosen);
  }
}

// The limit has to stay below 0.001 because 24 against 23.976… is off by exactly that much. 24020
// mHz for 24 fps is off by 0.00083 and fits, 24030 by 0.00125 and does not. At 2000 fps, 60 Hz is
// 0.03 of the rate, and a multiple below one never fits.
TEST(RefreshRate, FitsWithinJustUnderOnePerMille) {
  struct Row {
    int millihertz;
    double frameRate;
    std::optional<int> multiple;
  } rows[] = {
      {24000, 24, 1},     {48000, 24, 2},     {23976, kFilm, 1},  {47952, kFilm, 2},
      {24000, kFilm, {}}, {23976, 24, {}},    {60000, kNtsc, {}}, {59940, kNtsc, 2},
      {50000, 25, 2},     {24020, 24, 1},     {24030, 24, {}},    {36000, 24, {}},
      {60000, 1, 60},     {0, 24, {}},        {-24000, 24, {}},   {24000, 0, {}},
      {60000, 2000, {}},  {23977, 23.976, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.millihertz << " mHz, " << r.frameRate << " fps");
    EXPECT_EQ(FittingMultiple(r.millihertz, r.frameRate), r.multiple);
  }
}

TEST(RefreshRate, TheClosestOfTheSameMultipleWins) {
  // All three fit 24 fps once, off by 10, 1 and 15 mHz. The closest stands in the middle, so
  // taking the first or the last fit would fail.
  const std::vector<DisplayMode> offered{Hd(24010), Hd(24001), Hd(24015)};
  EXPECT_EQ(ModeForFrameRate(Hd(60000), offered, 24), Hd(24001));
}

}  // namespace
}  // namespace kv
