// Contour start points, order and direction; opening, cutting and joining contours.

#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "../glyph/glyph_fixtures.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// The outline of master 0 as text: M (or M! for an open contour), L, C and Q with each
// node's on-curve point.
std::string Describe(const CONTOUR& c) {
  std::string out;
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    const uint8_t* n = c.GetNode(i);
    const PACKEDPOINT p = NODE::Point(n, c.Masters(), 0, 0);
    switch (NODE::Kind(n)) {
      case NODE_MOVE:
        out += (NODE::Header(n) & NODE_OPEN) ? "M!" : "M";
        break;
      case NODE_LINE:
        out += "L";
        break;
      case NODE_CURVE:
        out += "C";
        break;
      default:
        out += "Q";
    }
    out += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void Open(CONTOUR& c, int32_t move) {
  uint8_t* n = c.GetNode(move);
  NODE::SetHeader(n, NODE::Header(n) | NODE_OPEN);
}

void Select(CONTOUR& c, std::initializer_list<int32_t> nodes) {
  for (int32_t i : nodes) NODE::Select(c.GetNode(i));
}

}  // namespace

TEST(ContourStart, RotationsTable) {
  struct Node {
    uint16_t header;
    std::vector<PACKEDPOINT> points;
  };
  struct Case {
    const char* name;
    std::vector<Node> nodes;
    int32_t at;
    const char* expected;
    int32_t change;
  };
  const std::vector<Case> cases = {
      {"lines", {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{1, 0}}}, {NODE_LINE, {{1, 1}}}, {NODE_LINE, {{0, 1}}}}, 2,
       "M1,1 L0,1 L0,0 L1,0", 0},
      {"explicit closing line",
       {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{1, 0}}}, {NODE_LINE, {{1, 1}}}, {NODE_LINE, {{0, 1}}}, {NODE_LINE, {{0, 0}}}},
       2, "M1,1 L0,1 L0,0 L1,0", -1},
      {"cubic start",
       {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}, {NODE_CURVE, {{10, 10}, {15, 0}, {15, 10}}}, {NODE_LINE, {{0, 10}}}},
       2, "M10,10 L0,10 L0,0 L10,0 C10,10", 1},
      {"move node", {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{1, 0}}}, {NODE_LINE, {{1, 1}}}}, 0, "M0,0 L1,0 L1,1", 0},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    for (const Node& n : c.nodes) {
      NODE record;
      record.Set(1, n.header, n.points.data());
      g.AppendNode(record.bytes);
    }
    int32_t change = 99;
    const int32_t rotated = g.SetContourStart(c.at, &change);
    EXPECT_EQ(rotated, c.at == 0 ? 0 : 1) << c.name;
    EXPECT_EQ(Describe(g), c.expected) << c.name;
    if (c.at != 0) {
      EXPECT_EQ(change, c.change) << c.name;
    }
  }
}

TEST(ContourStart, LinksAndOtherContoursFollow) {
  GLYPH g(1);
  Square(g, 0, 0, 100);
  Square(g, 200, 0, 100);
  g.EnsureHints()->AddLink(kVertical, {4, 5});  // x 200 and 300 on the second square
  g.BeginHintEdit();
  ASSERT_EQ(g.SetContourStart(6, nullptr), 1);
  g.EndHintEdit();
  EXPECT_EQ(Describe(g), "M0,0 L100,0 L100,100 L0,100 M300,100 L200,100 L200,0 L300,0");
  ASSERT_EQ(g.hints->LinkCount(kVertical), 1);
  const NODEPAIR link = g.hints->Links(kVertical)->Data()[0];
  EXPECT_GE(link.first, 4);
  EXPECT_GE(link.second, 4);
  EXPECT_EQ(std::min(PointAt(g, link.first).x, PointAt(g, link.second).x), 200);
  EXPECT_EQ(std::max(PointAt(g, link.first).x, PointAt(g, link.second).x), 300);
}

TEST(ContourStart, StartPointsAtBoxCorners) {
  // A square whose move node is at its top right: each corner option picks its corner.
  const PACKEDPOINT corners[4] = {{0, 100}, {100, 100}, {100, 0}, {0, 0}};
  for (int32_t corner = 0; corner < 4; ++corner) {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}, {NODE_LINE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}});
    EXPECT_EQ(g.SetStartPoints(0, corner, 1, 1), corner == 1 ? 0 : 1) << corner;
    EXPECT_EQ(PointAt(g, 0), (PACKEDPOINT{100, 100})) << "test only";
    g.SetStartPoints(0, corner, 1, 0);
    EXPECT_EQ(PointAt(g, 0), corners[corner]) << corner;
    EXPECT_EQ(g.NodeCount(), 4);
  }
  // A circle has no corner: it starts at the cubic end nearest the corner.
  GLYPH circle(1);
  Circle(circle, 500, 500, 200);
  circle.SetStartPoints(0, 3, 1, 0);
  EXPECT_EQ(PointAt(circle, 0), (PACKEDPOINT{300, 500}));
  // Only contours with a selected node move when something is selected.
  GLYPH two(1);
  Build(two, {{NODE_MOVE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}, {NODE_LINE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}});
  Build(two, {{NODE_MOVE, {{300, 100}}}, {NODE_LINE, {{200, 100}}}, {NODE_LINE, {{200, 0}}}, {NODE_LINE, {{300, 0}}}});
  Select(two, {5});
  two.SetStartPoints(0, 3, 0, 0);
  EXPECT_EQ(PointAt(two, 0), (PACKEDPOINT{100, 100}));
  EXPECT_EQ(PointAt(two, 4), (PACKEDPOINT{200, 0}));
}

// A loaded outline may hold a node without points. Nearest the corner by the origin it stands
// for, it is still no start: the nearest real point is.
TEST(ContourStart, ANodeWithoutPointsIsNoStart) {
  GLYPH g(1);
  Circle(g, 200, 200, 150);
  g.InsertNode(NodeBytes(1, 0, {}).data(), 3);
  ASSERT_EQ(g.NodeCount(), 6);
  g.SetStartPoints(0, 3, 1, 0);
  int32_t pointless = 0;
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    if (NODE::PointCount(g.GetNode(i)) == 0) {
      ++pointless;
    } else {
      EXPECT_NE(PointAt(g, i), (PACKEDPOINT{0, 0})) << i;
    }
  }
  EXPECT_EQ(pointless, 1);
  EXPECT_EQ(PointAt(g, 0), (PACKEDPOINT{50, 200}));
}

TEST(ContourOrder, MoveContourOrders) {
  struct Case {
    int32_t node, number;
    const char* order;
  };
  for (const Case& c : {Case{1, 2, "120"}, Case{9, 0, "201"}, Case{5, -1, "021"}, Case{5, 1, ""}}) {
    GLYPH g(1);
    for (int16_t k = 0; k < 3; ++k) Square(g, int16_t(k * 1000), 0, 100);
    const int32_t moved = g.MoveContour(c.node, c.number);
    std::string order;
    for (int32_t i = 0; i < g.NodeCount(); i += 4) order += char('0' + PointAt(g, i).x / 1000);
    EXPECT_EQ(moved, c.order[0] ? 1 : 0);
    if (moved) {
      EXPECT_EQ(order, c.order) << c.node << " to " << c.number;
    }
  }
}

TEST(ContourDirection, ReverseOneContour) {
  GLYPH g(1);
  Square(g, 0, 0, 100);
  Build(g, {{NODE_MOVE, {{500, 0}}}, {NODE_LINE, {{600, 0}}}, {NODE_LINE, {{600, 100}}}});
  Open(g, 4);
  EXPECT_EQ(g.ReverseContour(5, nullptr), 0);
  EXPECT_EQ(Describe(g), "M0,0 L100,0 L100,100 L0,100 M!600,100 L600,0 L500,0");

  // With the remap, commands and links follow the turned nodes.
  GLYPH r(1);
  Square(r, 0, 0, 100);
  SetHintCommands(r, {{TTH_ALIGNH, 1, 0}});
  r.EnsureHints()->AddLink(kVertical, {0, 1});
  r.ReverseContourAndRemap(0);
  EXPECT_EQ(Describe(r), "M0,100 L100,100 L100,0 L0,0");
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(r.hintCommands, r.hintCommandsLength, 0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(PointAt(r, list.Command(0)->params[0]), (PACKEDPOINT{100, 0}));
  const NODEPAIR link = r.hints->Links(kVertical)->Data()[0];
  EXPECT_EQ(PointAt(r, link.first), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(PointAt(r, link.second), (PACKEDPOINT{100, 0}));
}

TEST(ContourSurgery, BreakingContours) {
  // A closed triangle broken at its move node: four nodes, the last on the first.
  GLYPH tri(1);
  Build(tri, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{50, 80}}}});
  int32_t at = 0;
  EXPECT_EQ(tri.BreakContourAt(nullptr, &at, 1), 1);
  EXPECT_EQ(tri.NodeCount(), 3) << "test only";
  EXPECT_EQ(tri.BreakContourAt(nullptr, &at, 0), 1);
  EXPECT_EQ(Describe(tri), "M!0,0 L100,0 L50,80 L0,0");
  EXPECT_EQ(tri.BreakContourAt(nullptr, &at, 0), 0);
  at = 3;
  EXPECT_EQ(tri.BreakContourAt(nullptr, &at, 1), 0);

  // Broken at its last node, the closing segment survives too.
  GLYPH last(1);
  Build(last, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{50, 80}}}});
  at = 2;
  EXPECT_EQ(last.BreakContourAt(nullptr, &at, 0), 1);
  EXPECT_EQ(Describe(last), "M!50,80 L0,0 L100,0 L50,80");

  // An open contour of five nodes broken at node 2: two open contours of three nodes.
  GLYPH open(1);
  Build(open, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}, {NODE_LINE, {{20, 0}}}, {NODE_LINE, {{30, 0}}},
               {NODE_LINE, {{40, 0}}}});
  Open(open, 0);
  at = 2;
  EXPECT_EQ(open.BreakContourAt(nullptr, &at, 0), 1);
  EXPECT_EQ(Describe(open), "M!0,0 L10,0 L20,0 M!20,0 L30,0 L40,0");

  // Inside a closed contour: rotated to start there, then opened.
  GLYPH square(1);
  Square(square, 0, 0, 100);
  at = 2;
  EXPECT_EQ(square.BreakContourAt(nullptr, &at, 0), 1);
  EXPECT_EQ(Describe(square), "M!100,100 L0,100 L0,0 L100,0 L100,100");

  // A loaded outline may begin with a lone node without points: it is opened where it
  // stands and the contour after it is left alone.
  GLYPH lone(1);
  Build(lone, {{0, {}}, {NODE_MOVE, {{5, 5}}}, {NODE_LINE, {{9, 5}}}});
  at = 0;
  EXPECT_EQ(lone.BreakContourAt(nullptr, &at, 0), 1);
  ASSERT_EQ(lone.NodeCount(), 3);
  EXPECT_EQ(NODE::Header(lone.GetNode(0)), NODE_OPEN);
  EXPECT_EQ(NODE::Kind(lone.GetNode(1)), NODE_MOVE);
  EXPECT_EQ(PointAt(lone, 1), (PACKEDPOINT{5, 5}));
  EXPECT_EQ(PointAt(lone, 2), (PACKEDPOINT{9, 5}));
  EXPECT_EQ(lone.BreakContourAt(nullptr, &at, 0), 0) << "already open";
}

TEST(ContourSurgery, CuttingSegmentsAndNodes) {
  // The segment before node 2 of a square goes: an open path from C round to B.
  GLYPH g(1);
  Square(g, 0, 0, 100);
  g.CutSegmentBefore(nullptr, 2);
  EXPECT_EQ(Describe(g), "M!100,100 L0,100 L0,0 L100,0");
  // Before the second node of an open contour: the lone move goes.
  g.CutSegmentBefore(nullptr, 1);
  EXPECT_EQ(Describe(g), "M!0,100 L0,0 L100,0");
  // Further inside an open contour: split there.
  GLYPH path(1);
  Build(path, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}, {NODE_LINE, {{20, 0}}}, {NODE_LINE, {{30, 0}}}});
  Open(path, 0);
  path.CutSegmentBefore(nullptr, 2);
  EXPECT_EQ(Describe(path), "M!0,0 L10,0 M!20,0 L30,0");
  // At a move node only the closing segment goes.
  GLYPH closing(1);
  Square(closing, 0, 0, 100);
  closing.CutSegmentBefore(nullptr, 0);
  EXPECT_EQ(Describe(closing), "M!0,0 L100,0 L100,100 L0,100");

  // The corner C of the square A B C D cut out: the open path D, A, B.
  GLYPH corner(1);
  Square(corner, 0, 0, 100);
  EXPECT_EQ(corner.CutOutNode(0, 2), 0);
  EXPECT_EQ(Describe(corner), "M!0,100 L0,0 L100,0");
  // From an open contour: its end node goes, then an inner node splits it.
  corner.CutOutNode(0, 2);
  EXPECT_EQ(Describe(corner), "M!0,100 L0,0");
  GLYPH line(1);
  Build(line, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}, {NODE_LINE, {{20, 0}}}, {NODE_LINE, {{30, 0}}},
               {NODE_LINE, {{40, 0}}}});
  Open(line, 0);
  EXPECT_EQ(line.CutOutNode(0, 2), 2);
  EXPECT_EQ(Describe(line), "M!0,0 L10,0 M!30,0 L40,0");

  // Selected nodes cut out in one go; nothing selected cuts nothing.
  GLYPH selected(1);
  Square(selected, 0, 0, 100);
  EXPECT_EQ(selected.CutOutSelectedNodes(0), 0);
  Select(selected, {1, 3});
  // Cutting out B and D takes all four segments: only lone points would be left, and they go.
  EXPECT_EQ(selected.CutOutSelectedNodes(0), 1);
  EXPECT_EQ(Describe(selected), "");
}

TEST(ContourSurgery, QuadraticPointsCutOut) {
  // A closed contour with a run of two off-curve points: cutting the first makes the
  // implied midpoint real, and the contour opens there.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}},
            {NODE_LINE, {{100, 0}}},
            {NODE_OFFCURVE, {{200, 0}}},
            {NODE_OFFCURVE, {{200, 100}}},
            {NODE_LINE, {{100, 100}}}});
  g.CutOutNode(0, 2);
  EXPECT_EQ(Describe(g), "M!200,50 Q200,100 L100,100 L0,0 L100,0");
}

TEST(ContourSurgery, JoiningEnds) {
  // Ends on one spot: the contour closes with one node fewer.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 0}}}});
  Open(g, 0);
  int32_t p = 0, q = 3;
  EXPECT_EQ(g.JoinContours(nullptr, &p, &q, 1), 1);
  EXPECT_EQ(g.JoinContours(nullptr, &p, &q, 0), 1);
  EXPECT_EQ(Describe(g), "M0,0 L100,0 L100,100");
  EXPECT_EQ(g.JoinContours(nullptr, &p, &q, 0), 0) << "closed now";

  // Last node to last node: the second contour is turned first.
  GLYPH two(1);
  Build(two, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_MOVE, {{300, 0}}}, {NODE_LINE, {{100, 0}}}});
  Open(two, 0);
  Open(two, 2);
  p = 1;
  q = 3;
  EXPECT_EQ(two.JoinContours(nullptr, &p, &q, 0), 1);
  EXPECT_EQ(Describe(two), "M!0,0 L100,0 L300,0");

  // Move node to move node, the second contour standing first.
  GLYPH moves(1);
  Build(moves, {{NODE_MOVE, {{300, 0}}}, {NODE_LINE, {{500, 0}}}, {NODE_MOVE, {{300, 0}}}, {NODE_LINE, {{100, 0}}}});
  Open(moves, 0);
  Open(moves, 2);
  p = 2;
  q = 0;
  EXPECT_EQ(moves.JoinContours(nullptr, &p, &q, 0), 1);
  EXPECT_EQ(Describe(moves), "M!500,0 L300,0 L100,0");
  EXPECT_EQ(p, 1);

  // Refusals: the same node, a closed contour, an inner node.
  GLYPH refuse(1);
  Square(refuse, 0, 0, 10);
  Build(refuse, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{5, 0}}}, {NODE_LINE, {{9, 0}}}});
  Open(refuse, 4);
  for (auto [a, b] : {std::pair{4, 4}, std::pair{0, 4}, std::pair{4, 5}}) {
    p = a;
    q = b;
    EXPECT_EQ(refuse.JoinContours(nullptr, &p, &q, 1), 0) << a << ", " << b;
  }
}

TEST(ContourSurgery, JoiningNearEnds) {
  // Two open paths meeting within 2 units: joined.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_MOVE, {{101, 1}}}, {NODE_LINE, {{200, 0}}}});
  Open(g, 0);
  Open(g, 2);
  MASTERVIEW view(0, nullptr);
  EXPECT_EQ(g.JoinNearEnds(&view, 2), 1);
  EXPECT_EQ(Describe(g), "M!0,0 L100,0 L200,0");

  // More than 1000 nodes, or more than 100 ends: nothing is joined.
  GLYPH big(1);
  Build(big, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_MOVE, {{100, 0}}}, {NODE_LINE, {{200, 0}}}});
  Open(big, 0);
  Open(big, 2);
  for (int32_t i = 0; i < 997; ++i) Add(big, NODE_LINE, {{200, int16_t(i)}});
  EXPECT_EQ(big.NodeCount(), 1001);
  EXPECT_EQ(big.JoinNearEnds(&view, 2), 0);
  GLYPH many(1);
  for (int16_t k = 0; k < 51; ++k) {
    Build(many, {{NODE_MOVE, {{int16_t(k * 10), 0}}}, {NODE_LINE, {{int16_t(k * 10 + 10), 0}}}});
    Open(many, 2 * k);
  }
  EXPECT_EQ(many.JoinNearEnds(&view, 2), 0) << "102 ends";
}

TEST(ContourSurgery, JoiningSelectedEnds) {
  // Two masters: the second master's ends lie 30 apart, so only a tolerance of 30 joins.
  for (int32_t tolerance : {2, 30}) {
    GLYPH g(2);
    Add(g, NODE_MOVE, {{0, 0}});
    Add(g, NODE_LINE, {{100, 0}});
    Add(g, NODE_MOVE, {{100, 0}});
    Add(g, NODE_LINE, {{200, 0}});
    Open(g, 0);
    Open(g, 2);
    NODE::SetPoint(g.GetNode(2), 2, 0, 1, {1130, 0});
    Select(g, {1});
    MASTERVIEW view(0, nullptr);
    EXPECT_EQ(g.JoinSelectedEnds(&view, tolerance), tolerance == 30 ? 1 : 0);
  }
  // A selected end is not joined to a selected partner.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_MOVE, {{100, 0}}}, {NODE_LINE, {{200, 0}}}});
  Open(g, 0);
  Open(g, 2);
  Select(g, {1, 2});
  EXPECT_EQ(g.JoinSelectedEnds(nullptr, 2), 0);
}
