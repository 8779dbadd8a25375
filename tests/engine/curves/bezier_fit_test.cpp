#include "engine/curves/bezier_fit.h"

#include "engine/outline/contour.h"
#include "../outline/outline_fixtures.h"
#include "../outline/segment_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using enginetest::SegmentRecorder;

TEST(BezierFit, ShortRunsGetControlsAtTheChordsThirds) {
  // Two points: thirds along the given tangents.
  const DPOINT two[] = {{0, 0}, {300, 0}};
  SegmentRecorder out;
  out.current = {0, 0};
  FitBezierRange(two, 0, 1, {0, 1}, {0, 1}, 1, out);
  ASSERT_EQ(out.pieces.size(), 1u);
  EXPECT_EQ(out.pieces[0].p1, (IPOINT{0, 100}));
  EXPECT_EQ(out.pieces[0].p2, (IPOINT{300, 100}));
  // Three points on a line with tangents along it: a distance beyond 0.7 of the chord is
  // refused for three points, so the thirds stand.
  const DPOINT three[] = {{0, 0}, {10, 0}, {300, 0}};
  SegmentRecorder line;
  FitBezierRange(three, 0, 2, {1, 0}, {-1, 0}, 1000, line);
  ASSERT_EQ(line.pieces.size(), 1u);
  EXPECT_EQ(line.pieces[0].p1, (IPOINT{100, 0}));
  EXPECT_EQ(line.pieces[0].p2, (IPOINT{200, 0}));
}

TEST(BezierFit, DeviationTiesGoToTheLaterPoint) {
  const DPOINT pts[] = {{0, 0}, {10, 5}, {20, 5}, {30, 0}};
  const FITCUBIC flat{{{0, 0}, {10, 0}, {20, 0}, {30, 0}}};
  const std::vector<double> u = {0, 1.0 / 3, 2.0 / 3, 1};
  int32_t split = -1;
  EXPECT_NEAR(MaxFitDeviation(pts, 0, 3, flat, u, &split), 25, 1e-9);
  EXPECT_EQ(split, 2);
  EXPECT_EQ(MaxFitDeviation(pts, 0, 1, flat, u, &split), 0);
  EXPECT_EQ(split, 1);
}

TEST(BezierFit, CoincidentPointsGetEvenParameters) {
  const DPOINT same[] = {{4, 4}, {4, 4}, {4, 4}};
  const std::vector<double> u = ChordParameters(same, 0, 2);
  EXPECT_EQ(u, (std::vector<double>{0, 0.5, 1}));
  SegmentRecorder out;
  FitBezierPath(same, 3, 1, out);  // no division by zero on the way
  for (const BEZIER& b : out.pieces) EXPECT_EQ(b.p3, (IPOINT{4, 4}));
}

TEST(BezierFit, APathOfSamplesIsFittedWithinTheError) {
  std::vector<DPOINT> pts;
  for (int32_t i = 0; i <= 60; ++i) {
    double a = M_PI * i / 60;
    pts.push_back({500 - 500 * std::cos(a), 500 * std::sin(a)});
  }
  SegmentRecorder out;
  out.current = {0, 0};
  FitBezierPath(pts.data(), static_cast<int32_t>(pts.size()), 4, out);
  EXPECT_GE(out.pieces.size(), 2u);  // a half circle needs more than one cubic
  EXPECT_FALSE(out.disconnected);
  EXPECT_EQ(out.current, (IPOINT{1000, 0}));
  EXPECT_LT(out.LargestDistanceFrom([](double t) {
    return DPOINT{500 - 500 * std::cos(M_PI * t), 500 * std::sin(M_PI * t)};
  }), 3.0);
}

TEST(BezierFit, TwoHalvesOfACubicMergeBack) {
  const BEZIER whole{{0, 0}, {50, 200}, {350, 230}, {450, 30}};
  const BEZIER left = whole.SplitLeft(0.5), right = whole.SplitRight(0.5);
  for (int32_t keep : {0, 1}) {
    SCOPED_TRACE(keep);
    BEZIER merged{};
    EXPECT_TRUE(MergeCubicPair(left, right, &merged, keep, keep));
    EXPECT_EQ(merged.p0, whole.p0);
    EXPECT_EQ(merged.p3, whole.p3);
    SegmentRecorder path;
    path.current = merged.p0;
    path.CurveTo(merged);
    // Within the merge's own limit, a squared deviation of 10.
    EXPECT_LT(path.LargestDistanceFrom([&](double t) { return whole.Evaluate(t); }), std::sqrt(10.0));
  }
  // A corner cannot be merged: the output stays as it was.
  const BEZIER up{{0, 0}, {0, 300}, {0, 600}, {0, 900}}, across{{0, 900}, {300, 900}, {600, 900}, {900, 900}};
  BEZIER untouched{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  EXPECT_FALSE(MergeCubicPair(up, across, &untouched, 0, 0));
  EXPECT_EQ(untouched.p0, (IPOINT{1, 2}));
}

TEST(BezierFit, ContoursMoveToTheOriginByTheirCurveExtremes) {
  CONTOUR c(1);
  enginetest::Add(c, NODE_MOVE, {{100, 100}});
  enginetest::Add(c, NODE_CURVE, {{300, 100}, {100, 0}, {300, 0}});  // dips to y = 25
  enginetest::Add(c, NODE_LINE, {{300, 200}});
  MoveContourToOrigin(&c);
  BOUNDS box;
  c.GetBounds(&box, 0);
  EXPECT_EQ(box.xMin, 0);
  EXPECT_EQ(box.yMin, -25);  // the controls lie below the curve's lowest point
  EXPECT_EQ(NODE::Point(c.GetNode(0), 1, 0, 0), (PACKEDPOINT{0, 75}));
  MoveContourToOrigin(nullptr);
}

}  // namespace
