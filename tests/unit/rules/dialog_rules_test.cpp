/*
 * Checks that a dialog's box is the text's extent plus the margin on both sides, centred on the
 * given monitor.
 */
#include <gtest/gtest.h>

#include "korvalen/dialog/delete_dialog.h"

namespace kv {
namespace {

TEST(DialogBounds, TextPlusMarginCentredWithTruncatingHalves) {
  const Rect monitor{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    Size text;
    std::int32_t margin;
    Rect monitor;
    Rect expected;
  };
  // With margin 32 the box is 264 by 84, so left is (1920 - 264) / 2 = 828 and right is 828 + 264
  // = 1092.
  const Case cases[] = {
      {"margin 0 is the text's extent", {200, 20}, 0, monitor, {860, 530, 1060, 550}},
      {"margin 32", {200, 20}, 32, monitor, {828, 498, 1092, 582}},
      {"5 px wider than the monitor starts 2 px left",
       {1925, 20},
       0,
       monitor,
       {-2, 530, 1923, 550}},
      {"on a second monitor", {100, 10}, 0, {1920, 0, 2720, 600}, {2270, 295, 2370, 305}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DialogBounds(c.text, c.margin, c.monitor), c.expected);
  }
}

// Twice INT32_MAX plus 10 does not fit in 32 bits; a wrapped sum could give a box narrower than
// the monitor.
TEST(DialogBounds, HugeMarginsDoNotOverflow) {
  const Rect r = DialogBounds({10, 10}, INT32_MAX, {0, 0, 100, 100});
  EXPECT_LE(r.left, 0);
  EXPECT_GE(r.right, 100);
}

}  // namespace
}  // namespace kv
