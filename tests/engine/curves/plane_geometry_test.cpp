/*
 * Pins down the exact results of the small helpers under the curve code: segment crossings and
 * hits, rectangles, byte and pointer operations, a heap, a block pool and number parsing. Most
 * checks are tables or single calls that do not depend on each other. The heap and pool tests are
 * sequences in which each step builds on the state left by the one before, so their order matters.
 * Expected failures are EngineExceptions, compared by their codes.
 */
#include "engine/core/block_pool.h"
#include "engine/eps/number_text.h"
#include "engine/curves/plane_geometry.h"
#include "engine/core/rects.h"
#include "engine/outline/segments.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Returns 0 when the call does not throw. Exceptions of other types pass through and fail the
// test.
int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineException& e) {
    return e.Code();
  }
  return 0;
}

TEST(Lineseg, CrossingsTouchAtEndsButNotWhenParallel) {
  struct Case {
    const char* what;
    ILINE a, b;
    bool crosses;
    // The position of the crossing along a and along b, each from 0 at the start to 1 at the end.
    // They are compared only when the segments cross.
    double t, u;
  };
  // In the case beyond the ends the boxes overlap, so the parameters must decide: the lines meet
  // at x = 10.3125, where t is 1.03125 and u is 0.9375. In the long case b passes x = 1 at y = 0,
  // so t is 2000001 / 4000000 = 0.50000025, and the product of the legs is about 1.6e13.
  const Case cases[] = {
      {"an X", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, true, 0.5, 0.5},
      {"touching at an end", {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, true, 1.0, 0.0},
      {"collinear overlap", {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, false, 0, 0},
      {"boxes apart", {{0, 0}, {10, 10}}, {{20, 0}, {30, 10}}, false, 0, 0},
      {"lines cross beyond the ends", {{0, 0}, {10, 10}}, {{0, 30}, {11, 9}}, false, 0, 0},
      // Legs this long wrapped the crossing's denominator in 32 bits.
      {"legs of 4 million units", {{-2000000, 0}, {2000000, 0}}, {{0, -2000000}, {2, 2000000}}, true,
       0.50000025, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double t = -1, u = -1;
    DPOINT at;
    ASSERT_EQ(c.a.IntersectParams(c.b, &t, &u), c.crosses);
    EXPECT_EQ(c.a.IntersectPoint(c.b, &at), c.crosses);
    if (!c.crosses) continue;
    EXPECT_NEAR(t, c.t, 1e-12);
    EXPECT_NEAR(u, c.u, 1e-12);
    // Ties the two functions together: the crossing point must be the one that a's own parameter
    // leads to.
    DPOINT expected = c.a.PointAt(t);
    EXPECT_DOUBLE_EQ(at.x, expected.x);
    EXPECT_DOUBLE_EQ(at.y, expected.y);
  }
}

TEST(Lineseg, XAtYRoundsHalvesDownAndRefusesOutsideHeights) {
  // Here x is half of y, so y = 5 gives 2.5 and y = 15 gives 7.5, which become 2 and 7.
  const ILINE l{{0, 0}, {10, 20}};
  struct Case {
    int32_t y;
    bool found;
    int32_t x;
  } cases[] = {{5, true, 2}, {0, true, 0}, {20, true, 10}, {25, false, 0}, {-1, false, 0}, {15, true, 7}};
  for (const Case& c : cases) {
    int32_t x = -99;
    EXPECT_EQ(l.XAtY(c.y, &x), c.found) << c.y;
    if (c.found) {
      EXPECT_EQ(x, c.x) << c.y;
    }
  }
  int32_t x = 0;
  EXPECT_TRUE((ILINE{{3, 7}, {9, 7}}).XAtY(7, &x));  // a horizontal segment at its own height
  EXPECT_EQ(x, 3);
  EXPECT_FALSE((ILINE{{3, 7}, {9, 7}}).XAtY(8, &x));
  // From the lower end, whichever way the segment runs.
  EXPECT_TRUE((ILINE{{10, 20}, {0, 0}}).XAtY(5, &x));
  // Measured from 10,20 the offset would be 7.5, and cutting that to 7 would give 3.
  EXPECT_EQ(x, 2);
}

TEST(Lineseg, HitsOnlyWhereTheFootFallsInside) {
  const ILINE l{{0, 0}, {100, 0}};
  HITRECORD hit;
  // The point is exactly 3 away with a reach of 3, and still counts as a hit.
  hit.Init(50, 3, 3);
  EXPECT_TRUE(l.HitTest(hit));
  EXPECT_DOUBLE_EQ(hit.t, 0.5);
  EXPECT_DOUBLE_EQ(hit.distanceSquared, 9);
  // The distance of 2 is within reach in this test and the next, so the refusals come from the
  // foot lying on an end.
  hit.Init(0, 2, 3);  // the foot on the start point
  EXPECT_FALSE(l.HitTest(hit));
  hit.Init(100, 2, 3);
  EXPECT_FALSE(l.HitTest(hit));
  EXPECT_EQ(hit.index, 1);
  // Parts, ratios and ranges.
  EXPECT_EQ(l.SplitLeft(0.255).end, (IPOINT{25, 0}));  // 25.5 goes down
  EXPECT_EQ(l.Sub(0.1, 0.9).start, (IPOINT{10, 0}));
  // The point is 50 from the start and the segment is 100 long. A projection onto the segment
  // would give 0.3. The next line shows that a segment without length gives 0 instead of dividing
  // by it.
  EXPECT_DOUBLE_EQ(l.Ratio(IPOINT{30, 40}), 0.5);
  EXPECT_DOUBLE_EQ((ILINE{{5, 5}, {5, 5}}).Ratio(IPOINT{9, 9}), 0.0);
  // The largest coordinate allowed is 0x1fffff, and 0x200000 is already out of range.
  EXPECT_FALSE((ILINE{{0, 0}, {0x1fffff, -0x1fffff}}).IsOutOfRange());
  EXPECT_TRUE((ILINE{{0, 0}, {0, -0x200000}}).IsOutOfRange());
}

TEST(PlaneGeometry, RectanglesAndSmallFunctions) {
  IRECT r;
  // The corners come in mixed order and Set sorts them into 0 to 10 on both axes. Shrinking by 10
  // then makes the sides pass each other, which yields the empty rectangle.
  r.Set({10, 0}, {0, 10});
  r.Inflate(-10);
  EXPECT_EQ(r.left, 0x7fffffff);
  EXPECT_EQ(r.bottom, -2147483647);
  // Boxes that do not meet give the same empty rectangle. Its minima are the largest int and its
  // maxima almost the smallest, so taking the minimum and maximum with real points replaces them.
  IRECT a{0, 0, 10, 10}, b{20, 20, 30, 30};
  IRECT none = IRECT::Intersection(a, b);
  EXPECT_EQ(none.left, 0x7fffffff);
  EXPECT_EQ(none.top, 0x7fffffff);
  EXPECT_EQ(none.right, -2147483647);
  EXPECT_EQ(none.bottom, -2147483647);
  IRECT u = a.Union(b).UnionWithPoint({-5, 40});
  EXPECT_EQ(u.left, -5);
  EXPECT_EQ(u.bottom, 40);
  // The edges belong to the box: x = 10 is inside and 11 is not.
  EXPECT_TRUE(a.Contains({10, 0}));
  EXPECT_TRUE(a.Excludes({11, 0}));
  EXPECT_TRUE(a.OutsideY(-1));

  // An index above 6 falls back to 32, even the largest unsigned value.
  EXPECT_EQ(SizeFromIndex(6), 128);
  EXPECT_EQ(SizeFromIndex(7), 32);
  EXPECT_EQ(SizeFromIndex(static_cast<uint32_t>(-1)), 32);
  EXPECT_EQ(RoundedDivide(7, 2), 4);
  EXPECT_EQ(RoundedDivide(7, 0), 0);
  // The x goes into the high 16 bits and y + 0x8000 into the low ones, so the lowest y packs to 0.
  EXPECT_EQ(PackPointBiased(3, -0x8000), 0x30000u);
  EXPECT_EQ(SignOf(-0.1), -1);
  EXPECT_TRUE(IsPointOutOfRange({0, 0x200000}));

  // Pointers more than 2^31 apart: a difference cut to an int gets the sign wrong.
  const uintptr_t low = 0x10, high = uintptr_t{0x80000010} * 4;
  EXPECT_EQ(ComparePointers(&low, &high), -1);
  EXPECT_EQ(ComparePointers(&high, &low), 1);
  EXPECT_EQ(ComparePointers(&low, &low), 0);

  // Each operation changes row in place for the next. The first byte goes from F0 to 30 by AND, to
  // 0C by XOR and to 3C by OR.
  uint8_t row[3] = {0xF0, 0x0F, 0xFF}, mask[3] = {0x3C, 0x3C, 0x00};
  AndBytes(row, mask, 3);
  EXPECT_EQ(row[0], 0x30);
  XorBytes(row, mask, 3);
  EXPECT_EQ(row[1], 0x30);
  OrBytes(row, mask, 2);
  EXPECT_EQ(row[0], 0x3C);

  DPOINT o1, o2;
  EXPECT_EQ(SideTest({1, 0}, {1, 1}, {1, -1}, &o1, &o2), -1);
  EXPECT_DOUBLE_EQ(o1.y, 1);
  EXPECT_EQ(SideTest({1, 0}, {1, 1}, {1, 2}, &o1, &o2), 0);  // both on one side
  EXPECT_EQ(SideTest({1, 0}, {0.05, 1}, {1, -1}, &o1, &o2), 0);  // one barely leaves v
}

TEST(MinHeap, PopsInKeyOrderAndRefusesWhenEmpty) {
  MINHEAP heap;
  EXPECT_EQ(CodeOf([&] { heap.Pop(); }), 10003);
  EXPECT_EQ(CodeOf([&] { heap.TopKey(); }), 10003);
  heap.Push(5, 50);
  heap.Push(1, 10);
  heap.Push(3, 30);
  EXPECT_EQ(heap.TopKey(), 1);
  EXPECT_EQ(heap.Pop(), 10);
  EXPECT_EQ(heap.Pop(), 30);
  EXPECT_EQ(heap.Pop(), 50);
  EXPECT_EQ(heap.Count(), 0);
  // Keys beyond 32 bits keep their order.
  heap.Push(int64_t{1} << 40, 2);
  heap.Push(-(int64_t{1} << 40), 1);
  EXPECT_EQ(heap.Pop(), 1);
  EXPECT_EQ(heap.Pop(), 2);
  // Past one growth step, with repeated keys.
  for (int32_t i = 0; i < 3000; ++i) heap.Push((i * 7919) % 1000, i);
  int64_t previous = -1;
  while (heap.Count()) {
    int64_t key = heap.TopKey();
    EXPECT_GE(key, previous);
    previous = key;
    heap.Pop();
  }
}

TEST(BlockPool, BlocksAreOpenedAsRequestsNeedThem) {
  // The count of blocks is shared by all pools, so it starts from zero here whatever ran before.
  ResetBlockPoolBlocksForTest();
  BLOCKPOOL pool;
  auto* a = static_cast<uint8_t*>(pool.Alloc(2000));
  auto* b = static_cast<uint8_t*>(pool.Alloc(2000));
  EXPECT_EQ(pool.BlockCount(), 1);
  EXPECT_EQ(b, a + 2000);
  // A block serves up to 4092 bytes. Two requests of 2000 fit, and the third would need 6000.
  pool.Alloc(2000);
  EXPECT_EQ(pool.BlockCount(), 2);
  EXPECT_EQ(BlockPoolBlocks(), 2);
  pool.FreeAll();
  EXPECT_EQ(BlockPoolBlocks(), 0);
  auto* whole = static_cast<uint8_t*>(pool.Alloc(4092));
  EXPECT_EQ(pool.BlockCount(), 1);
  for (int32_t i = 0; i < 4092; ++i) ASSERT_EQ(whole[i], 0) << i;  // zero-filled
  EXPECT_EQ(CodeOf([&] { pool.Alloc(4093); }), 10002);
  EXPECT_EQ(pool.BlockCount(), 1);
  // The failed request leaves the pool usable.
  pool.Alloc(1);
  EXPECT_EQ(pool.BlockCount(), 2);
  struct Record {
    double d;
    int32_t i;
  };
  // Requests of 1 and 3 bytes come first, so the record's alignment has to come from New.
  pool.Alloc(3);
  auto* record = pool.New<Record>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(Record), 0u);
  pool.FreeAll();
  EXPECT_EQ(pool.BlockCount(), 0);
  EXPECT_EQ(BlockPoolBlocks(), 0);
}

TEST(NumberText, DecimalNumbersAndPowers) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"12.5e-3", true}, {"-.5", true}, {"5-", true},  {"1e", false}, {"e5", false},
               {"1.2.3", false},  {"1e2.5", false}, {"", false}, {"--1", false}, {"1e-5-", false},
               {"7", true},       {"1x", false}};
  // A sign may trail the number, as in "5-", but an exponent needs digits on both sides of the e
  // and takes no decimal point.
  for (const Case& c : cases) EXPECT_EQ(IsNumberText(c.text), c.number) << '"' << c.text << '"';
  struct Power {
    int32_t base, exponent, value;
  } powers[] = {{10, 3, 1000}, {10, 12, 0}, {3, 5, 243}, {2, 10, 1024}, {3, -1, 0},
                {16, 2, 256},  {7, 4, 2401}, {10, 0, 1}, {5, 0, 1}};
  // A power too large for 32 bits gives 0 and not its wrapped low bits, which are not zero for
  // 10^12. A negative exponent gives 0 too.
  for (const Power& p : powers) EXPECT_EQ(IntPower(p.base, p.exponent), p.value) << p.base << "^" << p.exponent;
}

}  // namespace
