/*
 * Builds outlines with Add, turns them round in place with Reverse, and compares every node as raw
 * bytes, so flags and control points count as much as positions. The cases cover an open outline
 * with an index map, two contours in one object, and a contour whose last nodes lie off the curve.
 */
#include "engine/contour.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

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
  lines.Reverse(map);
  EXPECT_EQ(All(lines),
            (std::vector<std::vector<uint8_t>>{NodeBytes(2, NODE_MOVE | NODE_OPEN, {{100, 100}}),
                                               NodeBytes(2, NODE_LINE | NODE_SELECTED, {{100, 0}}),
                                               NodeBytes(2, NODE_LINE, {{0, 0}})}));
  // Nodes 0 and 2 trade places and node 1 stays, so this map reads the same from old to new as
  // from new to old.
  EXPECT_EQ(std::vector<int32_t>(map, map + 3), (std::vector<int32_t>{2, 1, 0}));

  CONTOUR curve(1);
  Add(curve, NODE_MOVE, {{0, 0}});
  Add(curve, NODE_CURVE, {{100, 0}, {10, 50}, {90, 50}});
  Add(curve, NODE_MOVE, {{500, 500}});
  Add(curve, NODE_LINE, {{600, 500}});
  const auto before = All(curve);
  curve.Reverse(nullptr);
  // The contours change order as well, so the second one now comes first. The curve ends at (0,
  // 0), and its controls swap because (90, 50) is the one next to the new start (100, 0).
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
  q.Reverse(nullptr);
  // The off-curve nodes shape the way back to the start, so (0, 0) must stay the first node and
  // only they change order.
  EXPECT_EQ(All(q), (std::vector<std::vector<uint8_t>>{NodeBytes(1, NODE_MOVE, {{0, 0}}),
                                                       NodeBytes(1, NODE_OFFCURVE, {{10, 10}}),
                                                       NodeBytes(1, NODE_OFFCURVE, {{10, 0}})}));
}

}  // namespace
