// What an editing view asks of a glyph: segment evaluation, selection, hit tests, outline
// polygons, view bounds and repaint areas.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/curves/polygonize.h"
#include "engine/outline/segments.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using enginetest::Add;

using enginetest::Build;
using enginetest::PointAt;

// ---- segment evaluation ----

TEST(EvaluateSegment, Examples) {
  // Node 0 starts the contour, node 1 ends a line and node 2 ends a cubic. Nodes 3 and 4 are bare
  // off-curve points, so the contour closes through quadratics that share an implied on-curve
  // point.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}},
            {NODE_LINE, {{10, 0}}},
            {NODE_CURVE, {{10, 100}, {60, 20}, {60, 80}}},
            {NODE_OFFCURVE, {{0, 120}}},
            {NODE_OFFCURVE, {{-20, 100}}}});
  MASTERVIEW view(0, nullptr);
  PACKEDPOINT p;
  DPOINT normal;
  // The arguments after the view are node, part and parameter, and a node names the segment that
  // ends on it. For a line running in +x the normal is (0, -1), the direction turned clockwise
  // with y up.
  g.EvaluateSegment(&p, view, 1, 0, 0.5, &normal);
  EXPECT_EQ(p, (PACKEDPOINT{5, 0}));
  EXPECT_DOUBLE_EQ(normal.x, 0);
  EXPECT_DOUBLE_EQ(normal.y, -1);
  // Part 2 at parameter 1.0 gives the cubic's second control point itself, not a point on the
  // curve.
  g.EvaluateSegment(&p, view, 2, 2, 1.0, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{60, 80}));
  // From (10, 0) to (10, 100) the middle is x = (10 + 3*60 + 3*60 + 10) / 8 = 47.5 and y = (0 +
  // 3*20 + 3*80 + 100) / 8 = 50.
  g.EvaluateSegment(&p, view, 2, 0, 0.5, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{47, 50}));  // x is 47.5: halves go down
  // The move node's segment is the closing line from the contour's last node.
  g.EvaluateSegment(&p, view, 0, 3, 0.5, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{-10, 50}));
  // A node index past the end writes (0, 0) to the output instead of leaving the previous point
  // there.
  g.EvaluateSegment(&p, view, 9, 0, 0.5, nullptr);
  EXPECT_EQ(p, (PACKEDPOINT{0, 0}));

  // Two off-curve points: the first quadratic ends at their midpoint.
  QBEZIER q;
  ASSERT_EQ(g.GetQuadSegment(&q, 3, 0), 1);
  EXPECT_EQ(q.s, (IPOINT{10, 100}));
  EXPECT_EQ(q.c, (IPOINT{0, 120}));
  EXPECT_EQ(q.e, (IPOINT{-10, 110}));
  // The second quadratic starts where the first one ended, at the midpoint of (0, 120) and (-20,
  // 100), so the two pieces join without a gap.
  ASSERT_EQ(g.GetQuadSegment(&q, 4, 0), 1);
  EXPECT_EQ(q.s, (IPOINT{-10, 110}));
  EXPECT_EQ(q.e, (IPOINT{0, 0}));  // the run ends at the contour's start
  // Node 1 ends a line, so there is no quadratic to return and the result is 0.
  EXPECT_EQ(g.GetQuadSegment(&q, 1, 0), 0);
  EXPECT_EQ(g.FindOffCurveRunEnd(3), 4);
  // Asked about a node that is not off-curve, the search returns that same node.
  EXPECT_EQ(g.FindOffCurveRunEnd(2), 2);
}

TEST(FlattenCubic, PointCounts) {
  std::vector<IPOINT> points;
  // The lambda captures nothing so that it can convert to a plain callback; the target vector
  // travels through the void pointer.
  auto collect = [](int32_t x, int32_t y, void* c) { static_cast<std::vector<IPOINT>*>(c)->push_back({x, y}); };
  // The controls lie on the chord, so the curve is flat at once and a single point comes out. The
  // start point is not emitted, so a caller that needs it must add it.
  FlattenCubic({{0, 0}, {100, 100}, {200, 200}, {300, 300}}, collect, 0.5, &points);
  EXPECT_EQ(points, (std::vector<IPOINT>{{300, 300}}));
  // A large curve with a small tolerance: one curve is split at most 61 times.
  points.clear();
  FlattenCubic({{0, 0}, {0, 30000}, {30000, 30000}, {30000, 0}}, collect, 0.01, &points);
  // Each split turns one piece into two, and a piece emits its end point: 61 splits leave 62
  // pieces and so 62 points.
  EXPECT_EQ(points.size(), 62u);
  EXPECT_EQ(points.back(), (IPOINT{30000, 0}));
  // The count belongs to the curve: a second one gets its own.
  points.clear();
  FlattenCubic({{0, 0}, {0, 30000}, {30000, 30000}, {30000, 0}}, collect, 0.01, &points);
  EXPECT_EQ(points.size(), 62u);
}

// ---- selection ----

TEST(ViewSelection, RectanglesContoursAndSegments) {
  // Nodes 0 to 2 form the first contour and nodes 3 and 4 the second. The checks below build on
  // one another's selection state, so their order matters.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}},
            {NODE_MOVE, {{300, 300}}}, {NODE_LINE, {{400, 300}}}});
  MASTERVIEW view(0, nullptr);
  // Node 4 at (400, 300) lies outside the rectangle, which lets the following calls show whether a
  // selection made earlier survives.
  NODE::Select(g.GetNode(4));
  BOUNDS rect;
  rect.Set(-10, -10, 110, 50);
  // The last argument asks for a test: the result says that something would be hit, but no
  // selection flag changes.
  EXPECT_EQ(g.SelectInRect(view, rect, 0, 1), 1);
  EXPECT_TRUE(NODE::IsSelected(g.GetNode(4)));  // test only
  EXPECT_EQ(g.SelectInRect(view, rect, 0, 0), 1);
  EXPECT_TRUE(NODE::IsSelected(g.GetNode(0)));
  EXPECT_TRUE(NODE::IsSelected(g.GetNode(1)));
  EXPECT_FALSE(NODE::IsSelected(g.GetNode(2)));
  EXPECT_FALSE(NODE::IsSelected(g.GetNode(4)));  // deselected: outside
  // The dirty box also covers nodes that lose their selection: node 4 at x 400 is far outside the
  // rectangle, yet it has to be redrawn as deselected.
  EXPECT_EQ(view.dirty.xMax, 400);
  // Kept and inverted.
  EXPECT_EQ(g.SelectInRect(view, rect, 1, 0), 1);
  EXPECT_FALSE(NODE::IsSelected(g.GetNode(0)));

  // The inversion above left nodes 0 and 1 unselected. The line ending on node 1 counts as
  // selected at its middle once both of its ends are.
  EXPECT_EQ(g.IsSegmentSelected(1, 0, 0.5), 0);
  NODE::Select(g.GetNode(0));
  NODE::Select(g.GetNode(1));
  EXPECT_EQ(g.IsSegmentSelected(1, 0, 0.5), 1);
  EXPECT_EQ(g.IsSegmentSelected(1, 1, 1.0), 1);
  EXPECT_EQ(g.IsSegmentSelected(0, 1, 1.0), 0);
  EXPECT_EQ(g.IsSegmentSelected(0, 0, 0.5), 0);  // the closing line from node 2
  // A node index stands for its whole contour here. Nodes 0 and 1 are selected but node 2 is not,
  // so the contour is not fully selected.
  EXPECT_EQ(g.ContourFullySelected(2), 0);
  // Neither node of the second contour is selected, so the toggle selects both. Node 4 is passed
  // and node 3 queried to show that either one identifies the contour.
  g.ToggleContourSelection(view, 4);
  EXPECT_EQ(g.ContourFullySelected(3), 1);
  EXPECT_EQ(view.dirty.xMin, 300);  // reset first
  g.DeselectContour(view, 3);
  EXPECT_EQ(g.ContourFullySelected(3), 0);

  // A partly selected contour is deleted as a whole: node 2 is not selected, yet it goes along
  // with nodes 0 and 1. The second contour was deselected just before, so it stays and moves to
  // index 0.
  EXPECT_EQ(g.DeleteSelectedContours(), 1);
  EXPECT_EQ(g.NodeCount(), 2);
  EXPECT_EQ(PointAt(g, 0, 0), (PACKEDPOINT{300, 300}));
  EXPECT_EQ(g.DeleteSelectedContours(), 0);
}

TEST(ViewSelection, SelectionBoxAndCurrentNode) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {20, -50}, {80, 60}}}, {NODE_LINE, {{100, 100}}}});
  MASTERVIEW view(0, nullptr);
  PACKEDPOINT corners[2];
  // With just the curve's end node selected the box is that single point, and the curve's controls
  // do not count.
  NODE::Select(g.GetNode(1));
  g.GetSelectionBox(view, corners);
  EXPECT_EQ(corners[0], (PACKEDPOINT{100, 0}));
  EXPECT_EQ(corners[1], (PACKEDPOINT{100, 0}));
  // Now both ends of the cubic are selected, so its controls join the box: y runs from -50 to 60,
  // the heights of the control points rather than of the curve.
  NODE::Select(g.GetNode(0));
  g.GetSelectionBox(view, corners);
  EXPECT_EQ(corners[0], (PACKEDPOINT{0, -50}));
  EXPECT_EQ(corners[1], (PACKEDPOINT{100, 60}));

  view.ResetDirty();
  // The return value reports a change: the first call moves the current node and gives 1, while
  // the same call repeated gives 0.
  EXPECT_EQ(g.SetCurrentNode(view, 2, 0, 0), 1);
  EXPECT_EQ(g.currentNode, 2);
  EXPECT_EQ(g.SetCurrentNode(view, 2, 0, 0), 0);
  EXPECT_EQ(g.SetCurrentNode(view, 7, 1, 0), 1);
  EXPECT_EQ(g.currentNode, 2);  // clamped to the last node
}

TEST(ViewSelection, AdjustCurveHandles) {
  GLYPH g(1);
  // The start tangent runs up x = 0 and the end tangent along y = 100. They meet at (0, 100), a
  // distance of 100 from each end, so the handles become 55.197 long: y rounds to 55, and 100 -
  // 55.197 rounds to 45.
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 10}, {90, 100}}}});
  MASTERVIEW view(0, nullptr);
  EXPECT_EQ(g.AdjustCurveHandles(view, 1), 1);
  // A quarter circle's controls: 0.55197 of the radius along the tangents.
  EXPECT_EQ(PointAt(g, 1, 1), (PACKEDPOINT{0, 55}));
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{45, 100}));
  GLYPH parallel(1);
  // The tangents x = 0 and x = 100 have no meeting point from which a handle length could be
  // taken, so the call returns 0.
  Build(parallel, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {0, 10}, {100, 10}}}});
  EXPECT_EQ(parallel.AdjustCurveHandles(view, 1), 0);
  // Tangents that meet behind an end would turn a handle round: refused as well.
  GLYPH behind(1);
  Build(behind, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {-10, 10}, {110, 10}}}});
  EXPECT_EQ(behind.AdjustCurveHandles(view, 1), 0);
  // A refusal leaves the handles as they were. The two tangent lines here cross at (50, -50),
  // below both ends, while the handles point upwards.
  EXPECT_EQ(PointAt(behind, 1, 1), (PACKEDPOINT{-10, 10}));
}

// ---- hit tests ----

TEST(HitTest, NodesControlsAndSegments) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}},
            {NODE_LINE, {{2, 0}}},
            {NODE_CURVE, {{100, 100}, {50, 0}, {100, 50}}},
            {NODE_OFFCURVE, {{50, 150}}},
            {NODE_LINE, {{0, 100}}}});
  // The arguments of HitTest are the view, the tolerance, the point and a mask of what to look
  // for: 1 for nodes, 2 for segments, with 4 added for selected ones. The last argument is a node
  // to skip, or -1 for none.
  double t;
  int32_t part;
  MASTERVIEW all(0, nullptr, 1);
  // Two nodes within the tolerance: the later one.
  EXPECT_EQ(g.HitTest(all, 3, {1, 0}, 1, &part, &t, -1), 1);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(g.HitTest(all, 3, {1, 0}, 1, &part, &t, 1), 0);  // skipped
  // Selected ones only: nothing selected.
  EXPECT_EQ(g.HitTest(all, 3, {1, 0}, 5, &part, &t, -1), -1);
  // Controls with view bit 1.
  MASTERVIEW controls(0, nullptr, 3);
  // The point is 2 units from the control (100, 50). The result names the node that owns the
  // control, and part says which of its points was hit.
  EXPECT_EQ(g.HitTest(controls, 3, {100, 48}, 1, &part, &t, -1), 2);
  EXPECT_EQ(part, 2);
  EXPECT_EQ(g.HitTest(all, 3, {100, 48}, 1, &part, &t, -1), -1);
  // Segments: a line, a cubic, a quadratic, the closing line.
  EXPECT_EQ(g.HitTest(all, 3, {1, 1}, 2, &part, &t, -1), 1);
  // The cubic's middle is x = (2 + 3*50 + 3*100 + 100) / 8 = 69 and y = (3*50 + 100) / 8 = 31.25,
  // hence a parameter close to 0.5.
  EXPECT_EQ(g.HitTest(all, 3, {69, 31}, 2, &part, &t, -1), 2);
  EXPECT_NEAR(t, 0.5, 0.05);
  PACKEDPOINT onQuad;
  // The probe point is computed by EvaluateSegment, so this also checks that evaluation and hit
  // testing agree on the quadratic's course.
  g.EvaluateSegment(&onQuad, all, 3, 0, 0.3, nullptr);
  EXPECT_EQ(g.HitTest(all, 2, onQuad, 2, &part, &t, -1), 3);
  EXPECT_EQ(part, 0);
  // The closing line from (0, 100) back to (0, 0) is reported as the segment of the move node,
  // index 0.
  EXPECT_EQ(g.HitTest(all, 2, {0, 50}, 2, &part, &t, -1), 0);
  // A leg of the quadratic with view bit 1.
  EXPECT_EQ(g.HitTest(controls, 2, {75, 125}, 2, &part, &t, -1), 3);
  EXPECT_EQ(part, 3);
  // (75, 125) is the middle of the leg from (100, 100) to (50, 150). The curve itself passes below
  // it, through (75, 118.75), which is outside the tolerance of 2, so without the legs nothing is
  // hit.
  EXPECT_EQ(g.HitTest(all, 2, {75, 125}, 2, &part, &t, -1), -1);
}

TEST(HitTest, AroundTheCurrentNode) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}},
            {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}},
            {NODE_CURVE, {{200, 0}, {150, 100}, {200, 50}}},
            {NODE_CURVE, {{0, 0}, {200, -50}, {-30, 0}}}});
  MASTERVIEW view(0, nullptr);
  int32_t part = -1;
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {0, 50}, &part), -1);  // no current node
  // The last cubic ends exactly on the start point, so nodes 0 and 3 share a position. The lookup
  // has to find neighbouring handles across that seam, from either side.
  g.currentNode = 0;
  // The move node's closing cubic: its second control.
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {-30, 0}, &part), 3);
  EXPECT_EQ(part, 2);
  g.currentNode = 3;
  g.currentPart = 0;
  // The last cubic on the start: the first cubic's first control.
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {0, 50}, &part), 1);
  EXPECT_EQ(part, 1);
  // In the middle of a contour the candidates are the node itself, the second control of its own
  // cubic and the first control of the next one, which is reported under node 2.
  g.currentNode = 1;
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {100, 100}, &part), 1);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {50, 100}, &part), 1);
  EXPECT_EQ(part, 2);
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {150, 100}, &part), 2);
  EXPECT_EQ(part, 1);
  // With part 3 current the segment's start can be hit as well: (1, 1) lies about 1.4 from node 0,
  // and the first control of node 1 is found too.
  g.currentPart = 3;
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {1, 1}, &part), 0);
  EXPECT_EQ(g.HitTestCurrentNode(view, 2, {0, 50}, &part), 1);
  EXPECT_EQ(part, 1);
  MASTERVIEW both(0, nullptr, 3);
  // With view flags 3 the result is -1 even for a point placed exactly on the current node.
  EXPECT_EQ(g.HitTestCurrentNode(both, 2, {100, 100}, &part), -1);
}

TEST(ViewAccessors, PointsMetricsAndRectangles) {
  MASTERWEIGHTS w;
  w.Init(2);
  w.x[0] = w.y[0] = 0.25;
  w.x[1] = w.y[1] = 0.75;
  const IPOINT points[2] = {{0, 100}, {400, 200}};
  const PACKEDPOINT metrics[2] = {{500, 10}, {700, 30}};
  IPOINT p{-1, -1};
  // A master index of 0 or more picks that master and ignores the weights, while -1 asks for the
  // weighted sum.
  MASTERVIEW one(1, &w), blend(-1, &w), bare(-1, nullptr);
  one.GetPoint(&p, points);
  EXPECT_EQ(p, (IPOINT{400, 200}));
  // The blend is 0.25*0 + 0.75*400 = 300 and 0.25*100 + 0.75*200 = 175.
  blend.GetPoint(&p, points);
  EXPECT_EQ(p, (IPOINT{300, 175}));
  PACKEDPOINT m{-1, -1};
  blend.GetMetric(&m, metrics);
  EXPECT_EQ(m, (PACKEDPOINT{650, 25}));
  bare.GetMetric(&m, metrics);
  EXPECT_EQ(m, (PACKEDPOINT{650, 25}));  // no weights: left as it was
  // This placement turns y into 1000 - y, as a screen with y running down needs.
  PLACEMENT flip;
  flip.sy = -1;
  flip.dy = 1000;
  MASTERVIEW screen(0, nullptr, 0, &flip);
  IRECT r;
  r.Set(0, 0, 100, 200);
  // The flip sends 0 to 1000 and 200 to 800, so the edges have to swap places for top to stay the
  // smaller value.
  const IRECT mapped = screen.MapRect(r);
  EXPECT_EQ(mapped.top, 800);
  EXPECT_EQ(mapped.bottom, 1000);
  EXPECT_EQ(screen.MapXY({5, 5}), (IPOINT{5, 995}));
}

// ---- the redraw box ----

TEST(ViewRedraw, NodesOtherMastersAndRanges) {
  // The fixture's second master is drawn 1000 units to the right, which makes it visible in xMax
  // whether that master was taken in.
  GLYPH g(2);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_MOVE, {{300, 300}}},
            {NODE_LINE, {{400, 300}}}, {NODE_LINE, {{400, 400}}}});
  // The last argument is a mask of other masters to show; 0x2 stands for master 1. The mask alone
  // does not widen the box, as the first check shows.
  MASTERVIEW view(0, nullptr, 0, nullptr, 0x2);
  view.IncludeNode(g.GetNode(1), 2);
  EXPECT_EQ(view.dirty.xMax, 100);
  NODE::Select(g.GetNode(1));
  EnginePrefs().showOtherMasters = 1;
  view.IncludeNode(g.GetNode(1), 2);
  EXPECT_EQ(view.dirty.xMax, 1100);  // master 1 lies 1000 units right
  // The preference lives outside the view and the glyph, so it is released before the blend is
  // checked.
  ReleaseEnginePrefs();
  MASTERWEIGHTS w;
  w.Init(2);
  w.x[0] = w.x[1] = w.y[0] = w.y[1] = 0.5;
  MASTERVIEW blend(0, &w);
  blend.showBlend = 1;
  blend.IncludeNode(g.GetNode(2), 2);
  // Node 2 has x 100 in master 0 and 1100 in master 1; half of each gives 600.
  EXPECT_EQ(blend.dirty.xMax, 600);
  // A wrapping range: last's contour start to last, then first to its contour's end.
  MASTERVIEW range(0, nullptr);
  range.IncludeNodeRange(g, 5, 3);
  // Nodes 3 to 5 belong to one contour, so the box starts at x 300 and the first contour at x 0
  // stays out of it.
  EXPECT_EQ(range.dirty.xMin, 300);
  EXPECT_EQ(range.dirty.yMax, 400);
}

// ---- outline polygons ----

std::vector<std::vector<IPOINT>> Polygons(const CONTOUR& c, uint16_t flags, const IRECT* clip = nullptr) {
  MASTERVIEW view(0, nullptr);
  POLYGONIZE ctx;
  int32_t total = -1;
  ctx.Init(&c, &view, clip, &total, 0, flags, nullptr, nullptr);
  IPOINT* points = nullptr;
  int32_t* counts = nullptr;
  // The meaning of n depends on counts: without a counts array it is the number of points of a
  // single polygon, with one it is the number of polygons, laid end to end in points.
  int32_t n = BuildContourPolygons(ctx, &points, &counts);
  std::vector<std::vector<IPOINT>> out;
  if (n > 0 && !counts) out.push_back(std::vector<IPOINT>(points, points + n));
  for (int32_t k = 0, at = 0; counts && k < n; at += counts[k], ++k)
    out.push_back(std::vector<IPOINT>(points + at, points + at + counts[k]));
  // Both arrays belong to the caller and are released with free, which accepts null when nothing
  // was allocated.
  std::free(points);
  std::free(counts);
  return out;
}

TEST(OutlinePolygons, Examples) {
  CONTOUR square(1);
  Build(square, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  // A closed contour repeats its start point at the end, so four nodes give five points.
  EXPECT_EQ(Polygons(square, 0), (std::vector<std::vector<IPOINT>>{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}}));
  CONTOUR open(1);
  Build(open, {{NODE_MOVE | NODE_OPEN, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  // An open contour is not brought back to its start, so its four nodes stay four points.
  EXPECT_EQ(Polygons(open, 0)[0].size(), 4u);

  CONTOUR single(1);
  // The first contour is a lone move node. It yields a polygon just when kSinglePoints is given,
  // so the count goes from 1 to 2.
  Build(single, {{NODE_MOVE, {{5, 5}}}, {NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}});
  EXPECT_EQ(Polygons(single, 0).size(), 1u);
  EXPECT_EQ(Polygons(single, POLYGONIZE::kSinglePoints).size(), 2u);

  // Two off-curve points after an on-curve point imply the on-curve point between them.
  CONTOUR quads(1);
  Build(quads, {{NODE_MOVE, {{-20, 50}}}, {NODE_LINE, {{-10, 0}}}, {NODE_OFFCURVE, {{0, 0}}}, {NODE_OFFCURVE, {{20, 0}}},
                {NODE_LINE, {{30, 50}}}});
  const auto q = Polygons(quads, 0)[0];
  // (10, 0) is halfway between the off-curve points (0, 0) and (20, 0). It ends the first
  // quadratic, so flattening has to emit it exactly.
  EXPECT_NE(std::find(q.begin(), q.end(), IPOINT{10, 0}), q.end());

  // A cubic outside the clip gives only its end point.
  CONTOUR curve(1);
  Build(curve, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{1000, 0}, {0, 1000}, {1000, 1000}}}});
  IRECT clip;
  // The clip ends at -10 while the curve and its controls lie between 0 and 1000, so the two do
  // not overlap.
  clip.Set(-50, -50, -10, -10);
  EXPECT_EQ(Polygons(curve, 0, &clip)[0], (std::vector<IPOINT>{{0, 0}, {1000, 0}, {0, 0}}));
  EXPECT_GT(Polygons(curve, 0)[0].size(), 10u);
  EXPECT_GT(Polygons(curve, POLYGONIZE::kSubdivide)[0].size(), 10u);

  // A hidden contour kind is skipped.
  EnginePrefs().openContoursApart = 1;
  // With openContoursApart set, kSkipMarked drops the open contour but keeps the closed square.
  EXPECT_TRUE(Polygons(open, POLYGONIZE::kSkipMarked).empty());
  EXPECT_EQ(Polygons(square, POLYGONIZE::kSkipMarked).size(), 1u);
  ReleaseEnginePrefs();
}

TEST(OutlinePolygons, RoomAndNearestContour) {
  CONTOUR big(1);
  Add(big, NODE_MOVE, {{0, 0}});
  for (int32_t i = 1; i < 2000; ++i) Add(big, NODE_LINE, {{int16_t(i % 2 ? i : 0), int16_t(i)}});
  MASTERVIEW view(0, nullptr);
  // The context and the result share one object, so that the callback, which receives a single
  // pointer, can read the context while polygons are being built.
  struct Probe {
    POLYGONIZE ctx;
    int32_t seen = 0;
  } probe;
  Add(big, NODE_CURVE, {{0, 0}, {10, 10}, {20, 20}});
  probe.ctx.Init(&big, &view, nullptr, nullptr, 0, 0,
                 [](void* p, const IRECT&) {
                   auto* pr = static_cast<Probe*>(p);
                   // The capacity is read during the build, since this is the moment at which the
                   // buffer's size is of interest.
                   pr->seen = pr->ctx.capacity;
                   return 1;
                 },
                 &probe);
  IPOINT* points = nullptr;
  EXPECT_GT(BuildContourPolygons(probe.ctx, &points, nullptr), 0);
  std::free(points);
  EXPECT_EQ(probe.seen, 100000);

  CONTOUR one(1);
  Build(one, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}});
  // With a single contour the distance plays no part: even a point this far away gives contour 0.
  EXPECT_EQ(one.FindNearestContour(view, {30000, 30000}), 0);
  CONTOUR two(1);
  Build(two, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_MOVE, {{300, 0}}},
              {NODE_LINE, {{400, 0}}}, {NODE_LINE, {{400, 100}}}});
  // The result is a contour index, not a node index. x 150 is 50 from the first contour and 150
  // from the second; at x 250 it is the other way round.
  EXPECT_EQ(two.FindNearestContour(view, {150, 10}), 0);
  EXPECT_EQ(two.FindNearestContour(view, {250, 10}), 1);
  // With several contours there is a limit to the distance, and a point beyond it gives -1.
  EXPECT_EQ(two.FindNearestContour(view, {200, 1000}), -1);
  CONTOUR empty(1);
  EXPECT_EQ(empty.FindNearestContour(view, {0, 0}), -1);
}

// ---- bounds in a view ----

TEST(ViewBounds, ComponentsMastersAndMetrics) {
  GLYPHARRAY glyphs(1, 1);
  auto base = std::make_unique<GLYPH>(1), composite = std::make_unique<GLYPH>(1);
  Build(*base, {{NODE_MOVE, {{301, 10}}}, {NODE_LINE, {{400, 20}}}});
  // The position in this list is what a component refers to: 0 is the base and 1 the composite, so
  // 2 is already out of range.
  GLYPH* list[2] = {base.get(), composite.get()};
  glyphs.Append(list, 2);
  MASTERVIEW view(0, nullptr);
  BOUNDS box;
  composite->GetBoundsWithComponents(view, &box, &glyphs, 0, 0);
  EXPECT_TRUE(box.IsEmpty());
  COMPONENT c;
  // Components with index -1 or 2 name no glyph in the array. They are passed over and the box
  // stays empty.
  c.glyphIndex = -1;
  composite->EnsureComponents()->Append(&c, 1);
  c.glyphIndex = 2;
  composite->EnsureComponents()->Append(&c, 1);
  composite->GetBoundsWithComponents(view, &box, &glyphs, 0, 0);
  EXPECT_TRUE(box.IsEmpty());
  c.glyphIndex = 0;
  c.perMaster[0].xScale = 0.5;
  c.perMaster[0].dx = 100;
  composite->EnsureComponents()->Append(&c, 1);
  composite->GetBoundsWithComponents(view, &box, &glyphs, 0, 0);
  EXPECT_EQ(box.xMin, 250);  // ceil(150.5 - 0.5) + 100
  // The right edge is 400 * 0.5 + 100 = 300.
  EXPECT_EQ(box.xMax, 300);
  EXPECT_TRUE(composite->UsesComponent(0));
  EXPECT_FALSE(composite->UsesComponent(1));
  // Without a glyph array the components cannot be looked up, and the composite has no nodes of
  // its own, so the box is empty.
  composite->GetBoundsWithComponents(view, &box, nullptr, 0, 0);
  EXPECT_TRUE(box.IsEmpty());

  GLYPH two(2);
  Build(two, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 50}}}});
  // Master 1 is viewed with master 0 in the mask, so the box runs from 0 to 1100; without the mask
  // it starts at 1000.
  MASTERVIEW second(1, nullptr, 0, nullptr, 0x1);
  two.GetBounds(second, &box, nullptr, 0, 0);
  EXPECT_EQ(box.xMin, 0);
  EXPECT_EQ(box.xMax, 1100);
  MASTERVIEW alone(1, nullptr);
  two.GetBounds(alone, &box, nullptr, 0, 0);
  EXPECT_EQ(box.xMin, 1000);

  // Metric lines widen the placed box to the origin and the advance.
  GLYPH high(1);
  Build(high, {{NODE_MOVE, {{60, 110}}}, {NODE_LINE, {{160, 300}}}});
  high.metrics[0] = {500, 0};
  PLACEMENT placement;
  IRECT window;
  window.Set(0, 0, 1000, 1000);
  // Flag 0x800 brings in the metric lines. The nodes alone cover 60 to 160 by 110 to 300; with
  // origin and advance the box is 0 to 500 by 0 to 300, the one passed to PlaceGlyph below.
  MASTERVIEW metricView(0, nullptr, 0x800);
  high.PlaceInView(placement, metricView, 0, window, nullptr, 100, false);
  PLACEMENT expected;
  BOUNDS withMetrics;
  withMetrics.Set(0, 0, 500, 300);
  PlaceGlyph(expected, withMetrics, window, 100, false);
  EXPECT_EQ(placement.dx, expected.dx);
  EXPECT_EQ(placement.dy, expected.dy);
}

TEST(GlyphBounds, ViewBoundsTakeInOriginAndAdvanceAndFitOnlyWhatIsTooLarge) {
  // Drawn right of x 60 and above y 110: the shown box still reaches the origin.
  GLYPH high(1);
  Build(high, {{NODE_MOVE, {{60, 110}}}, {NODE_LINE, {{160, 300}}}});
  high.metrics[0] = {500, 0};
  const MASTERVIEW view(0, nullptr);  // no metric flag: the box takes them in regardless
  struct Case {
    int32_t width, height;
    // The box to show is 500 by 300, which fits the first two windows at scale 1. The -1 marks the
    // case where the scale just has to be below 1.
    double scale;
  } cases[] = {{1000, 1000, 1.0}, {700, 400, 1.0}, {200, 200, -1}};
  for (const Case& c : cases) {
    IRECT window;
    window.Set(0, 0, c.width, c.height);
    PLACEMENT placement;
    const IRECT shown = high.GetViewBounds(placement, view, 100.0, window, nullptr);
    if (c.scale > 0) EXPECT_EQ(placement.sx, c.scale) << c.width;  // a pixel a unit where it fits
    else EXPECT_LT(placement.sx, 1.0) << c.width;                  // else fitted
    EXPECT_EQ(shown.left, placement.MapX(0));
    EXPECT_EQ(shown.right, placement.MapX(500));
    // Screen y grows downwards, so the baseline maps to the bottom edge and the glyph's top at 300
    // to the upper one.
    EXPECT_EQ(shown.bottom, placement.MapY(0));
    EXPECT_EQ(shown.top, placement.MapY(300));
    EXPECT_GE(shown.left, window.left);
    EXPECT_LE(shown.right, window.right);
    EXPECT_GE(shown.top, window.top);
    EXPECT_LE(shown.bottom, window.bottom);
  }
}

TEST(GlyphBounds, ViewBoundsWithFontMetricsKeepTheBaselineFromGlyphToGlyph) {
  GLYPH high(1), low(1);
  Build(high, {{NODE_MOVE, {{60, 0}}}, {NODE_LINE, {{160, 700}}}});
  Build(low, {{NODE_MOVE, {{60, 0}}}, {NODE_LINE, {{160, 100}}}});
  high.metrics[0] = low.metrics[0] = {500, 0};
  const MASTERVIEW view(0, nullptr);
  IRECT window;
  window.Set(0, 0, 1000, 1000);
  // With these values the height shown is -200 to 800 for both glyphs, whatever their own height
  // of 700 or 100. That makes scale and baseline equal.
  const VIEWMETRICS font{800, -200};
  PLACEMENT a, b;
  const IRECT shownHigh = high.GetViewBounds(a, view, 100.0, window, nullptr, &font);
  const IRECT shownLow = low.GetViewBounds(b, view, 100.0, window, nullptr, &font);
  EXPECT_EQ(a.MapY(0), b.MapY(0)) << "one baseline";
  EXPECT_EQ(a.sx, b.sx);
  EXPECT_EQ(shownLow.top, b.MapY(800));
  EXPECT_EQ(shownLow.bottom, b.MapY(-200));
  EXPECT_EQ(shownHigh.top, shownLow.top);
  // Without them each glyph is centred on its own box.
  low.GetViewBounds(b, view, 100.0, window, nullptr);
  EXPECT_NE(a.MapY(0), b.MapY(0));
}

// ---- repaint areas ----

TEST(RepaintAreas, ByKindOfSelection) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{100, 100}}}, {NODE_LINE, {{200, 100}}}});
  g.EnsureNamedPoints()->AddPoint("anchor", {200, 50}, 1);
  // A stem is a position and a width: {10, 20} covers y 10 to 30 when horizontal.
  STEM stem = {10, 20};
  g.EnsureHints()->AddStem(kHorizontal, &stem);
  GUIDE guide = {40, 0};
  g.EnsureGuides()->AddGuide(kVertical, &guide);
  g.hints->AddLink(kVertical, {0, 1});
  struct Case {
    int16_t kind;
    int32_t item;
    BOUNDS expected;
  };
  MASTERVIEW probe(0, nullptr);
  // Hints, guides and links have no length of their own; across their direction of measure they
  // are repainted over this second box, hence the 0 and 1000 in the expected values.
  probe.SetSecondBox({0, 0, 1000, 1000});
  // Kind 1 is node 0 at (100, 100) with 8 units around it. Kind 18 is the middle of the line
  // ending on node 1, (150, 100), with 6 around it. Kind 19 is the named point at (200, 50), whose
  // area reaches further right and up than left and down. Kind 13 is the link, from x 100 to x
  // 200.
  const Case cases[] = {
      {1, 0, {92, 92, 108, 108}},
      {19, 0, {195, 45, 280, 65}},
      {18, 1, {144, 94, 156, 106}},
      {2, 0, {0, 10, 1000, 30}},
      {5, 0, {40, 0, 40, 1000}},
      {13, 0, {100, 0, 200, 1000}},
  };
  for (const Case& c : cases) {
    g.selectedKind = c.kind;
    g.selectedItem = c.item;
    g.selectedPart = 0;
    // A fresh copy of the probe gives each case an empty dirty box, as IncludeSelection adds to
    // what is already there.
    MASTERVIEW view = probe;
    view.IncludeSelection(g);
    EXPECT_EQ(view.dirty.xMin, c.expected.xMin) << c.kind;
    EXPECT_EQ(view.dirty.yMin, c.expected.yMin) << c.kind;
    EXPECT_EQ(view.dirty.xMax, c.expected.xMax) << c.kind;
    EXPECT_EQ(view.dirty.yMax, c.expected.yMax) << c.kind;
  }
  g.selectedKind = 0;
  MASTERVIEW view = probe;
  view.IncludeSelection(g);
  // Kind 0 means that nothing is selected, so no area is added.
  EXPECT_TRUE(view.dirty.IsEmpty());
  // A link measured on a list of points (one per node): a bottom ghost sits 21 above.
  const PACKEDPOINT points[2] = {{10, 300}, {90, 350}};
  const NODEPAIR links[2] = {{0, 1}, {1, -1}};
  view.IncludeLinkOnPoints(links, points, 2, kHorizontal, 1);
  // Link 1 starts at point 1 and has -1 for its other end. Its y of 350 comes from the list passed
  // in, not from the glyph's node at y 100, and the ghost reaches 350 + 21 = 371.
  EXPECT_EQ(view.dirty.yMin, 350);
  EXPECT_EQ(view.dirty.yMax, 371);
}

}  // namespace
