// Segment and node edits of a glyph, with hints and hinting commands kept on their nodes.

#include "engine/glyph/glyph.h"
#include "engine/glyph/hint_commands.h"
#include "engine/outline/master_view.h"
#include "engine/outline/segments.h"
#include "../glyph/glyph_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

using enginetest::Add;

using enginetest::Build;
using enginetest::PointAt;

// Gives the kind without flags such as NODE_SELECTED, so a selected cubic still compares equal to
// plain NODE_CURVE.
uint8_t Kind(const CONTOUR& c, int32_t i) { return NODE::Kind(c.GetNode(i)); }


// Decodes the stored command bytes into a fresh list and returns the first two parameters of
// command 0, which the caller compares with node indices. Without commands it returns an empty
// vector, so the comparison fails instead of reading a command that is not there.
std::vector<int32_t> FirstCommandPoints(const GLYPH& g) {
  TTH_BASIC_INTERPRETER list;
  list.LoadCommands(g.hintCommands, g.hintCommandsLength, 0);
  if (list.Count() == 0) return {};
  return {list.Command(0)->params[0], list.Command(0)->params[1]};
}

// The last argument of MakeCurve places the controls: 0 puts them at the thirds of the line, 1 on
// its two ends. A move node as input stands for the contour's closing segment.
TEST(MakeCurve, ControlsAtThirdsOrOnTheEnds) {
  MASTERVIEW view(0, nullptr);
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE | NODE_SELECTED, {{300, 0}}}, {NODE_LINE, {{300, 300}}}});
  // The bytes are never given a value: the buffer is there to show that a conversion drops the
  // stored commands and leaves the pointer null.
  g.hintCommands = static_cast<uint8_t*>(std::malloc(4));
  g.hintCommandsLength = 4;
  int32_t node = 1;
  ASSERT_TRUE(g.MakeCurve(view, &node, 0));
  EXPECT_EQ(NODE::Header(g.GetNode(1)), NODE_CURVE | NODE_SELECTED);
  // The line runs from (0, 0) to (300, 0), so a third is 100 units and the controls land at x 100
  // and 200.
  EXPECT_EQ(PointAt(g, 1, 1), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{200, 0}));
  EXPECT_EQ(g.hintCommands, nullptr);
  EXPECT_FALSE(g.MakeCurve(view, &node, 0));  // already a cubic
  node = 2;
  ASSERT_TRUE(g.MakeCurve(view, &node, 1));
  EXPECT_EQ(PointAt(g, 2, 1), (PACKEDPOINT{300, 0}));
  EXPECT_EQ(PointAt(g, 2, 2), (PACKEDPOINT{300, 300}));
  // The closing segment gets a cubic after the contour's last node; what follows moves up.
  g.EnsureHints()->AddLink(kHorizontal, {2, 3});
  // Build appends, so this move becomes node 3, which the link {2, 3} already names. When the
  // closing cubic takes index 3, the move shifts to 4 and the link has to read {2, 4}.
  Build(g, {{NODE_MOVE, {{500, 500}}}});
  node = 0;
  // Node 0 asks for the segment from (300, 300) back to (0, 0). The index goes in by pointer
  // because the call changes it to that of the inserted cubic.
  ASSERT_TRUE(g.MakeCurve(view, &node, 0));
  EXPECT_EQ(node, 3);
  EXPECT_EQ(Kind(g, 3), NODE_CURVE);
  EXPECT_EQ(PointAt(g, 3), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(g.hints->Links(kHorizontal)->Data()[0], (NODEPAIR{2, 4}));

  GLYPH refused(1);
  // NODE_OPEN on the move leaves no closing segment to convert, and node 2 repeats the point of
  // node 1, so its segment has zero length.
  Build(refused, {{NODE_MOVE | NODE_OPEN, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 0}}}});
  node = 0;
  EXPECT_FALSE(refused.MakeCurve(view, &node, 0));  // a marked move
  node = 2;
  EXPECT_FALSE(refused.MakeCurve(view, &node, 0));  // no length
}

TEST(MakeLine, ClosingAndPlainCases) {
  MASTERVIEW view(0, nullptr);
  // The last node lies on the start: it goes, the contour closes by itself.
  GLYPH a(1);
  Build(a, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_CURVE, {{0, 0}, {100, 100}, {0, 100}}}});
  int32_t node = 2;
  // As a line back to (0, 0), node 2 would draw what the implied closing line draws already, and
  // would leave a second node on the start point.
  ASSERT_TRUE(a.MakeLine(view, &node));
  EXPECT_EQ(a.NodeCount(), 2);
  // The first segment of a contour whose last cubic closes on the start: the first node
  // becomes the move node.
  GLYPH b(1);
  // Node 3 ends on the start, (0, 0), so the implied closing line can draw the segment to (100, 0)
  // once the contour starts there. Four nodes become three, and the selection flag of node 1 moves
  // with its point to node 0.
  Build(b, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE | NODE_SELECTED, {{100, 0}, {30, -30}, {70, -30}}},
            {NODE_LINE, {{100, 100}}}, {NODE_CURVE, {{0, 0}, {50, 150}, {0, 50}}}});
  node = 1;
  ASSERT_TRUE(b.MakeLine(view, &node));
  EXPECT_EQ(node, 0);
  EXPECT_EQ(b.NodeCount(), 3);
  EXPECT_EQ(NODE::Header(b.GetNode(0)), NODE_MOVE | NODE_SELECTED);
  EXPECT_EQ(PointAt(b, 0), (PACKEDPOINT{100, 0}));
  // Otherwise the node becomes a line node on its point.
  GLYPH c(1);
  Build(c, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE | NODE_SELECTED, {{100, 0}, {30, -30}, {70, -30}}},
            {NODE_LINE | NODE_SMOOTH, {{100, 100}}}});
  // Node 2 is a line already and the call still succeeds, whereas MakeCurve refuses a segment that
  // is already a cubic.
  node = 2;
  ASSERT_TRUE(c.MakeLine(view, &node));
  EXPECT_EQ(NODE::Header(c.GetNode(1)) & NODE_SMOOTH, 0);
  node = 1;
  ASSERT_TRUE(c.MakeLine(view, &node));
  EXPECT_EQ(NODE::Header(c.GetNode(1)), NODE_LINE | NODE_SELECTED);
  EXPECT_EQ(PointAt(c, 1), (PACKEDPOINT{100, 0}));
  // A move node is refused here, although MakeCurve takes it to mean the closing segment.
  node = 0;
  EXPECT_FALSE(c.MakeLine(view, &node));
}

TEST(DeleteContour, LinksOfLaterContoursFollow) {
  GLYPH g(1);
  // Each pass appends three nodes, so the contours hold nodes 0 to 2, 3 to 5 and 6 to 8.
  for (int16_t k = 0; k < 3; ++k)
    Build(g, {{NODE_MOVE, {{int16_t(k * 200), 0}}}, {NODE_LINE, {{int16_t(k * 200 + 100), 0}}}, {NODE_LINE, {{int16_t(k * 200 + 100), 100}}}});
  g.EnsureHints()->AddLink(kVertical, {6, 7});
  g.hints->AddLink(kVertical, {4, 5});
  g.hints->AddReplacement(kReplaceMarker, 6);
  // The argument is a node index: 4 lies in the second contour, so nodes 3 to 5 go. The link {6,
  // 7} shifts down by three to {3, 4}, while {4, 5} has lost both its nodes and lives on as a
  // stem.
  g.DeleteContour(4);
  EXPECT_EQ(g.NodeCount(), 6);
  ASSERT_EQ(g.hints->LinkCount(kVertical), 1);
  EXPECT_EQ(g.hints->Links(kVertical)->Data()[0], (NODEPAIR{3, 4}));
  EXPECT_EQ(g.hints->Stems(kVertical).Count(), 1);  // the link into the deleted contour
  // The replacement list is emptied by the deletion, not renumbered like the links.
  EXPECT_EQ(g.hints->replacement.Count(), 0);
}

TEST(CubicToSplines, QuadraticRunWithTheEndKeepingItsNode) {
  MASTERVIEW view(0, nullptr);
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{300, 0}, {0, 300}, {300, 300}}}, {NODE_LINE, {{300, -100}}}});
  // The command names nodes 1 and 2, the end of the cubic and the line after it. Once the run is
  // inserted before them they are n - 2 and n - 1.
  enginetest::SetHintCommands(g, {{TTH_DOUBLELINKH, 1, 2, -1}});
  int32_t line = 2;
  EXPECT_FALSE(g.CubicToSplines(view, line));
  ASSERT_TRUE(g.CubicToSplines(view, 1));
  // How many quadratics the cubic needs is not assumed, so the nodes after the run are counted
  // back from the end.
  const int32_t n = g.NodeCount();
  ASSERT_GT(n, 3);
  for (int32_t i = 1; i < n - 2; ++i) EXPECT_EQ(Kind(g, i), NODE_OFFCURVE) << i;
  EXPECT_EQ(Kind(g, n - 2), NODE_LINE);
  EXPECT_EQ(PointAt(g, n - 2), (PACKEDPOINT{300, 0}));
  EXPECT_EQ(FirstCommandPoints(g), (std::vector<int32_t>{n - 2, n - 1}));
  // The quadratics follow the cubic.
  double t;
  int32_t part;
  const BEZIER cubic{{0, 0}, {0, 300}, {300, 300}, {300, 0}};
  MASTERVIEW all(0, nullptr, 1);
  // Points of the true cubic are tested against the converted outline. At 0.2 the cubic lies at
  // (31.2, 144), and the hit must fall on a node of the run or on the line node that ends it.
  for (double at : {0.2, 0.4, 0.7}) {
    const int32_t hit = g.HitTest(all, 2, RoundPointPacked(cubic.Evaluate(at)), 2, &part, &t, -1);
    EXPECT_TRUE(hit >= 1 && hit < n - 2) << at;
  }
}

TEST(SplinesToCubic, RunsBecomeCubicsInEveryMaster) {
  MASTERVIEW view(0, nullptr);
  GLYPH g(2);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{0, 100}}}, {NODE_OFFCURVE, {{100, 200}}},
            {NODE_LINE | NODE_SELECTED, {{200, 200}}}, {NODE_LINE, {{200, 0}}}});
  g.EnsureHints()->AddLink(kHorizontal, {3, 4});
  // A run is named by an off-curve node in it. Node 3 ends the run but is a line node, so it is
  // refused; naming node 2 converts node 1 as well.
  EXPECT_FALSE(g.SplinesToCubic(view, 3));
  ASSERT_TRUE(g.SplinesToCubic(view, 2));
  ASSERT_GE(g.NodeCount(), 3);
  EXPECT_FALSE(g.HasOffCurve());
  const int32_t last = g.NodeCount() - 2;  // the cubic that ends where the run ended
  EXPECT_EQ(Kind(g, last), NODE_CURVE);
  // The run's end keeps its point in both masters, x 200 and 1200, and the cubic there takes over
  // the selection flag and the link end of the old node 3.
  EXPECT_EQ(PointAt(g, last, 0, 0), (PACKEDPOINT{200, 200}));
  EXPECT_EQ(PointAt(g, last, 0, 1), (PACKEDPOINT{1200, 200}));  // master 1 kept its own shape
  EXPECT_TRUE(NODE::IsSelected(g.GetNode(last)));
  EXPECT_EQ(g.hints->Links(kHorizontal)->Data()[0], (NODEPAIR{last, last + 1}));
}

TEST(AllSplinesToCubic, WholeGlyphWithHintsFollowing) {
  GLYPH g(2);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_OFFCURVE, {{200, 0}}}, {NODE_OFFCURVE, {{200, 100}}},
            {NODE_LINE, {{100, 200}}}, {NODE_MOVE, {{500, 500}}}, {NODE_LINE, {{600, 500}}}, {NODE_LINE, {{600, 600}}}});
  g.EnsureHints()->AddLink(kVertical, {6, 7});
  g.AllSplinesToCubic(0);
  EXPECT_FALSE(g.HasOffCurve());
  EXPECT_EQ(g.CountContours(), 2);
  // The second contour's start is looked up after the conversion, since the run's new length is
  // not assumed. The link named the two nodes after that start, 6 and 7 after 5, and still has to.
  const int32_t second = g.ContourStartIndex(1);
  EXPECT_EQ(g.hints->Links(kVertical)->Data()[0], (NODEPAIR{second + 1, second + 2}));
  EXPECT_EQ(PointAt(g, second + 1, 0, 1), (PACKEDPOINT{1600, 500}));
}

// Converting drops a repeated point and folds the closing line of the first contour: a link
// on the second contour stays on its points.
TEST(AllSplinesToCubic, LinksStayOnTheirPoints) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_OFFCURVE, {{150, 50}}},
            {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}, {NODE_LINE, {{0, 0}}},
            {NODE_MOVE, {{500, 500}}}, {NODE_LINE, {{600, 500}}}, {NODE_LINE, {{600, 600}}}});
  g.EnsureHints()->AddLink(kVertical, {8, 9});
  g.AllSplinesToCubic(0);
  ASSERT_FALSE(g.HasOffCurve());
  ASSERT_EQ(g.hints->LinkCount(kVertical), 1);
  // Nodes vanish ahead of the second contour, so the link is checked by the coordinates it names:
  // nodes 8 and 9 were (600, 500) and (600, 600).
  const NODEPAIR link = g.hints->Links(kVertical)->Data()[0];
  EXPECT_EQ(PointAt(g, link.first), (PACKEDPOINT{600, 500}));
  EXPECT_EQ(PointAt(g, link.second), (PACKEDPOINT{600, 600}));
}

TEST(ReverseContours, LinksFollowTheirPoints) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  g.EnsureHints()->AddLink(kHorizontal, {1, 2});
  // The points are read before the turn, since afterwards an index may name another node. The link
  // must keep its order too, with its first end on a and its second on b.
  const PACKEDPOINT a = PointAt(g, 1), b = PointAt(g, 2);
  g.ReverseContours();
  const NODEPAIR link = g.hints->Links(kHorizontal)->Data()[0];
  EXPECT_EQ(PointAt(g, link.first), a);
  EXPECT_EQ(PointAt(g, link.second), b);
}

// The second contour ends on its start and begins with an off-curve point: reversed, it
// starts on that end, and its old move node has no place left.
TEST(ReverseContours, WhatNamedADroppedNodeGoesWithIt) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}},
            {NODE_MOVE, {{300, 0}}}, {NODE_OFFCURVE, {{350, 50}}}, {NODE_LINE, {{400, 0}}}, {NODE_LINE, {{300, 0}}}});
  // Node 4 is the one that disappears, so this link goes as a whole even though node 6 survives.
  // The link {1, 6} keeps both ends and stays.
  g.EnsureHints()->AddLink(kHorizontal, {4, 6});
  g.EnsureHints()->AddLink(kVertical, {1, 6});
  const PACKEDPOINT a = PointAt(g, 1), b = PointAt(g, 6);
  // The current node is put on the node about to be dropped: it must become -1 rather than slide
  // onto a neighbour.
  g.currentNode = 4;
  g.ReverseContours();
  ASSERT_EQ(g.NodeCount(), 7);
  EXPECT_EQ(g.hints->LinkCount(kHorizontal), 0);
  ASSERT_EQ(g.hints->LinkCount(kVertical), 1);
  const NODEPAIR kept = g.hints->Links(kVertical)->Data()[0];
  EXPECT_EQ(PointAt(g, kept.first), a);
  EXPECT_EQ(PointAt(g, kept.second), b);
  EXPECT_EQ(g.currentNode, -1);
}

TEST(GlyphEdits, SelectionBookkeeping) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{100, 100}}}, {NODE_LINE, {{200, 100}}}});
  MASTERVIEW view(0, nullptr);
  // Selecting nothing while nothing is selected changes no state, so the call returns false and
  // marks no area dirty.
  EXPECT_FALSE(g.SetSelection(view, 0, -1, 0, nullptr));
  EXPECT_TRUE(view.dirty.IsEmpty());
  EXPECT_TRUE(g.SetSelection(view, 1, 1, 2, nullptr));
  EXPECT_EQ(g.selectedPart, 2);
  // Node 1 lies at x 200, and the dirty box reaches 8 units past it.
  EXPECT_EQ(view.dirty.xMin, 192);
  EXPECT_TRUE(g.SetSelection(view, 2, 0, 5, nullptr));
  EXPECT_EQ(g.selectedPart, 0);  // not a node kind
}

TEST(GlyphEdits, PullAlignDuplicateRetractSnapSquareUnite) {
  MASTERVIEW view(0, nullptr);
  // Pulling towards the next node turns that line into a cubic with its handle grabbed.
  GLYPH pull(1);
  Build(pull, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE | NODE_SMOOTH, {{100, 0}}}, {NODE_LINE, {{200, 0}}}});
  // The direction {1, 0} points at node 2, and the handle leaving node 1 is stored in node 2 as
  // its first control. The drag therefore names node 2, point 1, although node 1 was pulled.
  ASSERT_TRUE(pull.PullHandle(view, 1, {1, 0}));
  EXPECT_EQ(Kind(pull, 2), NODE_CURVE);
  EXPECT_EQ(PointAt(pull, 2, 1), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(NODE::Header(pull.GetNode(1)) & 0x7000, 0);
  ASSERT_TRUE(pull.drag);
  EXPECT_EQ(pull.drag->nodeIndex, 2);
  EXPECT_EQ(pull.drag->pointIndex, 1);

  // A tall selection aligns on its left edge.
  GLYPH align(1);
  Build(align, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE | NODE_SELECTED, {{50, 0}}}, {NODE_LINE | NODE_SELECTED, {{40, 300}}},
                {NODE_LINE, {{0, 300}}}});
  // The selected points differ by 10 across and 300 up, so x is aligned: both take the smaller x,
  // 40, and keep their y.
  EXPECT_TRUE(align.AlignSelectedNodes(view));
  EXPECT_EQ(PointAt(align, 1), (PACKEDPOINT{40, 0}));
  EXPECT_EQ(PointAt(align, 2), (PACKEDPOINT{40, 300}));
  EXPECT_FALSE(align.drag);

  // Nodes on a guide follow it.
  GLYPH guided(1);
  Build(guided, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 500}}}, {NODE_LINE, {{200, 501}}}, {NODE_LINE, {{300, 450}}}});
  // A guide that stays where it was moves nothing and gives false. With a last argument of false
  // the call reports that nodes would move but leaves them in place.
  EXPECT_FALSE(guided.MoveNodesWithGuide(view, {500, 0}, {500, 0}, 1, 20, true));
  EXPECT_TRUE(guided.MoveNodesWithGuide(view, {500, 0}, {510, 0}, 1, 20, false));
  EXPECT_EQ(PointAt(guided, 1).y, 500);
  EXPECT_TRUE(guided.MoveNodesWithGuide(view, {500, 0}, {510, 0}, 1, 20, true));
  EXPECT_EQ(PointAt(guided, 1).y, 510);
  // Node 2 goes from 501 to 510, not 511: a node near the guide is put on it rather than shifted
  // by the guide's 10 units.
  EXPECT_EQ(PointAt(guided, 2).y, 510);
  EXPECT_EQ(PointAt(guided, 3).y, 450);

  GLYPH dup(1);
  Build(dup, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}}});
  dup.EnsureHints()->AddLink(kHorizontal, {0, 1});
  // The copy is a line node of no length after the cubic, and the link end moves from node 1 to
  // the copy.
  dup.DuplicateNode(view, 1);
  EXPECT_EQ(dup.NodeCount(), 3);
  EXPECT_EQ(Kind(dup, 2), NODE_LINE);
  EXPECT_EQ(PointAt(dup, 2), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(dup.hints->Links(kHorizontal)->Data()[0], (NODEPAIR{0, 2}));

  GLYPH two(2);
  Build(two, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}}});
  // The control beside the node's end collapses onto that end in each master, at x 100 and 1100,
  // and the view's own master stays as it was.
  EXPECT_TRUE(two.RetractHandlesAllMasters(view, 1, 1));
  EXPECT_EQ(PointAt(two, 1, 2, 0), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(PointAt(two, 1, 2, 1), (PACKEDPOINT{1100, 0}));
  EXPECT_EQ(view.master, 0);

  GLYPH snap(1);
  Build(snap, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{97, 3}}}, {NODE_LINE, {{150, 150}}}});
  MASTERVIEW grid(0, nullptr, 0x80000);
  snap.SnapAllNodes(grid, 5, 0x8);
  EXPECT_EQ(PointAt(snap, 1), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(PointAt(snap, 2), (PACKEDPOINT{150, 150}));

  GLYPH corner(1);
  Build(corner, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{140, 90}}}});
  EXPECT_TRUE(corner.SquareCorner(view, 1, false));
  EXPECT_EQ(PointAt(corner, 2), (PACKEDPOINT{140, 90}));
  EXPECT_TRUE(corner.SquareCorner(view, 1, true));
  // The side from (100, 0) to (140, 90) is about 98.5 long. It is turned upright with its length
  // kept, cut to 98. The last argument decides whether the node moves, and a corner already square
  // gives false.
  EXPECT_EQ(PointAt(corner, 2), (PACKEDPOINT{100, 98}));
  EXPECT_FALSE(corner.SquareCorner(view, 1, true));

  CONTOUR a(1), b(1);
  Build(a, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  Build(b, {{NODE_MOVE, {{50, 50}}}, {NODE_LINE, {{150, 50}}}, {NODE_LINE, {{150, 150}}}, {NODE_LINE, {{50, 150}}}});
  // The squares overlap by 50 units each way. The bounds alone would also fit two separate
  // contours, so the count of one is what proves the merge.
  a.UniteWith(&b, 0);
  EXPECT_EQ(a.CountContours(), 1);
  BOUNDS box;
  a.GetBounds(&box, 0);
  EXPECT_EQ(box.xMax, 150);
  EXPECT_EQ(box.yMin, 0);
}

}  // namespace
