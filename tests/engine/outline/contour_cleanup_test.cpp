/*
 * Builds small outlines node by node and checks CONTOUR operations on them: comparing two
 * outlines, tidying one in place, and turning one into a list of segments and back. Outline makes
 * the input, the operation under test runs, and All collects the resulting nodes as byte vectors,
 * so that whole outlines compare with one ==. Segment tests that only read go through Segments;
 * those that change keys or rebuild a contour fill a GROWARRAY of their own. The last test makes
 * the same round trip with random outlines.
 */
#include "engine/outline/contour.h"
#include "engine/outline/segment_list.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using enginetest::Add;
using enginetest::NodeAt;
using enginetest::NodeBytes;
using Nodes = std::vector<std::vector<uint8_t>>;

Nodes All(const CONTOUR& c) {
  Nodes v;
  for (int32_t i = 0; i < c.NodeCount(); ++i) v.push_back(NodeAt(c, i));
  return v;
}

// A node's points come with the end point first and a curve's two controls after it. Master m
// repeats them with x moved by m * 1000, so {100, 0} is (1100, 0) in master 1; the sum has to stay
// within int16_t.
std::unique_ptr<CONTOUR> Outline(int32_t masters, std::initializer_list<std::pair<uint16_t, std::vector<PACKEDPOINT>>> nodes) {
  auto c = std::make_unique<CONTOUR>(masters);
  for (const auto& [header, points] : nodes) {
    NODE n;
    n.Init();
    NODE::SetHeader(n.bytes, header);
    for (size_t j = 0; j < points.size(); ++j)
      for (int32_t m = 0; m < masters; ++m)
        NODE::SetPoint(n.bytes, masters, static_cast<int32_t>(j), m,
                       {static_cast<int16_t>(points[j].x + m * 1000), points[j].y});
    c->AppendNode(n.bytes);
  }
  return c;
}

TEST(ContourCompatibility, StructureAndGeometry) {
  // The outline most checks below compare against. The second argument of IsCompatible selects how
  // much is compared: 0 looks at the number of contours, 1 at the nodes, and 3 at the geometry as
  // well.
  auto a = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_CURVE, {{100, 100}, {130, 30}, {130, 70}}}});
  auto fewer = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}});
  EXPECT_EQ(a->IsCompatible(fewer.get(), 0), 1);  // one contour each
  EXPECT_EQ(a->IsCompatible(fewer.get(), 1), 0);  // but not the same nodes
  EXPECT_EQ(a->IsCompatible(a.get(), 3), 1);
  EXPECT_EQ(a->IsCompatible(nullptr, 0), 0);
  // Without nodes on either side, a different number of masters does not matter, even at 3.
  CONTOUR empty1(1), empty2(2);
  EXPECT_EQ(empty1.IsCompatible(&empty2, 3), 1);

  // One off-curve point rules out a match at 1, even of an outline with itself.
  auto spline = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_OFFCURVE, {{100, 100}}}});
  EXPECT_EQ(spline->IsCompatible(spline.get(), 1), 0);
  // Three nodes as in a, so the count cannot cause the refusal; the second NODE_MOVE does, as it
  // splits the outline into two contours.
  auto moved = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_MOVE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}});
  EXPECT_EQ(a->IsCompatible(moved.get(), 1), 0);
  // The controls (30, 0) and (70, 0) lie on the chord from (0, 0) to (100, 0), so this curve runs
  // exactly as a's line does. A line and a curve may stand for each other, even with the geometry
  // compared.
  auto curveForLine = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {30, 0}, {70, 0}}},
                                  {NODE_CURVE, {{100, 100}, {130, 30}, {130, 70}}}});
  EXPECT_EQ(a->IsCompatible(curveForLine.get(), 3), 1);

  struct Case {
    const char* what;
    std::vector<PACKEDPOINT> second;  // the end of a's line, replaced
    int32_t compatible;
  } cases[] = {
      {"a line of 2 against one of 100", {{2, 0}}, 0},
      {"a line of 90 against one of 100", {{90, 0}}, 1},
  };
  // Each pair is compared twice: 3 may refuse a moved end point, while 1 accepts both cases
  // because the nodes still correspond.
  for (const Case& c : cases) {
    auto b = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, c.second}, {NODE_CURVE, {{100, 100}, {130, 30}, {130, 70}}}});
    EXPECT_EQ(a->IsCompatible(b.get(), 3), c.compatible) << c.what;
    EXPECT_EQ(a->IsCompatible(b.get(), 1), 1) << c.what;
  }
  // A turn to the left against a turn to the right.
  auto left = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  // left mirrored in the x axis: all edge lengths agree, and only the sense of the turns differs.
  auto right = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, -100}}}, {NODE_LINE, {{0, -100}}}});
  EXPECT_EQ(left->IsCompatible(right.get(), 3), 0);
  EXPECT_EQ(left->IsCompatible(right.get(), 1), 1);
  // The second master is compared as well.
  auto two = Outline(2, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}, {NODE_LINE, {{0, 100}}}});
  EXPECT_EQ(two->IsCompatible(two.get(), 3), 1);
}

TEST(ContourCleanup, ClosingNodesAndDegenerateCurves) {
  // Master 1 holds (1000, 0), (1100, 0), (1000, 0), so the third node lands on the start in both
  // masters and adds nothing to a contour that closes by itself. c and d are equal so that the two
  // ways of removing it can be compared.
  auto c = Outline(2, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{0, 0}}}});
  auto d = Outline(2, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{0, 0}}}});
  EXPECT_EQ(c->RemoveClosingNodes(), 1);
  EXPECT_EQ(c->NodeCount(), 2);
  d->DropClosingLines();
  EXPECT_EQ(All(*c), All(*d));
  EXPECT_EQ(c->RemoveClosingNodes(), 0);
  // A straight curve back onto the start goes too; a bent one stays.
  auto e = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_CURVE, {{0, 0}, {70, 0}, {30, 0}}},
                       {NODE_MOVE, {{500, 0}}}, {NODE_LINE, {{600, 0}}}, {NODE_CURVE, {{500, 0}, {570, 50}, {530, 50}}}});
  // Six nodes become five. The first curve's controls (70, 0) and (30, 0) lie on its chord; the
  // second's are 50 units off it.
  EXPECT_EQ(e->RemoveClosingNodes(), 1);
  EXPECT_EQ(e->NodeCount(), 5);

  // The controls sit on the curve's own ends, (0, 0) and (100, 0). The two conversions differ in
  // flags, hence two equal outlines: CurveToLine keeps NODE_SELECTED and drops NODE_SMOOTH,
  // CurvesToLines leaves a bare NODE_LINE.
  auto f = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE | NODE_SELECTED | NODE_SMOOTH, {{100, 0}, {0, 0}, {100, 0}}}});
  auto g = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE | NODE_SELECTED | NODE_SMOOTH, {{100, 0}, {0, 0}, {100, 0}}}});
  EXPECT_EQ(f->CurveToLine(1), 1);
  EXPECT_EQ(NODE::Header(f->GetNode(1)), NODE_LINE | NODE_SELECTED);
  EXPECT_EQ(NODE::Point(f->GetNode(1), 1, 0, 0), (PACKEDPOINT{100, 0}));
  EXPECT_EQ(f->CurveToLine(1), 0);
  g->CurvesToLines();
  EXPECT_EQ(NODE::Header(g->GetNode(1)), NODE_LINE);
  // Lying on the chord is not enough: the second control (90, 0) is 10 units short of the end, and
  // the node stays a curve.
  auto bent = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_CURVE, {{100, 0}, {0, 0}, {90, 0}}}});
  EXPECT_EQ(bent->CurveToLine(1), 0);
}

TEST(ContourCleanup, ClosingSmallAndOpenContours) {
  auto c = Outline(2, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{100, 100}}}});
  // Closing writes the implied last edge as a node, a line to (0, 0) and, in master 1, to (1000,
  // 0). A second run finds the contour ending on its start and adds nothing.
  EXPECT_EQ(c->CloseContours(), 1);
  ASSERT_EQ(c->NodeCount(), 4);
  EXPECT_EQ(NodeAt(*c, 3), NodeBytes(2, NODE_LINE, {{0, 0}}));
  EXPECT_EQ(c->CloseContours(), 0);

  auto s = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{9, 0}}}, {NODE_LINE, {{9, 20}}},  // 9 x 20 stays
                       {NODE_MOVE, {{50, 50}}}, {NODE_LINE, {{59, 50}}}, {NODE_CURVE, {{50, 50}, {59, 59}, {50, 59}}},
                       {NODE_MOVE, {{100, 100}}}, {NODE_LINE, {{103, 100}}}});
  // The result is 1 although two contours go, so it tells that something was removed, not how
  // many. The 9 x 20 contour survives on its height alone; the others stay below 10 in both
  // directions.
  EXPECT_EQ(s->RemoveSmallContours(0, 10), 1);
  EXPECT_EQ(s->CountContours(), 1);
  EXPECT_EQ(s->NodeCount(), 3);
  EXPECT_EQ(s->RemoveSmallContours(0, 10), 0);

  // The NODE_OPEN flag on the move decides. Neither the contour before it nor the lone move after
  // it may come along.
  auto o = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}, {NODE_MOVE | NODE_OPEN, {{50, 0}}},
                       {NODE_LINE, {{60, 0}}}, {NODE_LINE, {{60, 9}}}, {NODE_MOVE, {{70, 0}}}});
  std::unique_ptr<CONTOUR> open(o->ExtractOpenContours());
  EXPECT_EQ(All(*open), (Nodes{NodeBytes(1, NODE_MOVE | NODE_OPEN, {{50, 0}}), NodeBytes(1, NODE_LINE, {{60, 0}}),
                               NodeBytes(1, NODE_LINE, {{60, 9}})}));
  auto closed = Outline(1, {{NODE_MOVE, {{0, 0}}}, {NODE_LINE, {{10, 0}}}});
  // With nothing open the result is still an object, just without nodes, and the caller has to
  // delete it.
  std::unique_ptr<CONTOUR> none(closed->ExtractOpenContours());
  EXPECT_EQ(none->NodeCount(), 0);
}

// Returns copies, because the list ends with this function.
std::vector<SEGMENT> Segments(const CONTOUR& c) {
  GROWARRAY<SEGMENT> list;
  c.ToSegmentList(list);
  std::vector<SEGMENT> v;
  for (int32_t i = 0; i < list.Count(); ++i) v.push_back(*list.At(i));
  return v;
}

TEST(SegmentList, ContoursBecomeSegmentsAndBack) {
  auto triangle = Outline(1, {{NODE_MOVE | NODE_SELECTED, {{0, 0}}}, {NODE_LINE | NODE_SELECTED, {{100, 0}}},
                              {NODE_LINE, {{50, 80}}}});
  auto s = Segments(*triangle);
  // Two lines have nodes of their own; the third segment is the implied edge from (50, 80) back to
  // (0, 0).
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2].closing, 1);
  EXPECT_EQ(s[2].End(0), (PACKEDPOINT{0, 0}));
  EXPECT_EQ(s[0].segmentKey, 1);  // both ends selected
  EXPECT_EQ(s[1].segmentKey, 0);
  GROWARRAY<SEGMENT> list;
  triangle->ToSegmentList(list);
  // The key chooses which segments are rebuilt. With 7 on all of them the whole triangle returns,
  // its closing segment again implied and its selection flags gone; asking for 1 then matches
  // nothing.
  for (int32_t i = 0; i < list.Count(); ++i) list.At(i)->segmentKey = 7;
  std::unique_ptr<CONTOUR> rebuilt(CONTOUR::FromSegmentList(1, list, 7));
  EXPECT_EQ(All(*rebuilt), (Nodes{NodeBytes(1, NODE_MOVE, {{0, 0}}), NodeBytes(1, NODE_LINE, {{100, 0}}),
                                  NodeBytes(1, NODE_LINE, {{50, 80}})}));
  std::unique_ptr<CONTOUR> selected(CONTOUR::FromSegmentList(1, list, 1));
  EXPECT_EQ(selected->NodeCount(), 0);
  // Only the selected piece: an open contour of one line.
  triangle->ToSegmentList(list);
  // The fresh segments take their keys from the selection, so only (0, 0) to (100, 0) has key 1.
  // That piece does not return to its start and therefore gets NODE_OPEN.
  std::unique_ptr<CONTOUR> part(CONTOUR::FromSegmentList(1, list, 1));
  EXPECT_EQ(All(*part), (Nodes{NodeBytes(1, NODE_MOVE | NODE_OPEN, {{0, 0}}), NodeBytes(1, NODE_LINE, {{100, 0}})}));

  auto open = Outline(1, {{NODE_MOVE | NODE_OPEN, {{0, 0}}}, {NODE_LINE, {{100, 0}}}, {NODE_LINE, {{50, 80}}}});
  EXPECT_EQ(Segments(*open).size(), 2u);

  // Between two off-curve points lies an implied on-curve point halfway, here ((0 + 20) / 2, 0) =
  // (10, 0). The first quadratic ends there and the second starts there, using the line node (20,
  // 100) as its end. The third segment is the closing line to (0, 100).
  auto spline = Outline(1, {{NODE_MOVE, {{0, 100}}}, {NODE_OFFCURVE, {{0, 0}}}, {NODE_OFFCURVE, {{20, 0}}},
                            {NODE_LINE, {{20, 100}}}});
  s = Segments(*spline);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].segmentKind, SEGMENT_QUADRATIC);
  EXPECT_EQ(s[0].End(0), (PACKEDPOINT{10, 0}));
  EXPECT_EQ(s[0].impliedStart, 0);
  EXPECT_EQ(s[1].impliedStart, 1);
  EXPECT_EQ(s[1].End(0), (PACKEDPOINT{20, 100}));
  EXPECT_EQ(s[2].segmentKind, SEGMENT_LINE);
}

// Random outlines of closed and open contours (no explicit closing lines) come back node
// for node, apart from their flags.
TEST(SegmentList, RandomOutlinesRoundTrip) {
  // A fixed seed gives the same outlines on every run, so a reported round can be repeated.
  std::mt19937 rng(140);
  std::uniform_int_distribution<int> coordinate(-2000, 2000), kind(0, 3), length(1, 6);
  for (int32_t round = 0; round < 60; ++round) {
    const int32_t masters = 1 + round % 3;
    CONTOUR c(masters);
    auto point = [&] { return PACKEDPOINT{int16_t(coordinate(rng)), int16_t(coordinate(rng))}; };
    // Each master gets random points of its own, not shifted copies. count must suit the header: 3
    // for a curve, 1 for the others.
    auto add = [&](uint16_t header, int32_t count) {
      NODE n;
      n.Init();
      NODE::SetHeader(n.bytes, header);
      for (int32_t j = 0; j < count; ++j)
        for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(n.bytes, masters, j, m, point());
      c.AppendNode(n.bytes);
    };
    for (int32_t k = 0; k < 1 + round % 4; ++k) {
      const bool open = (round + k) % 3 == 0;
      add(open ? NODE_MOVE | NODE_OPEN : NODE_MOVE, 1);
      const int32_t nodes = length(rng);
      bool afterOff = false;
      for (int32_t i = 0; i < nodes; ++i) {
        const int which = kind(rng);
        // Open contours end on the curve: a run left open would close them. A cubic never
        // follows an off-curve point.
        if (which == 0 && !(open && i == nodes - 1)) {
          add(NODE_OFFCURVE, 1);
        } else if (which == 1 && !afterOff) {
          add(NODE_CURVE, 3);
        } else {
          // Also takes the draws turned away above: a cubic after an off-curve point, or an
          // off-curve point at the end of an open contour.
          add(NODE_LINE, 1);
        }
        // Repeats the first branch's condition, so it is true only if an off-curve point was
        // really added.
        afterOff = which == 0 && !(open && i == nodes - 1);
      }
    }
    GROWARRAY<SEGMENT> list;
    c.ToSegmentList(list);
    // No node is selected, so key 0 takes in every segment.
    std::unique_ptr<CONTOUR> back(CONTOUR::FromSegmentList(masters, list, 0));
    EXPECT_EQ(All(*back), All(c)) << "round " << round;
  }
}

}  // namespace
