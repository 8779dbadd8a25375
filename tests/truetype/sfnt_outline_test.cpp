/*
 * Checks how a TTGLYPH yields and edits its outline: composites flattened through their
 * components, component flags derived from plain values, points scaled to a target em, and
 * contours inserted or deleted. The composite tests share a small font in which glyph 1 refers to
 * the square at glyph 0, so GetOutline has to look the component up in the font. The remaining
 * tests work on a glyph that stands alone. The target em is global state, so the scaling test
 * resets it before and after use.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

using namespace sfnttest;

namespace {

// Drops the flags, so the comparisons cover position and order of the points but not whether they
// are on the curve.
std::vector<std::array<int16_t, 2>> XY(const std::vector<TTPOINT>& pts) {
  std::vector<std::array<int16_t, 2>> xy;
  for (const TTPOINT& p : pts) xy.push_back({p.x, p.y});
  return xy;
}

// Point i has x = base + i, so after an edit the x value tells which point ended up where.
std::vector<TTPOINT> Points(int32_t count, int16_t base = 0) {
  std::vector<TTPOINT> p;
  for (int32_t i = 0; i < count; ++i) p.push_back({kPtOnCurve, static_cast<int16_t>(base + i), 0});
  return p;
}

// Glyph 0 a square, glyph 1 a composite of it with one component record.
struct SquareAndComposite {
  // The square has to be added first to become glyph 0, the index the component records use unless
  // a test sets another.
  explicit SquareAndComposite(const TTCOMPONENT& c) {
    const TTPOINT square[4] = {{1, 0, 0}, {1, 10, 0}, {1, 10, 20}, {1, 0, 20}};
    font.AddGlyph("square", 1, 0, 0, 0, 0)->AddContour(square, 4);
    composite = font.AddGlyph("composite", 2, 0, 0, 0, 0);
    composite->components.push_back(c);
  }
  TTF font;
  TTGLYPH* composite;
};

// Glyph index and scales keep the defaults of TTCOMPONENT; the tests rely on these meaning glyph 0
// at its original size.
TTCOMPONENT Component(int32_t flags, int16_t arg1, int16_t arg2) {
  TTCOMPONENT c;
  c.flags = flags;
  c.arg1 = arg1;
  c.arg2 = arg2;
  return c;
}

}  // namespace

TEST(SfntGlyphOutline, FlattenedComposites) {
  TTCOMPONENT mirrored = Component(kArgsAreXYValues | kWeHaveAnXAndYScale, 0, 0);
  // 0xC000 is -1 in the 2.14 fixed-point format of component scales: -16384 / 16384.
  mirrored.xscale = static_cast<int16_t>(0xC000);
  TTCOMPONENT halfTurn = Component(kArgsAreXYValues | kWeHaveAScale, 0, 0);
  halfTurn.scale = halfTurn.xscale = halfTurn.yscale = static_cast<int16_t>(0xC000);
  TTCOMPONENT self = Component(kArgsAreXYValues, 5, 5);
  // Index 1 is the composite itself. Following that reference would never end, so the expected
  // outline is empty.
  self.glyphIndex = 1;
  struct Row {
    const char* what;
    TTCOMPONENT component;
    std::vector<std::array<int16_t, 2>> points;
  } rows[] = {
      {"moved right", Component(kArgsAreXYValues, 100, 0), {{100, 0}, {110, 0}, {110, 20}, {100, 20}}},
      {"mirrored and reversed", mirrored, {{0, 20}, {-10, 20}, {-10, 0}, {0, 0}}},
      {"turned by a scale of -1, order kept", halfTurn, {{0, 0}, {-10, 0}, {-10, -20}, {0, -20}}},
      {"the glyph itself is skipped", self, {}},
  };
  // Mirroring one axis flips the contour's direction, so the point order is reversed to restore
  // it: (0,0) now comes last. A scale of -1 on both axes is a half turn, which keeps the direction
  // and therefore the order.
  for (Row& r : rows) {
    SquareAndComposite f(r.component);
    std::vector<TTPOINT> pts;
    std::vector<uint16_t> ends;
    f.composite->GetOutline(pts, ends);
    EXPECT_EQ(XY(pts), r.points) << r.what;
    EXPECT_EQ(ends.size(), r.points.empty() ? 0u : 1u) << r.what;
  }
}

TEST(SfntGlyphOutline, PointMatchedComponents) {
  // Two squares; the second's point 0 lands on the first's point 2.
  SquareAndComposite f(Component(kArgsAreXYValues, 0, 0));
  // Without kArgsAreXYValues the arguments are point numbers: 2 counts in the outline assembled so
  // far, 0 in the new component. Point 2 is (10,20) and point 0 is (0,0), so the square moves by
  // (10,20).
  f.composite->components.push_back(Component(0, 2, 0));
  std::vector<TTPOINT> pts;
  std::vector<uint16_t> ends;
  f.composite->GetOutline(pts, ends);
  ASSERT_EQ(pts.size(), 8u);
  EXPECT_EQ(pts[4].x, 10);
  EXPECT_EQ(pts[4].y, 20);
  EXPECT_EQ(ends, (std::vector<uint16_t>{3, 7}));

  std::vector<TTPLACEMENT> placed;
  // The placements give the matched points as a plain offset, the same (10,20) by which the
  // outline moved.
  ASSERT_EQ(f.composite->GetComponentPlacements(placed), 1);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].offset.x, 10);
  EXPECT_EQ(placed[1].offset.y, 20);

  TTCOMPONENT skewed = Component(kArgsAreXYValues | kWeHaveATwoByTwo, 0, 0);
  skewed.scale01 = 0x1000;
  SquareAndComposite g(skewed);
  // A two-by-two matrix cannot be expressed as a placement, so the call reports 0.
  EXPECT_EQ(g.composite->GetComponentPlacements(placed), 0);
}

TEST(SfntGlyphOutline, ComponentFlagsFromValues) {
  struct Row {
    const char* what;
    int16_t arg1, arg2;
    bool xy;
    int16_t xscale, yscale, scale10, scale01;
    int32_t flags;
  } rows[] = {
      {"large x/y value", 200, 0, true, 0x4000, 0x4000, 0, 0, kArgsAreXYValues | kArg1And2AreWords},
      {"negative x/y value", 0, -128, true, 0x4000, 0x4000, 0, 0, kArgsAreXYValues | kArg1And2AreWords},
      {"small x/y values", 127, -127, true, 0x4000, 0x4000, 0, 0, kArgsAreXYValues},
      {"point number 128", 128, 0, false, 0x4000, 0x4000, 0, 0, kArg1And2AreWords},
      {"uniform scale", 0, 0, true, 0x2000, 0x2000, 0, 0, kArgsAreXYValues | kWeHaveAScale},
      {"two scales", 0, 0, true, 0x2000, 0x3000, 0, 0, kArgsAreXYValues | kWeHaveAnXAndYScale},
      {"two by two", 0, 0, true, 0x2000, 0x2000, 0x1000, 0, kArgsAreXYValues | kWeHaveATwoByTwo},
  };
  // 127 and -127 still fit the byte form, while -128 and 200 take words, as does point number 128.
  // A scale of 0x4000 is 1.0 and sets no scale flag; a nonzero scale10 selects the full matrix
  // even when both axis scales are equal.
  for (const Row& r : rows) {
    TTGLYPH g(2, 0, 0, 0, 0);
    g.SetComponent(0, 3, r.arg1, r.arg2, r.xy, false, true, r.xscale, r.yscale, r.scale10, r.scale01);
    EXPECT_EQ(g.components.at(0).flags, r.flags | kUseMyMetrics) << r.what;
    uint16_t index;
    int16_t a1, a2, xs, ys, s10, s01;
    int32_t xy, round, metrics;
    ASSERT_TRUE(g.GetComponent(0, index, a1, a2, xy, round, metrics, xs, ys, s10, s01));
    // The flags come back as -1 for true, not 1, so callers must not compare them with 1.
    EXPECT_EQ(xy, r.xy ? -1 : 0);
    EXPECT_EQ(metrics, -1);
    EXPECT_EQ(xs, r.xscale) << r.what;
    EXPECT_EQ(s10, r.scale10) << r.what;
  }
}

TEST(SfntGlyphOutline, ScaleValueRoundsHalvesAwayFromZero) {
  TTGLYPH g(1, 0, 0, 0, 0);
  g.unitsPerEm = 2048;
  ResetTTTargetEm();
  const std::pair<int16_t, int16_t> rows[] = {{2048, 1000}, {-1, 0}, {-2, -1}, {3, 1}, {-3, -1}, {1024, 500}, {0, 0}};
  // Each value becomes v * 1000 / 2048: -1 is -0.49 and gives 0, -2 is -0.98 and gives -1, 3 is
  // 1.46 and gives 1.
  for (const auto& [v, scaled] : rows) EXPECT_EQ(g.ScaleValue(v), scaled) << v;
  SetTTTargetEm(2048);
  EXPECT_EQ(g.ScaleValue(-3), -3);
  ResetTTTargetEm();
  EXPECT_EQ(TTTargetEm(), 1000);

  const TTPOINT pts[2] = {{1, 2048, 0}, {0, 4096, -2}};
  g.AddContour(pts, 2);
  g.xMin = 2048;
  g.leftSideBearing = 0;
  TTPOINT out[2];
  // A buffer with room for one of the two points gets a result of 0, not a partial copy.
  EXPECT_EQ(g.GetScaledPoints(out, 1), 0);
  ASSERT_EQ(g.GetScaledPoints(out, 2), 2);
  // The points are shifted so that xMin lands on the side bearing: 4096 - 2048 + 0 is 2048, which
  // scales to 1000.
  EXPECT_EQ(out[1].x, 1000);
  EXPECT_EQ(out[1].y, -1);
  EXPECT_EQ(out[1].flags, 0);
}

TEST(SfntGlyphOutline, ContourEdits) {
  TTGLYPH g(1, 0, 0, 0, 0);
  // The temporary vector lives until the end of the full statement, so data() stays valid during
  // the call.
  for (int32_t count : {4, 4, 2}) g.AddContour(Points(count).data(), count);
  EXPECT_EQ(g.endPtsOfContours, (std::vector<uint16_t>{3, 7, 9}));
  g.DeleteContour(1);
  // The last contour keeps its two points, but its end moves down by the four deleted ones, from 9
  // to 5.
  EXPECT_EQ(g.endPtsOfContours, (std::vector<uint16_t>{3, 5}));
  EXPECT_EQ(g.GetNumPoints(), 6);
  EXPECT_EQ(g.GetNumberOfContours(), 2);

  TTGLYPH h(1, 0, 0, 0, 0);
  for (int32_t count : {4, 4}) h.AddContour(Points(count).data(), count);
  const auto extra = Points(2, 50);
  // The new points go to the start of contour 1, index 4, and count as part of it: its end grows
  // from 7 to 9 while contour 0 keeps 3.
  h.InsertContourPoints(extra.data(), 2, 1);
  EXPECT_EQ(h.endPtsOfContours, (std::vector<uint16_t>{3, 9}));
  EXPECT_EQ(h.points[4].x, 50);
  EXPECT_EQ(h.points[5].x, 51);
  // An insertion in contour 0 shifts the ends of both contours; deleting point 10, the last one,
  // then lowers just the second.
  h.InsertPoint(0, {kPtOnCurve, 77, 0});
  EXPECT_EQ(h.endPtsOfContours, (std::vector<uint16_t>{4, 10}));
  h.DeletePoint(10);
  EXPECT_EQ(h.endPtsOfContours, (std::vector<uint16_t>{4, 9}));
  h.DeleteContour(5);  // no such contour
  EXPECT_EQ(h.GetNumPoints(), 10);
  EXPECT_EQ(h.GetState(), kTTStateChanged);
}
