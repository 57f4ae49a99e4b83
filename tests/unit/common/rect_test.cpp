// Rectangle operations: which pixels two rectangles share and which rectangle holds both,
// with right and bottom exclusive.
#include <gtest/gtest.h>

#include <climits>

#include "platform/common/types.h"

namespace kv {
namespace {

// Where no pixel is shared, the result must compare equal to a default Rect. For the touching pair
// the plain edge arithmetic gives {5, 0, 5, 5}, which is empty but has other coordinates. The row
// at the extremes of int has a width that does not fit in an int, so the result has to come from
// comparing edges.
TEST(Rect, IntersectionHoldsThePixelsBothHold) {
  const struct {
    const char* what;
    Rect a, b, expected;
  } cases[] = {
      {"overlapping", {0, 0, 10, 8}, {4, 3, 20, 20}, {4, 3, 10, 8}},
      {"one inside the other", {0, 0, 10, 10}, {2, 3, 5, 6}, {2, 3, 5, 6}},
      {"the same", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"negative coordinates", {-10, -10, 2, 2}, {-4, -20, 0, 0}, {-4, -10, 0, 0}},
      {"touching edges share no pixel", {0, 0, 5, 5}, {5, 0, 9, 5}, {}},
      {"apart", {0, 0, 2, 2}, {7, 7, 9, 9}, {}},
      {"overlapping across but not down", {0, 0, 10, 4}, {0, 6, 10, 9}, {}},
      {"an empty one", {0, 0, 10, 10}, {3, 3, 3, 8}, {}},
      {"an inverted one", {0, 0, 10, 10}, {8, 8, 2, 2}, {}},
      {"at the extremes of int",
       {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
       {-3, 4, 5, 6},
       {-3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.Intersection(c.b), c.expected);
    // Swapping the operands must change nothing, also when only one of them is empty or inverted.
    EXPECT_EQ(c.b.Intersection(c.a), c.expected);
  }
}

// An empty operand has to be left out before edges are compared: taking the outer edges of {1, 2,
// 3, 4} and {50, 50, 50, 60} would give {1, 2, 50, 60}.
TEST(Rect, UnionIsTheSmallestRectangleHoldingBoth) {
  const struct {
    const char* what;
    Rect a, b, expected;
  } cases[] = {
      {"two bands of a list", {0, 10, 100, 20}, {0, 40, 100, 50}, {0, 10, 100, 50}},
      {"one inside the other", {0, 0, 10, 10}, {2, 3, 5, 6}, {0, 0, 10, 10}},
      {"apart in both directions", {-5, 0, -1, 2}, {7, 7, 9, 9}, {-5, 0, 9, 9}},
      {"an empty one adds nothing", {1, 2, 3, 4}, {50, 50, 50, 60}, {1, 2, 3, 4}},
      {"an inverted one adds nothing", {1, 2, 3, 4}, {9, 9, 0, 0}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.Union(c.b), c.expected);
    EXPECT_EQ(c.b.Union(c.a), c.expected);
  }
  // With nothing to hold, only emptiness is required here, not particular coordinates.
  EXPECT_TRUE(Rect{}.Union(Rect{}).IsEmpty());
}

TEST(Rect, SizeAndEmptiness) {
  const Rect r{-2, 3, 5, 10};
  EXPECT_EQ(r.Width(), 7);
  EXPECT_EQ(r.Height(), 7);
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_TRUE((Rect{5, 3, 5, 10}.IsEmpty()));
  // Bottom 2 lies above top 3, so the height is -1, and that counts as empty just as zero does.
  EXPECT_TRUE((Rect{5, 3, 6, 2}.IsEmpty()));
}

TEST(Rect, OffsetMovesEverySideAndKeepsTheSize) {
  const Rect r{-2, 3, 5, 10};
  // x grows by 10 on both sides and y shrinks by 4: -2 and 5 become 8 and 15, 3 and 10 become -1
  // and 6.
  EXPECT_EQ(r.Offset(10, -4), (Rect{8, -1, 15, 6}));
  EXPECT_EQ(r.Offset(0, 0), r);
  EXPECT_EQ(r.Offset(7, 7).Offset(-7, -7), r);
}

}  // namespace
}  // namespace kv
