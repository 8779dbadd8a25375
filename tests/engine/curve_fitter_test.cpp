#include "engine/curve_fitter.h"

#include "segment_recorder.h"

#include <gtest/gtest.h>

#include <cmath>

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
    BEZIER fit = fitter.Fit(t1, t2, 7);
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

TEST(CurveFitter, TwoPointsGiveControlsAtAThirdAlongTheTangents) {
  CURVEFITTER fitter;
  fitter.Start({0, 0});
  fitter.AddPoint({300, 0});
  BEZIER fit = fitter.Fit({0, 1}, {0, 5}, 7);
  EXPECT_EQ(fit.p1, (IPOINT{0, 100}));
  EXPECT_EQ(fit.p2, (IPOINT{300, 100}));
  // Without tangents the controls lie on the chord.
  fit = fitter.Fit({0, 0}, {0, 0}, 7);
  EXPECT_EQ(fit.p1, (IPOINT{100, 0}));
  EXPECT_EQ(fit.p2, (IPOINT{200, 0}));
}

TEST(CurveFitter, StraightMaterialGivesAStraightCurve) {
  CURVEFITTER fitter;
  fitter.Start({0, 0});
  fitter.AddLine({{0, 0}, {500, 500}});
  fitter.AddLine({{500, 500}, {1000, 1000}});
  BEZIER fit = fitter.Fit({1, 1}, {-1, -1}, 4);
  EXPECT_EQ(fit.p1.x, fit.p1.y);
  EXPECT_EQ(fit.p2.x, fit.p2.y);
  EXPECT_GT(fit.p1.x, 0);
  EXPECT_LT(fit.p2.x, 1000);
}

}  // namespace
