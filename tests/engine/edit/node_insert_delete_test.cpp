// Node insertion on segments and deletion of nodes and handles.

#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/segments.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;

namespace {

uint8_t KindAt(const CONTOUR& c, int32_t i) { return NODE::Kind(c.GetNode(i)); }

// A half circle from (0, 0) over (100, 100) to (200, 0) drawn as two cubics, closed by the
// base line.
void Arch(CONTOUR& c) {
  Build(c, {{NODE_MOVE, {{0, 0}}},
            {NODE_CURVE, {{100, 100}, {0, 55}, {45, 100}}},
            {static_cast<uint16_t>(NODE_CURVE | NODE_SMOOTH), {{200, 0}, {155, 100}, {200, 55}}}});
}

}  // namespace

TEST(NodeInsert, OnLinesCurvesAndClosingSegments) {
  MASTERVIEW view(0, nullptr);
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 40}}}, {NODE_LINE, {{0, 100}}}});
  EXPECT_EQ(g.InsertNodeAt(&view, 1, 0.25, 0), 1);
  EXPECT_EQ(PointAt(g, 1), (PACKEDPOINT{25, 10}));
  EXPECT_EQ(KindAt(g, 1), NODE_LINE);
  EXPECT_FALSE(view.dirty.IsEmpty());

  // The closing segment: near its start a line after the last node, past the middle a new
  // start point.
  GLYPH closing(1);
  Build(closing, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}});
  EXPECT_EQ(closing.InsertNodeAt(&view, 0, 0.25, 0), 3);
  EXPECT_EQ(PointAt(closing, 3), (PACKEDPOINT{75, 75}));
  EXPECT_EQ(closing.InsertNodeAt(&view, 0, 0.75, 0), 0);
  EXPECT_EQ(KindAt(closing, 0), NODE_MOVE);
  // The old start became a line: 75,75 -> 0,0 is cut at three quarters.
  EXPECT_EQ(PointAt(closing, 0), (PACKEDPOINT{19, 19}));
  EXPECT_EQ(KindAt(closing, 1), NODE_LINE);
  EXPECT_EQ(PointAt(closing, 1), (PACKEDPOINT{0, 0}));

  // The only node of a glyph has no closing segment to cut.
  GLYPH lone(1);
  Add(lone, NODE_MOVE, {{5, 5}});
  EXPECT_EQ(lone.InsertNodeAt(&view, 0, 0.5, 0), -1);

  // A cubic keeps its shape: the new node lies on the old curve.
  GLYPH arch(1);
  Arch(arch);
  const BEZIER before = {{0, 0}, {0, 55}, {45, 100}, {100, 100}};
  EXPECT_EQ(arch.InsertNodeAt(&view, 1, 0.5, 0), 1);
  EXPECT_EQ(KindAt(arch, 1), NODE_CURVE);
  EXPECT_TRUE(NODE::Header(arch.GetNode(1)) & NODE_SMOOTH);
  const DPOINT mid = before.Evaluate(0.5);
  EXPECT_LE(std::fabs(PointAt(arch, 1).x - mid.x), 0.5);
  EXPECT_LE(std::fabs(PointAt(arch, 1).y - mid.y), 0.5);
  EXPECT_EQ(PointAt(arch, 2), (PACKEDPOINT{100, 100}));

  // Mode 3: an off-curve point on the chord.
  GLYPH chord(1);
  Build(chord, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}});
  EXPECT_EQ(chord.InsertNodeAt(&view, 1, 0.5, 3), 1);
  EXPECT_EQ(KindAt(chord, 1), NODE_OFFCURVE);
  EXPECT_EQ(PointAt(chord, 1), (PACKEDPOINT{50, 0}));
}

TEST(NodeInsert, OnQuadraticRuns) {
  MASTERVIEW view(0, nullptr);
  auto make = [](GLYPH& g) {
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{100, 100}}}, {NODE_LINE, {{200, 0}}}});
  };
  // Near either end of a segment with on-curve neighbours nothing is inserted.
  for (double t : {0.97, 0.03}) {
    GLYPH g(1);
    make(g);
    EXPECT_EQ(g.InsertNodeAt(&view, 1, t, 0), 1) << t;
    EXPECT_EQ(g.NodeCount(), 3) << t;
  }
  // In the middle: control, split point, control.
  GLYPH g(1);
  make(g);
  EXPECT_EQ(g.InsertNodeAt(&view, 1, 0.5, 0), 2);
  ASSERT_EQ(g.NodeCount(), 5);
  EXPECT_EQ(PointAt(g, 1), (PACKEDPOINT{50, 50}));
  EXPECT_EQ(PointAt(g, 2), (PACKEDPOINT{100, 50}));
  EXPECT_EQ(KindAt(g, 2), NODE_LINE);
  EXPECT_EQ(PointAt(g, 3), (PACKEDPOINT{150, 50}));
  // Next to another off-curve point the implied midpoint is made real.
  GLYPH run(1);
  Build(run, {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{0, 100}}}, {NODE_OFFCURVE, {{200, 100}}}, {NODE_LINE, {{200, 0}}}});
  EXPECT_EQ(run.InsertNodeAt(&view, 1, 0.99, 0), 2);
  EXPECT_EQ(PointAt(run, 2), (PACKEDPOINT{100, 100}));
  EXPECT_EQ(KindAt(run, 2), NODE_LINE);
}

TEST(NodeDelete, PartsOfNodes) {
  MASTERVIEW view(0, nullptr);
  // The move node of a closed contour whose second node is a line: that point starts it.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}});
  g.DeleteNodePart(&view, 0, 0);
  ASSERT_EQ(g.NodeCount(), 2);
  EXPECT_EQ(KindAt(g, 0), NODE_MOVE);
  EXPECT_EQ(PointAt(g, 0), (PACKEDPOINT{100, 0}));

  // A line between an off-curve point and a cubic stays.
  GLYPH kept(1);
  Build(kept, {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{50, 50}}}, {NODE_LINE, {{100, 0}}},
               {NODE_CURVE, {{200, 0}, {130, 50}, {170, 50}}}});
  kept.DeleteNodePart(&view, 2, 0);
  EXPECT_EQ(kept.NodeCount(), 4);

  // A cubic's handle: the segment becomes a line.
  GLYPH handle(1);
  Arch(handle);
  handle.DeleteNodePart(&view, 1, 2);
  EXPECT_EQ(KindAt(handle, 1), NODE_LINE);
  EXPECT_EQ(PointAt(handle, 1), (PACKEDPOINT{100, 100}));

  // A node between two cubics: one cubic spans both, through the old top.
  GLYPH arch(1);
  Arch(arch);
  arch.DeleteNodePart(&view, 1, 0);
  ASSERT_EQ(arch.NodeCount(), 2);
  ASSERT_EQ(KindAt(arch, 1), NODE_CURVE);
  const BEZIER merged = {{0, 0}, ToIPoint(PointAt(arch, 1, 1)), ToIPoint(PointAt(arch, 1, 2)), {200, 0}};
  EXPECT_NEAR(merged.Evaluate(0.5).y, 100, 4);

  // A cubic followed by a line takes the line's end.
  GLYPH line(1);
  Build(line, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 55}, {45, 100}}}, {NODE_LINE, {{200, 100}}}});
  line.DeleteNodePart(&view, 1, 0);
  ASSERT_EQ(line.NodeCount(), 2);
  EXPECT_EQ(PointAt(line, 1), (PACKEDPOINT{200, 100}));
  EXPECT_EQ(PointAt(line, 1, 2), (PACKEDPOINT{45, 100}));
}

TEST(NodeDelete, RectangleAndSelection) {
  MASTERVIEW view(0, nullptr);
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  const BOUNDS right = {90, -10, 110, 110};
  g.DeleteNodesInRect(&view, &right);
  ASSERT_EQ(g.NodeCount(), 2);
  EXPECT_EQ(PointAt(g, 1), (PACKEDPOINT{0, 100}));

  // Nothing selected: nothing removed, the hints as they were.
  GLYPH s(1);
  Build(s, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  s.EnsureHints()->AddLink(kVertical, {0, 1});
  s.EnsureHints()->AddReplacement(kReplaceVStem, 0);
  EXPECT_EQ(s.DeleteSelectedNodes(0), 0);
  EXPECT_EQ(s.hints->LinkCount(kVertical), 1);
  EXPECT_EQ(s.hints->replacement.Count(), 1);

  // A selected move passes its role on; selected nodes go.
  NODE::Select(s.GetNode(0));
  NODE::Select(s.GetNode(2));
  EXPECT_EQ(s.DeleteSelectedNodes(0), 1);
  ASSERT_EQ(s.NodeCount(), 2);
  EXPECT_EQ(KindAt(s, 0), NODE_MOVE);
  EXPECT_EQ(PointAt(s, 0), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(PointAt(s, 1), (PACKEDPOINT{0, 100}));

  // A selected cubic before another: the next one spans both.
  GLYPH arch(1);
  Arch(arch);
  NODE::Select(arch.GetNode(1));
  EXPECT_EQ(arch.DeleteSelectedNodes(0), 1);
  ASSERT_EQ(arch.NodeCount(), 2);
  const BEZIER merged = {{0, 0}, ToIPoint(PointAt(arch, 1, 1)), ToIPoint(PointAt(arch, 1, 2)), {200, 0}};
  EXPECT_NEAR(merged.Evaluate(0.5).y, 100, 4);
}

// A circle of radius 1000 about the origin in eight cubics, starting at (1000, 0).
void EighthsCircle(CONTOUR& c) {
  const double k = 4.0 / 3.0 * std::tan(M_PI / 16), r = 1000;
  auto at = [&](double a, double d, double turn) {
    return RoundPointPacked({r * std::cos(a) - turn * d * std::sin(a), r * std::sin(a) + turn * d * std::cos(a)});
  };
  Add(c, NODE_MOVE, {at(0, 0, 0)});
  for (int32_t i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4, b = (i + 1) * M_PI / 4;
    Add(c, NODE_CURVE, {at(b, 0, 0), at(a, k * r, 1), at(b, k * r, -1)});
  }
}

// Two selected cubics in a row: the cubic after them spans all three from the last node
// kept, just as when they are deleted one after the other.
TEST(NodeDelete, ARunOfSelectedCubicsMergesFromWhereItStarts) {
  GLYPH together(1), oneByOne(1);
  EighthsCircle(together);
  EighthsCircle(oneByOne);
  NODE::Select(together.GetNode(1));
  NODE::Select(together.GetNode(2));
  ASSERT_EQ(together.DeleteSelectedNodes(0), 1);
  for (int32_t k = 0; k < 2; ++k) {
    NODE::Select(oneByOne.GetNode(1));
    ASSERT_EQ(oneByOne.DeleteSelectedNodes(0), 1);
  }
  ASSERT_EQ(together.NodeCount(), 7);
  EXPECT_EQ(NodeBytesOf(together), NodeBytesOf(oneByOne));
  // Three eighths of the circle in one cubic stay near it.
  const BEZIER merged = {{1000, 0}, ToIPoint(PointAt(together, 1, 1)), ToIPoint(PointAt(together, 1, 2)),
                         ToIPoint(PointAt(together, 1, 0))};
  EXPECT_EQ(merged.p3, (IPOINT{-707, 707}));
  for (double t = 0.1; t < 1; t += 0.1) {
    const DPOINT p = merged.Evaluate(t);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1000, 15) << t;
  }
}
