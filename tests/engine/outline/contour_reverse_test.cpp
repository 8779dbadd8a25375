/*
 * Checks that reversing an outline turns both the contours and the nodes within them around while
 * each point keeps its identity. Outlines are captured as raw node bytes, so one comparison covers
 * headers, flags and the points of each master. Fixed examples show the expected layout, and
 * random outlines are reversed twice and must come back byte for byte. The optional map filled by
 * a reversal gives, for each old node, the index of the node that now carries its point.
 */
#include "engine/outline/contour.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using enginetest::Add;
using enginetest::NodeAt;
using enginetest::NodeBytes;

std::vector<std::vector<uint8_t>> All(const CONTOUR& c) {
  std::vector<std::vector<uint8_t>> v;
  for (int32_t i = 0; i < c.NodeCount(); ++i) v.push_back(NodeAt(c, i));
  return v;
}

TEST(ContourReverse, LinesCurvesAndFlags) {
  CONTOUR lines(2);
  Add(lines, NODE_MOVE | NODE_OPEN, {{0, 0}});
  Add(lines, NODE_LINE | NODE_SELECTED, {{100, 0}});
  Add(lines, NODE_LINE, {{100, 100}});
  int32_t map[3] = {-1, -1, -1};
  // The open bit stays with the move at the front, while the selection bit travels with the point
  // (100, 0). The old first node is now last, hence the map {2, 1, 0}.
  lines.Reverse(map);
  EXPECT_EQ(All(lines),
            (std::vector<std::vector<uint8_t>>{NodeBytes(2, NODE_MOVE | NODE_OPEN, {{100, 100}}),
                                               NodeBytes(2, NODE_LINE | NODE_SELECTED, {{100, 0}}),
                                               NodeBytes(2, NODE_LINE, {{0, 0}})}));
  EXPECT_EQ(std::vector<int32_t>(map, map + 3), (std::vector<int32_t>{2, 1, 0}));

  CONTOUR curve(1);
  Add(curve, NODE_MOVE, {{0, 0}});
  Add(curve, NODE_CURVE, {{100, 0}, {10, 50}, {90, 50}});
  Add(curve, NODE_MOVE, {{500, 500}});
  Add(curve, NODE_LINE, {{600, 500}});
  const auto before = All(curve);
  // The second contour now comes first. The curve from (0, 0) to (100, 0) runs the other way, so
  // its controls trade places: (90, 50) comes before (10, 50).
  curve.Reverse(nullptr);
  EXPECT_EQ(All(curve), (std::vector<std::vector<uint8_t>>{
                            NodeBytes(1, NODE_MOVE, {{600, 500}}), NodeBytes(1, NODE_LINE, {{500, 500}}),
                            NodeBytes(1, NODE_MOVE, {{100, 0}}),
                            NodeBytes(1, NODE_CURVE, {{0, 0}, {90, 50}, {10, 50}})}));
  curve.Reverse(nullptr);
  EXPECT_EQ(All(curve), before) << "twice gives the outline back";
}

TEST(ContourReverse, ContourEndingOffTheCurve) {
  CONTOUR q(1);
  Add(q, NODE_MOVE, {{0, 0}});
  Add(q, NODE_OFFCURVE, {{10, 0}});
  Add(q, NODE_OFFCURVE, {{10, 10}});
  // With the end off the curve, the contour returns to its move point, so that point stays first
  // and only the off-curve run is turned around.
  q.Reverse(nullptr);
  EXPECT_EQ(All(q), (std::vector<std::vector<uint8_t>>{NodeBytes(1, NODE_MOVE, {{0, 0}}),
                                                       NodeBytes(1, NODE_OFFCURVE, {{10, 10}}),
                                                       NodeBytes(1, NODE_OFFCURVE, {{10, 0}})}));
}

// Outlines of moves, lines and curves, in several masters and with flags on any node, come
// back unchanged from two reversals, and the map of each reversal names the node that
// carries each old point.
TEST(ContourReverse, TwiceGivesRandomOutlinesBack) {
  // A fixed seed keeps the 50 outlines the same from run to run.
  std::mt19937 rng(107);
  std::uniform_int_distribution<int> coordinate(-3000, 3000), kind(0, 5), flag(0, 15);
  const uint16_t kFlags[] = {0, NODE_SELECTED, NODE_SMOOTH, NODE_SMOOTH | NODE_SMOOTH_AXIS};
  for (int32_t round = 0; round < 50; ++round) {
    // Rounds cycle through one to three masters and, on the next line, through 1 to 13 nodes,
    // including the outline that is a single move.
    CONTOUR c(1 + round % 3);
    const int32_t nodes = 1 + round % 13;
    for (int32_t i = 0; i < nodes; ++i) {
      auto p = [&] { return PACKEDPOINT{int16_t(coordinate(rng)), int16_t(coordinate(rng))}; };
      // The first node has to be a move. After it, 0 starts a new contour, 1 to 3 give a line and
      // 4 or 5 a curve.
      const int k = i == 0 ? 0 : kind(rng);
      const uint16_t f = kFlags[flag(rng) % 4];
      if (k == 0) {
        // About one move in four is marked open, since 4 of the 16 values qualify.
        Add(c, NODE_MOVE | f | (flag(rng) < 4 ? NODE_OPEN : 0), {p()});
      } else if (k < 4) {
        Add(c, NODE_LINE | f, {p()});
      } else {
        Add(c, NODE_CURVE | f, {p(), p(), p()});
      }
    }
    const auto before = All(c);
    // Filled with -1 so that an entry the reversal failed to write cannot pass for a real node
    // index.
    std::vector<int32_t> map(static_cast<size_t>(c.NodeCount()), -1);
    c.Reverse(map.data());
    ASSERT_EQ(c.NodeCount(), static_cast<int32_t>(before.size()));
    for (size_t k = 0; k < before.size(); ++k) {
      // Old node k's point is point 0 of its new node.
      const uint8_t* now = c.GetNode(map[k]);
      ASSERT_NE(now, nullptr);
      for (int32_t m = 0; m < c.Masters(); ++m)
        EXPECT_EQ(NODE::Point(now, c.Masters(), 0, m), NODE::Point(before[k].data(), c.Masters(), 0, m));
    }
    // The second reversal passes no map, which shows that the map does not affect the result.
    c.Reverse(nullptr);
    EXPECT_EQ(All(c), before) << "round " << round;
  }
}

}  // namespace
