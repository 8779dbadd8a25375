// Outline selection, queries, bounds, point moves, master copies and the master view.

#include "engine/outline/contour.h"
#include "engine/glyph/hint_records.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/glyph/per_master.h"
#include "engine/core/placement.h"
#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace enginetest;

// Counter-clockwise in y-up coordinates.
void Square(CONTOUR& c, int16_t x = 0, int16_t y = 0) {
  Add(c, NODE_MOVE, {{x, y}});
  // The sum of an int16_t and 100 is an int, which braces would not narrow back without the cast.
  Add(c, NODE_LINE, {{static_cast<int16_t>(x + 100), y}});
  Add(c, NODE_LINE, {{static_cast<int16_t>(x + 100), static_cast<int16_t>(y + 100)}});
  Add(c, NODE_LINE, {{x, static_cast<int16_t>(y + 100)}});
}

std::vector<int16_t> Box(const BOUNDS& b) { return {b.xMin, b.yMin, b.xMax, b.yMax}; }

TEST(ContourMasters, BoundsRefuseTheBlend) {
  CONTOUR c(2);
  BOUNDS b;
  // An outline without points succeeds and yields the inverted empty box, whose limits the first
  // real point replaces on both sides.
  EXPECT_EQ(c.GetBounds(&b, 0), 1);
  EXPECT_EQ(Box(b), (std::vector<int16_t>{32767, 32767, -32767, -32767}));
  Square(c);
  Add(c, NODE_CURVE, {{0, 0}, {-30, 150}, {50, -40}});
  EXPECT_EQ(c.GetBounds(&b, 1), 1);
  // Master 1 lies 1000 to the right, so the control at x = -30 gives 970, and the controls' y
  // values 150 and -40 set the vertical limits.
  EXPECT_EQ(Box(b), (std::vector<int16_t>{970, -40, 1100, 150})) << "control points count";
  for (int32_t master : {-1, 2}) {
    // Filled with other values first, to show that a refused call empties the box and does not
    // leave the old contents.
    b = {1, 2, 3, 4};
    EXPECT_EQ(c.GetBounds(&b, master), 0) << master;
    EXPECT_TRUE(b.IsEmpty());
  }
  BOUNDS empty;
  empty.SetEmpty();
  // An empty box ignores the offset; adding 5 to its minimum of 32767 would leave the 16-bit
  // range.
  empty.Offset(5, 5);
  EXPECT_EQ(Box(empty), (std::vector<int16_t>{32767, 32767, -32767, -32767}));
  b = {0, 0, 10, 10};
  b.Offset(PACKEDPOINT{-3, 4});
  EXPECT_EQ(Box(b), (std::vector<int16_t>{-3, 4, 7, 14}));
}

TEST(ContourMasters, SelectionAndQueries) {
  CONTOUR c(1);
  Square(c);
  Add(c, NODE_LINE, {{0, 0}});
  Add(c, static_cast<uint16_t>(NODE_MOVE | NODE_OPEN), {{500, 0}});
  Add(c, NODE_OFFCURVE, {{550, 50}});
  Add(c, NODE_LINE, {{600, 0}});
  // A marker value: the index is written only when something is selected, so 77 must survive the
  // first count.
  int32_t last = 77;
  EXPECT_EQ(c.CountSelected(&last), 0);
  EXPECT_EQ(last, 77);
  NODE::Select(c.GetNode(6));
  EXPECT_EQ(c.CountSelected(&last), 1);
  EXPECT_EQ(last, 6);
  // The argument is any node of the contour, not a contour number: node 2 lies in the first
  // contour, node 7 in the second with the selected node 6.
  EXPECT_FALSE(c.ContourHasSelection(2));
  EXPECT_TRUE(c.ContourHasSelection(7));
  c.InvertSelection();
  EXPECT_EQ(c.CountSelected(), 7);
  c.SelectAll();
  EXPECT_FALSE(c.HasUnselected());
  c.DeselectAll();
  EXPECT_FALSE(c.HasSelection());

  EXPECT_EQ(c.CountContours(), 2);
  // Four lines closing on the start, then an open run that ends elsewhere.
  EXPECT_EQ(c.CountSegments(), 4 + 3);
  EXPECT_TRUE(c.HasOpenContours());
  EXPECT_TRUE(c.HasOffCurve());
  EXPECT_FALSE(c.HasCurves());
  EXPECT_TRUE(c.InDifferentContours(1, 6));
  EXPECT_FALSE(c.InDifferentContours(5, 6));
  EXPECT_EQ(c.ContourStartIndex(0), 0);
  EXPECT_EQ(c.ContourStartIndex(1), 5);
  // A contour number past the last gives -1, but contour 0 of an outline without nodes gives 0, as
  // checked further down.
  EXPECT_EQ(c.ContourStartIndex(2), -1);
  EXPECT_EQ(c.ContourNumber(4), 0);
  EXPECT_EQ(c.ContourNumber(7), 1);
  EXPECT_EQ(c.ContourNumber(8), -1);
  // Node 6 is off the curve, so the search steps back to the move at 5.
  EXPECT_EQ(c.LastOnCurveIndex(6), 5);
  EXPECT_EQ(CONTOUR(1).ContourStartIndex(0), 0);

  CONTOUR open(1);
  Add(open, NODE_MOVE, {{0, 0}});
  Add(open, NODE_LINE, {{10, 0}});
  Add(open, NODE_LINE, {{0, 0}});
  EXPECT_EQ(open.CountSegments(), 2);
  // Moving the last point off the start brings the closing segment into the count, from 2 to 3.
  NODE::SetPoint(open.GetNode(2), 1, 0, 0, {5, 5});
  EXPECT_EQ(open.CountSegments(), 3);
}

TEST(ContourMasters, ClosingNodeHeader) {
  CONTOUR c(2);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, static_cast<uint16_t>(NODE_CURVE | NODE_SMOOTH), {{0, 0}, {80, 60}, {20, 60}});
  Add(c, NODE_MOVE, {{500, 500}});
  // The last node ends on the start, so its header comes back with its flags. Master -1 asks for
  // this in both masters at once.
  EXPECT_EQ(c.ClosingNodeHeader(-1, 1, nullptr), NODE_CURVE | NODE_SMOOTH);
  EXPECT_EQ(c.ClosingNodeHeader(1, 0, nullptr) & 0xFF, NODE_CURVE);
  EXPECT_EQ(c.ClosingNodeHeader(-1, 3, nullptr), 0) << "a contour of one node";
  // A node given for the last node of the contour stands in for it.
  std::vector<uint8_t> moved = NodeAt(c, 2);
  // Moves the end in master 1 alone. Master 0 still closes, so asking for it finds the curve,
  // while asking for -1 gives 0.
  NODE::SetPoint(moved.data(), 2, 0, 1, {1, 1});
  EXPECT_EQ(c.ClosingNodeHeader(0, 2, moved.data()) & 0xFF, NODE_CURVE);
  EXPECT_EQ(c.ClosingNodeHeader(-1, 2, moved.data()), 0);
}

TEST(ContourMasters, MovingAndScalingPoints) {
  CONTOUR c(2);
  Add(c, NODE_MOVE, {{3, -3}});
  Add(c, NODE_LINE, {{5, 32767}});
  CONTOUR scaled(1);
  // Copy takes over the source's two masters, replacing the single one the outline was made with;
  // the reads below therefore pass 2.
  scaled.Copy(&c);
  // A last index of -1 means up to the end. Results are rounded down: 1.5 becomes 1, -1.5 becomes
  // -2 and 2.5 becomes 2.
  scaled.ScaleNodes(0, 0.5, 0, -1);
  EXPECT_EQ(NODE::Point(scaled.GetNode(0), 2, 0, 0), (PACKEDPOINT{1, -2}));
  EXPECT_EQ(NODE::Point(scaled.GetNode(1), 2, 0, 0).x, 2);
  EXPECT_EQ(NODE::Point(scaled.GetNode(0), 2, 0, 1), (PACKEDPOINT{1003, -3})) << "other masters stay";

  // Master -1 moves the point in both masters, and first and last are both 1, so node 0 stays
  // where it was.
  c.OffsetNodes(-1, {10, 1}, 1, 1);
  EXPECT_EQ(NODE::Point(c.GetNode(1), 2, 0, 0), (PACKEDPOINT{15, -32768})) << "16-bit wrap";
  EXPECT_EQ(NODE::Point(c.GetNode(1), 2, 0, 1).x, 1015);
  EXPECT_EQ(NODE::Point(c.GetNode(0), 2, 0, 0), (PACKEDPOINT{3, -3}));
  c.ScaleNodesXY(1, 2.0, -1.0, 0, 0);
  EXPECT_EQ(NODE::Point(c.GetNode(0), 2, 0, 1), (PACKEDPOINT{2006, 3}));
}

TEST(ContourMasters, MasterCopiesAndComparisons) {
  CONTOUR two(2);
  Square(two);
  Add(two, NODE_CURVE, {{0, 0}, {10, 20}, {30, 40}});

  CONTOUR second(two, 1, nullptr);
  EXPECT_EQ(second.Masters(), 1);
  // The masters are given as own index, then the other outline's: the copy's only master equals
  // master 1 of the source.
  EXPECT_TRUE(second.EqualPoints(&two, 0, 1));
  EXPECT_FALSE(second.EqualPoints(&two, 0, 0));
  // With -1 for both, whole outlines are compared, and one master against two cannot match.
  EXPECT_FALSE(second.EqualPoints(&two, -1, -1));
  MASTERWEIGHTS w;
  w.Init(2);
  w.SetEqual();
  CONTOUR blend(two, -1, &w);
  // Equal weights put x halfway between 100 and 1100.
  EXPECT_EQ(NODE::Point(blend.GetNode(2), 1, 0, 0), (PACKEDPOINT{600, 100}));

  CONTOUR spread(3);
  // Source master 1 fills all three masters, so even master 2 of the copy reads 30 + 1000.
  spread.CopyMaster(two, 1);
  ASSERT_EQ(spread.NodeCount(), two.NodeCount());
  EXPECT_EQ(NODE::Point(spread.GetNode(4), 3, 2, 2), (PACKEDPOINT{1030, 40}));
  EXPECT_TRUE(spread.SameStructure(spread));
  // Both have the same nodes; the differing number of masters is enough to make the structures
  // unequal.
  EXPECT_FALSE(spread.SameStructure(two));

  int32_t map[2] = {1, 0};
  CONTOUR swapped(two, 0, nullptr);
  swapped.Copy(&two);
  swapped.ReorderMasters(map);
  EXPECT_EQ(NODE::Point(swapped.GetNode(4), 2, 1, 0), (PACKEDPOINT{1010, 20}));
  EXPECT_EQ(NODE::Point(swapped.GetNode(4), 2, 1, 1), (PACKEDPOINT{10, 20}));
  // Entry 2 is out of range for two masters, so the whole map is refused and the earlier swap
  // stays as it was.
  int32_t bad[2] = {0, 2};
  swapped.ReorderMasters(bad);
  EXPECT_EQ(NODE::Point(swapped.GetNode(4), 2, 1, 0), (PACKEDPOINT{1010, 20}));
  swapped.SpreadMaster(0);
  EXPECT_EQ(NODE::Point(swapped.GetNode(4), 2, 1, 1), (PACKEDPOINT{1010, 20}));

  GROWARRAY<PACKEDPOINT> list(1, 1);
  two.GetMasterPointList(1, nullptr, list);
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Width(), 16);
  // Each node has a row of 16 points, so point 2 of node 4 is at 4 * 16 + 2. The curve uses three
  // columns and the next one is zero.
  EXPECT_EQ(list.Data()[4 * 16 + 2], (PACKEDPOINT{1030, 40}));
  EXPECT_EQ(list.Data()[4 * 16 + 3], (PACKEDPOINT{0, 0}));

  CONTOUR copied(&two);
  EXPECT_EQ(copied.Masters(), 2);
  EXPECT_TRUE(copied.EqualPoints(&two, -1, -1));
}

TEST(ContourMasters, PointPairsInterpolate) {
  PACKEDPOINT points[3] = {{0, 0}, {11, -11}, {100, 50}};
  NODEPAIR pairs[2] = {{0, 1}, {2, 0}};
  PACKEDPOINT out[2];
  InterpolatePointPairs(points, pairs, 2, 0.5, out);
  // Half of 11 is 5.5 and becomes 5; half of -11 is -5.5 and becomes -6. The second pair runs from
  // point 2 to point 0, so the order of a pair sets its direction.
  EXPECT_EQ(out[0], (PACKEDPOINT{5, -6})) << "halves round down";
  EXPECT_EQ(out[1], (PACKEDPOINT{50, 25}));
}

TEST(ContourMasters, ShapeEqualityAndDirection) {
  CONTOUR a(1), b(1);
  Square(a);
  // Equality ignores position. Node 2 of this shifted square belongs at (110, 95), so x = 112 is
  // two units off and fails, while 111 passes.
  Square(b, 10, -5);
  EXPECT_TRUE(a.Equals(&b));
  NODE::SetPoint(b.GetNode(2), 1, 0, 0, {112, 95});
  EXPECT_FALSE(a.Equals(&b));
  NODE::SetPoint(b.GetNode(2), 1, 0, 0, {111, 95});
  EXPECT_TRUE(a.Equals(&b)) << "one unit off still counts";
  EXPECT_FALSE(a.Equals(nullptr));
  EXPECT_FALSE(CONTOUR(1).Equals(&a));

  EXPECT_FALSE(a.IsClockwise(2, 0));
  CONTOUR cw(1);
  Add(cw, NODE_MOVE, {{0, 0}});
  Add(cw, NODE_LINE, {{0, 100}});
  Add(cw, NODE_LINE, {{100, 100}});
  Add(cw, NODE_CURVE, {{100, 0}, {150, 80}, {150, 20}});
  EXPECT_TRUE(cw.IsClockwise(0, 0));
}

TEST(MasterViewRecord, NewViewsAndMapping) {
  MASTERWEIGHTS w;
  MASTERVIEW blend(-1, &w);
  // Without a placement, coordinates map to themselves.
  EXPECT_EQ(blend.MapX(37), 37);
  EXPECT_EQ(blend.gridStep, (PACKEDPOINT{100, 100}));
  EXPECT_TRUE(blend.dirty.IsEmpty());
  EXPECT_EQ(blend.second.xMin, 0x7fffffff);
  EXPECT_EQ(blend.second.xMax, -0x7fffffff);
  // Extending the empty box by one point makes that point both corners.
  blend.ExtendBounds({5, -7});
  EXPECT_EQ(Box(blend.dirty), (std::vector<int16_t>{5, -7, 5, -7}));

  PLACEMENT p;
  p.sx = 0.5;
  p.sy = -0.5;
  p.dx = 10;
  p.dy = 400;
  MASTERVIEW view(0, nullptr, 0x800, &p, 0x3, 16);
  EXPECT_EQ(view.parameter1, 16);
  EXPECT_EQ(view.otherMasters, 3);
  int32_t start, end;
  // The stem is a position and a width. Vertically 100 maps to 400 - 0.5 * 100 = 350, and its far
  // edge 150 to 325; the negative scale puts the end below the start.
  view.MapStem({100, 50}, &start, &end, 1);
  EXPECT_EQ(start, 350);
  EXPECT_EQ(end, 325);
  EXPECT_EQ(view.StemEdgeHit({100, 50}, {0, 326}, 1, 1), 1);
  EXPECT_EQ(view.StemEdgeHit({100, 50}, {0, 326}, 2, 1), -1);
  // (20, 20) maps to (10 + 10, 400 - 10), exactly the tested point, so a tolerance of 0 is enough.
  EXPECT_TRUE(view.IsNearPoint({20, 20}, {20, 390}, 0));

  CONTOUR c(1);
  Add(c, NODE_CURVE, {{100, 0}, {0, 10}, {0, 20}});
  PACKEDPOINT out[3];
  // With slant 1.0, y is added to x before mapping: (0, 20) becomes (20, 20) and then (20, 390).
  ASSERT_EQ(view.MapNodePoints(c.GetNode(0), 1, out, 0, 1.0), 3);
  EXPECT_EQ(out[2], (PACKEDPOINT{20, 390})) << "slanted x + y, then mapped";
  view.ExtendBoundsByPoints(c.GetNode(0), out);
  // The mapped points are (60, 400), (15, 395) and (20, 390), and the box takes in all three.
  EXPECT_EQ(Box(view.dirty), (std::vector<int16_t>{15, 390, 60, 400}));
}

}  // namespace
