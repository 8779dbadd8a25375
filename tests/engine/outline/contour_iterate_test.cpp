/*
 * Checks the sequence of callbacks an outline walk makes, by writing each one down as a string and
 * comparing the list. The walk hands the callback the walked master's segment as an argument and
 * keeps the matching segments of all masters in arrays on the iterator, such as lines, quads and
 * cubics. A recorder reads the arguments, and a checker derived from it compares them with the
 * arrays before recording. The start node and flags decide which contours are visited and whether
 * Begin, Close and End are called.
 */
#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"

#include "outline_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::Add;
using Events = std::vector<std::string>;

std::string Pt(const IPOINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Writes down every call with the walked master's arguments.
class Recorder : public CONTOUR_ITERATOR {
public:
  void Begin() override { events.push_back("Begin"); }
  void MoveTo(const IPOINT& p, int32_t flags) override {
    events.push_back("MoveTo " + Pt(p) + " f" + std::to_string(flags));
  }
  // Coordinates arrive doubled. The second argument is 1 when the segment ends on a stored
  // on-curve point and 0 when it ends on an implied midpoint or back at the contour's start.
  void QuadTo(const QBEZIER& q, int32_t onCurve) override {
    events.push_back("QuadTo " + Pt(q.s) + " " + Pt(q.c) + " " + Pt(q.e) + " e" + std::to_string(onCurve));
  }
  void CurveTo(const BEZIER& b) override {
    events.push_back("CurveTo " + Pt(b.p0) + " " + Pt(b.p1) + " " + Pt(b.p2) + " " + Pt(b.p3));
  }
  // Goes through the virtual LineTo, so the override in the derived checker also sees segments
  // reported as lines.
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { events.push_back("LineTo " + Pt(p)); }
  // Close gets no arguments, so the closing segment has to be read from the line records. The
  // return value 7 differs from the 42 of End, so a test can tell which of the two the walk passed
  // on.
  int32_t Close() override {
    events.push_back("Close " + Pt(lines[walked].start) + " " + Pt(lines[walked].end));
    return 7;
  }
  int32_t End() override {
    events.push_back("End");
    return 42;
  }
  // Must equal the master given to Iterate, or Close writes down another master's segment.
  int32_t walked = 0;
  Events events;
};

// Walks master 0 with a fresh recorder, so that no events carry over from an earlier walk.
Events Walk(const CONTOUR& c, int32_t start = 0, int32_t flags = 0, int32_t* result = nullptr) {
  Recorder r;
  int32_t got = c.Iterate(&r, 0, start, flags);
  if (result) *result = got;
  return r.events;
}

TEST(ContourIterate, LinesAndTheClosingSegment) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, NODE_LINE, {{100, 100}});
  int32_t result = 0;
  EXPECT_EQ(Walk(c, 0, 0, &result),
            (Events{"Begin", "MoveTo 0,0 f0", "LineTo 100,0", "LineTo 100,100", "Close 100,100 0,0", "End"}));
  EXPECT_EQ(result, 42);
  // Start -1 visits the whole outline without Begin and End, so the result is the 7 from Close.
  EXPECT_EQ(Walk(c, -1, 0, &result),
            (Events{"MoveTo 0,0 f0", "LineTo 100,0", "LineTo 100,100", "Close 100,100 0,0"}));
  EXPECT_EQ(result, 7);
  // From a later node the walk makes neither Begin nor Close calls, and the result is neither of
  // the recorder's own values.
  EXPECT_EQ(Walk(c, 2, 0, &result), (Events{"LineTo 100,100"}));
  EXPECT_EQ(result, 2);
  // An outline with no nodes still gets one Close, with the line record at zero.
  EXPECT_EQ(Walk(CONTOUR(1)), (Events{"Begin", "Close 0,0 0,0", "End"}));
}

TEST(ContourIterate, OffCurveRunsBecomeDoubledQuadratics) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_OFFCURVE, {{100, 0}});
  Add(c, NODE_OFFCURVE, {{100, 100}});
  Add(c, NODE_LINE, {{0, 100}});
  // Between the off-curve points (100, 0) and (100, 100) lies an implied point at (100, 50).
  // Doubled, it is simply their sum, (200, 100), so no half unit is ever lost. The line node after
  // the run gives the last quadratic its end, (0, 200) doubled, and draws no line of its own.
  EXPECT_EQ(Walk(c), (Events{"Begin", "MoveTo 0,0 f0", "QuadTo 0,0 200,0 200,100 e0",
                             "QuadTo 200,100 200,200 0,200 e1", "Close 0,100 0,0", "End"}));

  CONTOUR open(1);
  Add(open, NODE_MOVE, {{0, 0}});
  Add(open, NODE_OFFCURVE, {{100, 0}});
  // The run is closed by a quadratic back to the start, yet Close still reports a line from the
  // last stored point, (100, 0), in undoubled coordinates.
  EXPECT_EQ(Walk(open),
            (Events{"Begin", "MoveTo 0,0 f0", "QuadTo 0,0 200,0 0,0 e0", "Close 100,0 0,0", "End"}));
  // A walk from a later node does not close the run.
  EXPECT_EQ(Walk(open, 1), Events{});

  CONTOUR mid(1);
  Add(mid, NODE_MOVE, {{0, 0}});
  Add(mid, NODE_OFFCURVE, {{10, 0}});
  Add(mid, NODE_OFFCURVE, {{20, 10}});
  Add(mid, NODE_MOVE, {{50, 50}});
  // A move in the middle closes the run before it in the same way: (10, 0) + (20, 10) gives the
  // midpoint (30, 10), then the last control (40, 20) leads back to 0,0.
  EXPECT_EQ(Walk(mid),
            (Events{"Begin", "MoveTo 0,0 f0", "QuadTo 0,0 20,0 30,10 e0", "QuadTo 30,10 40,20 0,0 e0",
                    "Close 20,10 0,0", "MoveTo 50,50 f0", "Close 50,50 50,50", "End"}));
}

TEST(ContourIterate, CubicsAndSkippedContours) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  // The end point is stored first, so the walk must reorder: the expected call lists start, first
  // control, second control, end.
  Add(c, NODE_CURVE, {{100, 0}, {30, 50}, {70, 50}});
  Add(c, NODE_MOVE | NODE_OPEN, {{200, 200}});
  Add(c, NODE_LINE, {{300, 200}});
  const Events first = {"MoveTo 0,0 f0", "CurveTo 0,0 30,50 70,50 100,0"};
  Events all = {"Begin"};
  all.insert(all.end(), first.begin(), first.end());
  // 32768 is 0x8000, the open bit handed on to MoveTo. Close is called for an open contour too, so
  // an iterator has to look at that flag if it wants no closing line.
  all.insert(all.end(),
             {"Close 100,0 0,0", "MoveTo 200,200 f32768", "LineTo 300,200", "Close 300,200 200,200", "End"});
  EXPECT_EQ(Walk(c), all);
  // Skipping the marked contour: its move closes the first contour, nothing of it follows,
  // and the final Close finds the line records as the first Close left them.
  Events skipOpen = {"Begin"};
  skipOpen.insert(skipOpen.end(), first.begin(), first.end());
  skipOpen.insert(skipOpen.end(), {"Close 100,0 0,0", "Close 100,0 0,0", "End"});
  EXPECT_EQ(Walk(c, 0, 1), skipOpen);
  // Flag 2 leaves out the contours without the open bit, the opposite of flag 1. Here the skipped
  // contour comes first and causes no Close.
  EXPECT_EQ(Walk(c, 0, 2),
            (Events{"Begin", "MoveTo 200,200 f32768", "LineTo 300,200", "Close 300,200 200,200", "End"}));
}

// Checks every master's record against the walked master's argument at each call.
class MasterChecker : public Recorder {
public:
  void MoveTo(const IPOINT& p, int32_t flags) override {
    Check(movePoints[1], p);
    Recorder::MoveTo(p, flags);
  }
  void QuadTo(const QBEZIER& q, int32_t e) override {
    Check(quads[1].s, q.s, 2000), Check(quads[1].c, q.c, 2000), Check(quads[1].e, q.e, 2000);
    Recorder::QuadTo(q, e);
  }
  void CurveTo(const BEZIER& b) override {
    Check(cubics[1].p0, b.p0), Check(cubics[1].p3, b.p3), Check(cubics[1].p2, b.p2);
    Recorder::CurveTo(b);
  }
  void LineTo(const IPOINT& p) override {
    Check(lines[1].end, p);
    Recorder::LineTo(p);
  }
  int32_t Close() override {
    Check(lines[1].start, lines[0].start), Check(lines[1].end, lines[0].end);
    return Recorder::Close();
  }
  // Master 1 lies 1000 units right of master 0 (2000 at the doubled coordinates of quadratics).
  void Check(const IPOINT& other, const IPOINT& walkedPoint, int32_t shift = 1000) {
    // The number of events written so far is printed on failure and tells which call had the wrong
    // record.
    EXPECT_EQ(other, (IPOINT{walkedPoint.x + shift, walkedPoint.y})) << events.size();
  }
};

TEST(ContourIterate, EveryMasterGetsItsOwnSegment) {
  CONTOUR c(2);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{10, 0}});
  Add(c, NODE_OFFCURVE, {{20, 0}});
  Add(c, NODE_OFFCURVE, {{20, 10}});
  Add(c, NODE_LINE, {{30, 30}});
  Add(c, NODE_CURVE, {{100, 0}, {30, 50}, {70, 50}});
  MasterChecker r;
  c.Iterate(&r, 0, 0, 0);
  EXPECT_EQ(r.masters, 2);
  // Begin, MoveTo, LineTo, two QuadTo, CurveTo, Close and End.
  EXPECT_EQ(r.events.size(), 8u);
  // The midpoint is (20, 0) + (20, 10) = (40, 10), the control (20, 10) doubled is (40, 20), and
  // the line node's (30, 30) becomes (60, 60).
  EXPECT_EQ(r.events[4], "QuadTo 40,10 40,20 60,60 e1");
  // After the walk the segment pointers still describe the closing segment, from the last node
  // back to the move.
  EXPECT_EQ(r.segmentStartNode, c.GetNode(5));
  EXPECT_EQ(r.segmentEndNode, c.GetNode(0));

  Recorder second;
  second.walked = 1;
  c.Iterate(&second, 1, 0, 0);
  EXPECT_EQ(second.events[1], "MoveTo 1000,0 f0");
  // Two masters exist, so index 2 is refused with 0.
  EXPECT_EQ(c.Iterate(&second, 2, 0, 0), 0);
}

}  // namespace
