// The invalid region of a window: disjoint rectangles, bounded in number, subtracted exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/random15.h"
#include "platform/core/update_region.h"

using namespace plat;

namespace {

// Whether the region covers the pixel, counting how many rectangles do.
int Cover(const UpdateRegion& r, int32_t x, int32_t y) {
  int n = 0;
  for (const Rect& q : r.Rects()) n += q.Contains({x, y});
  return n;
}

}  // namespace

TEST(UpdateRegion, CoversWhatAPixelMaskHoldsOnceAndStaysSmall) {
  // Random additions and subtractions on a 64x64 field against a plain mask: every pixel the
  // mask holds is covered by exactly one rectangle, and the region never holds more than its
  // limit. (Past the limit merged boxes may cover more than the mask: more repainting, never
  // a pixel left stale.)
  Random15 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    UpdateRegion region;
    std::vector<uint8_t> mask(64 * 64, 0);
    for (int step = 0; step < 12; ++step) {
      const int32_t x = rng.Next() % 60, y = rng.Next() % 60;
      const Rect r{x, y, x + 1 + rng.Next() % (64 - x), y + 1 + rng.Next() % (64 - y)};
      const bool add = rng.Next() % 3 != 0;
      if (add) {
        region.Add(r);
      } else {
        region.Subtract(r);
      }
      for (int32_t py = r.top; py < r.bottom; ++py)
        for (int32_t px = r.left; px < r.right; ++px) mask[py * 64 + px] = add;
      ASSERT_LE(region.Rects().size(), UpdateRegion::kMaxRects);
      for (const Rect& q : region.Rects()) ASSERT_FALSE(q.IsEmpty());
      for (int32_t py = 0; py < 64; ++py)
        for (int32_t px = 0; px < 64; ++px) {
          const int c = Cover(region, px, py);
          ASSERT_LE(c, 1) << "overlapping rectangles at " << px << "," << py;
          if (mask[py * 64 + px]) {
            ASSERT_EQ(c, 1) << "lost pixel " << px << "," << py;
          }
        }
    }
  }
}

TEST(UpdateRegion, SubtractingCutsOutExactlyAndBoundsFollow) {
  UpdateRegion r;
  r.Add({0, 0, 10, 10});
  r.Subtract({3, 3, 6, 6});
  EXPECT_EQ(r.Rects().size(), 4u);
  EXPECT_EQ(r.Bounds(), (Rect{0, 0, 10, 10}));
  r.Subtract({0, 0, 10, 5});
  EXPECT_EQ(r.Bounds(), (Rect{0, 5, 10, 10}));  // row 5 keeps both sides of the hole
  const size_t pieces = r.Rects().size();
  r.Add({0, 6, 10, 10});  // already covered
  EXPECT_EQ(r.Rects().size(), pieces);
  r.Subtract({-5, -5, 20, 20});
  EXPECT_TRUE(r.IsEmpty());
  r.Add({5, 5, 5, 9});  // empty
  EXPECT_TRUE(r.IsEmpty());
}
