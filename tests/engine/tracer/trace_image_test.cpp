/*
 * Checks TraceImage on small drawn pictures and FitPolygon on hand-built polygons, comparing node
 * kinds, points and orientation with exact values or ranges. Most tests go through Trace or Fit,
 * which fill a TRACEREQUEST, expect a zero return and take ownership of its result; the contour is
 * then read back with NodesOf or SubPathsOf. Polygons go in as whole tracer units and points come
 * out in tenths, so 10 becomes 100. The sink tests set a Collected on the request instead and
 * compare the nodes it was given with a contour made from the same input.
 */
#include "engine/outline/contour.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"
#include "foundation/errors.h"

#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {

using tracetest::Disc;
using tracetest::Node;
using tracetest::NodesOf;
using tracetest::Picture;
using tracetest::SubPathsOf;

std::unique_ptr<CONTOUR> Trace(const IMAGE& image, int32_t mode, int32_t extremes = 0,
                               int32_t tolerance = 1) {
  // The request only borrows the picture. Fields not set here, such as the curve fit, keep their
  // defaults.
  TRACEREQUEST r;
  r.mode = mode;
  r.extremePoints = extremes;
  r.tolerance = tolerance;
  r.source = &image;
  // EXPECT lets the helper go on after a failure, so the caller then gets whatever the result
  // holds, possibly null.
  EXPECT_EQ(TraceImage(&r), 0);
  return std::unique_ptr<CONTOUR>(r.result);
}

// The first point becomes the move and the others lines. Nothing closes the path: a caller who
// wants it closed repeats the first point at the end.
std::unique_ptr<CONTOUR> Polygon(std::initializer_list<PACKEDPOINT> pts) {
  auto c = std::make_unique<CONTOUR>(1);
  bool first = true;
  for (PACKEDPOINT p : pts) {
    NODE n;
    n.Set(1, first ? NODE_MOVE : NODE_LINE, &p);
    c->AppendNode(n.Data());
    first = false;
  }
  return c;
}

std::unique_ptr<CONTOUR> Fit(const CONTOUR& polygon, int32_t mode, float curveFit = 1.0f) {
  TRACEREQUEST r;
  r.mode = mode;
  r.curveFit = curveFit;
  r.source = &polygon;
  EXPECT_EQ(FitPolygon(&r), 0);
  return std::unique_ptr<CONTOUR>(r.result);
}

std::vector<uint8_t> Kinds(const CONTOUR& c) {
  std::vector<uint8_t> k;
  for (const Node& n : NodesOf(c)) k.push_back(n.kind);
  return k;
}

TEST(TraceImage, RectangleInLinesSitsOnItsPixelEdges) {
  // Ink in columns 2..5 and rows 1..3 of a 5-row picture: tracer y 1..3, pixel centres.
  auto image = Picture({"........", "..####..", "..####..", "..####..", "........"});
  auto c = Trace(*image, 1);
  ASSERT_NE(c, nullptr);
  auto paths = SubPathsOf(*c);
  ASSERT_EQ(paths.size(), 1u);
  const auto& p = paths[0];
  EXPECT_EQ(p.kinds, (std::vector<uint8_t>{NODE_MOVE, NODE_LINE, NODE_LINE, NODE_LINE, NODE_LINE}));
  EXPECT_EQ(p.points.front(), p.points.back()) << "closed back to its start";
  // The last point repeats the first, so it is left out. Sorting makes the check independent of
  // the corner at which the trace starts.
  std::vector<PACKEDPOINT> corners(p.points.begin(), p.points.end() - 1);
  std::sort(corners.begin(), corners.end(),
            [](auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Pixel centres lie on whole numbers, so edges lie half a pixel out: columns 2..5 span 1.5 to
  // 5.5, which is 15 to 55 in tenths, and rows 1..3 span 0.5 to 3.5, which is 5 to 35.
  EXPECT_EQ(corners, (std::vector<PACKEDPOINT>{{15, 5}, {15, 35}, {55, 5}, {55, 35}}));
  EXPECT_GT(p.Area(), 0) << "outer contours run counter-clockwise";
}

TEST(TraceImage, OuterContoursTurnLeftAndHolesRight) {
  auto ring = Picture({"..........", ".########.", ".########.", ".##....##.", ".##....##.", ".########.",
                       ".########.", ".........."});
  for (int32_t mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    auto c = Trace(*ring, mode);
    auto paths = SubPathsOf(*c);
    ASSERT_EQ(paths.size(), 2u);
    // The outer contour must come before its hole. Area runs over the control points too, so the
    // same sign test serves lines and curves.
    EXPECT_GT(paths[0].Area(), 0);
    EXPECT_LT(paths[1].Area(), 0);
    for (const auto& p : paths) EXPECT_EQ(p.points.front(), p.points.back());
  }
}

TEST(TraceImage, DiscBecomesAFewCurvesOnItsEdge) {
  const int32_t radius = 20;
  auto disc = Disc(radius, 3);
  // Disc puts its middle pixel at radius + margin, here 23, so the centre is 230 in tenths. The
  // picture is 47 pixels high, an odd number, so turning y upwards leaves the centre at 23.
  const double centre = (radius + 3) * 10.0;
  for (int32_t extremes : {0, 1}) {
    SCOPED_TRACE(extremes);
    auto c = Trace(*disc, 3, extremes);
    auto nodes = NodesOf(*c);
    int32_t curves = 0;
    for (const Node& n : nodes) {
      curves += n.kind == NODE_CURVE;
      const double r = std::hypot(n.points[0].x - centre, n.points[0].y - centre);
      // The edge lies about half a pixel beyond the outermost centres: 20.5 pixels, or 205 tenths.
      // The tolerance accepts 193 to 217.
      EXPECT_NEAR(r, radius * 10 + 5, 12) << "on-curve points lie on the pixel boundary";
    }
    EXPECT_GE(curves, 2);
    EXPECT_LE(curves, 12);
    EXPECT_GT(SubPathsOf(*c)[0].Area(), 0);
  }
  // With extreme points the topmost point has level tangents on both sides.
  auto c = Trace(*disc, 3, 1);
  auto nodes = NodesOf(*c);
  size_t top = 0;
  for (size_t i = 1; i < nodes.size(); ++i)
    if (nodes[i].points[0].y > nodes[top].points[0].y) top = i;
  ASSERT_EQ(nodes[top].kind, NODE_CURVE);
  // points[2] is the control next to the curve's end point, so equal y values mean that the curve
  // arrives level.
  EXPECT_EQ(nodes[top].points[2].y, nodes[top].points[0].y);
  // If the topmost node is the last one, the path continues at node 1, because node 0 is only the
  // move to the start. The next curve's points[1] is the control next to the point it leaves.
  const Node& after = nodes[top + 1 < nodes.size() ? top + 1 : 1];
  ASSERT_EQ(after.kind, NODE_CURVE);
  EXPECT_EQ(after.points[1].y, nodes[top].points[0].y);
}

// A thread keeps its tracer's working arrays for its next trace: what it traced before, large
// or small, must not show in the next outline.
TEST(TraceImage, ATraceDoesNotDependOnWhatTheThreadTracedBefore) {
  auto large = Disc(60, 3);
  auto small = Picture({"..........", ".####.....", ".######...", ".##..###..", ".##...##..", ".#######..",
                        "..........", "...##.....", ".........."});
  // The raw node storage is compared, so a difference in any byte of it shows, not just one in the
  // points.
  auto bytes = [](const IMAGE& image) {
    auto c = Trace(image, 3, 1);
    return std::vector<uint8_t>(c->Nodes(), c->Nodes() + c->UsedBytes());
  };
  std::vector<uint8_t> freshSmall, freshLarge;
  // A new thread has traced nothing yet, so its outline serves as the reference. Joining at once
  // keeps the two reference traces from overlapping.
  std::thread([&] { freshSmall = bytes(*small); }).join();
  std::thread([&] { freshLarge = bytes(*large); }).join();
  ASSERT_FALSE(freshSmall.empty());
  // Large, small, large on one thread covers both a smaller trace after a larger one and the
  // reverse.
  EXPECT_EQ(bytes(*large), freshLarge);
  EXPECT_EQ(bytes(*small), freshSmall);
  EXPECT_EQ(bytes(*large), freshLarge);
}

// A lone pixel becomes a dot one pixel across (it covers no neighbour's centre).
TEST(TraceImage, DotShapesByMode) {
  auto dot = Picture({"....", "..#.", "...."});  // tracer (2, 1)
  auto cubic = Trace(*dot, 3);
  auto n = NodesOf(*cubic);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].kind, NODE_MOVE);
  // The centre (2, 1) is (20, 10) in tenths, and half a pixel is 5. The path starts at the top
  // (20, 15), goes down the left side to (20, 5) and returns up the right side, which is
  // counter-clockwise.
  EXPECT_EQ(n[0].points, (std::vector<PACKEDPOINT>{{20, 15}}));
  EXPECT_EQ(n[1].points, (std::vector<PACKEDPOINT>{{20, 5}, {15, 15}, {15, 5}}));
  EXPECT_EQ(n[2].points, (std::vector<PACKEDPOINT>{{20, 15}, {25, 5}, {25, 15}}));

  auto quad = Trace(*dot, 2);
  EXPECT_EQ(Kinds(*quad),
            (std::vector<uint8_t>{NODE_MOVE, NODE_OFFCURVE, NODE_LINE, NODE_OFFCURVE, NODE_LINE}));
  // The control lies a whole pixel left of the centre because a quadratic goes only halfway to its
  // control: with both ends at x 20 it reaches (20 + 2 * 10 + 20) / 4 = 15, half a pixel out.
  EXPECT_EQ(NodesOf(*quad)[1].points[0], (PACKEDPOINT{10, 10}));

  auto lines = Trace(*dot, 1);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->NodeCount(), 0) << "a dot disappears in line mode";
}

TEST(TraceImage, TwoPointLensByMode) {
  auto line = Polygon({{0, 0}, {10, 0}});
  auto cubic = Fit(*line, 3);
  auto n = NodesOf(*cubic);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].points, (std::vector<PACKEDPOINT>{{0, 0}}));
  // The line is 100 tenths long; the controls sit 15 from either end and 6 off the line, so the
  // curve bulges by 3/4 of 6, or 4.5 tenths. The way back mirrors it below the line.
  EXPECT_EQ(n[1].points, (std::vector<PACKEDPOINT>{{100, 0}, {15, 6}, {85, 6}}));
  EXPECT_EQ(n[2].points, (std::vector<PACKEDPOINT>{{0, 0}, {85, -6}, {15, -6}}));

  auto quad = Fit(*line, 2);
  auto q = NodesOf(*quad);
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[1].kind, NODE_OFFCURVE);
  // A control 20 off the line gives a bulge of 10 tenths, half its distance.
  EXPECT_EQ(q[1].points[0], (PACKEDPOINT{50, 20}));
  EXPECT_EQ(q[3].points[0], (PACKEDPOINT{50, -20}));

  auto lines = Fit(*line, 1);
  EXPECT_EQ(Kinds(*lines), (std::vector<uint8_t>{NODE_MOVE, NODE_LINE, NODE_LINE}));
}

// A non-zero answer stops the trace and comes back as TraceImage's return value; 7 is merely easy
// to recognise.
int32_t AbortWith7(int32_t, int32_t) { return 7; }

TEST(TraceImage, RefusalsLeaveTheResultAlone) {
  auto image = Disc(5, 2);
  // The sentinel lives on the stack and is only compared by address, so these requests must not
  // hand their result to a unique_ptr as Trace does.
  CONTOUR sentinel(1);
  TRACEREQUEST r;
  r.result = &sentinel;
  // Apart from the abort, these refusals return 0 like a success. Only the untouched result
  // pointer tells them apart.
  EXPECT_EQ(TraceImage(nullptr), 0);
  EXPECT_EQ(TraceImage(&r), 0) << "no source";
  EXPECT_EQ(r.result, &sentinel);

  r.source = image.get();
  r.abortCheck = AbortWith7;
  EXPECT_EQ(TraceImage(&r), 7);
  EXPECT_EQ(r.result, &sentinel);

  // FitPolygon refuses a polygon of a single point, and further down one that contains a curve.
  auto single = Polygon({{3, 3}});
  TRACEREQUEST f;
  f.source = single.get();
  f.result = &sentinel;
  EXPECT_EQ(FitPolygon(&f), 0);
  EXPECT_EQ(f.result, &sentinel);
  auto curved = Polygon({{0, 0}, {10, 0}});
  PACKEDPOINT pts[3] = {{0, 0}, {5, 5}, {6, 6}};
  NODE curve;
  curve.Set(1, NODE_CURVE, pts);
  curved->AppendNode(curve.Data());
  f.source = curved.get();
  EXPECT_EQ(FitPolygon(&f), 0);
  EXPECT_EQ(f.result, &sentinel);

  // A blank picture is not a refusal: it yields a contour, with no nodes in it.
  auto blank = Picture({"....", "...."});
  auto empty = Trace(*blank, 3);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->NodeCount(), 0);
}

TEST(TraceImage, UntrustedToleranceAndLatticeStep) {
  auto disc = Disc(6, 2);
  auto one = Trace(*disc, 3, 1, 1);
  auto zero = Trace(*disc, 3, 1, 0);
  auto negative = Trace(*disc, 3, 1, -5);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(NodesOf(*zero).size(), NodesOf(*one).size()) << "a step below 1 traces as 1";
  EXPECT_EQ(negative->NodeCount(), one->NodeCount());

  // With step 2 only every second row and column is scanned.
  auto offLattice = Picture({"....", "...#", "....", "...."});
  // The ink is at tracer (3, 2), and its odd column falls between the scanned ones.
  EXPECT_EQ(Trace(*offLattice, 3, 0, 2)->NodeCount(), 0);
  // This ink is in the bottom row, tracer (2, 0). It is found although its row index from the top
  // is 3, so the scanned rows count from the bottom.
  auto onLattice = Picture({"....", "....", "....", "..#."});
  EXPECT_GT(Trace(*onLattice, 3, 0, 2)->NodeCount(), 0);
}

TEST(TraceImage, CoordinatesBeyondSixteenBitsArePinned) {
  // In tenths 4000 becomes 40000, too large for 16 bits, and is held at 32767; the negative side
  // stops at -32767, not -32768. 3000 becomes 30000 and fits.
  auto big = Polygon({{-4000, 0}, {4000, 0}, {0, 3000}});
  auto c = Fit(*big, 1);
  std::vector<PACKEDPOINT> pts;
  for (const Node& n : NodesOf(*c)) pts.push_back(n.points[0]);
  std::sort(pts.begin(), pts.end(), [](auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Removes the repeated start point that closes the path; unique needs the sort before it to
  // bring equal points together.
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  EXPECT_EQ(pts, (std::vector<PACKEDPOINT>{{-32767, 0}, {0, 30000}, {32767, 0}}));
}

TEST(TraceImage, FittedPolygonKeepsItsDirection) {
  for (bool clockwise : {false, true}) {
    auto square = clockwise ? Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}})
                            : Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    auto c = Fit(*square, 3);
    auto paths = SubPathsOf(*c);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].Area() < 0, clockwise);
    // The square is 100 by 100 tenths. An exact 10000 in cubic mode means that the fit has not cut
    // or rounded its corners.
    EXPECT_EQ(std::abs(paths[0].Area()), 10000.0);
  }
}

TEST(RemoveClosingLines, DropsOnlyALineBackToTheStart) {
  auto a = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}, {50, 50}, {60, 50}, {50, 50}});
  NODE move;
  PACKEDPOINT p{50, 50};
  move.Set(1, NODE_MOVE, &p);
  // Second sub-path: a move in the middle of the node list.
  auto withTwo = std::make_unique<CONTOUR>(1);
  const auto nodes = NodesOf(*a);
  for (size_t i = 0; i < nodes.size(); ++i) {
    NODE n;
    // Node 4, the first (50, 50), becomes a move, which splits the list into two closed sub-paths.
    // Each then loses its last line: four nodes become three, and three become two.
    n.Set(1, i == 4 ? NODE_MOVE : nodes[i].kind, nodes[i].points.data());
    withTwo->AppendNode(n.Data());
  }
  RemoveClosingLines(withTwo.get());
  EXPECT_EQ(Kinds(*withTwo), (std::vector<uint8_t>{NODE_MOVE, NODE_LINE, NODE_LINE, NODE_MOVE, NODE_LINE}));

  // A curve that ends at the start carries shape of its own, so it must stay and the count remains
  // 3.
  auto curveBack = Polygon({{0, 0}, {10, 0}});
  PACKEDPOINT pts[3] = {{0, 0}, {10, 10}, {0, 10}};
  NODE curve;
  curve.Set(1, NODE_CURVE, pts);
  curveBack->AppendNode(curve.Data());
  RemoveClosingLines(curveBack.get());
  EXPECT_EQ(curveBack->NodeCount(), 3);
  RemoveClosingLines(nullptr);
}

// Zero denominators of parallel tangents must never reach the output as NaN or infinity:
// every point of a fitted small polygon stays near the polygon.
TEST(TraceImage, SmallPolygonsFitToNearbyPoints) {
  // The fixed seed gives the same polygons on each run, so a round number in a failure message can
  // be found again.
  std::mt19937 rng(7);
  for (int32_t round = 0; round < 3000; ++round) {
    const int32_t n = 3 + static_cast<int32_t>(rng() % 6);
    auto c = std::make_unique<CONTOUR>(1);
    for (int32_t i = 0; i < n; ++i) {
      // Drawing from a 6 by 6 grid makes repeated points, doubled-back edges and parallel sides
      // common, which are the hard cases for the fit.
      PACKEDPOINT p{static_cast<int16_t>(rng() % 6), static_cast<int16_t>(rng() % 6)};
      NODE node;
      node.Set(1, i ? NODE_LINE : NODE_MOVE, &p);
      c->AppendNode(node.Data());
    }
    TRACEREQUEST r;
    r.mode = std::array<int32_t, 3>{1, 2, 3}[rng() % 3];
    r.extremePoints = static_cast<int32_t>(rng() % 2);
    // Options vary as well: curve fit 0 to 2 in steps of 0.1, straighten angle 0 to 10, tolerance
    // 1 to 3.
    r.curveFit = static_cast<float>(rng() % 21) * 0.1f;
    r.straightenAngle = static_cast<int32_t>(rng() % 11);
    r.tolerance = 1 + static_cast<int32_t>(rng() % 3);
    r.source = c.get();
    ASSERT_EQ(FitPolygon(&r), 0);
    std::unique_ptr<CONTOUR> out(r.result);
    // A return of 0 can come without a contour, as for a refused polygon; then there are no points
    // to check.
    if (!out) continue;
    for (const Node& node : NodesOf(*out))
      for (PACKEDPOINT p : node.points) {
        // Input coordinates 0..5 become 0..50 tenths, so the limits allow 20 pixels beyond the
        // grid on each side.
        EXPECT_GE(p.x, -200) << "round " << round;
        EXPECT_LE(p.x, 250) << "round " << round;
        EXPECT_GE(p.y, -200) << "round " << round;
        EXPECT_LE(p.y, 250) << "round " << round;
      }
  }
}

// What a sink is given: the bound it is told and each sub-path's nodes. It can be made to
// fail at the start or at a given sub-path.
class Collected final : public TRACESINK {
public:
  int32_t begun = 0;
  // Starts at -1 so that a bound of 0, as a blank picture gives, differs from never having been
  // told one.
  int64_t bound = -1;
  std::vector<std::vector<Node>> subPaths;
  bool failAtBegin = false;
  // Compared with the number of sub-paths held so far, which -1 cannot equal, so by default
  // nothing fails.
  int32_t failAtSubPath = -1;

  void Begin(int64_t points) override {
    // Throws before counting, so a refused start leaves begun at 0.
    if (failAtBegin) throw std::bad_alloc();
    ++begun;
    bound = points;
  }
  void SubPath(const TRACEDNODE* nodes, int32_t count) override {
    // Throws before an entry is added, so subPaths holds just the sub-paths taken before the
    // failure.
    if (static_cast<int32_t>(subPaths.size()) == failAtSubPath) throw EngineException(ErrCode::kMemFullError);
    auto& s = subPaths.emplace_back();
    for (int32_t i = 0; i < count; ++i) {
      // Copies the points in the order NodesOf uses, end point first and then a curve's two
      // controls, so both lists compare directly.
      Node n{nodes[i].kind, {nodes[i].points[0]}};
      if (n.kind == NODE_CURVE) n.points.insert(n.points.end(), {nodes[i].points[1], nodes[i].points[2]});
      s.push_back(n);
    }
  }
  // The sub-paths one after another, checking that each starts with its only move.
  std::vector<Node> Joined() const {
    std::vector<Node> all;
    for (const auto& s : subPaths) {
      EXPECT_FALSE(s.empty());
      for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].kind == NODE_MOVE, i == 0);
      all.insert(all.end(), s.begin(), s.end());
    }
    return all;
  }
};

void ExpectSameNodes(const std::vector<Node>& got, const std::vector<Node>& want) {
  // A size mismatch leaves this helper at once, which keeps want[i] within range below; the
  // calling test still goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << i;
    EXPECT_EQ(got[i].points, want[i].points) << i;
  }
}

// A sink is given the nodes the CONTOUR would hold, cut at its moves, and no CONTOUR is made;
// the bound it is told holds every point.
TEST(TraceImage, SinkTakesTheContoursNodesSubPathBySubPath) {
  auto image = Picture({"..............", ".#######...##.", ".##...##...##.", ".##...##......", ".#######..#...",
                        "..........###.", "...#.......#..", "..............", ".....######...", ".....######..."});
  for (const int32_t mode : {kTraceLines, kTraceQuadratic, kTraceCubic})
    for (const int32_t extremes : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " extremes " << extremes);
      auto want = Trace(*image, mode, extremes);
      ASSERT_TRUE(want);
      Collected sink;
      TRACEREQUEST r;
      r.mode = mode;
      r.extremePoints = extremes;
      r.source = image.get();
      r.sink = &sink;
      ASSERT_EQ(TraceImage(&r), 0);
      EXPECT_EQ(r.result, nullptr);
      EXPECT_EQ(sink.begun, 1);
      EXPECT_EQ(sink.subPaths.size(), SubPathsOf(*want).size());
      // The ring gives two sub-paths, and the block, the stepped shape and the bar one each, which
      // makes five. The lone pixel adds a sixth in the curve modes and disappears in line mode.
      EXPECT_GT(sink.subPaths.size(), 4u);
      const std::vector<Node> got = sink.Joined();
      ExpectSameNodes(got, NodesOf(*want));
      int64_t points = 0;
      for (const Node& n : got) points += static_cast<int64_t>(n.points.size());
      // The bound counts points, not nodes, so a curve counts as three. It is an upper limit and
      // need not be met exactly.
      EXPECT_LE(points, sink.bound);
    }
  // Fitting a polygon goes the same way.
  auto polygon = Polygon({{0, 0}, {200, 0}, {260, 60}, {260, 200}, {0, 200}});
  auto fitted = Fit(*polygon, kTraceCubic);
  ASSERT_TRUE(fitted);
  Collected sink;
  // The mode is left at its default, cubic, to match the Fit above.
  TRACEREQUEST f;
  f.source = polygon.get();
  f.sink = &sink;
  ASSERT_EQ(FitPolygon(&f), 0);
  EXPECT_EQ(f.result, nullptr);
  ExpectSameNodes(sink.Joined(), NodesOf(*fitted));
}

TEST(TraceImage, SinkOfAnEmptyPictureOrAFailedTrace) {
  auto blank = Picture({"....", "...."});
  auto image = Disc(5, 2);
  TRACEREQUEST r;
  Collected empty;
  r.source = blank.get();
  r.sink = &empty;
  EXPECT_EQ(TraceImage(&r), 0);
  // Begin is called even when there is nothing to give, so a sink can rely on it for an empty
  // picture too.
  EXPECT_EQ(empty.begun, 1);
  EXPECT_EQ(empty.bound, 0);
  EXPECT_TRUE(empty.subPaths.empty());

  // An abort stops the trace before anything is given.
  Collected aborted;
  r.source = image.get();
  r.sink = &aborted;
  r.abortCheck = AbortWith7;
  EXPECT_EQ(TraceImage(&r), 7);
  EXPECT_EQ(aborted.begun, 0);
  EXPECT_TRUE(aborted.subPaths.empty());

  // What the sink throws becomes the trace's answer.
  r.abortCheck = nullptr;
  Collected refusesRoom, failsLater;
  refusesRoom.failAtBegin = true;
  r.sink = &refusesRoom;
  // bad_alloc is turned into the memory error code, whereas the EngineException below already
  // carries its code.
  EXPECT_EQ(TraceImage(&r), ErrCode::kMemFullError);
  EXPECT_TRUE(refusesRoom.subPaths.empty());
  auto two = Picture({"##....", "......", "....##"});
  failsLater.failAtSubPath = 1;
  r.source = two.get();
  r.sink = &failsLater;
  EXPECT_EQ(TraceImage(&r), ErrCode::kMemFullError);
  // The first bar was delivered before the second was refused, and it stays: a failed trace can
  // leave a sink partly filled.
  EXPECT_EQ(failsLater.subPaths.size(), 1u);
  EXPECT_EQ(r.result, nullptr);
}

}  // namespace
