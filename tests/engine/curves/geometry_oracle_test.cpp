// Outside oracles for the segment geometry: fontTools' bezierTools for boxes, splits, roots
// and arc lengths, shapely for the extent of a flattened glyph at a height. The curves are
// random ones and the letters of a cubic and a quadratic font loaded with FreeType.

#include "engine/outline/contour.h"
#include "engine/core/rects.h"
#include "engine/outline/render_iterators.h"
#include "engine/outline/segments.h"
#include "font_glyphs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Collects the curves of a walk in outline units (quadratics halved back).
class CurveCollector : public CONTOUR_ITERATOR {
public:
  void Begin() override {}
  void MoveTo(const IPOINT&, int32_t) override {}
  // The walk hands quadratics over in doubled units, so halving gives whole outline units, the
  // same scale as the cubics next to them.
  void QuadTo(const QBEZIER& q, int32_t) override { quads.push_back({q.s / 2, q.c / 2, q.e / 2}); }
  void CurveTo(const BEZIER& b) override { cubics.push_back(b); }
  void Line(const ILINE&) override {}
  void LineTo(const IPOINT&) override {}
  int32_t Close() override { return 0; }
  int32_t End() override { return 0; }

  std::vector<BEZIER> cubics;
  std::vector<QBEZIER> quads;
};

// The rings of a flattened walk.
class RingCollector : public CONTOUR_ITERATOR {
public:
  void Begin() override {}
  // Each move opens a new ring holding its own point. LineTo appends to the last ring, so a walk
  // must move before it draws.
  void MoveTo(const IPOINT& p, int32_t) override { rings.push_back({p}); }
  void QuadTo(const QBEZIER&, int32_t) override {}
  // Curves are dropped here, so a walk has to pass through RENDER_CONTOUR_ITERATOR first, which
  // turns them into lines.
  void CurveTo(const BEZIER&) override {}
  void Line(const ILINE& l) override { LineTo(l.end); }
  void LineTo(const IPOINT& p) override { rings.back().push_back(p); }
  int32_t Close() override { return 0; }
  int32_t End() override { return 0; }

  // The rings stay open: Close adds no point, and the shapely script repeats the first point to
  // complete each one.
  std::vector<std::vector<IPOINT>> rings;
};

// A letter with the label that failure messages print, the font path followed by the quoted
// character. It owns its outline.
struct Glyph {
  std::string what;
  std::unique_ptr<CONTOUR> outline;
};

// A font that does not open and a letter that fails to load or has no nodes are passed over, so
// the list can be short or even empty. Both tests therefore check how much they got.
std::vector<Glyph> FontGlyphs() {
  std::vector<Glyph> glyphs;
  fontglyphs::FONTGLYPHS fonts;
  for (const char* path : {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont}) {
    if (!fonts.Open(path)) continue;
    for (const char* c = fontglyphs::kLetters; *c; ++c) {
      auto outline = std::make_unique<CONTOUR>(1);
      if (fonts.Append(static_cast<uint8_t>(*c), *outline) && outline->NodeCount() > 0)
        glyphs.push_back({std::string(path) + " '" + *c + "'", std::move(outline)});
    }
  }
  return glyphs;
}

// Each input line is a kind letter and its numbers, and each gives one output row in the same
// order. A 'C' row has 21 numbers: four bounds, the eight points of the two pieces as x y pairs,
// and the length. A 'Q' row has the four bounds. The other kind gives the number of distinct roots
// and then the roots in rising order, where the set merges a double root into one.
const char* const kBezierTools = R"(
import sys
from fontTools.misc.bezierTools import (calcCubicBounds, calcQuadraticBounds, splitCubicAtT,
                                         solveQuadratic, calcCubicArcLength)
out = []
for line in sys.stdin:
    f = line.split()
    v = [float(x) for x in f[1:]]
    if f[0] == 'C':
        p = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])]
        parts = splitCubicAtT(*p, v[8])
        row = list(calcCubicBounds(*p)) + [c for part in parts for pt in part for c in pt]
        row.append(calcCubicArcLength(*p, tolerance=0.0001))
    elif f[0] == 'Q':
        row = list(calcQuadraticBounds((v[0], v[1]), (v[2], v[3]), (v[4], v[5])))
    else:
        roots = sorted(set(solveQuadratic(v[0], v[1], v[2])))
        row = [len(roots)] + roots
    out.append(' '.join(repr(x) for x in row))
print('\n'.join(out))
)";

// The box rounds outward to whole units: floor of the minima, ceiling of the maxima.
void ExpectOutwardBox(const IRECT& ours, const double* exact, const std::string& what) {
  // The exact bounds come as xMin, yMin, xMax, yMax, so an axis finds its maximum two places after
  // its minimum. For an exact range of 3.4 to 7.2 only 3 and 8 pass. The 1e-7 absorbs
  // floating-point error when an extreme falls on a whole number.
  const double lo[2] = {double(ours.left), double(ours.top)}, hi[2] = {double(ours.right), double(ours.bottom)};
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_LE(lo[axis], exact[axis] + 1e-7) << what;
    EXPECT_GT(lo[axis], exact[axis] - 1 - 1e-7) << what;
    EXPECT_GE(hi[axis], exact[2 + axis] - 1e-7) << what;
    EXPECT_LT(hi[axis], exact[2 + axis] + 1 + 1e-7) << what;
  }
}

TEST(GeometryOracle, BezierToolsAgreeOnBoxesSplitsRootsAndLengths) {
  LUMI_REQUIRE_PYTHON("fontTools");
  std::vector<BEZIER> cubics;
  std::vector<QBEZIER> quads;
  // One seeded generator feeds the curves, then the cut parameters, then the equations. Changing
  // how many values an earlier step draws changes all the later ones.
  std::mt19937 rng(209);
  std::uniform_int_distribution<int32_t> c(-3000, 3000);
  for (int32_t i = 0; i < 300; ++i) {
    cubics.push_back({{c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}});
    quads.push_back({{c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}});
  }
  // Counted apart from the random curves, so that the 600 of those cannot hide fonts that gave
  // nothing. Without the fonts the count stays 0 and the expectation after the loop fails, but the
  // comparison still runs.
  size_t fromFonts = 0;
  if (fontglyphs::Available()) {
    for (const Glyph& g : FontGlyphs()) {
      CurveCollector curves;
      g.outline->Iterate(&curves, 0, 0, 0);
      cubics.insert(cubics.end(), curves.cubics.begin(), curves.cubics.end());
      quads.insert(quads.end(), curves.quads.begin(), curves.quads.end());
      fromFonts += curves.cubics.size() + curves.quads.size();
    }
  }
  EXPECT_GT(fromFonts, 200u) << "the fonts' curves";
  // Cuts keep away from 0 and 1, so both pieces hold a real share of the curve.
  std::uniform_real_distribution<double> t01(0.02, 0.98), coefficient(-50, 50);
  std::vector<double> ts;
  std::vector<std::array<double, 3>> equations;
  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged, so Python works with the
  // very parameters and coefficients used here.
  input.precision(17);
  for (const BEZIER& b : cubics) {
    ts.push_back(t01(rng));
    input << "C " << b.p0.x << ' ' << b.p0.y << ' ' << b.p1.x << ' ' << b.p1.y << ' ' << b.p2.x << ' ' << b.p2.y << ' '
          << b.p3.x << ' ' << b.p3.y << ' ' << ts.back() << '\n';
  }
  for (const QBEZIER& q : quads)
    input << "Q " << q.s.x << ' ' << q.s.y << ' ' << q.c.x << ' ' << q.c.y << ' ' << q.e.x << ' ' << q.e.y << '\n';
  for (int32_t i = 0; i < 300; ++i) {
    equations.push_back({coefficient(rng), coefficient(rng), coefficient(rng)});
    // With i = 0, 10, 20 and so on, 30 of the 300 equations have no square term and at most one
    // root.
    if (i % 10 == 0) equations.back()[0] = 0;  // linear ones too
    input << "R " << equations.back()[0] << ' ' << equations.back()[1] << ' ' << equations.back()[2] << '\n';
  }
  const auto output = lumitest::RunPython(kBezierTools, {}, input.str());
  ASSERT_TRUE(output.has_value());
  const auto rows = lumitest::NumberRows(*output);
  ASSERT_EQ(rows.size(), cubics.size() + quads.size() + equations.size());
  // This index runs on through the three loops below, which must take cubics, quadratics and
  // equations in the order they were written.
  size_t r = 0;
  for (size_t i = 0; i < cubics.size(); ++i, ++r) {
    const BEZIER& b = cubics[i];
    const auto& row = rows[r];
    ASSERT_EQ(row.size(), 21u);
    const std::string what = "cubic " + std::to_string(i);
    ExpectOutwardBox(b.Bounds(), row.data(), what);
    // The pieces' points lie within rounding of the exact ones: a control is rounded relative
    // to the rounded cut point, so it may stray by a unit.
    const BEZIER left = b.SplitLeft(ts[i]), right = b.SplitRight(ts[i]);
    // Same order as the script's row: point k has its x at 4 + 2k and its y at 5 + 2k, so the last
    // point ends at 19 and the length sits at 20.
    const IPOINT ours[8] = {left.p0, left.p1, left.p2, left.p3, right.p0, right.p1, right.p2, right.p3};
    for (int32_t k = 0; k < 8; ++k) {
      EXPECT_NEAR(ours[k].x, row[4 + 2 * k], 1.0) << what << " point " << k;
      EXPECT_NEAR(ours[k].y, row[5 + 2 * k], 1.0) << what << " point " << k;
    }
    // The tolerance is relative, with a floor for short curves: a length of 1000 may differ by
    // 1.001.
    EXPECT_NEAR(b.ArcLength(400), row[20], 1e-3 * (1 + row[20])) << what;
  }
  for (size_t i = 0; i < quads.size(); ++i, ++r) ExpectOutwardBox(quads[i].Bounds(), rows[r].data(), "quadratic " + std::to_string(i));
  for (size_t i = 0; i < equations.size(); ++i, ++r) {
    const auto& [a, b, c2] = equations[i];
    double roots[2];
    const int32_t n = SolveQuadratic(a, b, c2, roots);
    const auto& row = rows[r];
    // The script reports a double root once, so two equal roots count as one here too.
    const int32_t distinct = n == 2 && roots[0] == roots[1] ? 1 : n;
    // A wrong count has to stop the test, since the loop below reads that many roots from the row.
    // It compares them by position, so SolveQuadratic must return them in rising order.
    ASSERT_EQ(distinct, int32_t(row[0])) << a << " " << b << " " << c2;
    for (int32_t k = 0; k < distinct; ++k)
      EXPECT_NEAR(roots[k], row[1 + k], 1e-9 * (1 + std::fabs(row[1 + k]))) << a << " " << b << " " << c2;
  }
}

// Each glyph arrives as a ring count, one line of x y pairs per ring and one line of heights. Its
// answer is one row with the least and greatest x of the outline at each height, or None twice
// where nothing is cut. The cutting line runs 10 units past both sides, so it spans the whole
// outline.
const char* const kShapely = R"(
import sys
from shapely.geometry import LineString, MultiLineString
lines = sys.stdin.read().split('\n')
out = []
i = 0
while i < len(lines) and lines[i]:
    rings = []
    count = int(lines[i]); i += 1
    for _ in range(count):
        v = [float(x) for x in lines[i].split()]; i += 1
        pts = list(zip(v[0::2], v[1::2]))
        rings.append(pts + [pts[0]])
    heights = [float(x) for x in lines[i].split()]; i += 1
    boundary = MultiLineString(rings)
    x0, _, x1, _ = boundary.bounds
    row = []
    for y in heights:
        cut = boundary.intersection(LineString([(x0 - 10, y), (x1 + 10, y)]))
        row += ['None', 'None'] if cut.is_empty else [repr(cut.bounds[0]), repr(cut.bounds[2])]
    out.append(' '.join(row))
print('\n'.join(out))
)";

TEST(GeometryOracle, BarExtentsAgreeWithShapely) {
  LUMI_REQUIRE_PYTHON("shapely");
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts not installed: fonts-urw-base35, fonts-dejavu-core";
  const std::vector<Glyph> glyphs = FontGlyphs();
  ASSERT_GE(glyphs.size(), 20u);
  std::ostringstream input;
  std::vector<std::vector<int32_t>> heights;
  for (const Glyph& g : glyphs) {
    RingCollector rings;
    // The same flattening feeds both sides of the comparison, so only the extents are under test
    // and not how closely lines follow the curves.
    RENDER_CONTOUR_ITERATOR flatten(&rings);
    g.outline->Iterate(&flatten, 0, 0, 0);
    BOUNDS box;
    g.outline->GetBounds(&box, 0);
    heights.emplace_back();
    // Steps of an eleventh of the height, starting one below the box and ending one above it, so
    // that misses are tested as well. A box from 0 to 1100 gives -100, 0, 100 and so on up to
    // 1200.
    for (int32_t k = -1; k <= 12; ++k) heights.back().push_back(box.yMin + (box.yMax - box.yMin) * k / 11);
    heights.back().push_back(box.yMin);
    heights.back().push_back(box.yMax);
    input << rings.rings.size() << '\n';
    for (const auto& ring : rings.rings) {
      for (const IPOINT& p : ring) input << p.x << ' ' << p.y << ' ';
      input << '\n';
    }
    for (int32_t y : heights.back()) input << y << ' ';
    input << '\n';
  }
  const auto output = lumitest::RunPython(kShapely, {}, input.str());
  ASSERT_TRUE(output.has_value());
  const auto rows = lumitest::NumberRows(*output);
  ASSERT_EQ(rows.size(), glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (size_t k = 0; k < heights[i].size(); ++k) {
      const int32_t y = heights[i][k];
      // A new iterator for each height, because it gathers the crossings of one walk at one y.
      BAR_ITERATOR bar(y);
      RENDER_CONTOUR_ITERATOR flatten(&bar);
      glyphs[i].outline->Iterate(&flatten, 0, 0, 0);
      const double lo = rows[i][2 * k], hi = rows[i][2 * k + 1];
      SCOPED_TRACE(glyphs[i].what + " at y " + std::to_string(y));
      // The script's None is read as NaN. The outline must then report no crossing, and its
      // extents are not looked at.
      if (std::isnan(lo)) {
        EXPECT_FALSE(bar.Crossed());
        continue;
      }
      ASSERT_TRUE(bar.Crossed());
      EXPECT_NEAR(bar.minX, lo, 1.0);
      EXPECT_NEAR(bar.maxX, hi, 1.0);
    }
  }
}

}  // namespace
