/*
 * Checks how outlines convert to and from engine nodes and EPS text, how their points move, how
 * they are measured and how parts are cut out. Small outlines are built with Fill or AddPolygon,
 * or read from nodes made by AddNode, and compared point by point through PointsOf. Many expected
 * numbers sit on a half, a limit or an edge, so they pin down the rounding, the 16-bit clamp and
 * which edge counts as inside.
 */
#include "outlineview/outline_contour.h"

#include "engine/outline/contour.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "outline_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using outlinetest::AddPolygon;
using outlinetest::Fill;
using outlinetest::PointsOf;
using outlinetest::Pt;

void AddNode(CONTOUR& c, uint8_t kind, std::initializer_list<PACKEDPOINT> pts) {
  NODE n;
  n.Init();
  // The temporary vector lives until the end of this statement, so its pointer is good for this
  // call and no longer.
  n.Set(1, kind, std::vector<PACKEDPOINT>(pts).data());
  c.AppendNode(n.Data());
}

TEST(OutlineConversion, NodesBecomePointsAndBack) {
  CONTOUR c(1);
  AddNode(c, NODE_MOVE, {{1, 2}});
  AddNode(c, NODE_CURVE, {{10, 20}, {3, 4}, {5, 6}});
  AddNode(c, NODE_OFFCURVE_START, {{9, 9}});
  AddNode(c, NODE_LINE, {{7, 8}});
  AddNode(c, NODE_OFFCURVE, {{-4, 4}});
  COutlineContour o(1000.0);
  o.SetFromContour(c, 2000.0);
  EXPECT_EQ(o.GetUnitsPerEm(), 2000.0);
  // Five nodes give 1 + 3 + 0 + 1 + 1 = 6 points: the curve node becomes three points of kind 2,
  // and the off-curve start at (9,9) leaves none. The em changes from 1000 to 2000 without scaling
  // the coordinates.
  const std::vector<Pt> expected{{0, 1, 2}, {2, 10, 20}, {2, 3, 4}, {2, 5, 6}, {1, 7, 8}, {3, -4, 4}};
  EXPECT_EQ(PointsOf(o), expected);

  CONTOUR back(1);
  o.ToContour(back, 2000.0, true);
  ASSERT_EQ(back.NodeCount(), 4);
  COutlineContour again(2000.0);
  again.SetFromContour(back, 2000.0);
  EXPECT_EQ(PointsOf(again), expected);
}

TEST(OutlineConversion, GlyphNodesAppendAfterThePoints) {
  COutlineContour o(1000.0);
  Fill(o, {{0, 5, 5}});
  GLYPH empty(1);
  // Even an empty glyph sets the em, while the point already there keeps its coordinates.
  o.AppendContour(empty, 2048.0);
  EXPECT_EQ(o.PointCount(), 1);
  EXPECT_EQ(o.GetUnitsPerEm(), 2048.0);
  GLYPH g(1);
  AddNode(g, NODE_MOVE, {{1, 2}});
  AddNode(g, NODE_LINE, {{3, 4}});
  o.AppendContour(g, 2048.0);
  EXPECT_EQ(PointsOf(o), (std::vector<Pt>{{0, 5, 5}, {0, 1, 2}, {1, 3, 4}}));
}

TEST(OutlineConversion, TargetEmScalesWithHalvesDown) {
  COutlineContour o(1000.0);
  Fill(o, {{0, 3, -3}, {1, 30000, -30000}});
  struct Case {
    double em;
    PACKEDPOINT first, second;
  } cases[] = {{1000.0, {3, -3}, {30000, -30000}},
               {2000.0, {6, -6}, {32767, -32768}},  // beyond 16 bits: pinned
               {1500.0, {4, -5}, {32767, -32768}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.em);
    CONTOUR c(1);
    // At em 1500 the factor is 1.5: 4.5 becomes 4 and -4.5 becomes -5, halves going down on both
    // sides of zero, and 45000 is held at 32767.
    o.ToContour(c, k.em, true);
    ASSERT_EQ(c.NodeCount(), 2);
    EXPECT_EQ(NODE::Point(c.GetNode(0), 1, 0, 0), k.first);
    EXPECT_EQ(NODE::Point(c.GetNode(1), 1, 0, 0), k.second);
  }
}

TEST(OutlineConversion, EmptyOutlineClearsOnlyWhenAsked) {
  CONTOUR c(1);
  AddNode(c, NODE_MOVE, {{1, 2}});
  COutlineContour empty;
  empty.ToContour(c, 1000.0, false);
  EXPECT_EQ(c.NodeCount(), 1);
  empty.ToContour(c, 1000.0, true);
  EXPECT_EQ(c.NodeCount(), 0);
}

// The clipboard's EPS text keeps the outline's own units whatever its em, and prints a
// quadratic as a cubic.
TEST(OutlineConversion, EpsTextAtTheOutlinesOwnUnits) {
  ReleaseEnginePrefs();
  EXPECT_EQ(COutlineContour().ToEpsStream(), nullptr);
  COutlineContour o(2048.0);
  Fill(o, {{0, 0, 0}, {1, 1024, 0}, {1, 1024, 1024}, {3, 0, 1024}});  // back through a quadratic
  std::unique_ptr<std::ostringstream> eps = o.ToEpsStream();
  ASSERT_NE(eps, nullptr);
  const std::string text = eps->str();
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(text.find("%%BoundingBox: 0.00 0.00 1024.00 1024.00\n"), std::string::npos);
  // The quadratic runs from (1024,1024) by (0,1024) to (0,0). Each cubic control lies two thirds
  // of the way from an end to that control: 1024 - 682.67 gives 341 and 682.67 gives 683, in whole
  // units.
  EXPECT_NE(text.find("0 D\n0.00 0.00 m\n1024.00 0.00 l\n1024.00 1024.00 l\n"
                      "341.00 1024.00 0.00 683.00 0.00 0.00 C\nf\n*U\n"),
            std::string::npos)
      << text;
}

TEST(OutlineTransforms, PointRules) {
  const double origin[2] = {0, 0};
  COutlineContour s;
  Fill(s, {{0, 0, 3}, {1, 0, -3}});
  // x moves by half of y: 1.5 comes out as 1 and -1.5 as -1, both nearer zero, unlike the halves
  // in Scale below.
  s.Slant(-std::asin(0.5), 0.0);  // sin(-angle) = 0.5
  EXPECT_EQ(PointsOf(s), (std::vector<Pt>{{0, 1, 3}, {1, -1, -3}}));

  COutlineContour r;
  Fill(r, {{0, 10, 0}, {1, 0, 10}});
  // With y pointing up, a positive angle turns clockwise.
  r.Rotate(std::numbers::pi / 2, origin);
  EXPECT_EQ(PointsOf(r), (std::vector<Pt>{{0, 0, -10}, {1, 10, 0}}));

  COutlineContour k;
  Fill(k, {{0, 5, 5}});
  const double centre[2] = {0.0, 0.0};
  k.Scale(0.5, -0.5, centre);  // 2.5 -> 2, -2.5 -> -3
  EXPECT_EQ(PointsOf(k), (std::vector<Pt>{{0, 2, -3}}));

  COutlineContour m;
  AddPolygon(m, {{0, 0}, {10, 0}, {10, 4}});
  // The mirror line is the middle of the bounds, 0 to 10, so x = 0 goes to 10 and the outline
  // stays in place.
  m.Mirror(true, false);
  EXPECT_EQ(PointsOf(m)[0], (Pt{0, 10, 0}));

  COutlineContour empty;
  empty.Mirror(true, true);
  empty.RotateInPlace(1.0);
  EXPECT_EQ(empty.PointCount(), 0);
}

TEST(OutlineMeasures, BoundsSkipCubicControlsAndAverageCountsTheLowerEdge) {
  COutlineContour o(1000.0);
  Fill(o, {{0, 0, 0}, {2, 100, 0}, {2, 5000, -5000}, {2, -5000, 5000}});
  SPixelBox b;
  ASSERT_TRUE(o.GetBounds(b));
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 100);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.bottom, 0);

  COutlineContour a(1000.0);  // u = 100 at 10 pixels per em
  Fill(a, {{0, 0, -100}, {1, 0, 100}, {1, 0, 50}});
  // The point at 100 is left out and the one at -100 counts: a y from -u up to but not including u
  // is averaged, here to -0.25.
  EXPECT_DOUBLE_EQ(a.AverageY(10.0), (-100.0 + 50.0) / 2 / 100.0);

  COutlineContour empty;
  EXPECT_FALSE(empty.GetBounds(b));
  // The box held 0 from the call above, so a failed call still resets it.
  EXPECT_EQ(b.left, INT32_MAX);
  EXPECT_EQ(empty.AverageY(10.0), 0.0);
}

TEST(OutlineExtract, KeepsSubPathsInsideTheWidenedRectangle) {
  // em 1000 at 10 pixels per em: one pixel is 100 units. Rectangle 0..10 pixels widened by
  // one pixel gives -100..1100, and one unit more: -101..1101.
  COutlineContour o(1000.0);
  AddPolygon(o, {{-101, 0}, {0, 0}, {0, 50}});  // touches the test edge: kept
  AddPolygon(o, {{-102, 0}, {0, 0}, {0, 50}});  // crosses it by one unit: dropped
  AddPolygon(o, {{500, 500}, {600, 500}, {600, 700}});
  auto part = o.ExtractInRect(10.0, {0, 0, 10, 10}, 10.0, 0, 0, false, 1000.0);
  ASSERT_NE(part, nullptr);
  int32_t subpaths = 0, points = 0;
  part->CountPoints(subpaths, points);
  EXPECT_EQ(subpaths, 2);
  EXPECT_EQ(PointsOf(*part)[0], (Pt{0, -101, 0}));

  // Origin (5, 5) pixels, half the pixels per em at a new em of 1000: positions keep their
  // pixel geometry; y flips.
  auto moved = o.ExtractInRect(10.0, {10, 10, 0, 0}, 5.0, 5, 5, true, 1000.0);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(PointsOf(*moved)[4], (Pt{0, 0, 0}));
  // The first polygon fills 0 to 3, so this is (600,700). It lies 1 and 2 pixels from the origin
  // at (500,500), and at 5 pixels per em a pixel is 200 units: (200,-400).
  EXPECT_EQ(PointsOf(*moved)[6], (Pt{1, 200, -400}));

  EXPECT_EQ(o.ExtractInRect(10.0, {50, 50, 60, 60}, 10.0, 0, 0, false, 1000.0), nullptr);
}

}  // namespace
