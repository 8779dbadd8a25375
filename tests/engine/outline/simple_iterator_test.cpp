/*
 * Feeds outline-building receivers by hand and compares the nodes they append with literal lists.
 * Nodes() reduces a CONTOUR to header and first-point pairs, so curve controls are checked apart
 * through NODE::Point. Call order shapes the result: a move starts a contour, segments extend it,
 * and Close settles the closing segment and the join at the start. Other cases copy an outline
 * through CONTOUR::Iterate, record the indices of marked nodes, and put the target into an error
 * state.
 */
#include "engine/outline/simple_iterator.h"

#include "foundation/errors.h"
#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using enginetest::Add;
using enginetest::NodeAt;

struct Written {
  uint16_t header;
  PACKEDPOINT p;
  bool operator==(const Written& o) const { return header == o.header && p == o.p; }
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << std::hex << "0x" << w.header << std::dec << " (" << w.p.x << "," << w.p.y << ")";
}

// Reads point 0 of master 0, which for a cubic is its end point; its controls are points 1 and 2.
std::vector<Written> Nodes(const CONTOUR& c) {
  std::vector<Written> out;
  for (int32_t i = 0; i < c.NodeCount(); ++i)
    out.push_back({NODE::Header(c.GetNode(i)), NODE::Point(c.GetNode(i), c.Masters(), 0, 0)});
  return out;
}

// Close drops the first contour's last line because it lands on the start, which closing already
// implies, so the square keeps four nodes. The NODE_OPEN contour adds three, its line back to (50,
// 50) included.
TEST(SimpleIterator, ClosingLineFoldsIntoTheStart) {
  CONTOUR c(1);
  SIMPLE_ITERATOR s(&c);
  s.Begin();
  s.MoveTo({0, 0}, 0);
  s.LineTo({0, 0});  // onto the current point: nothing
  s.LineTo({10, 0});
  s.LineTo({10, 10});
  s.LineTo({0, 10});
  s.LineTo({0, 0});
  s.Close();
  s.MoveTo({50, 50}, NODE_OPEN);
  s.LineTo({60, 50});
  s.LineTo({50, 50});
  s.Close();  // a marked contour keeps its closing line
  s.End();
  EXPECT_EQ(Nodes(c), (std::vector<Written>{{NODE_MOVE, {0, 0}},
                                            {NODE_LINE, {10, 0}},
                                            {NODE_LINE, {10, 10}},
                                            {NODE_LINE, {0, 10}},
                                            {NODE_MOVE | NODE_OPEN, {50, 50}},
                                            {NODE_LINE, {60, 50}},
                                            {NODE_LINE, {50, 50}}}));
  EXPECT_LE(c.CapacityBytes() - c.UsedBytes(), c.GrowStep());
}

// The second move finds no segment after the first and overwrites it. The line back to (10, 10)
// then ends on the moved start and is folded away, so two nodes remain.
TEST(SimpleIterator, ALoneMoveIsMovedAndTheContourStartsThere) {
  CONTOUR c(2);
  SIMPLE_ITERATOR s(&c);
  s.MoveTo({0, 0}, 0);
  s.MoveTo({10, 10}, 0);
  s.LineTo({20, 10});
  s.LineTo({10, 10});
  s.Close();
  ASSERT_EQ(Nodes(c), (std::vector<Written>{{NODE_MOVE, {10, 10}}, {NODE_LINE, {20, 10}}}));
  EXPECT_EQ(NODE::Point(c.GetNode(0), 2, 0, 1), (PACKEDPOINT{10, 10}));

  // Attached to an outline that already ends in a line, a move is appended, not merged.
  SIMPLE_ITERATOR again(&c);
  again.MoveTo({5, 5}, 0);
  EXPECT_EQ(c.NodeCount(), 3);
}

TEST(SimpleIterator, DegenerateAndStraightCubics) {
  CONTOUR c(1);
  SIMPLE_ITERATOR s(&c);
  s.MoveTo({0, 0}, 0);
  // All four points coincide, so no node is appended. The next cubic has its controls on the chord
  // from (0, 0) to (10, 0) and is stored as a plain line.
  s.CurveTo({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  s.CurveTo({{0, 0}, {3, 0}, {7, 0}, {10, 0}});
  s.CurveTo({{10, 0}, {10, 5}, {5, 10}, {0, 10}});
  EXPECT_EQ(Nodes(c),
            (std::vector<Written>{{NODE_MOVE, {0, 0}}, {NODE_LINE, {10, 0}}, {NODE_CURVE, {0, 10}}}));
  EXPECT_EQ(NODE::Point(c.GetNode(2), 1, 1, 0), (PACKEDPOINT{10, 5}));
  EXPECT_EQ(NODE::Point(c.GetNode(2), 1, 2, 0), (PACKEDPOINT{5, 10}));
}

TEST(SimpleIterator, SmoothJoinsBetweenCubics) {
  CONTOUR c(1);
  SIMPLE_ITERATOR s(&c);
  s.MoveTo({0, 0}, 0);
  s.CurveTo({{0, 0}, {0, 50}, {50, 100}, {100, 100}});       // ends heading right
  s.CurveTo({{100, 100}, {150, 100}, {200, 50}, {200, 0}});  // starts heading right
  s.CurveTo({{200, 0}, {180, -20}, {0, -20}, {0, 0}});       // a corner, then runs on into the start
  s.Close();
  // At (100, 100) the tangents are (50, 0) and (50, 0): smooth and horizontal. At (200, 0) they
  // are (0, -50) and (-20, -20), a corner. At the start (0, 20) meets (0, 50), and Close flags
  // both the last curve and the move.
  auto n = Nodes(c);
  EXPECT_EQ(n[1].header, NODE_CURVE | NODE_SMOOTH | NODE_SMOOTH_AXIS);
  EXPECT_EQ(n[2].header, NODE_CURVE);
  EXPECT_EQ(n[3].header, NODE_CURVE | NODE_SMOOTH | NODE_SMOOTH_AXIS);
  EXPECT_EQ(n[0].header, NODE_MOVE | NODE_SMOOTH | NODE_SMOOTH_AXIS);

  // The join at (100, 100) now runs along (50, 50) on both sides, smooth but on neither axis, so
  // NODE_SMOOTH_AXIS stays off.
  CONTOUR slanted(1);
  SIMPLE_ITERATOR t(&slanted);
  t.MoveTo({0, 0}, 0);
  t.CurveTo({{0, 0}, {0, 50}, {50, 50}, {100, 100}});
  t.CurveTo({{100, 100}, {150, 150}, {200, 50}, {200, 0}});
  t.CurveTo({{200, 0}, {180, -20}, {20, -20}, {0, 0}});
  t.Close();
  EXPECT_EQ(NODE::Header(slanted.GetNode(1)), NODE_CURVE | NODE_SMOOTH);
  EXPECT_EQ(NODE::Header(slanted.GetNode(3)), NODE_CURVE);  // a corner at the start
  EXPECT_EQ(NODE::Header(slanted.GetNode(0)), NODE_MOVE);
}

TEST(SimpleIterator, CopiesOutlinesThroughTheWalk) {
  CONTOUR source(2);
  Add(source, NODE_MOVE, {{0, 0}});
  Add(source, NODE_OFFCURVE, {{100, 0}});
  Add(source, NODE_OFFCURVE, {{100, 100}});
  Add(source, NODE_LINE, {{0, 100}});
  Add(source, NODE_MOVE, {{500, 500}});
  Add(source, NODE_OFFCURVE, {{600, 500}});
  Add(source, NODE_OFFCURVE, {{600, 600}});
  CONTOUR copy(1);
  SIMPLE_ITERATOR s(&copy);
  EXPECT_EQ(source.Iterate(&s, 0, 0, 0), 0);
  // The closing quadratic's duplicate of the start is removed again.
  ASSERT_EQ(copy.NodeCount(), source.NodeCount());
  // The node layout depends on the number of masters, hence 1 for the copy and 2 for the source;
  // master 0 is compared.
  for (int32_t i = 0; i < copy.NodeCount(); ++i) {
    EXPECT_EQ(NODE::Header(copy.GetNode(i)), NODE::Header(source.GetNode(i))) << i;
    EXPECT_EQ(NODE::Point(copy.GetNode(i), 1, 0, 0), NODE::Point(source.GetNode(i), 2, 0, 0)) << i;
  }
}

TEST(SimpleIterator, MarkedLinesAndBreaks) {
  CONTOUR c(1);
  SIMPLE_ITERATOR s(&c);
  s.MoveTo({0, 0}, 0);
  s.LineToMarked({0, 0}, 0x10000);  // low 16 bits clear: an off-curve point, even on the spot
  s.LineToMarked({5, 5}, 1);
  EXPECT_EQ(Nodes(c),
            (std::vector<Written>{{NODE_MOVE, {0, 0}}, {NODE_OFFCURVE, {0, 0}}, {NODE_LINE, {5, 5}}}));

  CONTOUR target(1);
  BREAK_ITERATOR b(&target);
  b.LineToMarked({1, 1}, MARK_BREAK);
  b.LineToMarked({2, 2}, 0);
  // A quadratic ending on the curve takes two nodes, control 2 and end 3, and the break names the
  // end. The cubic is one node, index 4.
  b.QuadToMarked({{4, 4}, {6, 4}, {8, 8}}, 1, MARK_BREAK);
  b.CurveToMarked({{4, 4}, {9, 0}, {9, 9}, {20, 0}}, MARK_BREAK);
  ASSERT_EQ(b.breaks.Count(), 3);
  EXPECT_EQ(*b.breaks.At(0), 0);
  EXPECT_EQ(*b.breaks.At(1), 3);
  EXPECT_EQ(*b.breaks.At(2), 4);
  EXPECT_EQ(NODE::Kind(target.GetNode(3)), NODE_LINE);
  EXPECT_EQ(NODE::Kind(target.GetNode(4)), NODE_CURVE);
}

// Puts an outline into a chosen error state on demand, so a test needs no real memory exhaustion.
class FailingOutline : public CONTOUR {
public:
  FailingOutline() : CONTOUR(1) {}
  void Fail(int32_t code) { SetError(code); }
};

TEST(SimpleIterator, ATargetOutOfMemoryStopsTheWalkWith2005) {
  FailingOutline c;
  SIMPLE_ITERATOR s(&c);
  s.MoveTo({0, 0}, 0);
  c.Fail(CONTOUR::kOutOfMemory);
  try {
    s.LineTo({1, 1});
    FAIL() << "no exception";
  } catch (const EngineException& e) {
    EXPECT_EQ(e.Code(), 2005);
  }
  // A target that failed for another reason takes nothing more and keeps its error.
  FailingOutline other;
  SIMPLE_ITERATOR t(&other);
  other.Fail(CONTOUR::kMasterMismatch);
  t.MoveTo({0, 0}, 0);
  t.QuadTo({{0, 0}, {2, 2}, {4, 0}}, 0);
  t.QuadTo({{4, 0}, {6, -2}, {8, 0}}, 1);
  EXPECT_EQ(other.NodeCount(), 0);
  EXPECT_EQ(other.Error(), CONTOUR::kMasterMismatch);

  SIMPLE_ITERATOR none;
  none.MoveTo({0, 0}, 0);
  none.LineTo({1, 1});
  EXPECT_EQ(none.Close(), 0);
}

}  // namespace
