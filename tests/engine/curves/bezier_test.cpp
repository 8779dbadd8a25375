#include "engine/core/rects.h"
#include "engine/outline/segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const BEZIER kQuarter{{0, 1000}, {552, 1000}, {1000, 552}, {1000, 0}};

BEZIER Moved(const BEZIER& b, const IPOINT& d) { return {b.p0 + d, b.p1 + d, b.p2 + d, b.p3 + d}; }

BEZIER RandomCurve(std::mt19937& rng, int32_t extent) {
  std::uniform_int_distribution<int32_t> c(-extent, extent);
  return {{c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}};
}

// Every written point is its step's exact curve point rounded half up relative to p0, the
// polyline has no repeated point and ends on p3.
void ExpectSoundPolyline(const BEZIER& b, int32_t maxSteps) {
  STEPPOINT pts[kFlattenMaxPoints];
  const int32_t n = b.FlattenSteps(pts, maxSteps);
  ASSERT_LE(n, kFlattenMaxPoints);
  if (b.p0 == b.p3 && n == 0) return;
  ASSERT_GE(n, 1);
  EXPECT_EQ((IPOINT{pts[n - 1].x, pts[n - 1].y}), b.p3);
  // The forward-difference step count of the flattening.
  auto leg = [](const IPOINT& a, const IPOINT& b) { return double(a.SquaredDistance(b)); };
  const double legs = leg(b.p0, b.p1) + leg(b.p1, b.p2) + leg(b.p2, b.p3);
  int32_t steps = maxSteps;
  if (legs <= double(maxSteps * maxSteps * 16 / 9)) steps = legs < 12 ? 2 : int32_t(std::ceil(0.75 * std::sqrt(legs) - 0.5));
  steps = std::min(steps, kFlattenMaxPoints);
  if (legs < 2) steps = 1;
  IPOINT previous = b.p0;
  for (int32_t i = 0; i < n; ++i) {
    const IPOINT p{pts[i].x, pts[i].y};
    EXPECT_NE(p, previous) << i;
    previous = p;
    if (b.IsOutOfRange()) continue;
    // Rounded half up relative to p0: within [-0.5, 0.5) of the exact point.
    for (int axis = 0; axis < 2; ++axis) {
      double exact = axis ? b.Evaluate(double(pts[i].step) / steps).y : b.Evaluate(double(pts[i].step) / steps).x;
      double got = axis ? p.y : p.x;
      EXPECT_LE(std::fabs(got - exact), 0.5 + 1e-6) << "point " << i << " axis " << axis;
    }
  }
}

TEST(BezierFlatten, StepCountsFollowTheLegs) {
  struct Case {
    const char* what;
    BEZIER b;
    int32_t maxSteps, steps;
  };
  const Case cases[] = {
      {"L = 3 takes two steps", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 40, 2},
      {"the quarter circle takes 40", kQuarter, 40, 40},
      {"or the step limit", kQuarter, 20, 20},
      {"more steps than a buffer holds are 40", kQuarter, 60, 40},
      // L = 3 * 20^2: ceil(0.75 * sqrt(1200) - 0.5) = 26.
      {"between the limits the legs decide", {{0, 0}, {20, 0}, {20, 20}, {40, 20}}, 40, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    STEPPOINT pts[kFlattenMaxPoints];
    const int32_t n = c.b.FlattenSteps(pts, c.maxSteps);
    ASSERT_GT(n, 0);
    EXPECT_EQ(pts[n - 1].step, c.steps);
    ExpectSoundPolyline(c.b, c.maxSteps);
  }
}

TEST(BezierFlatten, DegenerateCurves) {
  IPOINT out[kFlattenMaxPoints];
  const BEZIER point{{7, 7}, {7, 7}, {7, 7}, {7, 7}};
  EXPECT_EQ(point.Flatten(out, 40), 0);
  EXPECT_EQ(out[0], (IPOINT{7, 7}));  // written all the same
  const BEZIER straight{{0, 0}, {3, 0}, {7, 0}, {10, 0}};
  EXPECT_EQ(straight.Flatten(out, 40), 1);
  EXPECT_EQ(out[0], (IPOINT{10, 0}));
  const BEZIER tiny{{0, 0}, {1, 0}, {1, 0}, {1, 0}};  // L = 1
  STEPPOINT steps[kFlattenMaxPoints];
  EXPECT_EQ(tiny.FlattenSteps(steps, 40), 1);
  EXPECT_EQ(steps[0].step, 1);
  // A loop back onto its start keeps its far points.
  const BEZIER loop{{0, 0}, {100, 100}, {-100, 100}, {0, 0}};
  const int32_t n = loop.Flatten(out, 40);
  EXPECT_GT(n, 5);
  EXPECT_EQ(out[n - 1], (IPOINT{0, 0}));
  // The S-bend of two points: the L = 3 example, written as a corner and the end.
  const BEZIER small{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(small.Flatten(out, 40), 2);
  EXPECT_EQ(out[0], (IPOINT{1, 1}));
}

TEST(BezierFlatten, RandomCurvesGiveSoundPolylines) {
  std::mt19937 rng(18);
  for (int32_t i = 0; i < 300; ++i) {
    const int32_t extent = i < 100 ? 30 : (i < 200 ? 2000 : 0x1ffff0 / 2);
    ExpectSoundPolyline(RandomCurve(rng, extent), i % 3 == 0 ? 20 : 40);
  }
}

// Legs of 46,341 units and more squared past 32 bits and collapsed the curve to its end.
TEST(BezierFlatten, LongLegsAndFarCoordinatesFlattenLikeSmallOnes) {
  const BEZIER big{{0, 0}, {0, 60000}, {60000, 60000}, {60000, 0}};
  IPOINT out[kFlattenMaxPoints];
  const int32_t n = big.Flatten(out, 40);
  EXPECT_GE(n, 38);
  ExpectSoundPolyline(big, 40);
  // Flattening works relative to p0, so a translated curve flattens to the translated points.
  for (const IPOINT& d : {IPOINT{0x1fffff - 60000, 0x1fffff - 60000}, IPOINT{-0x1fffff, -0x1fffff + 60000}}) {
    IPOINT moved[kFlattenMaxPoints];
    ASSERT_EQ(Moved(big, d).Flatten(moved, 40), n);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(moved[i], out[i] + d) << i;
  }
  // At the limit the curve is out of range: the end alone.
  EXPECT_EQ(Moved(big, {0x200000, 0}).Flatten(out, 40), 1);
}

TEST(BezierFlatten, OffsetsFlattenAsTheCubicDoes) {
  IPOINT a[kFlattenMaxPoints], b[kFlattenMaxPoints];
  const int32_t n = kQuarter.Flatten(a, 40);
  const int32_t m = FlattenOffsets(kQuarter.p0, kQuarter.p3, {552.25, 0}, {0, 448.25}, b, 40);
  EXPECT_EQ(b[m - 1], kQuarter.p3);
  EXPECT_NEAR(m, n, 2);
  EXPECT_EQ(FlattenOffsets({5, 5}, {5, 5}, {0.5, 0}, {0, 0.5}, b, 40), 0);
}

TEST(BezierSplit, PiecesMeetOnTheRoundedCurvePoint) {
  const BEZIER b{{0, 0}, {10, 300}, {600, 310}, {700, 20}};
  for (double t : {0.1, 0.37, 0.5, 0.93}) {
    const IPOINT at = CurvePointRounded(b, t);
    const BEZIER left = b.SplitLeft(t), right = b.SplitRight(t), middle = b.Sub(t, 1);
    EXPECT_EQ(left.p0, b.p0);
    EXPECT_EQ(left.p3, at);
    EXPECT_EQ(right.p0, at);
    EXPECT_EQ(right.p3, b.p3);
    EXPECT_EQ(middle.p0, at);
    // The left piece at its middle lies on the curve at t / 2.
    const DPOINT half = left.Evaluate(0.5), exact = b.Evaluate(t / 2);
    EXPECT_NEAR(half.x, exact.x, 1.0);
    EXPECT_NEAR(half.y, exact.y, 1.0);
  }
  for (const IPOINT& p : {b.SplitLeft(0).p0, b.SplitLeft(0).p1, b.SplitLeft(0).p2, b.SplitLeft(0).p3})
    EXPECT_EQ(p, b.p0);
  for (const IPOINT& p : {b.SplitRight(1).p0, b.SplitRight(1).p1, b.SplitRight(1).p2, b.SplitRight(1).p3})
    EXPECT_EQ(p, b.p3);
  const BEZIER same = b.Sub(0.4, 0.4);
  EXPECT_EQ(same.p1, CurvePointRounded(b, 0.4));
  EXPECT_EQ(same.p3, CurvePointRounded(b, 0.4));
  // Not reordered: a backward piece runs backward.
  EXPECT_EQ(b.Sub(0.8, 0.2).p0, CurvePointRounded(b, 0.8));
}

TEST(BezierBoxes, ExactEstimatedAndControlBoxes) {
  const BEZIER inside{{0, 0}, {10, 5}, {90, 5}, {100, 10}};
  const IRECT ends{0, 0, 100, 10};
  for (const IRECT& r : {inside.Bounds(), inside.EstimateBox(), inside.ControlBox()}) {
    EXPECT_EQ(r.left, ends.left);
    EXPECT_EQ(r.bottom, ends.bottom);
  }
  // A control above: the maximum is the ceiling of the true extreme, 75 at t = 0.5.
  const BEZIER arch{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  IRECT exact = arch.Bounds();
  EXPECT_EQ(exact.bottom, 75);
  EXPECT_EQ(exact.top, 0);
  EXPECT_EQ(arch.ControlBox().bottom, 100);
  const BEZIER odd{{0, 0}, {0, 101}, {100, 101}, {100, 0}};
  EXPECT_EQ(odd.Bounds().bottom, 76);  // 75.75 goes up
  // The estimate always holds the exact box and never exceeds the control box.
  std::mt19937 rng(3);
  for (int32_t i = 0; i < 500; ++i) {
    const BEZIER b = RandomCurve(rng, 5000);
    const IRECT e = b.EstimateBox(), x = b.Bounds(), c = b.ControlBox();
    EXPECT_LE(e.left, x.left);
    EXPECT_GE(e.right, x.right);
    EXPECT_LE(e.top, x.top);
    EXPECT_GE(e.bottom, x.bottom);
    EXPECT_GE(e.left, c.left);
    EXPECT_LE(e.bottom, c.bottom);
  }
}

TEST(BezierRoots, QuadraticsAndTheirUnitRoots) {
  struct Case {
    double a, b, c;
    int32_t all, unit;
    double first;
  } cases[] = {
      {0, 0, 1, 0, 0, 0},      {0, 2, -1, 1, 1, 0.5},   {1, 0, -0.25, 2, 1, 0.5},   {1, -1, 0, 2, 2, 0},
      {1, -2, 1, 1, 1, 1},     {1, 0, 1, 0, 0, 0},      {1, -3, 2, 2, 1, 1},        {4, 0, -9, 2, 0, 0},
  };
  for (const Case& c : cases) {
    double r[2];
    EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, r), c.all) << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(SolveQuadraticUnit(c.a, c.b, c.c, r), c.unit) << c.a << " " << c.b << " " << c.c;
    if (c.unit) {
      EXPECT_DOUBLE_EQ(r[0], c.first);
    }
  }
}

TEST(BezierSplit, AtExtremes) {
  auto pieces = [](const BEZIER& b, int32_t flags) {
    std::vector<std::pair<double, double>> out;
    b.SplitAtExtremes([&](double t0, double t1) { out.push_back({t0, t1}); }, flags);
    return out;
  };
  const BEZIER arch{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  auto p = pieces(arch, 0);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], (std::pair<double, double>{0, 1}));
  p = pieces(arch, 3);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_DOUBLE_EQ(p[0].second, 0.5);
  EXPECT_DOUBLE_EQ(p[1].first, 0.5);
  EXPECT_EQ(p[1].second, 1.0);
  // An extreme at the end point (the quarter circle's x maximum) is no cut.
  p = pieces(kQuarter, 1);
  ASSERT_EQ(p.size(), 1u);
  // Extremes closer than the merging distance become one cut.
  const BEZIER wiggle{{0, 0}, {10, 10}, {20, -10}, {30, 0}};
  auto apart = pieces(wiggle, 2), merged = pieces(wiggle, 0x1002);
  EXPECT_EQ(apart.size(), 3u);
  EXPECT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged.back().second, 1.0);
}

TEST(BezierSplit, AtASegment) {
  const BEZIER arch{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  std::vector<std::pair<double, double>> out;
  auto record = [&](double t0, double t1) { out.push_back({t0, t1}); };
  EXPECT_TRUE(arch.SplitAtSegment(record, {{-10, 50}, {110, 50}}, 40));
  ASSERT_EQ(out.size(), 3u);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].first, out[i - 1].second);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(arch.YAt(out[i].second), 50, 1.0);
  EXPECT_NEAR(out[0].second + out[1].second, 1.0, 0.01);  // symmetric
  out.clear();
  EXPECT_FALSE(arch.SplitAtSegment(record, {{-10, 500}, {110, 500}}, 40));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (std::pair<double, double>{0, 1}));
}

TEST(BezierHit, NearestPointsAndMisses) {
  HITRECORD hit;
  hit.Init(500, 78, 5);  // the arch's top lies at (500, 75)
  const BEZIER arch{{0, 0}, {0, 100}, {1000, 100}, {1000, 0}};
  EXPECT_TRUE(arch.HitTest(hit, 40));
  EXPECT_NEAR(hit.t, 0.5, 0.02);
  EXPECT_NEAR(hit.nearestY, 75, 0.5);
  hit.Init(500, 90, 5);
  EXPECT_FALSE(arch.HitTest(hit, 40));
  hit.Init(500, 400, 5);  // outside the grown control box
  EXPECT_FALSE(arch.HitTest(hit, 40));
  EXPECT_EQ(hit.index, 1);
  // A straight curve flattens to one piece whose ends are never candidates.
  const BEZIER straight{{0, 0}, {3, 0}, {7, 0}, {10, 0}};
  hit.Init(0, 0, 5);
  EXPECT_FALSE(straight.HitTest(hit, 40));
  // Far out, where squared distances pass 32 bits.
  const IPOINT d{0x1d0000, -0x1f0000};
  const BEZIER far = Moved({{0, 0}, {0, 50000}, {100000, 50000}, {100000, 0}}, d);
  hit.Init(d.x + 50000, d.y + 37500 + 3, 5);
  EXPECT_TRUE(far.HitTest(hit, 40));
  EXPECT_NEAR(hit.t, 0.5, 0.01);
}

TEST(BezierShape, DirectionsArcsAndLengths) {
  const BEZIER hooked{{0, 0}, {0, 0}, {5, 5}, {10, 0}};
  EXPECT_EQ(hooked.StartDirection(), (IPOINT{5, 5}));
  EXPECT_EQ(hooked.EndDirection(), (IPOINT{-5, 5}));
  const BEZIER point{{1, 1}, {1, 1}, {1, 1}, {4, 1}};
  EXPECT_EQ(point.StartDirection(), (IPOINT{3, 0}));
  EXPECT_EQ(point.EndDirection(), (IPOINT{-3, 0}));

  BEZIER corner{{0, 0}, {0, 10}, {90, 100}, {100, 100}};
  EXPECT_TRUE(corner.MakeArcLike());
  EXPECT_EQ(corner.p1, (IPOINT{0, 55}));
  EXPECT_EQ(corner.p2, (IPOINT{45, 100}));
  BEZIER parallel{{0, 0}, {0, 10}, {100, 10}, {100, 0}};
  EXPECT_FALSE(parallel.MakeArcLike());

  EXPECT_NEAR((BEZIER{{0, 0}, {10, 0}, {20, 0}, {30, 0}}).ArcLength(4), 30, 1e-9);
  EXPECT_NEAR(kQuarter.ArcLength(100), 1570.8, 1.0);
  EXPECT_DOUBLE_EQ(kQuarter.ArcLength(9), kQuarter.ArcLength(10));  // odd counts go up to even

  double terms[3];
  (BEZIER{{0, 0}, {0, 100}, {100, 0}, {100, 100}}).InflectionTerms(terms);
  // The derivative cross product is terms[0] t^2 - terms[1] t + terms[2]: the symmetric S
  // inflects at t = 0.5.
  double r[2];
  ASSERT_EQ(SolveQuadraticUnit(terms[0], -terms[1], terms[2], r), 1);
  EXPECT_DOUBLE_EQ(r[0], 0.5);
}

TEST(BezierMerge, TwoHalvesMergeBackIntoTheCubic) {
  const BEZIER whole{{0, 0}, {100, 400}, {700, 460}, {900, 60}};
  BEZIER left = whole.SplitLeft(0.5);
  const BEZIER right = whole.SplitRight(0.5);
  left.MergeWith(right, 1, 1);
  EXPECT_EQ(left.p0, whole.p0);
  EXPECT_EQ(left.p3, whole.p3);
  EXPECT_LE(left.p1.SquaredDistance(whole.p1), 25);
  EXPECT_LE(left.p2.SquaredDistance(whole.p2), 25);
  // A curve continued by a line along its end tangent.
  BEZIER bow{{0, 0}, {0, 50}, {50, 100}, {100, 100}};
  bow.MergeWithLine({{100, 100}, {200, 100}}, 1, 1);
  EXPECT_EQ(bow.p3, (IPOINT{200, 100}));
  EXPECT_EQ(bow.p1.x, 0);
  EXPECT_EQ(bow.p2.y, 100);
}

TEST(Qbezier, BoxesSplitsAndExtremes) {
  const QBEZIER q{{0, 0}, {10, 20}, {20, 0}};
  for (const IRECT& r : {q.Box(), q.Bounds()}) {
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 10);
  }
  EXPECT_EQ(q.ControlBox().bottom, 20);
  const QBEZIER forward = q.Sub(0.25, 0.75), backward = q.Sub(0.75, 0.25);
  EXPECT_EQ(backward.s, forward.e);
  EXPECT_EQ(backward.c, forward.c);
  EXPECT_EQ(backward.e, forward.s);
  EXPECT_EQ(forward.s, QuadPointRounded(q, 0.25));
  EXPECT_EQ(q.SplitLeft(0.5).e, (IPOINT{10, 10}));
  EXPECT_EQ(q.SplitRight(0.5).c, (IPOINT{15, 10}));

  double t1, t2;
  const QBEZIER both{{0, 0}, {10, 10}, {0, 20}};  // x extreme at 0.5; y has none
  both.ExtremeParams(&t1, &t2);
  EXPECT_DOUBLE_EQ(t1, 0.5);
  EXPECT_EQ(t2, -1);
  const QBEZIER same{{0, 0}, {10, 10}, {0, 0}};  // x and y extremes both at 0.5
  same.ExtremeParams(&t1, &t2);
  EXPECT_DOUBLE_EQ(t1, 0.5);
  EXPECT_EQ(t2, -1);
  const QBEZIER apart{{0, 0}, {30, 10}, {10, 0}};  // x at 0.6, y at 0.5: within 0.1
  apart.ExtremeParams(&t1, &t2);
  EXPECT_EQ(t2, -1);
  const QBEZIER two{{0, 0}, {40, 10}, {10, 0}};  // x at 4/7, y at 0.5
  two.ExtremeParams(&t1, &t2);
  EXPECT_EQ(t2, -1);
  const QBEZIER far{{0, 0}, {20, 10}, {-40, 0}};   // x at 0.25, y at 0.5
  far.ExtremeParams(&t1, &t2);
  EXPECT_DOUBLE_EQ(t1, 0.25);
  EXPECT_DOUBLE_EQ(t2, 0.5);
}

TEST(Qbezier, FlatteningAndHits) {
  IPOINT out[kFlattenMaxPoints];
  // Halved first: (0,0)-(1,1)-(2,0), whose controls as a cubic lie on y = 0.
  ASSERT_EQ((QBEZIER{{1, 1}, {3, 3}, {5, 1}}).FlattenHalf(out, 10), 1);
  EXPECT_EQ(out[0], (IPOINT{2, 0}));
  // Halving truncates toward zero.
  ASSERT_EQ((QBEZIER{{-1, -1}, {-3, -3}, {-5, -1}}).FlattenHalf(out, 10), 1);
  EXPECT_EQ(out[0], (IPOINT{-2, 0}));
  const QBEZIER arc{{0, 0}, {500, 1000}, {1000, 0}};
  const int32_t n = arc.FlattenAsCubic(out, 10);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(out[n - 1], arc.e);
  HITRECORD hit;
  hit.Init(500, 498, 4);
  EXPECT_TRUE(arc.HitTest(hit, 40));
  EXPECT_NEAR(hit.t, 0.5, 0.01);
  hit.Init(500, 520, 4);
  EXPECT_FALSE(arc.HitTest(hit, 40));
  // 64-bit squares: a chord of 50,000 units.
  EXPECT_DOUBLE_EQ((QBEZIER{{0, 0}, {1, 1}, {50000, 0}}).ChordLength(), 50000);
  EXPECT_DOUBLE_EQ((QBEZIER{{-40000, 0}, {1, 1}, {0, 30000}}).ChordLength(), 50000);
}

TEST(Qbezier, SplitAtASegmentInDoubledUnits) {
  const QBEZIER arc{{0, 0}, {200, 400}, {400, 0}};  // doubled: (0,0)-(100,200)-(200,0)
  std::vector<std::pair<double, double>> out;
  EXPECT_TRUE(arc.SplitAtSegment([&](double a, double b) { out.push_back({a, b}); }, {{0, 50}, {200, 50}}, 40));
  ASSERT_EQ(out.size(), 3u);
  // y = 400 t (1 - t) in outline units passes 50 at t = 0.5 -+ sqrt(0.125).
  EXPECT_NEAR(out[0].second, 0.5 - std::sqrt(0.125), 0.01);
  EXPECT_NEAR(out[1].second, 0.5 + std::sqrt(0.125), 0.01);
  out.clear();
  EXPECT_FALSE(arc.SplitAtSegment([&](double a, double b) { out.push_back({a, b}); }, {{0, 500}, {200, 500}}, 40));
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
