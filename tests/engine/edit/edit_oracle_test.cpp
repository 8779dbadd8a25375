// Outside oracles for the editing view: fontTools' curve tools for the points and normals of
// EvaluateSegment, shapely's distances for FindNearestContour, and fontTools' control-point
// bounds behind a TransformPen for the boxes of glyphs with scaled components.

#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/curves/polygonize.h"
#include "engine/outline/segments.h"
#include "../outline/outline_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

using enginetest::Add;

// Each input row is a kind, the control points in path order and the parameter t. Splitting there
// puts the curve point at the end of the left part, and the control point just before it gives the
// direction of travel. The normal is that direction turned clockwise and scaled to length 1:
// travel along (1, 0) gives (0, -1). Printing with %r keeps the full precision of the doubles.
const char* const kSegmentOracle = R"(
import sys, math
from fontTools.misc.bezierTools import splitCubicAtT, splitQuadraticAtT
out = []
for line in sys.stdin:
    f = line.split()
    v = [float(x) for x in f[1:]]
    t = v[-1]
    if f[0] == 'C':
        left, _ = splitCubicAtT((v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7]), t)
        before = left[2]
    else:
        left, _ = splitQuadraticAtT((v[0], v[1]), (v[2], v[3]), (v[4], v[5]), t)
        before = left[1]
    at = left[-1]
    dx, dy = at[0] - before[0], at[1] - before[1]
    n = math.hypot(dx, dy)
    out.append('%r %r %r %r' % (at[0], at[1], dy / n, -dx / n))
print('\n'.join(out))
)";

// Every glyph supplies one cubic and one quadratic query. All queries go to Python in a single
// run, so row i of the answer belongs to cases[i] only while input lines and cases are added in
// the same order.
TEST(EditOracle, EvaluateSegmentAgreesWithBezierTools) {
  LUMI_REQUIRE_PYTHON("fontTools.misc.bezierTools");
  std::mt19937 rng(111);
  std::uniform_int_distribution<int32_t> c(-3000, 3000);
  // The ends are kept out: at t = 0 the split point falls on the control point before it, and the
  // oracle would divide by a zero length.
  std::uniform_real_distribution<double> parameter(0.05, 0.95);
  // Braces evaluate their elements left to right, so x is always drawn before y and the seed fixes
  // the outlines.
  auto point = [&] { return PACKEDPOINT{int16_t(c(rng)), int16_t(c(rng))}; };
  struct Case {
    // Borrowed from glyphs, which must outlive the cases. Growth of that vector moves the
    // unique_ptrs, not the glyphs they point to.
    GLYPH* glyph;
    int32_t node;
    double t;
  };
  std::vector<std::unique_ptr<GLYPH>> glyphs;
  std::vector<Case> cases;
  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged, so both sides evaluate at
  // exactly the same t.
  input.precision(17);
  for (int32_t k = 0; k < 300; ++k) {
    auto g = std::make_unique<GLYPH>(1);
    const PACKEDPOINT p0 = point(), a = point(), b = point(), p3 = point(), q = point(), e = point();
    Add(*g, NODE_MOVE, {p0});
    // A curve node takes its end point first and then the two controls, while the oracle's row
    // wants path order: p0, a, b, p3.
    Add(*g, NODE_CURVE, {p3, a, b});
    // The off-curve point and the line node after it form one quadratic from p3 through q to e,
    // which is why the second case asks for node 2.
    Add(*g, NODE_OFFCURVE, {q});
    Add(*g, NODE_LINE, {e});
    const double t1 = parameter(rng), t2 = parameter(rng);
    input << "C " << p0.x << ' ' << p0.y << ' ' << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << ' ' << p3.x << ' '
          << p3.y << ' ' << t1 << '\n';
    input << "Q " << p3.x << ' ' << p3.y << ' ' << q.x << ' ' << q.y << ' ' << e.x << ' ' << e.y << ' ' << t2 << '\n';
    cases.push_back({g.get(), 1, t1});
    cases.push_back({g.get(), 2, t2});
    glyphs.push_back(std::move(g));
  }
  const auto output = lumitest::RunPython(kSegmentOracle, {}, input.str());
  ASSERT_TRUE(output.has_value());
  const auto rows = lumitest::NumberRows(*output);
  ASSERT_EQ(rows.size(), cases.size());
  MASTERVIEW view(0, nullptr);
  for (size_t i = 0; i < cases.size(); ++i) {
    PACKEDPOINT p;
    DPOINT normal;
    cases[i].glyph->EvaluateSegment(&p, view, cases[i].node, 0, cases[i].t, &normal);
    // The returned point has whole coordinates, so rounding alone may move it half a unit. The
    // normal is held to 1e-9, which it could not meet if it were derived from the rounded point.
    EXPECT_LE(std::fabs(p.x - rows[i][0]), 0.5 + 1e-9) << i;
    EXPECT_LE(std::fabs(p.y - rows[i][1]), 0.5 + 1e-9) << i;
    EXPECT_NEAR(normal.x, rows[i][2], 1e-9) << i;
    EXPECT_NEAR(normal.y, rows[i][3], 1e-9) << i;
  }
}

// The input is the number of polygons, one line of coordinates for each, then one query per line.
// A polygon of one point becomes a Point because a LineString needs at least two. The answers are
// squared distances, in polygon order.
const char* const kNearestOracle = R"(
import sys
from shapely.geometry import LineString, Point
lines = sys.stdin.read().split('\n')
polygons = []
i = 0
n = int(lines[i]); i += 1
for _ in range(n):
    coords = [float(x) for x in lines[i].split()]; i += 1
    pts = list(zip(coords[0::2], coords[1::2]))
    polygons.append(Point(pts[0]) if len(pts) == 1 else LineString(pts))
out = []
while i < len(lines) and lines[i]:
    x, y = (float(v) for v in lines[i].split()); i += 1
    out.append(' '.join(repr(p.distance(Point(x, y)) ** 2) for p in polygons))
print('\n'.join(out))
)";

// Shapely measures to the polygons the engine itself flattened, so a mismatch points at the search
// for the nearest contour and not at differences in flattening.
TEST(EditOracle, NearestContourAgreesWithShapely) {
  LUMI_REQUIRE_PYTHON("shapely");
  std::mt19937 rng(136);
  std::uniform_int_distribution<int32_t> c(-400, 400), size(20, 120);
  for (int32_t round = 0; round < 4; ++round) {
    CONTOUR outline(1);
    const int32_t contours = 2 + round % 4;
    for (int32_t k = 0; k < contours; ++k) {
      const int16_t x = int16_t(c(rng)), y = int16_t(c(rng)), w = int16_t(size(rng)), h = int16_t(size(rng));
      Add(outline, NODE_MOVE, {{x, y}});
      Add(outline, NODE_LINE, {{int16_t(x + w), y}});
      Add(outline, NODE_CURVE, {{int16_t(x + w), int16_t(y + h)}, {int16_t(x + w + 40), y}, {int16_t(x + w + 40), int16_t(y + h)}});
      // Odd contours get a quadratic as well, so both curve kinds are covered.
      if (k % 2) Add(outline, NODE_OFFCURVE, {{int16_t(x + w / 2), int16_t(y + h + 30)}});
      Add(outline, NODE_LINE, {{x, int16_t(y + h)}});
    }
    MASTERVIEW view(0, nullptr);
    POLYGONIZE ctx;
    ctx.Init(&outline, &view, nullptr, nullptr, 0, POLYGONIZE::kSinglePoints, nullptr, nullptr);
    IPOINT* points = nullptr;
    int32_t* counts = nullptr;
    // The points of all contours lie in one array, with counts[k] of them for contour k. Both
    // arrays are released with free below.
    const int32_t n = BuildContourPolygons(ctx, &points, &counts);
    ASSERT_EQ(n, contours);
    std::ostringstream input;
    input << n << '\n';
    // The step reads counts[k] before k moves on; the other order would skip by the wrong
    // contour's length.
    for (int32_t k = 0, at = 0; k < n; at += counts[k], ++k) {
      for (int32_t j = 0; j < counts[k]; ++j) input << points[at + j].x << ' ' << points[at + j].y << ' ';
      input << '\n';
    }
    std::free(points);
    std::free(counts);
    std::vector<PACKEDPOINT> queries;
    std::uniform_int_distribution<int32_t> q(-600, 600);
    for (int32_t k = 0; k < 300; ++k) {
      queries.push_back({int16_t(q(rng)), int16_t(q(rng))});
      input << queries.back().x << ' ' << queries.back().y << '\n';
    }
    const auto output = lumitest::RunPython(kNearestOracle, {}, input.str());
    ASSERT_TRUE(output.has_value());
    const auto rows = lumitest::NumberRows(*output);
    ASSERT_EQ(rows.size(), queries.size());
    int32_t checked = 0;
    for (size_t k = 0; k < queries.size(); ++k) {
      std::vector<double> d = rows[k];
      const auto best = std::min_element(d.begin(), d.end());
      // The copy is sorted to find the runner-up; d keeps contour order, so the position of best
      // is still the contour's index.
      std::vector<double> sorted = d;
      std::sort(sorted.begin(), sorted.end());
      // Within a unit of a tie, or of the search radius, rounding may decide either way.
      if (sorted.size() > 1 && sorted[1] - sorted[0] < 2) continue;
      if (std::fabs(*best - 32000) < 2) continue;
      // The limit is a squared distance, about 179 units. Squared distances of 40000 and 10000
      // expect contour 1, while 40000 and 50000 expect -1.
      const int32_t expected = *best < 32000 ? int32_t(best - d.begin()) : -1;
      EXPECT_EQ(outline.FindNearestContour(view, queries[k]), expected) << "round " << round << " query " << k;
      ++checked;
    }
    // Guards against the skips above hollowing out the test: at least 251 of the 300 queries must
    // really be compared.
    EXPECT_GT(checked, 250);
  }
}

// G starts a glyph, and M, L, C and Z add to its outline. Q unites the glyph's own outline with
// its transformed components and prints the box. Scaling comes before the shift: x 200 with scale
// 1.5 and dx 100 lands at 400. Only a base's own outline is drawn, so bases must not have
// components themselves.
const char* const kBoundsOracle = R"(
import sys
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.pens.transformPen import TransformPen
glyphs = {}
current = None
out = []
for line in sys.stdin:
    f = line.split()
    if f[0] == 'G':
        current = glyphs.setdefault(int(f[1]), [])
    elif f[0] == 'Q':
        name = int(f[1])
        pen = ControlBoundsPen(None)
        comps = [tuple(float(x) for x in c.split(',')) for c in f[2:]]
        for base, xs, ys, dx, dy in comps:
            t = TransformPen(pen, (xs, 0, 0, ys, dx, dy))
            for op in glyphs[int(base)]:
                getattr(t, op[0])(*op[1:])
        for op in glyphs[name]:
            getattr(pen, op[0])(*op[1:])
        out.append('%r %r %r %r' % pen.bounds if pen.bounds else 'None None None None')
    else:
        pts = [float(x) for x in f[1:]]
        pairs = list(zip(pts[0::2], pts[1::2]))
        op = {'M': 'moveTo', 'L': 'lineTo', 'C': 'curveTo', 'Z': 'closePath'}[f[0]]
        current.append((op,) + tuple(pairs))
print('\n'.join(out))
)";

TEST(EditOracle, ComponentBoxesAgreeWithTransformedControlBounds) {
  LUMI_REQUIRE_PYTHON("fontTools.pens.boundsPen", "fontTools.pens.transformPen");
  std::mt19937 rng(137);
  std::uniform_int_distribution<int32_t> c(-1000, 1000), pick(0, 4);
  std::uniform_real_distribution<double> scale(-2.0, 2.0);
  GLYPHARRAY glyphs(1, 1);
  std::vector<std::unique_ptr<GLYPH>> owned;
  std::ostringstream input;
  input.precision(17);
  auto p = [&] { return PACKEDPOINT{int16_t(c(rng)), int16_t(c(rng))}; };
  for (int32_t k = 0; k < 40; ++k) {
    auto g = std::make_unique<GLYPH>(1);
    input << "G " << k << '\n';
    // The eight base glyphs have one or two contours. Later glyphs have one if odd and none if
    // even, so the box of an even one rests on its components alone.
    const int32_t contours = k < 8 ? 1 + k % 2 : k % 2;
    for (int32_t n = 0; n < contours; ++n) {
      const PACKEDPOINT m = p(), l = p(), a = p(), b = p(), e = p();
      Add(*g, NODE_MOVE, {m});
      Add(*g, NODE_LINE, {l});
      Add(*g, NODE_CURVE, {e, a, b});
      input << "M " << m.x << ' ' << m.y << "\nL " << l.x << ' ' << l.y << "\nC " << a.x << ' ' << a.y << ' ' << b.x
            << ' ' << b.y << ' ' << e.x << ' ' << e.y << "\nZ\n";
    }
    owned.push_back(std::move(g));
  }
  for (auto& g : owned) {
    GLYPH* raw = g.get();
    glyphs.Append(&raw, 1);
  }
  // Glyphs 8 and on refer to some of the first eight.
  std::vector<int32_t> composites;
  for (int32_t k = 8; k < 40; ++k) {
    input << "Q " << k;
    // One to three components, for example three for glyph 8 and one for glyph 9. With at least
    // one non-empty base, the oracle always has a box to print.
    for (int32_t n = 0; n < 1 + k % 3; ++n) {
      COMPONENT comp;
      // Even glyphs draw on bases 0 to 4 and odd ones on 3 to 7. The index stays below 8, so no
      // component refers to another composite.
      comp.glyphIndex = pick(rng) + (k % 2) * 3;
      // A negative scale mirrors the base, so its left edge can become the right side of the box.
      comp.perMaster[0] = {int16_t(c(rng)), int16_t(c(rng)), scale(rng), scale(rng)};
      owned[k]->EnsureComponents()->Append(&comp, 1);
      input << ' ' << comp.glyphIndex << ',' << comp.perMaster[0].xScale << ',' << comp.perMaster[0].yScale << ','
            << comp.perMaster[0].dx << ',' << comp.perMaster[0].dy;
    }
    input << '\n';
    composites.push_back(k);
  }
  const auto output = lumitest::RunPython(kBoundsOracle, {}, input.str());
  ASSERT_TRUE(output.has_value());
  const auto rows = lumitest::NumberRows(*output);
  ASSERT_EQ(rows.size(), composites.size());
  MASTERVIEW view(0, nullptr);
  for (size_t i = 0; i < composites.size(); ++i) {
    BOUNDS box;
    owned[composites[i]]->GetBoundsWithComponents(view, &box, &glyphs, 0, 0);
    const double ours[4] = {double(box.xMin), double(box.yMin), double(box.xMax), double(box.yMax)};
    for (int32_t j = 0; j < 4; ++j) {
      if (std::fabs(rows[i][j]) > 32000) continue;  // beyond the stored range
      // The box sides are whole units and the oracle's are not, hence the half unit for rounding.
      EXPECT_LE(std::fabs(ours[j] - rows[i][j]), 0.5 + 1e-9) << "glyph " << composites[i] << " side " << j;
    }
  }
}

}  // namespace
