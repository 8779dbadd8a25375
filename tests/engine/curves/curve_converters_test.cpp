/*
 * Checks how outlines with quadratic off-curve points are turned into cubic curves, and how source
 * nodes are numbered in the result. A small contour is built node by node and iterated through the
 * converter into a sink, either an iterator that writes a new contour or a recorder. The node map
 * is read once the walk is over and compared entry by entry: a source index gives an output index,
 * or -1 for an off-curve point absorbed into a curve.
 */
#include "engine/curves/curve_converters.h"

#include "engine/outline/contour.h"
#include "engine/outline/simple_iterator.h"
#include "../outline/outline_fixtures.h"
#include "../outline/segment_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using enginetest::Add;
using enginetest::NodeAt;
using enginetest::PointAt;

// Copies the map out, so the result stays usable after the converter is gone. A null map cannot be
// passed here, so the converter needs a source contour.
std::vector<int32_t> Map(const TO_CURVES_ITERATOR& it) {
  return std::vector<int32_t>(it.NodeMap(), it.NodeMap() + it.MapCount());
}

// Off-curve points of a quarter circle about the origin, from (r, 0) to (0, r), in three
// quadratic pieces.
void AddQuarterArc(CONTOUR& c, double r) {
  // The points sit at 15, 45 and 75 degrees, pushed out to r / cos(15°), about 103.5 for r = 100.
  // The midpoint of two neighbours then falls back to radius r, so the implied on-curve points lie
  // on the circle, apart from rounding.
  for (int32_t k = 0; k < 3; ++k) {
    double a = (k + 0.5) * M_PI / 6, rr = r / std::cos(M_PI / 12);
    Add(c, NODE_OFFCURVE, {RoundPointPacked({rr * std::cos(a), rr * std::sin(a)})});
  }
}

// The source walked through the converter into a one-master outline.
struct Converted {
  explicit Converted(const CONTOUR& source) {
    SIMPLE_ITERATOR sink(&out);
    TO_CURVES_ITERATOR curves(&sink, &source);
    source.Iterate(&curves, 0, 0, 0);
    // The converter is local to this constructor, so the map has to be copied before it ends.
    map = Map(curves);
  }
  CONTOUR out{1};
  std::vector<int32_t> map;
};

TEST(ToCurvesIterator, WithoutQuadraticsTheOutlinePassesUnchangedAndMapsOntoItself) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, NODE_CURVE, {{100, 100}, {150, 0}, {150, 100}});
  Add(c, NODE_LINE, {{0, 100}});
  Add(c, NODE_MOVE | NODE_OPEN, {{300, 0}});
  Add(c, NODE_LINE, {{400, 0}});
  Converted r(c);
  ASSERT_EQ(r.out.NodeCount(), c.NodeCount());
  for (int32_t i = 0; i < c.NodeCount(); ++i) EXPECT_EQ(NodeAt(r.out, i), NodeAt(c, i)) << i;
  // Six nodes give eight entries: the two trailing ones continue from the output's node count,
  // here 6 and 7.
  EXPECT_EQ(r.map, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ToCurvesIterator, PassedSegmentsCarryEveryMastersRecords) {
  CONTOUR c(2);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  // Keeps master 1's line as it stands when the converter calls the sink, before the base class
  // handles the point.
  struct LineSpy : enginetest::SegmentRecorder {
    void LineTo(const IPOINT& p) override {
      seen = lines[1];
      seenMasters = masters;
      SegmentRecorder::LineTo(p);
    }
    ILINE seen = {};
    int32_t seenMasters = 0;
  } spy;
  TO_CURVES_ITERATOR curves(&spy, nullptr);
  c.Iterate(&curves, 0, 0, 0);
  EXPECT_EQ(spy.seenMasters, 2);
  EXPECT_EQ(spy.seen.start, (IPOINT{1000, 0}));  // master 1 lies 1000 units right
  EXPECT_EQ(spy.seen.end, (IPOINT{1100, 0}));
  EXPECT_EQ(curves.NodeMap(), nullptr);
}

TEST(ToCurvesIterator, ARunOfOffCurvePointsBecomesCurvesAndItsNodesMapToTheirEnd) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  AddQuarterArc(c, 100);
  Add(c, NODE_LINE, {{0, 100}});
  // A second contour with one off-curve point: the map goes on after the first run.
  Add(c, NODE_MOVE, {{500, 500}});
  Add(c, NODE_LINE, {{600, 500}});
  Add(c, NODE_OFFCURVE, {{600, 600}});
  Add(c, NODE_LINE, {{500, 600}});
  Converted r(c);
  ASSERT_EQ(r.out.NodeCount(), 6);
  std::vector<uint8_t> kinds;
  for (int32_t i = 0; i < r.out.NodeCount(); ++i) kinds.push_back(NODE::Kind(r.out.GetNode(i)));
  EXPECT_EQ(kinds, (std::vector<uint8_t>{NODE_MOVE, NODE_LINE, NODE_CURVE, NODE_MOVE, NODE_LINE, NODE_CURVE}));
  EXPECT_EQ(NODE::Point(r.out.GetNode(2), 1, 0, 0), (PACKEDPOINT{0, 100}));
  // Nodes 2 to 4 are the first run and give -1; node 5, the on-curve point ending it, becomes
  // curve 2. In the second contour node 8 gives -1 and node 9 becomes curve 5.
  EXPECT_EQ(r.map, (std::vector<int32_t>{0, 1, -1, -1, -1, 2, 3, 4, -1, 5, 6, 7}));
  // The fitted quarter stays on the circle.
  for (double t : {0.25, 0.5, 0.75}) {
    const uint8_t* n = r.out.GetNode(2);
    BEZIER b;
    // A curve node stores its end point first and its controls at 1 and 2; the start is the
    // preceding node's point, (100, 0).
    b.Set({100, 0}, ToIPoint(NODE::Point(n, 1, 1, 0)), ToIPoint(NODE::Point(n, 1, 2, 0)), {0, 100});
    DPOINT p = b.Evaluate(t);
    EXPECT_NEAR(std::hypot(p.x, p.y), 100.0, 1.5) << t;
  }
}

TEST(ToCurvesIterator, ARunReachingTheMovePointIsFinishedAtClose) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 100}});
  Add(c, NODE_LINE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  AddQuarterArc(c, 100);
  Converted r(c);
  ASSERT_EQ(r.out.NodeCount(), 4);
  EXPECT_EQ(NODE::Kind(r.out.GetNode(3)), NODE_CURVE);
  EXPECT_EQ(NODE::Point(r.out.GetNode(3), 1, 0, 0), (PACKEDPOINT{0, 100}));
  // No on-curve node follows the run, so its last off-curve point, node 5, takes the index of the
  // closing curve, 3, instead of -1.
  EXPECT_EQ(r.map, (std::vector<int32_t>{0, 1, 2, -1, -1, 3, 4, 5}));
}

// The sink drops a repeated point and folds a closing line onto the move: the nodes after
// them, and the nodes they were, map to where the sink put them.
TEST(ToCurvesIterator, TheMapFollowsWhatTheSinkDropsAndFolds) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, NODE_OFFCURVE, {{150, 50}});
  Add(c, NODE_LINE, {{100, 100}});
  Add(c, NODE_LINE, {{0, 100}});
  Add(c, NODE_LINE, {{0, 0}});
  Add(c, NODE_MOVE, {{500, 500}});
  Add(c, NODE_LINE, {{600, 500}});
  // Unlike the closing line of the first contour, a curve that returns to the move point keeps a
  // node of its own, output 6.
  Add(c, NODE_CURVE, {{500, 500}, {600, 600}, {500, 600}});
  Converted r(c);
  std::vector<uint8_t> kinds;
  for (int32_t i = 0; i < r.out.NodeCount(); ++i) kinds.push_back(NODE::Kind(r.out.GetNode(i)));
  ASSERT_EQ(kinds, (std::vector<uint8_t>{NODE_MOVE, NODE_LINE, NODE_CURVE, NODE_LINE, NODE_MOVE, NODE_LINE, NODE_CURVE}));
  EXPECT_EQ(r.map, (std::vector<int32_t>{0, 1, 1, -1, 2, 3, 0, 4, 5, 6, 7, 8}));
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    if (r.map[i] >= 0) {
      EXPECT_EQ(PointAt(r.out, r.map[i]), PointAt(c, i)) << i;
    }
  }
}

TEST(ToCurvesIterator, AnEmptyWalkLeavesTheTwoTrailingEntries) {
  CONTOUR c(1);
  enginetest::SegmentRecorder r;
  TO_CURVES_ITERATOR curves(&r, &c);
  c.Iterate(&curves, 0, 0, 0);
  // The count is 0 although two entries can be read, so they are checked through the pointer; Map
  // would return an empty vector.
  EXPECT_EQ(curves.MapCount(), 0);
  EXPECT_EQ(curves.NodeMap()[0], 0);
  EXPECT_EQ(curves.NodeMap()[1], 1);
}

}  // namespace
