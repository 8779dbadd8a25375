/*
 * Checks which joins between segments receive the smoothness bits kept in the top nibble of a node
 * header. The pass tests build small outlines from node lists with those bits already set, run the
 * whole-outline pass and compare the resulting nibbles. A node has one header for all its masters
 * but separate points for each, so the outcome depends on which master a call reads. The last test
 * covers the single-node update, which sets fewer bits than the pass and reports through its
 * return value.
 */
#include "engine/outline/contour.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::Add;

// A node lists its end point first, then its controls: {{200, 100}, {150, 0}, {200, 50}} leaves
// towards (150, 0), arrives from (200, 50) and ends at (200, 100).
struct Node {
  uint16_t header;
  std::vector<PACKEDPOINT> points;  // master 0; master m lies 1000 m further right
};

// Together these are 0x7000. The fourth bit of the nibble, 0x8000, is NODE_OPEN, which a case sets
// on purpose and expects to keep.
constexpr uint16_t kStale = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;

// Every node starts with stale smoothness bits, which the pass must clear where no rule sets
// them.
std::unique_ptr<CONTOUR> Build(const std::vector<Node>& nodes, int32_t masters = 1) {
  auto c = std::make_unique<CONTOUR>(masters);
  for (const Node& n : nodes) {
    NODE node;
    node.Init();
    NODE::SetHeader(node.bytes, n.header | kStale);
    for (size_t j = 0; j < n.points.size(); ++j)
      for (int32_t m = 0; m < masters; ++m)
        NODE::SetPoint(node.bytes, masters, static_cast<int32_t>(j), m,
                       {static_cast<int16_t>(n.points[j].x + 1000 * m), n.points[j].y});
    c->AppendNode(node.bytes);
  }
  return c;
}

// Keeps the top four bits so that comparisons ignore the node kind. The open bit is among them,
// which is why the open contour's move expects 0x8000 and not 0.
std::vector<uint16_t> FlagNibbles(const CONTOUR& c) {
  std::vector<uint16_t> out;
  for (int32_t i = 0; i < c.NodeCount(); ++i) out.push_back(NODE::Header(c.GetNode(i)) & 0xF000);
  return out;
}

// 0x1000 marks a join whose arriving and leaving directions agree, 0x3000 one between two curves
// that also lies along an axis. In the horizontal case the arriving vector is (100, 100) - (50,
// 100) = (50, 0) and the leaving one (150, 100) - (100, 100) = (50, 0), giving 0x3000. The slanted
// case has (50, 50) on both sides and gets 0x1000; the corner has (50, 0) against (0, 50) and gets
// nothing.
TEST(ContourFlags, SmoothnessPass) {
  struct Case {
    std::string what;
    std::vector<Node> nodes;
    std::vector<uint16_t> flags;
  };
  // The implied closing line takes part as well: a last curve reaching (100, 100) from control
  // (150, 150) arrives along (-50, -50), and the way back to (0, 0) is (-100, -100), so its node
  // gets 0x1000. A horizontal line meeting a curve gets 0x1000 and not 0x3000, because one side is
  // no curve.
  const Case cases[] = {
      {"a line running on into a curve's first control",
       {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_CURVE, {{200, 100}, {150, 0}, {200, 50}}}},
       {0, 0x1000, 0}},
      {"a tangent of one unit is no direction",
       {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{1, 0}}}, {NODE_CURVE, {{200, 100}, {150, 0}, {200, 50}}}},
       {0, 0, 0}},
      {"a curve running on into a line",
       {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}}, {NODE_LINE, {{200, 100}}}},
       {0, 0x1000, 0}},
      {"two curves meeting on a horizontal tangent",
       {{NODE_MOVE, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}},
        {NODE_CURVE, {{200, 0}, {150, 100}, {200, 50}}}},
       {0, 0x3000, 0}},
      {"two curves meeting on a slanted tangent",
       {{NODE_MOVE, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {0, 50}, {50, 50}}},
        {NODE_CURVE, {{200, 0}, {150, 150}, {200, 50}}}},
       {0, 0x1000, 0}},
      {"two curves meeting at a corner",
       {{NODE_MOVE, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}},
        {NODE_CURVE, {{200, 0}, {100, 150}, {200, 50}}}},
       {0, 0, 0}},
      {"a last curve ending on the first point of a first curve: both nodes",
       {{NODE_MOVE, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {50, 0}, {100, 50}}},
        {NODE_CURVE, {{0, 0}, {100, 150}, {-50, 0}}}},
       {0x3000, 0x3000, 0x3000}},
      {"the same contour left open: no join between its ends",
       {{NODE_MOVE | NODE_OPEN, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {50, 0}, {100, 50}}},
        {NODE_CURVE, {{0, 0}, {100, 150}, {-50, 0}}}},
       {0x8000, 0x3000, 0}},
      {"a last curve running on into the closing line",
       {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 50}, {150, 150}}}},
       {0, 0x1000}},
      {"the closing line running on into a first curve, then a second contour",
       {{NODE_MOVE, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {50, 50}, {100, 50}}},
        {NODE_LINE, {{-100, -100}}},
        {NODE_MOVE, {{500, 500}}},
        {NODE_LINE, {{600, 500}}}},
       {0x1000, 0, 0, 0, 0}},
      {"the same as the last contour: the test runs after the walk too",
       {{NODE_MOVE, {{500, 500}}},
        {NODE_LINE, {{600, 500}}},
        {NODE_MOVE, {{0, 0}}},
        {NODE_CURVE, {{100, 100}, {50, 50}, {100, 50}}},
        {NODE_LINE, {{-100, -100}}}},
       {0, 0, 0x1000, 0, 0}},
      {"off-curve points and lines get nothing",
       {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{100, 0}}}, {NODE_LINE, {{200, 0}}}, {NODE_LINE, {{300, 0}}}},
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto outline = Build(c.nodes);
    outline->RecomputeSmoothFlags(0);
    EXPECT_EQ(FlagNibbles(*outline), c.flags) << c.what;
  }
}

TEST(ContourFlags, PassReadsOneMaster) {
  // Master 1 lies 1000 units right of master 0 except for the line's end, which the fixture
  // moves down in master 1 only so that the line no longer runs into the curve there.
  auto outline = Build(
      {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_CURVE, {{200, 100}, {150, 0}, {200, 50}}}}, 2);
  CONTOUR& c = *outline;
  // Master 1's line now runs along (100, -40) while the curve leaves along (50, 40), so the join
  // is a corner there but still straight in master 0.
  NODE::SetPoint(c.GetNode(1), 2, 0, 1, {1100, -40});
  c.RecomputeSmoothFlags(1);
  EXPECT_EQ(FlagNibbles(c), (std::vector<uint16_t>{0, 0, 0}));
  const int32_t zero = 0;
  // The master index goes in by pointer here. Node 1 regains 0x1000 because master 0's points were
  // never moved.
  c.RecomputeFlags(&zero);
  EXPECT_EQ(FlagNibbles(c), (std::vector<uint16_t>{0, 0x1000, 0}));
  // Clears the bit again, so that the null call on the next line has something to set.
  c.RecomputeSmoothFlags(1);
  c.RecomputeFlags(nullptr);  // master 0
  EXPECT_EQ(FlagNibbles(c), (std::vector<uint16_t>{0, 0x1000, 0}));

  // An index below zero or equal to the master count must leave the headers untouched, so the
  // stale bits are still there afterwards.
  for (int32_t master : {-1, 2}) {
    auto stale = Build({{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}}, 2);
    stale->RecomputeSmoothFlags(master);
    EXPECT_EQ(FlagNibbles(*stale), (std::vector<uint16_t>{kStale, kStale})) << master;
  }
}

TEST(ContourFlags, SingleNodeUpdate) {
  // Two curves whose join runs straight on; the second ends on the first point, where the
  // first curve leaves along the same line.
  auto outline = [](uint16_t moveFlags) {
    auto c = std::make_unique<CONTOUR>(1);
    Add(*c, NODE_MOVE | moveFlags, {{0, 0}});
    Add(*c, NODE_CURVE, {{100, 100}, {50, 0}, {50, 50}});
    Add(*c, NODE_CURVE, {{0, 0}, {150, 150}, {-50, 0}});
    return c;
  };
  auto closed = outline(0);
  CONTOUR& c = *closed;
  // Arguments are master, then node. Both vectors at node 1 are (50, 50), so the bit is set and 1
  // reports a change.
  EXPECT_EQ(c.UpdateSmoothFlag(0, 1), 1);
  EXPECT_EQ(NODE::Header(c.GetNode(1)) & 0xF000, NODE_SMOOTH) << "never the axis bit";
  EXPECT_EQ(c.UpdateSmoothFlag(0, 1), 0) << "called again nothing changes";

  // The last curve ends on the first point: the move node takes the flag too.
  EXPECT_EQ(c.UpdateSmoothFlag(0, 2), 1);
  // The join at (0, 0) arrives and leaves along (50, 0), where the whole pass would give 0x3000;
  // this call sets 0x1000 alone, even on an axis.
  EXPECT_EQ(FlagNibbles(c), (std::vector<uint16_t>{0x1000, 0x1000, 0x1000}));

  // An open contour's ends lose their bits and report the old smooth bit.
  for (int32_t end : {0, 2}) {
    auto open = outline(NODE_OPEN);
    uint8_t* node = open->GetNode(end);
    NODE::SetHeader(node, NODE::Header(node) | NODE_SMOOTH | NODE_SMOOTH_AUX);
    EXPECT_EQ(open->UpdateSmoothFlag(0, end), 1) << end;
    // The mask leaves out 0x8000, since the move node of an open contour keeps NODE_OPEN.
    EXPECT_EQ(NODE::Header(node) & 0x7000, 0) << end;
    EXPECT_EQ(open->UpdateSmoothFlag(0, end), 0) << end;
  }

  // A node not followed by a curve is left alone.
  CONTOUR lines(1);
  Add(lines, NODE_MOVE, {{0, 0}});
  Add(lines, NODE_LINE | kStale, {{100, 0}});
  Add(lines, NODE_LINE, {{200, 0}});
  // Returning 0 means nothing changed, not that the node is a corner: the stale bits given to node
  // 1 survive.
  EXPECT_EQ(lines.UpdateSmoothFlag(0, 1), 0);
  EXPECT_EQ(NODE::Header(lines.GetNode(1)) & 0xF000, kStale);
  // Node 3 is one past the end, and master 1 in the next call does not exist in this one-master
  // outline; both return 0.
  EXPECT_EQ(lines.UpdateSmoothFlag(0, 3), 0);
  EXPECT_EQ(lines.UpdateSmoothFlag(1, 1), 0);
}

}  // namespace
