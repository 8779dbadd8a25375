#include "engine/curves/curve_fitter.h"
#include "engine/curves/dbezier.h"
#include "foundation/memhandle.h"

#include "../outline/segment_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// The two halves of a cubic, split at t = 1/2.
void Halves(const DPOINT c[4], DPOINT left[4], DPOINT right[4]) {
  DPOINT a = (c[0] + c[1]) * 0.5, b = (c[1] + c[2]) * 0.5, d = (c[2] + c[3]) * 0.5;
  DPOINT ab = (a + b) * 0.5, bd = (b + d) * 0.5, mid = (ab + bd) * 0.5;
  left[0] = c[0], left[1] = a, left[2] = ab, left[3] = mid;
  right[0] = mid, right[1] = bd, right[2] = d, right[3] = c[3];
}

double Gap(const IPOINT& a, const DPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A cubic cut in two and fed back as material comes out as itself: with its tangents given
// its controls come back, and with them left free its shape does.
TEST(CurveFitter, TheHalvesOfACubicFitBackIntoIt) {
  const DPOINT cubic[4] = {{0, 0}, {120, 400}, {700, 460}, {900, 60}};
  DPOINT left[4], right[4];
  Halves(cubic, left, right);
  for (bool tangents : {true, false}) {
    SCOPED_TRACE(tangents);
    CURVEFITTER fitter;
    fitter.Start(cubic[0]);
    fitter.AddCurve(left);
    fitter.AddCurve(right);
    DPOINT t1 = tangents ? cubic[1] - cubic[0] : DPOINT{0, 0};
    DPOINT t2 = tangents ? cubic[2] - cubic[3] : DPOINT{0, 0};
    BEZIER fit;
    fitter.FitCurve(&fit, t1, t2, 7);
    EXPECT_EQ(fit.p0, (IPOINT{0, 0}));
    EXPECT_EQ(fit.p3, (IPOINT{900, 60}));
    enginetest::SegmentRecorder path;
    path.current = fit.p0;
    path.CurveTo(fit);
    EXPECT_LT(path.LargestDistanceFrom([&](double t) {
      double u = 1 - t;
      return cubic[0] * (u * u * u) + cubic[1] * (3 * u * u * t) + cubic[2] * (3 * u * t * t) + cubic[3] * (t * t * t);
    }), 1.0);
    if (tangents) {
      EXPECT_LT(Gap(fit.p1, cubic[1]), 1.5);
      EXPECT_LT(Gap(fit.p2, cubic[2]), 1.5);
    }
  }
}

// A straight piece is its own cubic with controls at its thirds; tangents across it leave
// nothing to gain from moving the controls off the ends.
TEST(CurveFitter, StraightPiecesKeepTheirThirds) {
  CURVEFITTER fitter;
  BEZIER fit;
  fitter.Start({0, 0});
  fitter.AddPoint({300, 0});
  EXPECT_DOUBLE_EQ(fitter.FitCurve(&fit, {0, 0}, {0, 0}, 7), 0);
  EXPECT_EQ(fit.p1, (IPOINT{100, 0}));
  EXPECT_EQ(fit.p2, (IPOINT{200, 0}));
  fitter.Start({0, 0});
  fitter.AddPoint({300, 0});
  fitter.FitCurve(&fit, {0, 1}, {0, 5}, 7);
  EXPECT_EQ(fit.p1, (IPOINT{0, 0}));
  EXPECT_EQ(fit.p2, (IPOINT{300, 0}));
  // Nothing collected: the ends alone.
  fitter.Start({4, 4});
  EXPECT_DOUBLE_EQ(fitter.FitCurve(&fit, {0, 0}, {0, 0}, 7), 0);
  EXPECT_EQ(fit.p2, (IPOINT{4, 4}));
}

// The material of a known cubic comes back as that cubic: whole, exactly from the sums; cut
// into pieces or sampled, in shape once the parameters have been refined onto the curve.
TEST(CurveFitter, KnownCubicMaterialGivesTheCubicBack) {
  const BEZIER cubic{{0, 0}, {150, 420}, {680, 500}, {900, 40}};
  CURVEFITTER fitter;
  fitter.Start(ToDPoint(cubic.p0));
  fitter.AddCurve(cubic);
  BEZIER fit;
  EXPECT_LT(fitter.FitCurve(&fit, {0, 0}, {0, 0}, 0), 1e-3);
  EXPECT_EQ(fit.p1, cubic.p1);
  EXPECT_EQ(fit.p2, cubic.p2);

  auto shapeGap = [&](const BEZIER& b) {
    enginetest::SegmentRecorder path;
    path.current = b.p0;
    path.CurveTo(b);
    return path.LargestDistanceFrom([&](double t) { return cubic.Evaluate(t); });
  };
  const DBEZIER exact = DBEZIER::From(cubic);
  fitter.Start(ToDPoint(cubic.p0));
  for (int32_t i = 0; i < 8; ++i) fitter.AddCurve(exact.Part(i / 8.0, (i + 1) / 8.0).p);
  fitter.FitCurve(&fit, {0, 0}, {0, 0}, 30);
  EXPECT_LT(shapeGap(fit), 3.0);
  fitter.Start(ToDPoint(cubic.p0));
  for (int32_t i = 1; i <= 64; ++i) fitter.AddPoint(cubic.Evaluate(i / 64.0));
  fitter.FitCurve(&fit, {0, 0}, {0, 0}, 30);
  EXPECT_LT(shapeGap(fit), 3.0);
}

TEST(CurveFitter, StraightMaterialGivesAStraightCurve) {
  CURVEFITTER fitter;
  fitter.Start({0, 0});
  fitter.AddVector({{0, 0}, {500, 500}});
  fitter.AddVector({{500, 500}, {1000, 1000}});
  BEZIER fit;
  fitter.FitCurve(&fit, {1, 1}, {-1, -1}, 4);
  EXPECT_EQ(fit.p1.x, fit.p1.y);
  EXPECT_EQ(fit.p2.x, fit.p2.y);
  EXPECT_GT(fit.p1.x, 0);
  EXPECT_LT(fit.p2.x, 1000);
}

// When the pool cannot open its second block the stored pieces are dropped and the fit goes
// on from the sums: exactly the fit without refinements, within about one percent of
// the material's span.
TEST(CurveFitter, WithoutRoomForThePiecesTheSumsStillFit) {
  const BEZIER cubic{{0, 0}, {150, 420}, {680, 500}, {900, 40}};
  struct Result {
    BEZIER fit;
    double error;
  };
  const int32_t blocksBefore = BlockPoolBlocks();
  // 160 points fill more than one block; the limit set halfway fails the second.
  auto fitPoints = [&](int32_t iterations, bool failHalfway) {
    CURVEFITTER fitter;
    fitter.Start(ToDPoint(cubic.p0));
    for (int32_t i = 1; i <= 160; ++i) {
      if (failHalfway && i == 80) SetBlockAllocationLimitForTesting(64);
      fitter.AddPoint(cubic.Evaluate(i / 160.0));
    }
    SetBlockAllocationLimitForTesting(SIZE_MAX);
    EXPECT_EQ(BlockPoolBlocks() - blocksBefore, failHalfway ? 0 : 2);
    Result r;
    r.error = fitter.FitCurve(&r.fit, {0, 0}, {0, 0}, iterations);
    return r;
  };
  const Result sumsOnly = fitPoints(0, false), failed = fitPoints(30, true);
  EXPECT_EQ(failed.fit.p1, sumsOnly.fit.p1);
  EXPECT_EQ(failed.fit.p2, sumsOnly.fit.p2);
  EXPECT_DOUBLE_EQ(failed.error, sumsOnly.error);
  EXPECT_EQ(failed.fit.p0, cubic.p0);
  EXPECT_EQ(failed.fit.p3, cubic.p3);
  enginetest::SegmentRecorder path;
  path.current = failed.fit.p0;
  path.CurveTo(failed.fit);
  EXPECT_LT(path.LargestDistanceFrom([&](double t) { return cubic.Evaluate(t); }), 12.0);  // 10.6
}

}  // namespace
