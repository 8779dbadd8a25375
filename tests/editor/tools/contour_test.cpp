// The point polygon: bounds, area, inside test and distances, against OpenCV on random polygons
// that reach the largest coordinates an image has.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "editor/tools/contour.h"
#include "test_support.h"

using plat::Point;
using plat::Rect;

namespace {

// Points are joined in the order given, and the last joins back to the first, so four corners make
// a closed square. Their order also decides the sign of the area.
CContour Polygon(std::initializer_list<Point> points) {
  CContour c;
  for (const Point& p : points) c.Append(p);
  return c;
}

}  // namespace

TEST(ContourTest, BoundsAreaAndInside) {
  // An empty contour answers distance 0, just as a point on an edge does, so the distance alone
  // can't tell the two apart.
  CContour empty;
  EXPECT_TRUE(empty.GetBounds().IsEmpty());
  EXPECT_EQ(empty.GetArea(), 0);
  EXPECT_FALSE(empty.Contains({0, 0}));
  EXPECT_EQ(empty.DistanceTo({5, 5}), 0);

  // Right and bottom are exclusive, so a single point at (3, 4) still has bounds one pixel wide
  // and high.
  EXPECT_EQ(Polygon({{3, 4}}).GetBounds(), (Rect{3, 4, 4, 5}));
  const CContour cw = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const CContour ccw = Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  // Winding sets the sign and only the size is checked here; LargeCoordinatesKeepTheArea pins
  // which order is negative.
  EXPECT_EQ(cw.GetArea(), -ccw.GetArea());
  EXPECT_EQ(std::llabs(cw.GetArea()), 100);

  struct Case {
    Point p;
    bool inside;
  };
  // Corners and edges count as inside on all sides, so (10, 10) is in although 10 is the largest
  // coordinate. The answer must not depend on the winding.
  for (const Case c : {Case{{5, 5}, true}, Case{{0, 0}, true}, Case{{10, 10}, true}, Case{{10, 4}, true},
                       Case{{4, 0}, true}, Case{{11, 5}, false}, Case{{-1, 5}, false}, Case{{5, 11}, false}}) {
    EXPECT_EQ(cw.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(ccw.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  }
  // A triangle: the corner outside the slanted edge is in the bounds but not inside.
  const CContour tri = Polygon({{0, 0}, {10, 0}, {0, 10}});
  EXPECT_FALSE(tri.Contains({9, 9}));
  EXPECT_TRUE(tri.Contains({5, 5})) << "on the slanted edge";
  EXPECT_EQ(tri.DistanceTo({5, 5}), 0);
  // The 3 comes from the closing edge, (0, 10) back to (0, 0). If that edge were left out, the
  // nearest point would be (0, 0), 5 away.
  EXPECT_EQ(tri.DistanceTo({-3, 4}), 3);

  // Moved bounds follow without being computed again.
  CContour moved = Polygon({{1, 1}, {4, 2}});
  (void)moved.GetBounds();
  // The bounds were asked for before the move, so a stored {1, 1, 5, 3} that Offset failed to
  // shift would show up here.
  moved.Offset(10, 20);
  EXPECT_EQ(moved.GetBounds(), (Rect{11, 21, 15, 23}));
}

TEST(ContourTest, CopyTrimsToTheCount) {
  ARRAY<Point> a(0, 10), b(0, 10);
  for (int32_t i = 0; i < 13; ++i) {
    const Point p{i, -i};
    a.Append(&p);
  }
  // Thirteen points don't fit in 10 places, so the source has spare room. The copy gets exactly
  // 13, and copying an empty array gives up even those.
  EXPECT_EQ(a.Capacity(), 20);
  a.CopyTo(b);
  EXPECT_EQ(b.Count(), 13);
  EXPECT_EQ(b.Capacity(), 13);
  EXPECT_EQ(b[12], (Point{12, -12}));
  ARRAY<Point> none(0, 10);
  none.CopyTo(b);
  EXPECT_EQ(b.Capacity(), 0);
}

TEST(ContourTest, Distances) {
  struct Case {
    Point p, a, b;
    int32_t line, segment;
  };
  // LineDistance measures to the endless line, SegmentDistance to the nearest point between the
  // ends: (-4, 3) is 3 above the line but 5 from the end (0, 0). When both ends coincide, both
  // give the distance to that point. Results are whole numbers: 10 / sqrt(2) = 7.07 gives 7.
  for (const Case c : {Case{{0, 5}, {0, 0}, {10, 0}, 5, 5}, Case{{-4, 3}, {0, 0}, {10, 0}, 3, 5},
                       Case{{13, 4}, {0, 0}, {10, 0}, 4, 5}, Case{{3, 4}, {0, 0}, {0, 0}, 5, 5},
                       Case{{0, 10}, {0, 0}, {7, 7}, 7, 7}}) {
    EXPECT_EQ(LineDistance(c.p, c.a, c.b), c.line);
    EXPECT_EQ(SegmentDistance(c.p, c.a, c.b), c.segment);
  }
  // A line across a whole large page: the cross product needs more than 32 bits.
  EXPECT_EQ(LineDistance({32767, 0}, {0, 0}, {0, 32767}), 32767);
  // The exact value is about 46339.54, so the result is cut off, not rounded up to 46340.
  EXPECT_EQ(PointDistance({0, 0}, {32767, 32767}), 46339);
}

TEST(ContourTest, LargeCoordinatesKeepTheArea) {
  // A lasso that goes twice around a whole 32767-pixel page: its shoelace sum is -4 x 32767^2,
  // beyond 32 bits.
  const CContour twice = Polygon({{0, 0}, {32767, 0}, {32767, 32767}, {0, 32767},
                                  {0, 0}, {32767, 0}, {32767, 32767}, {0, 32767}});
  // Both laps run the same way and add up instead of cancelling. The area, -2147352578, would
  // itself fit in 32 bits; the sum before halving would not.
  EXPECT_EQ(twice.GetArea(), -2 * int64_t{32767} * 32767);
  EXPECT_TRUE(twice.Contains({32767, 16000}));
  EXPECT_FALSE(twice.Contains({16000, 16000})) << "even-odd: wound twice round it";
}

TEST(ContourTest, AgreesWithOpenCV) {
  if (!lumitest::PythonHas({"cv2", "numpy"})) GTEST_SKIP() << "python3-opencv is not installed";
  // The fixed seed repeats the same polygons on each run with the same standard library, so a
  // reported polygon number can be looked up again.
  std::mt19937 rng(45);
  std::uniform_int_distribution<int32_t> coord(0, 32767), count(3, 40);
  std::ostringstream input;
  std::vector<CContour> polygons;
  std::vector<std::vector<Point>> probes;
  for (int32_t k = 0; k < 60; ++k) {
    CContour c;
    // Some polygons are small, so that many probes fall inside or on the edges.
    const int32_t span = k % 3 == 0 ? 40 : 32768;
    // Keeps origin + span - 1 at 32767 or less: a span of 40 allows origins up to 32728, and a
    // span of 32768 only 0.
    const int32_t origin = coord(rng) % (32768 - span + 1);
    const int32_t n = count(rng);
    for (int32_t i = 0; i < n; ++i) c.Append({origin + coord(rng) % span, origin + coord(rng) % span});
    std::vector<Point> ps;
    for (int32_t i = 0; i < 150; ++i) ps.push_back({origin + coord(rng) % span, origin + coord(rng) % span});
    // Random probes seldom hit the outline, so each corner and each edge's midpoint is added.
    // Halving drops fractions, which can put a midpoint just beside its edge.
    for (int32_t i = 0; i < c.Count(); ++i) {
      const Point a = c.Points()[i], b = c.Points()[(i + 1) % c.Count()];
      ps.push_back(a);
      ps.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
    }
    input << c.Count();
    for (int32_t i = 0; i < c.Count(); ++i) input << ' ' << c.Points()[i].x << ' ' << c.Points()[i].y;
    input << '\n' << ps.size();
    for (const Point& p : ps) input << ' ' << p.x << ' ' << p.y;
    input << '\n';
    polygons.push_back(std::move(c));
    probes.push_back(std::move(ps));
  }
  // Each polygon takes two input lines, its points and its probes, and gives one row: the area,
  // then a flag per probe. OpenCV's area has the opposite sign and may end in a half, hence the
  // minus and the trunc. Its test returns 0 on an edge, so >= 0 counts edges as inside.
  const std::string script = R"(
import sys, math, numpy as np, cv2
lines = sys.stdin.read().split('\n')
for i in range(0, len(lines) - 1, 2):
    v = list(map(int, lines[i].split()))
    poly = np.array(v[1:], dtype=np.int32).reshape(-1, 1, 2)
    q = list(map(int, lines[i + 1].split()))
    area = cv2.contourArea(poly, oriented=True)
    inside = [1 if cv2.pointPolygonTest(poly, (q[1 + 2 * j], q[2 + 2 * j]), False) >= 0 else 0 for j in range(q[0])]
    print(int(math.trunc(-area)), *inside)
)";
  const auto out = lumitest::RunPython(script, {}, input.str());
  ASSERT_TRUE(out.has_value());
  const auto rows = lumitest::NumberRows(*out);
  ASSERT_EQ(rows.size(), polygons.size());
  for (size_t k = 0; k < polygons.size(); ++k) {
    ASSERT_EQ(rows[k].size(), probes[k].size() + 1);
    EXPECT_EQ(polygons[k].GetArea(), static_cast<int64_t>(rows[k][0])) << "polygon " << k;
    int32_t wrong = 0;
    for (size_t j = 0; j < probes[k].size(); ++j)
      if (polygons[k].Contains(probes[k][j]) != (rows[k][j + 1] != 0)) ++wrong;
    EXPECT_EQ(wrong, 0) << "polygon " << k;
  }
}
