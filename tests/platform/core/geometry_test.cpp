/*
 * Checks rectangle intersection, union and containment, and the byte order of packed colours.
 */
#include "platform/core/geometry.h"

#include <gtest/gtest.h>

using plat::Rect;

TEST(PlatRect, IntersectAndUnionIgnoreEmptyRectangles) {
  struct Case { Rect a, b, inter, uni; };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, {0, 0, 20, 20}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, {0, 0, 20, 10}},      // touching edges share nothing
      {{0, 0, 10, 10}, {3, 3, 3, 8}, {}, {0, 0, 10, 10}},         // empty operand
      {{4, 4, 2, 2}, {1, 1, 0, 0}, {}, {}},                       // both empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::Intersect(c.a, c.b), c.inter);
    EXPECT_EQ(plat::Union(c.a, c.b), c.uni);
  }
  EXPECT_TRUE(Rect({0, 0, 2, 2}).Contains({1, 1}));
  // The right edge is outside: x runs from 0 to 1 here.
  EXPECT_FALSE(Rect({0, 0, 2, 2}).Contains({2, 1}));
  // Red takes the lowest byte and blue the third.
  EXPECT_EQ(plat::Rgb(1, 2, 3), 0x030201u);
}
