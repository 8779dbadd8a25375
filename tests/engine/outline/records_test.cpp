/*
 * Checks small records and arithmetic helpers against exact values: coded saving and loading,
 * master weights, rounding, rectangles, node pairs, placements and curve segments. Many of the
 * expected numbers rest on one rule, that halves go down, so 2.5 becomes 2 and -2.5 becomes -3.
 * Coded records pass through a CODEDBUFFER, which Save fills and Load reads; Rewind goes back to
 * the start, so one buffer can be written again or read back.
 */
#include "engine/core/coded_buffer.h"
#include "engine/outline/master_weights.h"
#include "engine/core/placement.h"
#include "engine/core/points.h"
#include "engine/core/rects.h"
#include "engine/outline/segments.h"
#include "engine/glyph/sfnt_info.h"
#include "engine/glyph/small_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A record of zeros takes 40 bytes, seven of 139 followed by 33 of 0. That length is why the fixed
// buffer of 39 at the end makes Save fail.
TEST(SfntInfo, CodedFormOfZerosAndRoundTrip) {
  SFNTINFO zero;
  CODEDBUFFER b;
  b.SetGrowable(1);
  EXPECT_EQ(zero.Save(b), 1);
  Bytes expected(7, 139);
  expected.resize(40, 0);
  EXPECT_EQ(Bytes(b.Start(), b.Start() + b.Size()), expected);

  SFNTINFO info;
  info.value = -70000;
  info.values[5] = 0xFFFF;
  info.block16[15] = 0xAB;
  info.block6[0] = 1;
  info.bytes[2] = 200;
  b.Rewind();
  info.Save(b);
  int32_t size = b.Size();
  CODEDBUFFER r;
  r.Attach(b.Start(), size);
  SFNTINFO back;
  // Load must leave this field as the caller set it.
  back.present = 1;
  EXPECT_EQ(back.Load(r), 1);
  EXPECT_EQ(back.value, -70000);
  EXPECT_EQ(back.values[5], 0xFFFF);
  EXPECT_EQ(back.block16[15], 0xAB);
  EXPECT_EQ(back.block6[0], 1);
  EXPECT_EQ(back.bytes[2], 200);
  EXPECT_EQ(back.present, 1);

  r.Reset();
  // One byte short is enough for Load to report failure.
  r.Attach(b.Start(), size - 1);
  EXPECT_EQ(back.Load(r), 0);
  r.Reset();

  CODEDBUFFER tooSmall(39);
  EXPECT_EQ(zero.Save(tooSmall), 0);
}

TEST(MasterWeights, BlendRoundsHalvesDown) {
  MASTERWEIGHTS w;
  w.Init(2);
  const int16_t values[] = {10, 30};
  const int16_t odd[] = {10, 31};
  w.SelectMaster(0);
  EXPECT_EQ(w.Blend(values, 2), 10);
  w.SetEqual();
  EXPECT_EQ(w.Blend(values, 2), 20);
  // (10 + 31) / 2 = 20.5 goes down to 20.
  EXPECT_EQ(w.Blend(odd, 2), 20);

  MASTERWEIGHTS one;
  one.Reset();
  const int16_t five = 5, minusFive = -5;
  EXPECT_EQ(one.Blend(&five, 2), 5);
  one.x[0] = 0.5;
  EXPECT_EQ(one.Blend(&five, 2), 2);
  EXPECT_EQ(one.Blend(&minusFive, 2), -3);

  // x and y weights apply to their own axis.
  MASTERWEIGHTS xy;
  xy.Init(2);
  xy.x[0] = 0, xy.x[1] = 1, xy.y[0] = 1, xy.y[1] = 0;
  const PACKEDPOINT pts[] = {{1, 2}, {300, 400}};
  // The x weights pick master 1 and the y weights master 0, so the result mixes 300 from one point
  // with 2 from the other.
  EXPECT_EQ(xy.BlendPackedPoint(pts), (PACKEDPOINT{300, 2}));
  const IPOINT ipts[] = {{1, 2}, {300000, 400}};
  EXPECT_EQ(xy.BlendPoint(ipts), (IPOINT{300000, 2}));
}

TEST(MasterWeights, ComparisonsAndIntegrality) {
  MASTERWEIGHTS a, b;
  a.Init(1);
  b.Init(2);
  EXPECT_FALSE(a.Equals(b));
  // Assigning null changes nothing, so the count stays 2.
  b.Assign(nullptr);
  EXPECT_EQ(b.count, 2);
  b.Assign(&a);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(a.IsIntegral());
  MASTERWEIGHTS c;
  c.Init(3);
  // Integral means whole numbers, not just 0 and 1, so a weight of 2 passes.
  c.x[0] = 0.0, c.x[1] = 1.0, c.x[2] = 2.0;
  EXPECT_TRUE(c.IsIntegral());
  c.x[1] = 0.25;
  EXPECT_FALSE(c.IsIntegral());
  EXPECT_EQ(c.WeightAt(1), &c.x[1]);
  // An index past the last master falls back to the first weight.
  EXPECT_EQ(c.WeightAt(3), &c.x[0]);
}

TEST(MasterWeights, CodedFormTruncatesToTheEighthDecimal) {
  MASTERWEIGHTS w;
  w.Reset();
  CODEDBUFFER b;
  b.SetGrowable(1);
  w.Save(b);
  // The weight 1.0 is stored as 1.0 * 10^8 = 100000000, which is 0x05F5E100, high byte first.
  EXPECT_EQ(Bytes(b.Start(), b.Start() + b.Size()), (Bytes{140, 255, 0x05, 0xF5, 0xE1, 0x00}));

  w.Init(2);
  w.x[1] = 0.123456789;
  b.Rewind();
  w.Save(b);
  b.Rewind();
  MASTERWEIGHTS back;
  ASSERT_TRUE(back.Load(b));
  EXPECT_EQ(back.count, 2);
  EXPECT_DOUBLE_EQ(back.x[0], 1.0);
  EXPECT_DOUBLE_EQ(back.y[0], 1.0);
  EXPECT_DOUBLE_EQ(back.x[1], 0.12345678);
  // Only x[1] was set before saving, yet y[1] loads with the same value: the coded form carries
  // one weight per master, and Load gives it to both axes.
  EXPECT_DOUBLE_EQ(back.y[1], 0.12345678);

  b.Rewind();
  // A count of 17 is refused, and the record keeps the count it had.
  b.PutNumber(17);
  b.Rewind();
  EXPECT_FALSE(back.Load(b));
  EXPECT_EQ(back.count, 2);
}

// Halves go down; anything past the int32 range, infinities included, is pinned to it; NaN is 0.
TEST(EnginePoints, RoundToInt32AtTheEdgesOfItsRange) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The value -2147483647.5 is a half that goes down to INT32_MIN and still fits, while
  // -2147483648.6 has to be pinned there.
  const struct {
    double v;
    int32_t expected;
  } cases[] = {
      {0.5, 0},
      {-0.5, -1},
      {1.5, 1},
      {-1.5, -2},
      {0.49999999999999994, 0},
      {-0.0, 0},
      {2.5, 2},
      {-2.5, -3},
      {-1e-300, 0},
      {1e-300, 0},
      {1234567.75, 1234568},
      {-1234567.75, -1234568},
      {2147483646.75, INT32_MAX},
      {-2147483647.25, -2147483647},
      {2147483646.5, 2147483646},
      {2147483647.4, INT32_MAX},
      {2147483647.6, INT32_MAX},
      {1e300, INT32_MAX},
      {kInf, INT32_MAX},
      {-2147483646.6, -2147483647},
      {-2147483647.5, INT32_MIN},
      {-2147483648.4, INT32_MIN},
      {-2147483648.6, INT32_MIN},
      {-kInf, INT32_MIN},
      {kNaN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt32(c.v), c.expected) << c.v;
  // The value is rounded to 65536 first, and its low 16 bits are 0: the 16-bit form wraps where
  // the 32-bit one pins.
  EXPECT_EQ(RoundToInt16(65536.5), 0);
  EXPECT_EQ(RoundToInt16(kNaN), 0);
}

TEST(EnginePoints, RoundingAndSmallOperations) {
  EXPECT_EQ(RoundPoint({2.5, -2.5}), (IPOINT{2, -3}));
  EXPECT_EQ(RoundToInt32(1e300), INT32_MAX);
  EXPECT_EQ(ScalePacked({3, -3}, 0.5), (PACKEDPOINT{1, -2}));
  EXPECT_EQ(ScalePacked({5, 0}, 0.5), (PACKEDPOINT{2, 0}));
  // 32767 + 1 wraps to -32768; packed subtraction does not saturate.
  EXPECT_EQ((PACKEDPOINT{32767, 0} - PACKEDPOINT{-1, 0}), (PACKEDPOINT{-32768, 0}));
  EXPECT_TRUE(PointsNear({1, 1}, {1, 1}, 0));
  EXPECT_FALSE(PointsNear({1, 1}, {1, 2}, 0));
  DPOINT unit = NormalizeShortVector({3, 4});
  EXPECT_DOUBLE_EQ(unit.x, 0.6);
  EXPECT_DOUBLE_EQ(unit.y, 0.8);
  EXPECT_EQ(NormalizeVector({0, 0}), (DPOINT{0, 0}));
  // The second range is given backwards and only touches the first at 10, which still counts as
  // overlap.
  EXPECT_TRUE(RangesOverlap(0, 10, 20, 10));
  EXPECT_FALSE(RangesOverlap(10, 0, 11, 20));
  // Parallel allows some slack: one unit of drift over 20 passes and 10 does not. A zero vector is
  // parallel to another zero vector.
  EXPECT_TRUE((PACKEDPOINT{10, 0}).IsParallel({20, 1}));
  EXPECT_FALSE((PACKEDPOINT{10, 0}).IsParallel({20, 10}));
  EXPECT_TRUE((PACKEDPOINT{0, 0}).IsParallel({0, 0}));
}

// Every pair of small directions (zero, parallel, exact cosines such as 0.6 of (3, 4) and
// (1, 0)) and a few at the extremes, against the normalised doubles themselves.
TEST(EnginePoints, UnitDotComparisonAsTheFloatComputation) {
  // Normalises both vectors and compares their dot product with the limit, giving -1, 0 or 1.
  // CompareUnitDot has to agree even on exact ties.
  auto reference = [](PACKEDPOINT a, PACKEDPOINT b, double limit) {
    const DPOINT u = NormalizeShortVector(a), v = NormalizeShortVector(b);
    const double dot = u.x * v.x + u.y * v.y;
    return dot < limit ? -1 : dot > limit ? 1 : 0;
  };
  const double limits[] = {0.9, -0.25, 0.6, -0.6, 0.8, 1, -1, 0, 0.5};
  std::vector<PACKEDPOINT> vectors;
  for (int16_t x = -7; x <= 7; ++x)
    for (int16_t y = -7; y <= 7; ++y) vectors.push_back({x, y});
  for (PACKEDPOINT big : {PACKEDPOINT{32767, -32768}, PACKEDPOINT{-32768, -32768}, PACKEDPOINT{30000, 1}})
    vectors.push_back(big);
  // The 228 vectors give 228 * 228 * 9 = 467856 comparisons, so only the first four mismatches are
  // printed, while the count covers them all.
  int32_t mismatches = 0;
  for (PACKEDPOINT a : vectors)
    for (PACKEDPOINT b : vectors)
      for (double limit : limits)
        if (CompareUnitDot(a, b, limit) != reference(a, b, limit) && ++mismatches < 5)
          ADD_FAILURE() << a.x << "," << a.y << " " << b.x << "," << b.y << " limit " << limit;
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(CompareUnitDot({3, 4}, {1, 0}, 0.6), 0);
}

TEST(EngineRects, EmptyResultsAndNormalisation) {
  IRECT a, b;
  // Set orders the corners, so the reversed input gives left 0 and bottom 10.
  a.Set(10, 10, 0, 0);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.bottom, 10);
  b.Set(20, 20, 30, 30);
  a.Intersect(b);
  // An empty result has its limits reversed, left at the maximum and right at the minimum. Any
  // point included afterwards then replaces both, as with the box below.
  EXPECT_EQ(a.left, 0x7fffffff);
  EXPECT_EQ(a.right, -0x7fffffff);
  IRECT c;
  c.Set(0, 0, 10, 10);
  // Taking 6 from each side of a width of 10 would leave -2, so the result becomes the empty form.
  c.Inflate(-6);
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(c.top, 0x7fffffff);

  BOUNDS box;
  box.SetEmpty();
  box.Include({5, -7});
  EXPECT_EQ(box.xMin, 5);
  EXPECT_EQ(box.xMax, 5);
  EXPECT_EQ(box.yMin, -7);
  IBOUNDS empty;
  EXPECT_EQ(empty.xMin, 0x7fffffff);
  EXPECT_EQ(empty.xMax, -0x7fffffff);
}

TEST(NodePair, ShiftsFollowNodeEdits) {
  NODEPAIR p{3, 6};
  // Deleting nodes 5 and 6 removes the pair's second node, and the true result reports that. For
  // the pair (3, 8) both survive and 8 becomes 6.
  EXPECT_TRUE(p.ShiftForDelete(5, 2));
  NODEPAIR q{3, 8};
  EXPECT_FALSE(q.ShiftForDelete(5, 2));
  EXPECT_EQ(q.second, 6);
  EXPECT_EQ(q.first, 3);
  q.ShiftForInsert(3, 2);
  // Inserting two nodes at 3 moves 3 to 5 and 6 to 8. Matches accepts the two numbers in either
  // order.
  EXPECT_TRUE(q.Matches(8, 5));
  NODEPAIR unset;
  unset.ShiftForInsert(0, 4);
  EXPECT_EQ(unset.first, -1);
}

TEST(Placement, MapsWithHalvesDown) {
  PLACEMENT identity;
  EXPECT_EQ(identity.MapXY(-123, 456), (IPOINT{-123, 456}));
  PLACEMENT p;
  p.sx = 2;
  p.sy = 0.5;
  p.dx = 10;
  p.dy = -4;
  EXPECT_EQ(p.InverseMapX(15), 2);  // 2.5 goes down
  EXPECT_EQ(p.InverseMapX(5), -3);  // -2.5 goes down
  EXPECT_EQ(p.MapY(5), -2);         // 2.5 -> 2, then -4
  // 20000 * 2 + 10 = 40010 does not fit in 16 bits and wraps. For y, 1.5 goes down to 1 before -4
  // is added.
  EXPECT_EQ(p.MapPacked({20000, 3}), (PACKEDPOINT{Wrap16(40010), -3}));
  PACKEDPOINT list[] = {{1, 1}, {2, 2}};
  p.MapPackedList(list, 2);
  p.InverseMapPackedList(list, 2);
  // The point (2, 2) maps to (14, -3) and back exactly. The first point would not: its y of 0.5 is
  // rounded to 0 on the way out.
  EXPECT_EQ(list[1], (PACKEDPOINT{2, 2}));
  PLACEMENT degenerate;
  degenerate.sx = 0;
  // A scale of 0 makes the quotient infinite, and rounding pins it to the int32 limit.
  EXPECT_EQ(degenerate.InverseMapX(1), INT32_MAX);
}

TEST(Segments, PointsNormalsAndStraightness) {
  ILINE line{{0, 0}, {10, 0}};
  EXPECT_EQ(LinePointRounded(line, 0.25), (IPOINT{2, 0}));  // 2.5 goes down
  EXPECT_EQ(line.Normal(), (DPOINT{0, -1}));
  BEZIER arc{{0, 0}, {0, 552}, {448, 1000}, {1000, 1000}};
  EXPECT_EQ(CurvePointRounded(arc, 0), (IPOINT{0, 0}));
  EXPECT_EQ(CurvePointRounded(arc, 1), (IPOINT{1000, 1000}));
  // The start tangent is (0, 552), and the normal is the tangent (dx, dy) turned to (dy, -dx) at
  // unit length, here (1, 0).
  DPOINT n = arc.NormalAt(0);
  EXPECT_DOUBLE_EQ(n.x, 1);
  EXPECT_DOUBLE_EQ(n.y, 0);
  QBEZIER q{{0, 0}, {10, 20}, {20, 0}};
  EXPECT_EQ(QuadPointRounded(q, 0.5), (IPOINT{10, 10}));
  DPOINT top = q.NormalAt(0.5);
  EXPECT_DOUBLE_EQ(top.x, 0);
  EXPECT_DOUBLE_EQ(top.y, -1);

  struct Case {
    BEZIER b;
    bool straight;
  };
  // Lying on the line is not enough: in the third case a control point falls behind the start, and
  // in the fourth the end meets the start, so neither is straight.
  const Case cases[] = {
      {{{0, 0}, {3, 0}, {7, 0}, {10, 0}}, true},   {{{0, 0}, {3, 1}, {7, 0}, {10, 0}}, false},
      {{{0, 0}, {-1, 0}, {7, 0}, {10, 0}}, false}, {{{0, 0}, {3, 0}, {7, 0}, {0, 0}}, false},
      {{{0, 0}, {5, 0}, {5, 1}, {10, 1}}, false},  {{{0, 0}, {10, 1}, {20, 2}, {30, 3}}, true}};
  for (const auto& c : cases) EXPECT_EQ(c.b.IsStraight(), c.straight) << c.b.p1.x << "," << c.b.p2.x;
}

}  // namespace
