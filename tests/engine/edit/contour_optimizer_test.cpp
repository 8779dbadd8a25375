// The outline optimiser: aligning straight segments, stems kept, merging lines and curves,
// smoothing bent joins, and outlines it must leave alone.

#include "engine/edit/contour_optimizer.h"
#include "engine/glyph/glyph.h"
#include "../glyph/glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace {

// Optimises with the given flags; the result.
int32_t Optimize(GLYPH& g, uint32_t flags) {
  CONTOUROPTIMIZER o;
  o.flags = flags;
  EXPECT_EQ(o.SetGlyph(&g), 1);
  return o.Optimize(0);
}

constexpr uint32_t kAlign = 0x80000;

}  // namespace

TEST(ContourOptimizer, AligningStraightSegments) {
  struct Case {
    const char* name;
    PACKEDPOINT p, q;              // the line from p to q (glyph units, worked on at 4x)
    PACKEDPOINT newP, newQ;
  };
  // At four times the size: (0, 100) to (400, 120) has dx 400, dy 20, slope 0.05.
  const Case cases[] = {
      {"nearly horizontal", {0, 25}, {100, 30}, {0, 25}, {100, 25}},
      {"ending at y 0", {0, 5}, {100, 0}, {0, 0}, {100, 0}},
      {"nearly vertical", {300, 0}, {303, 100}, {300, 0}, {300, 100}},
      {"too short", {0, 25}, {12, 26}, {0, 25}, {12, 26}},
      {"too steep", {0, 25}, {100, 46}, {0, 25}, {100, 46}},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    // The line sits between two other lines far away, so that only it can be aligned.
    Build(g, {{NODE_MOVE, {{-2000, -2000}}}, {NODE_LINE, {c.p}}, {NODE_LINE, {c.q}}, {NODE_LINE, {{2000, -2000}}}});
    Optimize(g, kAlign);
    EXPECT_EQ(PointAt(g, 1), c.newP) << c.name;
    EXPECT_EQ(PointAt(g, 2), c.newQ) << c.name;
  }
}

TEST(ContourOptimizer, PointsOnStemEdgesStay) {
  for (bool keep : {true, false}) {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{-2000, -2000}}}, {NODE_LINE, {{0, 25}}}, {NODE_LINE, {{100, 30}}},
              {NODE_LINE, {{2000, -2000}}}});
    STEM stem = {25, 5};  // edges at 25 and 30
    g.EnsureHints()->AddStem(kHorizontal, &stem);
    Optimize(g, kAlign | (keep ? 0x1 : 0));
    EXPECT_EQ(PointAt(g, 2).y, keep ? 30 : 25) << keep;
  }
  // Only the end on an edge stays: the other end follows it.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{-2000, -2000}}}, {NODE_LINE, {{0, 25}}}, {NODE_LINE, {{100, 30}}},
            {NODE_LINE, {{2000, -2000}}}});
  STEM stem = {30, 40};
  g.EnsureHints()->AddStem(kHorizontal, &stem);
  Optimize(g, kAlign | 0x1);
  EXPECT_EQ(PointAt(g, 1).y, 30);
  EXPECT_EQ(PointAt(g, 2).y, 30);
}

TEST(ContourOptimizer, MergingLinesAndCurves) {
  // Collinear lines: the middle point goes; one well off the line stays.
  for (int16_t off : {1, 3}) {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, off}}}, {NODE_LINE, {{200, 0}}}, {NODE_LINE, {{100, -300}}}});
    EXPECT_EQ(Optimize(g, 0x40000), off == 1 ? 1 : 0) << off;
    EXPECT_EQ(g.NodeCount(), off == 1 ? 3 : 4) << off;
  }
  // Two halves of a quarter arc: one curve through the same middle.
  GLYPH arc(1);
  const BEZIER whole = {{0, 0}, {0, 165}, {135, 300}, {300, 300}};
  const BEZIER left = whole.SplitLeft(0.5), right = whole.SplitRight(0.5);
  auto P = [](const IPOINT& p) { return PACKEDPOINT{int16_t(p.x), int16_t(p.y)}; };
  Add(arc, NODE_MOVE, {P(left.p0)});
  Add(arc, NODE_CURVE, {P(left.p3), P(left.p1), P(left.p2)});
  Add(arc, NODE_CURVE, {P(right.p3), P(right.p1), P(right.p2)});
  EXPECT_EQ(Optimize(arc, 0x40000), 1);
  ASSERT_EQ(arc.NodeCount(), 2);
  const BEZIER merged = {{0, 0}, ToIPoint(PointAt(arc, 1, 1)), ToIPoint(PointAt(arc, 1, 2)), {300, 300}};
  EXPECT_NEAR(merged.Evaluate(0.5).x, whole.Evaluate(0.5).x, 1.5);
  EXPECT_NEAR(merged.Evaluate(0.5).y, whole.Evaluate(0.5).y, 1.5);
  // Halves across an extreme, and curves turning back on themselves, are not merged.
  GLYPH arch(1);
  Build(arch, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 150}, {0, 110}, {90, 150}}},
               {NODE_CURVE, {{400, 0}, {310, 150}, {400, 110}}}});
  EXPECT_EQ(Optimize(arch, 0x40000), 0);
  GLYPH s(1);
  Build(s, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 0}, {0, 200}, {200, 200}}},
            {NODE_CURVE, {{0, 0}, {200, -200}, {0, -200}}}});
  EXPECT_EQ(Optimize(s, 0x40000), 0);
  EXPECT_EQ(s.NodeCount(), 3);
}

TEST(ContourOptimizer, SmoothingABentJoin) {
  // Two cubics meeting at (200, 200) with tangents under a degree apart become smooth there;
  // a join bent by five degrees is a corner and stays.
  GLYPH corner(1);
  Build(corner, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 200}, {0, 110}, {110, 200}}},
                 {NODE_CURVE, {{400, 0}, {290, 208}, {400, 90}}}});
  EXPECT_EQ(Optimize(corner, 0x10000), 0);
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{200, 200}, {0, 110}, {110, 200}}},
            {NODE_CURVE, {{400, 0}, {290, 201}, {400, 90}}}});
  EXPECT_EQ(Optimize(g, 0x10000), 1);
  const IPOINT in = ToIPoint(PointAt(g, 1)) - ToIPoint(PointAt(g, 1, 2));
  const IPOINT out = ToIPoint(PointAt(g, 2, 1)) - ToIPoint(PointAt(g, 1));
  EXPECT_TRUE(NearlyParallel(in, out));
  EXPECT_EQ(PointAt(g, 1), (PACKEDPOINT{200, 200})) << "the join stays where it was";
}

TEST(ContourOptimizer, OutlinesLeftAlone) {
  CONTOUROPTIMIZER o;
  EXPECT_EQ(o.SetGlyph(nullptr), 0);
  EXPECT_EQ(o.Optimize(0), 0);
  GLYPH empty(1);
  o.SetGlyph(&empty);
  EXPECT_EQ(o.Optimize(0), 0);
  // Two masters with splines.
  GLYPH two(2);
  Build(two, {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{50, 100}}}, {NODE_LINE, {{100, 0}}}});
  const auto before = NodeBytesOf(two);
  o.SetGlyph(&two);
  EXPECT_EQ(o.Optimize(0), 0);
  EXPECT_EQ(NodeBytesOf(two), before);
  // Coordinates that four times the size would not hold.
  GLYPH far(1);
  Build(far, {{NODE_MOVE, {{9000, 0}}}, {NODE_LINE, {{9100, 2}}}, {NODE_LINE, {{9000, 500}}}});
  const auto farBefore = NodeBytesOf(far);
  o.SetGlyph(&far);
  EXPECT_EQ(o.Optimize(0), 0);
  EXPECT_EQ(NodeBytesOf(far), farBefore);
  // One master with splines: converted for the work and back.
  GLYPH quad(1);
  Build(quad, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 1}}}, {NODE_LINE, {{200, 0}}}, {NODE_OFFCURVE, {{100, 300}}}});
  o.SetGlyph(&quad);
  EXPECT_EQ(o.Optimize(0), 1);
  EXPECT_TRUE(quad.HasOffCurve());
  EXPECT_FALSE(quad.HasCurves());
}
