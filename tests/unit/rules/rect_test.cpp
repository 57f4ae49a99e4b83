/*
 * Checks the centring of a box in an area, including sizes that are empty, negative or too large
 * for the rectangle's int sides.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/common/types.h"

namespace kv {
namespace {

TEST(CentredRect, CentresWithHalvesTruncatedTowardZero) {
  struct Case {
    const char* what;
    Rect area;
    std::int64_t width, height;
    Rect expected;
  };
  // Left is the area's left plus half the size difference, and right is left plus the width. For
  // 41 in 100 that gives 29 and 70; for 1925 in 1920, -5 / 2 truncates to -2, where rounding down
  // would give -3. Clamping must come last, after 64-bit arithmetic.
  const Case cases[] = {
      {"even difference", {0, 0, 100, 80}, 40, 20, {30, 30, 70, 50}},
      {"odd difference: the extra pixel goes right and down",
       {0, 0, 100, 80},
       41,
       21,
       {29, 29, 70, 50}},
      {"the area's own size", {0, 0, 100, 80}, 100, 80, {0, 0, 100, 80}},
      {"5 px wider than the area starts 2 px left",
       {0, 0, 1920, 1080},
       1925,
       20,
       {-2, 530, 1923, 550}},
      {"an area away from the origin", {1920, -300, 2720, 300}, 100, 10, {2270, -5, 2370, 5}},
      {"an empty box sits on the centre", {0, 0, 101, 101}, 0, 0, {50, 50, 50, 50}},
      {"a negative size turns the box inside out around the centre",
       {0, 0, 100, 100},
       -10,
       -4,
       {55, 52, 45, 48}},
      {"sides beyond int are held at its limits",
       {0, 0, 100, 100},
       std::int64_t{1} << 40,
       std::int64_t{1} << 40,
       {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CentredRect(c.area, c.width, c.height), c.expected);
  }
}

}  // namespace
}  // namespace kv
