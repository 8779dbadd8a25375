// Node drag (preparation, handlers and dispatcher), handle alignment of smooth nodes and the
// selection edits.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/segments.h"
#include "../outline/outline_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

namespace {

using enginetest::Add;

using enginetest::Build;
using enginetest::PointAt;

constexpr uint16_t kSmoothCurve = NODE_CURVE | NODE_SMOOTH;
constexpr uint16_t kSmoothLine = NODE_LINE | NODE_SMOOTH;
constexpr uint16_t kSmoothMove = NODE_MOVE | NODE_SMOOTH;

class NodeDrag : public ::testing::Test {
protected:
  void TearDown() override { ReleaseEnginePrefs(); }

  // Prepares a grab and drags the mouse from grab to to; returns the mode.
  int32_t Drag(GLYPH& g, int32_t node, int32_t part, double t, PACKEDPOINT grab, PACKEDPOINT to, int32_t options,
               BOUNDS* area = nullptr, PACKEDPOINT* reached = nullptr) {
    MASTERVIEW view(0, nullptr);
    int32_t mode = g.PrepareDrag(view, node, part, t, grab, options);
    int32_t result;
    BOUNDS box;
    g.DragTo(&result, area ? area : &box, to);
    if (reached) *reached = {int16_t(result & 0xFFFF), int16_t(uint32_t(result) >> 16)};
    return mode;
  }
};

TEST_F(NodeDrag, CubicGrabWithFreeEndsMovesBothControls) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{300, 0}, {0, 200}, {300, 200}}}});
  EXPECT_EQ(Drag(g, 1, 0, 0.5, {150, 150}, {158, 150}, 0), 2);
  // 8 × 0.5 / D with D = 3 × 0.25 × 0.5: about 10.67 each.
  EXPECT_EQ(PointAt(g, 1, 1), (PACKEDPOINT{11, 200}));
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{311, 200}));
  EXPECT_EQ(g.drag->grabKind, 1);
}

TEST_F(NodeDrag, RandomCubicGrabsFollowTheMouse) {
  std::mt19937 rng(120);
  std::uniform_int_distribution<int32_t> c(-2000, 2000), move(-60, 60);
  std::uniform_real_distribution<double> parameter(0.07, 0.93);
  for (int32_t k = 0; k < 300; ++k) {
    GLYPH g(1);
    const PACKEDPOINT p0{int16_t(c(rng)), int16_t(c(rng))}, p1{int16_t(c(rng)), int16_t(c(rng))},
        p2{int16_t(c(rng)), int16_t(c(rng))}, p3{int16_t(c(rng)), int16_t(c(rng))};
    Build(g, {{NODE_MOVE, {p0}}, {NODE_CURVE, {p3, p1, p2}}});
    double t = parameter(rng);
    if (t <= 0.07 || t >= 0.93) continue;
    const BEZIER before{ToIPoint(p0), ToIPoint(p1), ToIPoint(p2), ToIPoint(p3)};
    const DPOINT at = before.Evaluate(t);
    const PACKEDPOINT grab = RoundPointPacked(at), offset{int16_t(move(rng)), int16_t(move(rng))};
    const PACKEDPOINT to{int16_t(grab.x + offset.x), int16_t(grab.y + offset.y)};
    ASSERT_EQ(Drag(g, 1, 0, t, grab, to, 0), 2);
    const BEZIER after{ToIPoint(p0), ToIPoint(PointAt(g, 1, 1)), ToIPoint(PointAt(g, 1, 2)), ToIPoint(p3)};
    const DPOINT moved = after.Evaluate(t);
    // Rounding each control by half a unit moves the point by at most 1.5 t (1 - t).
    EXPECT_NEAR(moved.x - at.x, offset.x, 0.375 + 1e-9) << k << " t " << t;
    EXPECT_NEAR(moved.y - at.y, offset.y, 0.375 + 1e-9) << k << " t " << t;
  }
}

TEST_F(NodeDrag, LineGrabMovesTheNearerEnd) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{300, 0}}}, {NODE_LINE, {{300, 300}}}});
  // t = 0.25: the start moves by 4/3 of the mouse offset.
  EXPECT_EQ(Drag(g, 1, 0, 0.25, {75, 0}, {75, 30}, 0), 1);
  EXPECT_EQ(g.drag->grabKind, 0);
  EXPECT_EQ(PointAt(g, 0, 0), (PACKEDPOINT{0, 40}));
  EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{300, 0}));
  // t = 0.75: the end, by 4/3.
  Drag(g, 1, 0, 0.75, {225, 30}, {225, 60}, 0);
  EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{300, 40}));
}

TEST_F(NodeDrag, CubicGrabNearAnEndDragsThatNodeWithItsOffset) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{300, 0}, {0, 200}, {300, 200}}}, {NODE_LINE, {{300, -100}}}});
  EXPECT_EQ(Drag(g, 1, 0, 0.95, {290, 30}, {300, 40}, 0), 11);
  EXPECT_EQ(g.drag->grabKind, 2);
  EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{310, 10}));
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{310, 210}));  // its own handle came along
}

TEST_F(NodeDrag, ArcModeAlongTheChordOfCollinearNeighbours) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}},
            {kSmoothCurve, {{100, 0}, {0, 50}, {80, 30}}},
            {NODE_CURVE, {{200, 0}, {120, -30}, {200, 50}}}});
  EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {100, 0}, 1), 30);
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{61, 0}));
  EXPECT_EQ(PointAt(g, 2, 1), (PACKEDPOINT{139, 0}));
  EXPECT_EQ(PointAt(g, 1, 1), (PACKEDPOINT{0, 50}));  // the neighbours' handles stay
  // With option 2 they are re-set along their own directions at 0.39 of the distance.
  EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {100, 0}, 1 | 4), 34);
  EXPECT_EQ(PointAt(g, 1, 1), (PACKEDPOINT{0, 39}));
  EXPECT_EQ(PointAt(g, 2, 2), (PACKEDPOINT{200, 39}));
  // Off the chord: the handles lie on the tangent of the circle through the three points.
  Drag(g, 1, 0, 1.0, {100, 0}, {100, 100}, 1);
  EXPECT_EQ(PointAt(g, 1, 2).y, 100);
  EXPECT_EQ(PointAt(g, 2, 1).y, 100);
}

// The on-curve grabs: the mode each neighbourhood chooses and what follows the node.
TEST_F(NodeDrag, OnCurveGrabModes) {
  struct Case {
    const char* what;
    std::initializer_list<enginetest::NodeSpec> nodes;
    int32_t node, options, mode;
    // A point that must have moved by the node's delta (node, point), or -1.
    int32_t followerNode, followerPoint;
  };
  const PACKEDPOINT d{5, 7};
  const Case cases[] = {
      {"cubic on both sides", {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}}, {NODE_CURVE, {{200, 0}, {130, -30}, {170, -30}}}}, 1, 0, 10, 2, 1},
      {"smooth, cubic on both sides", {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 0}, {30, 30}, {70, 0}}}, {NODE_CURVE, {{200, 0}, {130, 0}, {170, -30}}}}, 1, 0, 31, 1, 2},
      {"cubic then a line", {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}}, {NODE_LINE, {{200, 0}}}}, 1, 0, 11, 1, 2},
      {"line then a cubic", {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_CURVE, {{200, 0}, {130, 30}, {170, 30}}}}, 1, 0, 12, 2, 1},
      {"off-curve neighbour", {{NODE_MOVE, {{0, 0}}}, {NODE_OFFCURVE, {{50, 50}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, -50}}}}, 2, 0, 33, 1, 0},
      {"lines only", {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}}, 1, 0, 1, -1, 0},
      {"closed curve start", {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}}, {NODE_CURVE, {{0, 0}, {100, 50}, {50, 0}}}}, 0, 0, 32, 1, 1},
      {"the last node on the start stands for it", {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}}, {NODE_CURVE, {{0, 0}, {100, 50}, {50, 0}}}}, 2, 0, 32, 2, 2},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    Build(g, c.nodes);
    GLYPH before(1);
    Build(before, c.nodes);
    const PACKEDPOINT start = PointAt(g, c.node, 0);
    const int32_t mode = Drag(g, c.node, 0, 1.0, start, {int16_t(start.x + d.x), int16_t(start.y + d.y)}, c.options);
    EXPECT_EQ(mode, c.mode) << c.what;
    EXPECT_EQ(PointAt(g, c.node, 0), (PACKEDPOINT{int16_t(start.x + d.x), int16_t(start.y + d.y)})) << c.what;
    if (c.followerNode >= 0) {
      const PACKEDPOINT was = PointAt(before, c.followerNode, c.followerPoint);
      EXPECT_EQ(PointAt(g, c.followerNode, c.followerPoint), (PACKEDPOINT{int16_t(was.x + d.x), int16_t(was.y + d.y)}))
          << c.what;
    }
  }
}

TEST_F(NodeDrag, SmoothNeighboursKeepTheirHandlesInLine) {
  // 17: a smooth cubic node before a line keeps its in-handle on the line's extension.
  {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 0}, {30, 30}, {50, 0}}}, {NODE_LINE, {{200, 0}}}});
    EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {100, 100}, 0), 17);
    // On the ray from (200, 0) through (100, 100), 50 units on.
    EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{65, 135}));
  }
  // 15: a smooth line node before a cubic keeps its out-handle on the in-line's extension.
  {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {kSmoothLine, {{100, 0}}}, {NODE_CURVE, {{200, 100}, {160, 0}, {200, 50}}}});
    EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {100, 100}, 0), 15);
    EXPECT_EQ(PointAt(g, 2, 1), (PACKEDPOINT{142, 142}));
  }
  // 18: the smooth node at the line's far end turns the handle of the cubic after it; 20
  // does that on both sides; 13 on the near side only.
  {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {kSmoothLine, {{200, 0}}}, {NODE_CURVE, {{300, 100}, {250, 0}, {300, 50}}}});
    EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {100, -100}, 0), 18);
    // On the ray from the dragged node through (200, 0), 50 units beyond it.
    EXPECT_EQ(PointAt(g, 3, 1), (PACKEDPOINT{235, 35}));
  }
  {
    GLYPH g(1);
    Build(g, {{kSmoothMove, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_CURVE, {{0, 0}, {50, 100}, {0, -40}}}});
    // Node 1 after the smooth start, whose in-handle is the last cubic's second control.
    EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {100, -100}, 0), 13);
    EXPECT_EQ(PointAt(g, 3, 2), (PACKEDPOINT{-28, 28}));
  }
}

TEST_F(NodeDrag, SmoothNodeWithOptionOneSlidesAlongItsTangent) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {kSmoothLine, {{100, 0}}}, {NODE_LINE, {{200, 0}}}});
  PACKEDPOINT reached;
  BOUNDS area;
  EXPECT_EQ(Drag(g, 1, 0, 1.0, {100, 0}, {150, 40}, 2, &area, &reached), 26);
  EXPECT_EQ(reached, (PACKEDPOINT{150, 0}));
  EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{150, 0}));
  Drag(g, 1, 0, 1.0, {150, 0}, {400, 0}, 2, &area, &reached);
  EXPECT_EQ(reached, (PACKEDPOINT{200, 0}));  // clamped at the far neighbour
}

TEST_F(NodeDrag, ClosedCurveStartModes) {
  auto build = [](GLYPH& g) {
    Build(g, {{kSmoothMove, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {50, 0}, {50, 100}}},
              {kSmoothCurve, {{0, 0}, {100, 50}, {-50, 0}}}});
  };
  GLYPH a(1), b(1);
  build(a);
  build(b);
  PACKEDPOINT reached;
  EXPECT_EQ(Drag(a, 0, 0, 1.0, {0, 0}, {-20, 30}, 2, nullptr, &reached), 35);
  EXPECT_EQ(reached, (PACKEDPOINT{-20, 0}));  // along the tangent through the start
  EXPECT_EQ(PointAt(a, 2, 0), reached);            // the last node keeps sharing it
  EXPECT_EQ(Drag(b, 0, 0, 1.0, {0, 0}, {0, 0}, 1), 36);
  EXPECT_EQ(PointAt(b, 0, 0), PointAt(b, 2, 0));
}

TEST_F(NodeDrag, HandleGrabModes) {
  struct Case {
    const char* what;
    int32_t node, part, options, mode;
  };
  // Node 1 is smooth between two cubics; node 2 is smooth before a line.
  auto build = [](GLYPH& g) {
    Build(g, {{NODE_MOVE, {{0, 0}}},
              {kSmoothCurve, {{100, 0}, {0, 50}, {60, 0}}},
              {kSmoothCurve, {{200, 0}, {140, 0}, {160, -40}}},
              {NODE_LINE, {{300, 0}}}});
  };
  const Case cases[] = {
      {"second control, a cubic beyond", 1, 2, 0, 23}, {"with option 0", 1, 2, 1, 28},
      {"with option 1", 1, 2, 2, 38},                  {"first control", 2, 1, 0, 24},
      {"with option 0", 2, 1, 1, 27},                  {"with option 1", 2, 1, 2, 37},
      {"second control before a line", 2, 2, 0, 22},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    build(g);
    MASTERVIEW view(0, nullptr);
    EXPECT_EQ(g.PrepareDrag(view, c.node, c.part, 1.0, PointAt(g, c.node, c.part), c.options), c.mode) << c.what;
  }
  // A handle of a node that is not smooth is placed alone.
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {0, 50}, {60, 0}}}, {NODE_CURVE, {{200, 0}, {140, 0}, {160, -40}}}});
  EXPECT_EQ(Drag(g, 1, 2, 1.0, {60, 0}, {60, 10}, 0), 1);
  EXPECT_EQ(PointAt(g, 2, 1), (PACKEDPOINT{140, 0}));
}

TEST_F(NodeDrag, SmoothHandleTurnsOrMirrorsTheOppositeOne) {
  auto build = [](GLYPH& g) {
    Build(g, {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 0}, {0, 50}, {60, 0}}}, {NODE_CURVE, {{200, 0}, {120, 0}, {160, -40}}}});
  };
  // 23 and 28 alike without options: the opposite handle turns and keeps its length 20.
  for (int32_t options : {0}) {
    GLYPH g(1);
    build(g);
    EXPECT_EQ(Drag(g, 1, 2, 1.0, {60, 0}, {100, 40}, options), 23);
    EXPECT_EQ(PointAt(g, 2, 1), (PACKEDPOINT{100, -20}));
  }
  // With option 0 the dispatcher mirrors: 2 × node - handle.
  GLYPH g(1);
  build(g);
  EXPECT_EQ(Drag(g, 1, 2, 1.0, {60, 0}, {100, 40}, 1), 28);
  EXPECT_EQ(PointAt(g, 2, 1), (PACKEDPOINT{100, -40}));
  // Option 0 set later on a mode-23 drag does the same.
  GLYPH h(1);
  build(h);
  MASTERVIEW view(0, nullptr);
  EXPECT_EQ(h.PrepareDrag(view, 1, 2, 1.0, {60, 0}, 0), 23);
  h.drag->options |= 1;
  int32_t result;
  BOUNDS area;
  h.DragTo(&result, &area, {100, 40});
  EXPECT_EQ(PointAt(h, 2, 1), (PACKEDPOINT{100, -40}));
}

// The dispatcher treats 23 like 28 and 24 like 27 under the same options.
TEST_F(NodeDrag, SmoothHandleModesPairUp) {
  auto build = [](GLYPH& g) {
    Build(g, {{NODE_MOVE, {{0, 0}}},
              {kSmoothCurve, {{100, 0}, {0, 50}, {60, 0}}},
              {kSmoothCurve, {{200, 0}, {120, 0}, {160, -40}}},
              {NODE_LINE, {{300, 0}}}});
  };
  struct Pair {
    int32_t part, a, b;
  };
  for (Pair pair : {Pair{2, 23, 28}, Pair{1, 24, 27}}) {
    for (int16_t options : {int16_t(0), int16_t(1), int16_t(0x2000)}) {
      GLYPH ga(1), gb(1);
      build(ga);
      build(gb);
      const int32_t node = pair.part == 2 ? 1 : 2;
      const PACKEDPOINT grab = PointAt(ga, node, pair.part);
      MASTERVIEW view(0, nullptr);
      ga.PrepareDrag(view, node, pair.part, 1.0, grab, 0);
      gb.PrepareDrag(view, node, pair.part, 1.0, grab, 0);
      ga.drag->mode = pair.a;
      gb.drag->mode = pair.b;
      ga.drag->options = gb.drag->options = options;
      int32_t result;
      BOUNDS area;
      ga.DragTo(&result, &area, {int16_t(grab.x + 20), int16_t(grab.y + 30)});
      gb.DragTo(&result, &area, {int16_t(grab.x + 20), int16_t(grab.y + 30)});
      for (int32_t i = 0; i < ga.NodeCount(); ++i)
        for (int32_t j = 0; j < NODE::PointCount(ga.GetNode(i)); ++j)
          EXPECT_EQ(PointAt(ga, i, j), PointAt(gb, i, j)) << pair.a << " options " << options << " node " << i;
    }
  }
}

TEST_F(NodeDrag, HandleAlongALineIsProjected) {
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 0}, {0, 50}, {60, 0}}}, {NODE_LINE, {{200, 0}}}});
  PACKEDPOINT reached;
  EXPECT_EQ(Drag(g, 1, 2, 1.0, {60, 0}, {40, 25}, 0, nullptr, &reached), 22);
  EXPECT_EQ(reached, (PACKEDPOINT{40, 0}));
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{40, 0}));
}

TEST_F(NodeDrag, DispatcherCases) {
  // No drag: the point comes back and the area is left alone.
  {
    GLYPH g(1);
    int32_t result = 0;
    BOUNDS area;
    area.Set(1, 2, 3, 4);
    g.DragTo(&result, &area, {-3, 9});
    EXPECT_EQ(result, int32_t(uint32_t(uint16_t(-3)) | (9u << 16)));
    EXPECT_EQ(area.xMax, 3);
  }
  // Mode 29: the segment's nodes move by the mouse offset and nothing stays selected.
  {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{200, 100}}}, {NODE_LINE, {{200, 0}}}});
    BOUNDS area;
    EXPECT_EQ(Drag(g, 2, 0, 0.5, {100, 100}, {110, 95}, 4, &area), 29);
    EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{110, 95}));
    EXPECT_EQ(PointAt(g, 2, 0), (PACKEDPOINT{210, 95}));
    EXPECT_EQ(PointAt(g, 3, 0), (PACKEDPOINT{200, 0}));
    EXPECT_FALSE(g.HasSelection());
    EXPECT_EQ(g.drag->grabPoint, (PACKEDPOINT{110, 95}));
    EXPECT_FALSE(area.IsEmpty());
  }
  // Mode 10 with option 0 places the node alone.
  {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}}, {NODE_CURVE, {{200, 0}, {130, -30}, {170, -30}}}});
    MASTERVIEW view(0, nullptr);
    EXPECT_EQ(g.PrepareDrag(view, 1, 0, 1.0, {100, 0}, 1), 10);
    int32_t result;
    BOUNDS area;
    g.DragTo(&result, &area, {110, 0});
    EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{110, 0}));
    EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{70, 30}));
  }
  // Mode 0 moves nothing and reports the nodes involved.
  {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}});
    MASTERVIEW view(0, nullptr);
    g.PrepareDrag(view, 1, 0, 1.0, {100, 0}, 0);
    g.drag->mode = 0;
    int32_t result;
    BOUNDS area;
    g.DragTo(&result, &area, {150, 50});
    EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{100, 0}));
    EXPECT_EQ(area.xMin, 0);
    EXPECT_EQ(area.xMax, 100);
    EXPECT_EQ(area.yMax, 100);
  }
}

TEST(SmoothNode, AlignsHandles) {
  struct Case {
    const char* what;
    PACKEDPOINT in, out;
    int32_t hv;
    PACKEDPOINT expectIn, expectOut;
    bool axisBit;
  };
  // The node at (100, 100) between two cubics.
  const Case cases[] = {
      {"lengths 2 and 10 stay", {98, 100}, {100, 110}, 0, {98, 100}, {100, 110}, false},
      {"right angle: the bisector", {90, 100}, {100, 110}, 0, {93, 93}, {107, 107}, false},
      {"mostly left-right: horizontal", {90, 103}, {112, 98}, 1, {90, 100}, {112, 100}, true},
      {"vertical in, out 0.5 up: vertical", {100, 90}, {117, 110}, 0, {100, 90}, {100, 120}, false},
  };
  for (const Case& c : cases) {
    GLYPH g(1);
    Build(g, {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 100}, {0, 50}, c.in}}, {NODE_CURVE, {{200, 0}, c.out, {200, 50}}}});
    MASTERVIEW view(0, nullptr);
    EXPECT_EQ(g.SmoothNode(view, 1, c.hv), 1) << c.what;
    EXPECT_EQ(PointAt(g, 1, 2), c.expectIn) << c.what;
    EXPECT_EQ(PointAt(g, 2, 1), c.expectOut) << c.what;
    EXPECT_EQ((NODE::Header(g.GetNode(1)) & NODE_SMOOTH_AXIS) != 0, c.axisBit) << c.what;
  }
}

TEST(SmoothNode, LinesAndContourEnds) {
  MASTERVIEW view(0, nullptr);
  // A smooth cubic before a line: its in-handle goes opposite the line.
  GLYPH a(1);
  Build(a, {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 0}, {0, 50}, {90, 10}}}, {NODE_LINE, {{200, 0}}}});
  EXPECT_EQ(a.SmoothNode(view, 1, 0), 1);
  EXPECT_EQ(PointAt(a, 1, 2), (PACKEDPOINT{86, 0}));
  // A smooth start shared with the last cubic: both sides aligned, bits handed over.
  GLYPH b(1);
  Build(b, {{kSmoothMove, {{0, 0}}}, {NODE_CURVE, {{100, 100}, {0, 50}, {50, 100}}}, {NODE_CURVE, {{0, 0}, {100, 50}, {-10, -10}}}});
  EXPECT_EQ(b.SmoothNode(view, 0, 0), 1);
  EXPECT_TRUE(NODE::Header(b.GetNode(2)) & NODE_SMOOTH);
  const DPOINT inDir = NormalizeVector(ToDPoint(PointAt(b, 0, 0)) - ToDPoint(PointAt(b, 2, 2)));
  const DPOINT outDir = NormalizeVector(ToDPoint(PointAt(b, 1, 1)) - ToDPoint(PointAt(b, 0, 0)));
  EXPECT_NEAR(inDir.x * outDir.y - inDir.y * outDir.x, 0, 0.05);
  // A smooth line before a cubic: the cubic's out-handle goes on along the line, even a short
  // one when it is not along an axis; a short axis-parallel line leaves it.
  struct LineCase {
    const char* what;
    PACKEDPOINT previous, expectOut;
  } lineCases[] = {
      {"a long line", {90, 90}, {107, 107}},
      {"a short diagonal line", {98, 98}, {107, 107}},
      {"a short level line", {98, 100}, {100, 110}},
  };
  for (const LineCase& lc : lineCases) {
    GLYPH l(1);
    Build(l, {{NODE_MOVE, {lc.previous}}, {kSmoothLine, {{100, 100}}}, {NODE_CURVE, {{200, 0}, {100, 110}, {200, 50}}}});
    EXPECT_EQ(l.SmoothNode(view, 1, 0), 1) << lc.what;
    EXPECT_EQ(PointAt(l, 2, 1), lc.expectOut) << lc.what;
  }
  // A line between lines is none of the situations.
  GLYPH c(1);
  Build(c, {{NODE_MOVE, {{0, 0}}}, {kSmoothLine, {{100, 0}}}, {NODE_LINE, {{200, 0}}}});
  EXPECT_EQ(c.SmoothNode(view, 1, 0), 0);
}

TEST(SelectionEdits, MoveSelection) {
  // A selected line node between two unselected cubics: its out-handle follows, the
  // preceding cubic's second control stays.
  auto build = [](GLYPH& g, uint16_t middle) {
    Build(g, {{NODE_MOVE, {{0, 0}}},
              {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}},
              {middle, {{200, 0}}},
              {NODE_CURVE, {{300, 0}, {230, 30}, {270, 30}}}});
    NODE::Select(g.GetNode(2));
  };
  for (int32_t options : {0, 1}) {
    GLYPH g(1);
    build(g, NODE_LINE);
    MASTERVIEW view(0, nullptr);
    g.MoveSelection(view, {10, 5}, options);
    EXPECT_EQ(PointAt(g, 2, 0), (PACKEDPOINT{210, 5}));
    EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{70, 30}));
    EXPECT_EQ(PointAt(g, 3, 1), (options ? PACKEDPOINT{230, 30} : PACKEDPOINT{240, 35})) << options;
    EXPECT_FALSE(view.dirty.IsEmpty());
  }
  // A blend view changes nothing.
  GLYPH g(1);
  build(g, NODE_LINE);
  MASTERVIEW blend(-1, nullptr);
  g.MoveSelection(blend, {10, 5}, 0);
  EXPECT_EQ(PointAt(g, 2, 0), (PACKEDPOINT{200, 0}));
  // A wholly selected contour moves as one piece.
  GLYPH whole(1);
  build(whole, NODE_LINE);
  whole.SelectAll();
  MASTERVIEW view(0, nullptr);
  whole.MoveSelection(view, {10, 5}, 0);
  EXPECT_EQ(PointAt(whole, 1, 1), (PACKEDPOINT{40, 35}));
  EXPECT_EQ(PointAt(whole, 1, 2), (PACKEDPOINT{80, 35}));
  EXPECT_EQ(PointAt(whole, 3, 1), (PACKEDPOINT{240, 35}));
}

TEST(SelectionEdits, TransformsToggleRetractAndClose) {
  MASTERVIEW view(0, nullptr);
  GLYPH g(1);
  Build(g, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 30}, {70, 30}}}, {NODE_LINE, {{100, 100}}}});
  NODE::Select(g.GetNode(1));
  // Scale about (50, 0) given doubled; the node's own control and no other.
  g.ScaleSelection(view, {2, 2}, {100, 0}, 0);
  EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{150, 0}));
  EXPECT_EQ(PointAt(g, 1, 2), (PACKEDPOINT{90, 60}));
  EXPECT_EQ(PointAt(g, 1, 1), (PACKEDPOINT{30, 30}));
  // The move takes its offset undoubled.
  g.OffsetSelection(view, {3, 4}, 0);
  EXPECT_EQ(PointAt(g, 1, 0), (PACKEDPOINT{153, 4}));
  // Mirror across the vertical through x = 50 (direction (0, 1), centre (100, 0) doubled).
  g.MirrorSelection(view, {0, 1}, {100, 0}, 1);
  EXPECT_EQ(PointAt(g, 0, 0), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(PointAt(g, 2, 0), (PACKEDPOINT{0, 100}));
  // Slant truncates; rotate rounds.
  g.SlantSelection(view, {0.5, 0}, {0, 0}, 1);
  EXPECT_EQ(PointAt(g, 2, 0), (PACKEDPOINT{50, 100}));
  g.RotateSelection(view, {1, 0}, {0, 0}, 1);
  EXPECT_EQ(PointAt(g, 2, 0), (PACKEDPOINT{-100, 50}));

  // Toggle: a line between lines stays; a cubic toggles.
  GLYPH t(1);
  Build(t, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_CURVE, {{0, 0}, {50, 100}, {0, 50}}}});
  EXPECT_EQ(t.ToggleSmooth(view, 1, 0), 1);
  EXPECT_EQ(NODE::Header(t.GetNode(1)) & NODE_SMOOTH, 0);
  t.ToggleSmooth(view, 3, 1);
  EXPECT_EQ(NODE::Header(t.GetNode(3)) & NODE_SMOOTH_AXIS, NODE_SMOOTH_AXIS);
  t.ToggleSmooth(view, 2, 0);  // a line before a cubic
  EXPECT_EQ(NODE::Header(t.GetNode(2)) & NODE_SMOOTH, NODE_SMOOTH);

  // Retract: both handles onto the node; with clearSmooth a degenerate curve becomes a line.
  GLYPH r(1);
  Build(r, {{NODE_MOVE, {{0, 0}}}, {kSmoothCurve, {{100, 0}, {0, 0}, {70, 30}}}, {NODE_CURVE, {{200, 0}, {130, 30}, {200, 0}}}});
  EXPECT_EQ(r.RetractHandles(view, 1, 3, 1), 1);
  EXPECT_EQ(NODE::Kind(r.GetNode(1)), NODE_LINE);
  EXPECT_EQ(NODE::Kind(r.GetNode(2)), NODE_LINE);
  EXPECT_EQ(NODE::Header(r.GetNode(1)) & 0x7000, 0);
  EXPECT_EQ(r.RetractHandles(view, 1, 3, 0), 0);

  // Closing: a last point 1 unit off the start, snap distance 2.
  EnginePrefs().snapDistance = 2;
  GLYPH c(1);
  Build(c, {{NODE_MOVE | NODE_OPEN, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{1, 0}}}});
  EXPECT_EQ(c.CloseNearContours(0), 1);
  EXPECT_EQ(PointAt(c, 3, 0), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(NODE::Header(c.GetNode(0)) & NODE_OPEN, 0);
  // Ends too far apart to snap stay where they are, and the contour is closed all the same.
  GLYPH far(1);
  Build(far, {{NODE_MOVE | NODE_OPEN, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{5, 0}}}});
  EXPECT_EQ(far.CloseNearContours(0), 1);
  EXPECT_EQ(PointAt(far, 3, 0), (PACKEDPOINT{5, 0}));
  EXPECT_EQ(NODE::Header(far.GetNode(0)) & NODE_OPEN, 0);
  EXPECT_EQ(far.CloseNearContours(0), 0);
  ReleaseEnginePrefs();
}

}  // namespace
