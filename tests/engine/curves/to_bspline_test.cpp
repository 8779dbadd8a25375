#include "engine/curves/to_bspline.h"

#include "engine/outline/contour.h"
#include "engine/curves/curve_converters.h"
#include "engine/outline/simple_iterator.h"
#include "font_glyphs.h"
#include "../outline/outline_fixtures.h"
#include "../outline/segment_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::Add;
using enginetest::SegmentRecorder;

// The points handed on, as "x,y" with a trailing "*" for off-curve ones.
class PointList : public TO_BSPLINE {
public:
  void AddPoint(const IPOINT& p, int32_t onCurve) override {
    points.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + (onCurve ? "" : "*"));
    if (!onCurve) ++offCurve;
  }
  std::vector<std::string> points;
  int32_t offCurve = 0;
};

std::vector<std::string> Convert(const BEZIER& b) {
  PointList l;
  l.Start(b);
  l.AddCubic(b);
  return l.points;
}

using Points = std::vector<std::string>;

// A walk sampled densely, closing segments included.
class SampledPath : public CONTOUR_ITERATOR {
public:
  void Begin() override {}
  void MoveTo(const IPOINT& p, int32_t) override {
    start_ = current_ = ToDPoint(p);
    lines.push_back({current_});
  }
  void QuadTo(const QBEZIER& q, int32_t) override {
    for (int32_t k = 1; k <= kSteps; ++k) lines.back().push_back(q.Evaluate(double(k) / kSteps) * 0.5);
    current_ = ToDPoint(q.e) * 0.5;
  }
  void CurveTo(const BEZIER& b) override {
    for (int32_t k = 1; k <= kSteps; ++k) lines.back().push_back(b.Evaluate(double(k) / kSteps));
    current_ = ToDPoint(b.p3);
  }
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { Straight(ToDPoint(p)); }
  int32_t Close() override {
    Straight(start_);
    return 0;
  }
  int32_t End() override { return 0; }

  // The largest distance from a point of the curve to this path.
  double DistanceFrom(const BEZIER& b) const {
    double worst = 0;
    for (int32_t k = 0; k <= 20; ++k) {
      const DPOINT q = b.Evaluate(k / 20.0);
      double best = 1e300;
      for (const auto& line : lines)
        for (size_t i = 1; i < line.size(); ++i) {
          const DPOINT a = line[i - 1], ab = line[i] - a;
          const double len = ab.Dot(ab), t = len > 0 ? std::clamp((q - a).Dot(ab) / len, 0.0, 1.0) : 0.0;
          const DPOINT d = q - (a + ab * t);
          best = std::min(best, std::sqrt(d.Dot(d)));
        }
      worst = std::max(worst, best);
    }
    return worst;
  }

  std::vector<std::vector<DPOINT>> lines;  // one polyline per contour

private:
  static constexpr int32_t kSteps = 40;
  void Straight(const DPOINT& to) {
    lines.back().push_back(to);
    current_ = to;
  }
  DPOINT start_ = {0, 0}, current_ = {0, 0};
};

TEST(ToBspline, ExamplesOfSingleCubics) {
  // Controls on the end points, or inside the chord: a line.
  EXPECT_EQ(Convert({{0, 0}, {0, 0}, {100, 50}, {100, 50}}), (Points{"0,0", "100,50"}));
  EXPECT_EQ(Convert({{0, 0}, {20, 10}, {60, 30}, {100, 50}}), (Points{"0,0", "100,50"}));
  // A quadratic raised to a cubic: one off-curve point where the end tangents cross.
  EXPECT_EQ(Convert({{0, 0}, {33, 67}, {67, 67}, {100, 0}}), (Points{"0,0", "50,102*", "100,0"}));
  // Parallel end tangents never take one piece.
  PointList s;
  const BEZIER sCurve = {{0, 0}, {300, 0}, {0, 300}, {300, 300}};
  s.Start(sCurve);
  s.AddCubic(sCurve);
  EXPECT_GE(s.offCurve, 2);
  EXPECT_LE(s.offCurve, 10);
  EXPECT_EQ(s.points.back(), "300,300");
  // A flat start: the first half becomes one piece with its control at 0.88 of its last
  // leg, then the second half is converted.
  const BEZIER flat = {{0, 0}, {0, 0}, {0, 400}, {400, 400}};
  const BEZIER h = flat.SplitLeft(0.5);
  const IPOINT control = h.p3 + RoundPoint(ToDPoint(h.p2 - h.p3) * 0.88);
  const Points f = Convert(flat);
  ASSERT_GE(f.size(), 4u);
  EXPECT_EQ(f[1], std::to_string(control.x) + "," + std::to_string(control.y) + "*");
  EXPECT_EQ(f[2], std::to_string(h.p3.x) + "," + std::to_string(h.p3.y));
  EXPECT_EQ(f.back(), "400,400");
  // A start that differs from the last point handed on goes out first; the same start
  // does not go out twice.
  PointList chain;
  chain.Start({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  chain.AddCubic({{0, 0}, {0, 0}, {10, 10}, {10, 10}});
  chain.AddCubic({{10, 10}, {10, 10}, {20, 0}, {20, 0}});
  chain.AddCubic({{5, 5}, {5, 5}, {0, 0}, {0, 0}});
  EXPECT_EQ(chain.points, (Points{"0,0", "10,10", "20,0", "5,5", "0,0"}));
}

TEST(ToBspline, EveryPieceCountTriedOnRandomCubics) {
  std::mt19937 rng(20240707);
  std::uniform_int_distribution<int32_t> coord(-2000, 2000);
  for (int32_t trial = 0; trial < 500; ++trial) {
    const BEZIER b = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                      {coord(rng), coord(rng)}};
    PointList l;
    l.Start(b);
    l.AddCubic(b);
    EXPECT_LE(l.offCurve, 20) << trial;  // two halves of at most ten
    EXPECT_EQ(l.points.back(), std::to_string(b.p3.x) + "," + std::to_string(b.p3.y)) << trial;
  }
}

// All masters of a node together: the same number and kinds of points, each master's own
// points, the ends last.
TEST(ToBspline, MastersConvertTogether) {
  CONTOUR out(2);
  TO_BSPLINE_MM mm(&out);
  const BEZIER arcs[2] = {{{0, 0}, {33, 67}, {67, 67}, {100, 0}}, {{0, 0}, {40, 80}, {80, 80}, {120, 0}}};
  mm.AddCubics(arcs, 2);
  ASSERT_EQ(out.NodeCount(), 2);
  EXPECT_EQ(NODE::Kind(out.GetNode(0)), NODE_OFFCURVE);
  EXPECT_EQ(NODE::Point(out.GetNode(0), 2, 0, 0), (PACKEDPOINT{50, 102}));
  EXPECT_EQ(NODE::Point(out.GetNode(0), 2, 0, 1), (PACKEDPOINT{60, 120}));
  EXPECT_EQ(NODE::Point(out.GetNode(1), 2, 0, 1), (PACKEDPOINT{120, 0}));

  // One master straight, the other curved: both get the curved master's piece count.
  CONTOUR mixed(2);
  TO_BSPLINE_MM m2(&mixed);
  const BEZIER pair[2] = {{{0, 0}, {30, 0}, {70, 0}, {100, 0}}, {{0, 0}, {0, 300}, {300, 300}, {300, 0}}};
  m2.AddCubics(pair, 2);
  EXPECT_GE(mixed.NodeCount(), 2);
  EXPECT_EQ(NODE::Kind(mixed.GetNode(mixed.NodeCount() - 1)), NODE_LINE);

  // Both straight: the ends only.
  CONTOUR lines(2);
  TO_BSPLINE_MM m3(&lines);
  const BEZIER straight[2] = {{{0, 0}, {0, 0}, {100, 0}, {100, 0}}, {{0, 0}, {10, 10}, {20, 20}, {30, 30}}};
  m3.AddCubics(straight, 2);
  EXPECT_EQ(lines.NodeCount(), 1);

  CONTOUR single(1);
  CURVE_TO_BSPLINE nodes(&single);
  nodes.Start(arcs[0]);
  nodes.AddCubic(arcs[0]);
  ASSERT_EQ(single.NodeCount(), 3);
  EXPECT_EQ(NODE::Kind(single.GetNode(1)), NODE_OFFCURVE);
}

// An outline walked through the converter into a sink, with the converter's node map.
struct Splines {
  explicit Splines(const CONTOUR& source) {
    SIMPLE_ITERATOR sink(&out);
    TO_SPLINES_ITERATOR it(&sink, &source);
    source.Iterate(&it, 0, 0, 0);
    map.assign(it.NodeMap(), it.NodeMap() + it.MapCount());
    outCount = it.outCount;
  }
  CONTOUR out{1};
  std::vector<int32_t> map;
  int32_t outCount = 0;
};

TEST(ToSplinesIterator, LinesPassAndTheClosingNodeMapsOntoTheMove) {
  CONTOUR c(1);
  Add(c, NODE_MOVE, {{0, 0}});
  Add(c, NODE_LINE, {{100, 0}});
  Add(c, NODE_LINE, {{100, 100}});
  Add(c, NODE_LINE, {{0, 0}});  // an explicit closing line
  Splines s(c);
  EXPECT_EQ(s.out.NodeCount(), 3);
  EXPECT_EQ(s.map, (std::vector<int32_t>{0, 1, 2, 0, 3, 4}));
  EXPECT_EQ(s.outCount, 5);

  // A straight cubic becomes one line node: the nodes after it keep their places.
  CONTOUR straight(1);
  Add(straight, NODE_MOVE, {{0, 0}});
  Add(straight, NODE_CURVE, {{100, 0}, {30, 0}, {60, 0}});
  Add(straight, NODE_LINE, {{100, 100}});
  Splines t(straight);
  EXPECT_EQ(t.out.NodeCount(), 3);
  EXPECT_EQ(t.map, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// Letters of a cubic font: every on-curve source node maps onto an output node at the same
// place, the map never points past the output, and the quadratic outline converted back to
// cubics stays within the tolerance of the letter.
TEST(ToSplinesIterator, NodeMapsNameTheNodesWrittenAndTheShapeSurvivesTheRoundTrip) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  fontglyphs::FONTGLYPHS fonts;
  ASSERT_TRUE(fonts.Open(fontglyphs::kCubicFont));
  for (const char* ch = fontglyphs::kLetters; *ch; ++ch) {
    CONTOUR glyph(1);
    ASSERT_TRUE(fonts.Append(static_cast<uint8_t>(*ch), glyph));
    Splines s(glyph);
    EXPECT_FALSE(s.out.HasCurves()) << *ch;
    ASSERT_EQ(static_cast<int32_t>(s.map.size()), glyph.NodeCount() + 2) << *ch;
    for (int32_t i = 0; i < glyph.NodeCount(); ++i) {
      ASSERT_GE(s.map[i], 0) << *ch << " " << i;
      ASSERT_LT(s.map[i], s.out.NodeCount()) << *ch << " " << i;
      EXPECT_EQ(NODE::Point(s.out.GetNode(s.map[i]), 1, 0, 0), NODE::Point(glyph.GetNode(i), 1, 0, 0))
          << *ch << " node " << i;
    }
    EXPECT_EQ(s.map[glyph.NodeCount()], s.out.NodeCount()) << *ch;

    CONTOUR back(1);
    {
      SIMPLE_ITERATOR sink(&back);
      TO_CURVES_ITERATOR curves(&sink, nullptr);
      s.out.Iterate(&curves, 0, 0, 0);
    }
    SegmentRecorder original;
    glyph.Iterate(&original, 0, 0, 0);
    SampledPath quadratics, roundTrip;
    s.out.Iterate(&quadratics, 0, 0, 0);
    back.Iterate(&roundTrip, 0, 0, 0);
    // Each original segment stays near the quadratics and near the cubics fitted back.
    for (const BEZIER& b : original.pieces) {
      EXPECT_LT(quadratics.DistanceFrom(b), 1.5) << *ch;
      EXPECT_LT(roundTrip.DistanceFrom(b), 3.0) << *ch;
    }
  }
}

// fontTools' cu2qu converts the same cubics, those of letters of four faces of a cubic
// font family, at a largest error of sqrt 2: ours stay about as close, in a comparable
// number of pieces.
TEST(ToBspline, AgreesWithCu2qu) {
  LUMI_REQUIRE_PYTHON("fontTools.cu2qu");
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  std::vector<BEZIER> cubics;
  fontglyphs::FONTGLYPHS fonts;
  for (const char* face : {"NimbusRoman-Regular", "NimbusSans-Bold", "URWBookman-LightItalic", "C059-Roman"}) {
    if (!fonts.Open((std::string("/usr/share/fonts/opentype/urw-base35/") + face + ".otf").c_str())) continue;
    for (const char* ch = fontglyphs::kLetters; *ch; ++ch) {
      CONTOUR glyph(1);
      fonts.Append(static_cast<uint8_t>(*ch), glyph);
      SegmentRecorder r;
      glyph.Iterate(&r, 0, 0, 0);
      for (const BEZIER& b : r.pieces)
        if (b.p1 != b.p0 || b.p2 != b.p3) cubics.push_back(b);
    }
  }
  ASSERT_FALSE(cubics.empty());
  std::string input;
  int64_t ourPieces = 0;
  double ourWorst = 0;
  for (const BEZIER& b : cubics) {
    SegmentRecorder quads;
    TO_SPLINES_HELPER helper(&quads);
    helper.StartCurve(b);
    helper.AddCubic(b);
    ourPieces += quads.Count('Q');
    SampledPath path;
    path.MoveTo(b.p0, 0);
    // The helper's quadratics, replayed into the sampler.
    for (const std::string& e : quads.events) {
      int32_t v[6];
      if (e[0] == 'Q' && std::sscanf(e.c_str(), "Q %d,%d %d,%d %d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
        path.QuadTo({{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}}, 0);
      else if (e[0] == 'L' && std::sscanf(e.c_str(), "L %d,%d", &v[0], &v[1]) == 2)
        path.LineTo({v[0], v[1]});
    }
    ourWorst = std::max(ourWorst, path.DistanceFrom(b));
    input += std::to_string(b.p0.x) + " " + std::to_string(b.p0.y) + " " + std::to_string(b.p1.x) + " " +
             std::to_string(b.p1.y) + " " + std::to_string(b.p2.x) + " " + std::to_string(b.p2.y) + " " +
             std::to_string(b.p3.x) + " " + std::to_string(b.p3.y) + "\n";
  }
  const auto reply = lumitest::RunPython(R"(
import sys, math
from fontTools.cu2qu import curve_to_quadratic
from fontTools.misc.bezierTools import splitQuadraticAtT, calcQuadraticPoints
pieces = 0
worst = 0.0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    c = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])]
    q = curve_to_quadratic(c, math.sqrt(2))
    pieces += len(q) - 2
    # Their spline sampled, and the cubic's largest distance from it.
    pts = []
    on = [q[0]] + [((q[i][0] + q[i+1][0]) / 2, (q[i][1] + q[i+1][1]) / 2) for i in range(1, len(q) - 2)] + [q[-1]]
    for i in range(len(q) - 2):
        s, k, e = on[i], q[i + 1], on[i + 1]
        for n in range(41):
            t = n / 40.0; u = 1 - t
            pts.append((u*u*s[0] + 2*t*u*k[0] + t*t*e[0], u*u*s[1] + 2*t*u*k[1] + t*t*e[1]))
    for n in range(21):
        t = n / 20.0; u = 1 - t
        x = u*u*u*c[0][0] + 3*u*u*t*c[1][0] + 3*u*t*t*c[2][0] + t*t*t*c[3][0]
        y = u*u*u*c[0][1] + 3*u*u*t*c[1][1] + 3*u*t*t*c[2][1] + t*t*t*c[3][1]
        best = 1e300
        for i in range(1, len(pts)):
            (ax, ay), (bx, by) = pts[i - 1], pts[i]
            dx, dy = bx - ax, by - ay
            l = dx * dx + dy * dy
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / l)) if l else 0.0
            best = min(best, math.hypot(ax + t * dx - x, ay + t * dy - y))
        worst = max(worst, best)
print(pieces, worst)
)", {}, input);
  ASSERT_TRUE(reply);
  std::istringstream answer(*reply);
  int64_t theirPieces = 0;
  double theirWorst = 0;
  answer >> theirPieces >> theirWorst;
  std::printf("%zu cubics: ours %lld pieces, largest sampled deviation %.3f; cu2qu %lld pieces, %.3f\n",
              cubics.size(), static_cast<long long>(ourPieces), ourWorst, static_cast<long long>(theirPieces),
              theirWorst);
  EXPECT_LT(ourWorst, 1.5);
  EXPECT_LE(ourPieces, theirPieces * 3 / 2);
}

}  // namespace
