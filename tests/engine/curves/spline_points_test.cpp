#include "engine/curves/spline_points.h"

#include "engine/outline/contour.h"

#include "foundation/errors.h"
#include "../outline/segment_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using enginetest::SegmentRecorder;
using Events = std::vector<std::string>;

// The quadratic spline through S0, off-curve Q1 .. Qm and E, its pieces spread evenly on t.
DPOINT SplineAt(const std::vector<IPOINT>& run, double t) {
  const int32_t m = static_cast<int32_t>(run.size()) - 2;
  int32_t k = std::min(m, static_cast<int32_t>(t * m) + 1);
  double s = t * m - (k - 1), u = 1 - s;
  auto mid = [&](int32_t a, int32_t b) { return (ToDPoint(run[a]) + ToDPoint(run[b])) * 0.5; };
  DPOINT start = k == 1 ? ToDPoint(run[0]) : mid(k - 1, k);
  DPOINT end = k == m ? ToDPoint(run[m + 1]) : mid(k, k + 1);
  return start * (u * u) + ToDPoint(run[k]) * (2 * s * u) + end * (s * s);
}

// Feeds one run: its start, its off-curve points, its on-curve end.
void Feed(SPLINEPOINTS& sp, const std::vector<IPOINT>& run) {
  sp.Start(run.front(), 0);
  for (size_t i = 1; i + 1 < run.size(); ++i) sp.AddPoint(run[i], 0);
  sp.AddPoint(run.back(), 1);
}

// Off-curve points of a circular arc split into n quadratic pieces (the tangent crossings),
// with the arc's ends.
std::vector<IPOINT> ArcRun(double radius, double from, double to, int32_t n) {
  std::vector<IPOINT> run;
  auto at = [&](double a, double r) { return RoundPoint({r * std::cos(a), r * std::sin(a)}); };
  double step = (to - from) / n;
  run.push_back(at(from, radius));
  for (int32_t k = 0; k < n; ++k) run.push_back(at(from + (k + 0.5) * step, radius / std::cos(step / 2)));
  run.push_back(at(to, radius));
  return run;
}

TEST(SplinePoints, OnCurvePointsBecomeLinesAndARepeatedPointNone) {
  SegmentRecorder r;
  SPLINEPOINTS sp(&r);
  sp.Start({0, 0}, 0);
  sp.AddPoint({10, 0}, 1);
  sp.AddPoint({10, 0}, 1);
  sp.AddPoint({10, 10}, 1);
  sp.Close();
  EXPECT_EQ(r.events, (Events{"M 0,0", "L 10,0", "L 10,10", "Z"}));
}

TEST(SplinePoints, ShortRunsTakeTheirExactCubicForms) {
  // One off-curve point: controls at a third and two thirds of the quadratic's legs.
  SegmentRecorder one;
  SPLINEPOINTS a(&one);
  Feed(a, {{0, 0}, {31, 61}, {62, 1}});
  EXPECT_EQ(one.events, (Events{"M 0,0", "C 21,41 41,41 62,1"}));

  // Two off-curve points whose implied midpoint lies on the cubic with its controls at 4/3
  // of the outer legs: that cubic, once.
  SegmentRecorder two;
  SPLINEPOINTS b(&two);
  Feed(b, {{0, 0}, {30, 60}, {90, 60}, {120, 0}});
  EXPECT_EQ(two.events, (Events{"M 0,0", "C 40,80 80,80 120,0"}));
}

TEST(SplinePoints, CloseConvertsThePendingRunBackToTheFirstPoint) {
  SegmentRecorder r;
  SPLINEPOINTS sp(&r);
  sp.Start({0, 0}, NODE_OPEN);
  sp.AddPoint({100, 0}, 1);
  sp.AddPoint({100, 100}, 0);
  sp.Close();
  EXPECT_EQ(r.events, (Events{"M 0,0 open", "L 100,0", "C 100,67 67,67 0,0", "Z"}));
}

TEST(SplinePoints, ASmoothLongRunBecomesOneCubicCloseToIt) {
  for (int32_t n : {3, 4, 6}) {
    SCOPED_TRACE(n);
    std::vector<IPOINT> run = ArcRun(100, 0, M_PI / 2, n);
    SegmentRecorder r;
    SPLINEPOINTS sp(&r);
    Feed(sp, run);
    EXPECT_EQ(r.Count('C'), 1);
    EXPECT_EQ(r.current, (IPOINT{0, 100}));
    EXPECT_LT(r.LargestDistanceFrom([&](double t) { return SplineAt(run, t); }), 1.5);
  }
}

TEST(SplinePoints, ARunAroundASharpTurnIsCutAndEveryPartFollowsIt) {
  // A hairpin: no single cubic stays near it.
  std::vector<IPOINT> run = {{0, 0},     {400, 0},   {800, 0},   {1000, 100}, {1000, 300},
                             {800, 400}, {400, 400}, {200, 400}, {0, 400}};
  SegmentRecorder r;
  SPLINEPOINTS sp(&r);
  Feed(sp, run);
  EXPECT_GT(r.Count('C'), 1);
  EXPECT_FALSE(r.disconnected);
  EXPECT_EQ(r.current, run.back());
  EXPECT_LT(r.LargestDistanceFrom([&](double t) { return SplineAt(run, t); }), 3.0);
}

// Random runs, from gentle to wild, with repeated and collinear points: every run ends
// where it should, its pieces connect, and the path keeps near the spline.
TEST(SplinePoints, RandomRunsStayNearTheirSplines) {
  std::mt19937 rng(20240611);
  for (int32_t trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int32_t m = 1 + static_cast<int32_t>(rng() % 12);
    const int32_t spread = trial % 3 == 0 ? 3 : (trial % 3 == 1 ? 200 : 20000);
    std::uniform_int_distribution<int32_t> coord(-spread, spread);
    std::vector<IPOINT> run;
    IPOINT p = {coord(rng), coord(rng)};
    run.push_back(p);
    for (int32_t k = 0; k <= m; ++k) {
      if (rng() % 5 != 0) p = {p.x + coord(rng), p.y + coord(rng)};  // else repeat the point
      run.push_back(p);
    }
    SegmentRecorder r;
    SPLINEPOINTS sp(&r);
    Feed(sp, run);
    EXPECT_FALSE(r.disconnected);
    EXPECT_EQ(r.current, run.back());
    EXPECT_LT(r.LargestDistanceFrom([&](double t) { return SplineAt(run, t); }, 100), 3.0);
  }
}

TEST(SplinePoints, TheBufferGrowsForLongRunsAndShrinksAtClose) {
  SegmentRecorder r;
  SPLINEPOINTS sp(&r);
  std::vector<IPOINT> run = ArcRun(20000, 0, 2 * M_PI, 1000);
  sp.Start(run.front(), 0);
  for (size_t i = 1; i + 1 < run.size(); ++i) sp.AddPoint(run[i], 0);
  EXPECT_GE(sp.Capacity(), 1000);
  sp.Close();
  EXPECT_EQ(sp.Capacity(), SPLINEPOINTS::kBlockPoints);
  EXPECT_FALSE(r.disconnected);
  EXPECT_EQ(r.current, run.front());
  EXPECT_LT(r.LargestDistanceFrom([&](double t) { return SplineAt(run, t); }), 3.0);
}

}  // namespace
