/*
 * Checks receivers that change or measure a segment stream: flattening curves to lines, cutting at
 * a line, at extremes or at inflections, and finding the extent at a height. CONTOUR::Iterate or
 * direct calls feed the stage under test, which in the flattening and cutting cases forwards to
 * another receiver, often a recorder whose events are compared as text. A trailing m1 in an event
 * stands for a piece that ends at a cut, m0 for one that does not. Quadratics travel in doubled
 * coordinates, so (200, 0) means the point (100, 0).
 */
#include "engine/outline/contour.h"
#include "engine/outline/render_iterators.h"
#include "engine/outline/simple_iterator.h"
#include "engine/outline/split_iterators.h"
#include "outline_fixtures.h"
#include "segment_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::Add;
using enginetest::SegmentRecorder;
using Events = std::vector<std::string>;

// Writes the mark and the on-curve flag of marked segments down as well.
class MarkRecorder : public SegmentRecorder {
public:
  void QuadToMarked(const QBEZIER& q, int32_t onCurve, int32_t mark) override {
    QuadTo(q, onCurve);
    events.back() += " m" + std::to_string(mark);
  }
  void CurveToMarked(const BEZIER& b, int32_t mark) override {
    CurveTo(b);
    events.back() += " m" + std::to_string(mark);
  }
  void LineToMarked(const IPOINT& p, int32_t mark) override {
    LineTo(p);
    events.back() += " m" + std::to_string(mark);
  }
};

// The edge from (0, 100) back to the start is left implicit, so the tests also exercise the
// closing segment.
std::unique_ptr<CONTOUR> Square(uint16_t moveHeader = NODE_MOVE) {
  auto outline = std::make_unique<CONTOUR>(1);
  CONTOUR& c = *outline;
  Add(c, moveHeader, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, NODE_LINE, {{100, 100}});
  Add(c, NODE_LINE, {{0, 100}});
  return outline;
}

// A circle of radius 1000 about the origin, of four cubic arcs.
std::unique_ptr<CONTOUR> Circle() {
  auto outline = std::make_unique<CONTOUR>(1);
  CONTOUR& c = *outline;
  Add(c, NODE_MOVE, {{1000, 0}});
  // The end point comes first, then the controls. Their offset 552 is 1000 times 4/3 (sqrt 2 - 1),
  // rounded, which puts the arc's middle at about (707, 707).
  Add(c, NODE_CURVE, {{0, 1000}, {1000, 552}, {552, 1000}});
  Add(c, NODE_CURVE, {{-1000, 0}, {-552, 1000}, {-1000, 552}});
  Add(c, NODE_CURVE, {{0, -1000}, {-1000, -552}, {-552, -1000}});
  Add(c, NODE_CURVE, {{1000, 0}, {552, -1000}, {1000, -552}});
  return outline;
}

// Heights 0 and 100 lie on the square's horizontal edges and still count as crossed. At 200
// nothing is met and the range stays inverted, minX 1000000 above maxX -1000000.
TEST(BarIterator, MeasuresTheExtentAtAHeight) {
  struct Case {
    int32_t y;
    bool crossed;
    int32_t minX, maxX;
  } cases[] = {{50, true, 0, 100}, {100, true, 0, 100}, {0, true, 0, 100}, {200, false, 1000000, -1000000}};
  const auto square = Square();
  for (const Case& c : cases) {
    BAR_ITERATOR bar(c.y);
    RENDER_CONTOUR_ITERATOR flatten(&bar);
    square->Iterate(&flatten, 0, 0, 0);
    EXPECT_EQ(bar.Crossed(), c.crossed) << c.y;
    EXPECT_EQ(bar.minX, c.minX) << c.y;
    EXPECT_EQ(bar.maxX, c.maxX) << c.y;
  }
  // A circle is measured on its polyline, within a unit or two of its true extent.
  const auto circle = Circle();
  for (int32_t y : {0, 300, -700, 999}) {
    BAR_ITERATOR bar(y);
    RENDER_CONTOUR_ITERATOR flatten(&bar);
    circle->Iterate(&flatten, 0, 0, 0);
    // Half the chord at height y. Near the top it changes fast, from 44.7 at 999 to 63.2 at 998,
    // so a small height error of the polyline needs the wider tolerance of 22 there.
    const double half = std::sqrt(1000.0 * 1000.0 - double(y) * y);
    EXPECT_NEAR(bar.minX, -half, 2.0 + (y == 999 ? 20 : 0)) << y;
    EXPECT_NEAR(bar.maxX, half, 2.0 + (y == 999 ? 20 : 0)) << y;
  }
  BAR_ITERATOR loose(5);
  loose.MoveTo({0, 0}, 0);
  loose.segment.end = {10, 10};
  EXPECT_EQ(loose.CrossingX(), 5);
}

TEST(RenderIterators, CurvesBecomePolylinesEndingExactly) {
  MarkRecorder out;
  RENDER_CONTOUR_ITERATOR flatten(&out);
  flatten.Begin();
  flatten.MoveTo({0, 0}, 0);
  flatten.CurveTo({{0, 0}, {3, 0}, {7, 0}, {10, 0}});  // flattens to a single point
  flatten.QuadTo({{20, 0}, {41, 41}, {61, 1}}, 1);  // doubled: ends at (30, 0) after halving
  flatten.Close();
  flatten.End();
  // Begin, M, one line for the straight cubic, at least one for the quadratic, Z and End make six;
  // the last line therefore sits third from the end.
  ASSERT_GE(out.events.size(), 6u);
  EXPECT_EQ(out.events[2], "L 10,0");
  EXPECT_EQ(out.events[out.events.size() - 3], "L 30,0");
  EXPECT_EQ(out.Count('C'), 0);
  EXPECT_EQ(out.Count('Q'), 0);

  GROWARRAY<IPOINT> points;
  RENDER_ITERATOR render(&points);
  render.scale = 3;
  const auto circle = Circle();
  circle->Iterate(&render, 0, 0, 0);
  ASSERT_GT(points.Count(), 4 * 8);
  EXPECT_EQ(*points.At(0), (IPOINT{3000, 0}));
  EXPECT_EQ(*points.At(points.Count() - 1), (IPOINT{3000, 0}));
  for (int32_t i = 0; i < points.Count(); ++i) {
    const IPOINT p = *points.At(i);
    EXPECT_NEAR(std::hypot(p.x, p.y), 3000, 3 * 2.0) << i;
  }
}

TEST(IntersectIterator, ContoursAwayFromTheLinePassUnchanged) {
  const auto circle = Circle();
  MarkRecorder plain, cut;
  circle->Iterate(&plain, 0, 0, 0);
  INTERSECT_ITERATOR knife({{-5000, 3000}, {5000, 3000}}, &cut, nullptr);
  circle->Iterate(&knife, 0, 0, 0);
  EXPECT_EQ(knife.crossed, 0);
  ASSERT_EQ(cut.events.size(), plain.events.size());
  for (size_t i = 0; i < cut.events.size(); ++i) {
    // The knife passes cubics on through CurveToMarked, so even an uncut one gains m0; the other
    // events stay the same.
    const std::string expected = plain.events[i] + (plain.events[i][0] == 'C' ? " m0" : "");
    EXPECT_EQ(cut.events[i], expected);
  }
}

TEST(IntersectIterator, ASquareCutThroughItsMiddle) {
  for (uint16_t moveHeader : {uint16_t{NODE_MOVE}, uint16_t{NODE_MOVE | NODE_OPEN}}) {
    SCOPED_TRACE(moveHeader);
    MarkRecorder out;
    INTERSECT_ITERATOR knife({{-10, 50}, {110, 50}}, &out, nullptr);
    Square(moveHeader)->Iterate(&knife, 0, 0, 0);
    EXPECT_EQ(knife.crossed, 1);
    if (moveHeader == NODE_MOVE) {
      // The second cut lies on the implicit edge from (0, 100) to (0, 0) and comes out before Z.
      // crossed is 1 here with two cuts and 1 for the open contour with one, so it does not count
      // cuts.
      EXPECT_EQ(out.events, (Events{"Begin", "M 0,0", "L 100,0", "L 100,50 m1", "L 100,100", "L 0,100",
                                    "L 0,50 m1", "Z", "End"}));
    } else {
      // The closing segment of a contour marked open is not cut.
      EXPECT_EQ(out.events, (Events{"Begin", "M 0,0 open", "L 100,0", "L 100,50 m1", "L 100,100", "L 0,100", "Z",
                                    "End"}));
    }
  }
  // Behind it a break sink learns the node indices of the cuts.
  CONTOUR result(1);
  BREAK_ITERATOR sink(&result);
  INTERSECT_ITERATOR knife({{-10, 50}, {110, 50}}, &sink, nullptr);
  Square()->Iterate(&knife, 0, 0, 0);
  ASSERT_EQ(sink.breaks.Count(), 2);
  // Nodes 0 and 1 are the move and (100, 0), so the cut at (100, 50) is node 2; after (100, 100)
  // and (0, 100) the cut at (0, 50) is node 5.
  EXPECT_EQ(*sink.breaks.At(0), 2);
  EXPECT_EQ(*sink.breaks.At(1), 5);
  EXPECT_EQ(NODE::Point(result.GetNode(5), 1, 0, 0), (PACKEDPOINT{0, 50}));
  EXPECT_EQ(sink.CloseMarked(7), 0);
}

TEST(IntersectIterator, CurvesCutIntoMarkedPieces) {
  // A quadratic cut once: the first piece ends on the curve and is marked.
  MarkRecorder out;
  INTERSECT_ITERATOR knife({{50, -100}, {50, 100}}, &out, nullptr);
  knife.Begin();
  knife.MoveTo({0, 0}, 0);
  knife.QuadTo({{0, 0}, {100, 200}, {200, 0}}, 0);  // doubled, x runs 0 .. 100
  ASSERT_EQ(out.Count('Q'), 2);
  EXPECT_NE(out.events[2].find(" on m1"), std::string::npos) << out.events[2];
  EXPECT_EQ(out.events[3].substr(out.events[3].size() - 3), " m0");
  EXPECT_EQ(out.events[3].find(" on "), std::string::npos) << out.events[3];
  EXPECT_EQ(knife.crossed, 1);
  EXPECT_EQ(knife.last, (IPOINT{100, 0}));

  // Every master is cut at the same parameters.
  CONTOUR two(2);
  Add(two, NODE_MOVE, {{0, 0}});
  Add(two, NODE_CURVE, {{100, 0}, {0, 100}, {100, 100}});
  MarkRecorder main, master0, master1;
  CONTOUR_ITERATOR* perMaster[] = {&master0, &master1};
  // The cubic peaks at y = 75, so the line at 40 cuts it twice, into three pieces. Master 1 is
  // master 0 shifted 1000 to the right, which leaves each y alike and adds 1000 to each x.
  INTERSECT_ITERATOR both({{-10, 40}, {2000, 40}}, &main, perMaster, 2);
  two.Iterate(&both, 0, 0, 0);
  EXPECT_EQ(main.Count('C'), 3);
  EXPECT_EQ(master0.events, main.events);
  ASSERT_EQ(master1.pieces.size(), main.pieces.size());
  for (size_t i = 0; i < main.pieces.size(); ++i) EXPECT_EQ(master1.pieces[i].p3.y, main.pieces[i].p3.y) << i;
  EXPECT_EQ(master1.pieces[1].p0.x, main.pieces[1].p0.x + 1000);
}

TEST(MakeExtremesIterator, CubicsAreCutAtTheirExtremes) {
  MarkRecorder out;
  MAKE_EXTREMES_ITERATOR extremes(&out);
  extremes.Begin();
  extremes.MoveTo({0, 0}, 0);
  extremes.CurveTo({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  extremes.CurveTo({{100, 0}, {130, -10}, {170, -10}, {200, 0}});  // its extreme at 0.5
  extremes.CurveTo({{200, 0}, {210, 0}, {290, 5}, {300, 5}});      // none inside
  // The arch is cut at t = 0.5, at (50, 75). In the second cubic halves go down: 132.5 is written
  // as 132, 167.5 as 167 and -7.5 as -8.
  EXPECT_EQ(out.events, (Events{"Begin", "M 0,0", "C 0,50 25,75 50,75 m1", "C 75,75 100,50 100,0 m0",
                                "C 115,-5 132,-8 150,-8 m1", "C 167,-8 185,-5 200,0 m0",
                                "C 210,0 290,5 300,5 m0"}));
  // With merging off, nearby cut points stay apart.
  MarkRecorder apart;
  MAKE_EXTREMES_ITERATOR exact(&apart);
  exact.mergeValue = 0;
  exact.MoveTo({0, 0}, 0);
  // Here y is 30t(1 - t)(1 - 2t), with extremes near t = 0.21 and 0.79, so two cuts give three
  // pieces; the default merging below leaves the same cubic whole.
  exact.CurveTo({{0, 0}, {10, 10}, {20, -10}, {30, 0}});
  EXPECT_EQ(apart.Count('C'), 3);
  MarkRecorder merged;
  MAKE_EXTREMES_ITERATOR near(&merged);
  near.MoveTo({0, 0}, 0);
  near.CurveTo({{0, 0}, {10, 10}, {20, -10}, {30, 0}});
  EXPECT_EQ(merged.Count('C'), 1);
}

TEST(SplitIterators, InflectionsCutCurves) {
  MarkRecorder out;
  out.current = {0, 0};
  CutAtInflections({{0, 0}, {0, 100}, {100, 0}, {100, 100}}, &out);
  ASSERT_EQ(out.Count('C'), 2);
  EXPECT_EQ(out.pieces[0].p3, (IPOINT{50, 50}));
  CutAtInflections({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, &out);  // an arch: none
  EXPECT_EQ(out.Count('C'), 3);
  double values[] = {0.01, 0.5, 0.96, 0.2};
  // 0.01 and 0.96 lie within 0.05 of the ends 0 and 1 and are dropped; 0.5 and 0.2 move to the
  // front in their old order, unsorted.
  EXPECT_EQ(KeepInside(values, 4, 0.05), 2);
  EXPECT_EQ(values[1], 0.2);
}

}  // namespace
