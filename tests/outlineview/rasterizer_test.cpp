/*
 * Renders outlines at chosen sizes into 8-bit grey or 1-bit pixmaps and checks their boxes, ink
 * and caching. Larger tests then push outlines past what FreeType accepts: traced pictures must
 * come back exactly, and curved shapes must stay within small tolerances of FreeType's own
 * rendering. The raster pools have to be open during rendering, which the fixture sees to. Pixmaps
 * from Rasterize belong to the caller and go into a unique_ptr, whereas the grey image stays with
 * its outline.
 */
#include "outlineview/rasterizer.h"

#include "outline_test_util.h"
#include "pixel_fixtures.h"
#include "pixmap/core/pix_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using outlinetest::AddPolygon;

class Rasterizers : public ::testing::Test {
protected:
  void SetUp() override { InitRasterPools(); }
  void TearDown() override { DoneRasterPools(); }
};

// At 10 pixels per em this square of 1000 units, on an em of 1000, covers exactly 10 x 10 pixels,
// so no edge pixel is partly covered.
COutlineContour Square() {
  COutlineContour o(1000.0);
  AddPolygon(o, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
  return o;
}

TEST_F(Rasterizers, BoxesAndOrientationOfASquare) {
  const COutlineContour o = Square();
  CGraysRasterizer grey;
  struct Case {
    int32_t yUp;
    // Both boxes are 13 x 13: the 10 pixels of the square and three spare ones on the right and at
    // the top. With y up the ink fills rows -10 to -1, without it rows 0 to 9, and either way it
    // begins three rows below the top.
    plat::Rect bounds;
    int32_t firstInkRow;  // relative to the top of the pixmap
  } cases[] = {{1, {0, -13, 13, 0}, 3}, {0, {0, -3, 13, 10}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yUp);
    std::unique_ptr<CPixMap> p(o.Rasterize(10, 10, 0, grey, c.yUp, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetBounds(), c.bounds);
    EXPECT_EQ(p->GetDepth(), 8);
    const plat::Rect& b = p->GetBounds();
    for (int32_t y = b.top; y < b.bottom; ++y)
      for (int32_t x = b.left; x < b.right; ++x) {
        const bool inside = x < 10 && y - b.top >= c.firstInkRow;
        EXPECT_EQ(p->GetPixel(x, y), inside ? 255u : 0u) << x << "," << y;
      }
  }
}

TEST_F(Rasterizers, IntensityMarginAndEmptyOutline) {
  const COutlineContour o = Square();
  CGraysRasterizer half(50);
  std::unique_ptr<CPixMap> p(o.Rasterize(10, 10, 0, half, 1, 0));
  ASSERT_NE(p, nullptr);
  // Full coverage at intensity 50 gives 255 * 50 / 100 = 127.5, cut to 127.
  EXPECT_EQ(p->GetPixel(5, -5), 127u);

  CBlackWhiteRasterizer mono;
  // The margin is in font units: 100 of them at 10 pixels per em on an em of 1000 make one pixel,
  // which widens the box {0, -13, 13, 0} by one on every side.
  std::unique_ptr<CPixMap> m(o.Rasterize(10, 10, 0, mono, 1, 100));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetDepth(), 1);
  EXPECT_EQ(m->GetBounds(), (plat::Rect{-1, -14, 14, 1}));
  EXPECT_EQ(m->GetPixel(0, -1), 1u);
  EXPECT_EQ(m->GetPixel(-1, -1), 0u);

  EXPECT_EQ(COutlineContour().Rasterize(10, 10, 0, mono, 1, 0), nullptr);
  COutlineContour noMove;  // points but no contour
  noMove.AddPoint(kOutlineLine, 5, 5);
  EXPECT_EQ(noMove.Rasterize(10, 10, 0, mono, 1, 0), nullptr);
}

TEST_F(Rasterizers, GreyImageIsCachedUntilTheOutlineOrSizeChanges) {
  COutlineContour o = Square();
  const CPixMap* a = o.GetGreyImage(10, 100);
  ASSERT_NE(a, nullptr);
  // Equal pointers show that the second request was served from the cache. After the request for
  // another size `a` is not used again, since the outline owns the image.
  EXPECT_EQ(o.GetGreyImage(10, 100), a);
  const CPixMap* b = o.GetGreyImage(20, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 23);
  o.Offset(1000, 0);
  EXPECT_EQ(o.CachedImage(), nullptr);
  // The shift of 1000 units is one em, so at 20 pixels per em the left edge moves from 0 to 20.
  EXPECT_EQ(o.GetGreyImage(20, 100)->GetBounds().left, 20);
}

std::unique_ptr<CPixMap> Tiled(int32_t across, int32_t down, int32_t cellW, int32_t cellH,
                               const std::vector<std::string>& cell) {
  // The cell repeats by remainder in both directions. It needs at least cellH rows of cellW
  // characters, because operator[] does not check the index.
  std::vector<std::string> rows;
  for (int32_t r = 0; r < down * cellH; ++r) {
    std::string row;
    for (int32_t c = 0; c < across * cellW; ++c)
      row += cell[static_cast<size_t>(r % cellH)][static_cast<size_t>(c % cellW)];
    rows.push_back(row);
  }
  return outlinetest::Picture(rows);
}

// Outlines beyond one FreeType outline (too many points, also in one contour) or beyond its
// render pools (too many crossings on a row) come back exactly through the scan converter.
TEST_F(Rasterizers, LargeOutlinesComeBackExactly) {
  struct Case {
    const char* what;
    std::unique_ptr<CPixMap> picture;
  };
  // The 3600 rings give two polygons of five points each, 36,000 in total. The comb has few points
  // but 800 crossings on a row, two for each of its 400 bars.
  Case cases[] = {{"rings: many points", Tiled(60, 60, 4, 4, {"###.", "#.#.", "###.", "...."})},
                  {"comb: many crossings", Tiled(400, 1, 3, 20, std::vector<std::string>(20, "#.."))},
                  {"one contour of 40,000 points", Tiled(10000, 1, 2, 3, {"#.", "#.", "##"})},
                  {"gridded page: 120,000 points inside the grid", outlinetest::GriddedPage(100, 12, true)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COutlineContour o(100.0);
    o.TracePixels(*c.picture, 100, 100, 100, true);
    CBlackWhiteRasterizer mono;
    std::unique_ptr<CPixMap> back(o.Rasterize(100, 100, 0, mono, 1, 0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(outlinetest::CountDifferences(*c.picture, *back), 0);

    // Traced edges lie on pixel borders and the scale is 1:1, so even the grey rendering may hold
    // nothing between 0 and 255.
    CGraysRasterizer grey;
    std::unique_ptr<CPixMap> g(o.Rasterize(100, 100, 0, grey, 1, 0));
    ASSERT_NE(g, nullptr);
    int64_t wrong = 0;
    const plat::Rect& b = g->GetBounds();
    for (int32_t y = b.top; y < b.bottom; ++y)
      for (int32_t x = b.left; x < b.right; ++x)
        wrong += g->GetPixel(x, y) != (outlinetest::InkAt(*c.picture, x, y) ? 255u : 0u);
    EXPECT_EQ(wrong, 0);
  }
}

// A ring of cubic arcs and a run of quadratic off-curve points, at 64 font units to the unit
// of the shapes: as curves, or flattened into polygons whose corners lie within 1/64 of a
// unit of the curves.
COutlineContour CurvedShapes(bool flattened) {
  constexpr int32_t kScale = 64, kSteps = 256;
  COutlineContour o(64000.0);
  IPOINT current{0, 0};
  auto at = [](IPOINT p) { return IPOINT{p.x * kScale, p.y * kScale}; };
  auto move = [&](IPOINT p) {
    o.AddPoint(kOutlineMove, p.x * kScale, p.y * kScale);
    current = p;
  };
  auto cubic = [&](IPOINT c1, IPOINT c2, IPOINT e) {
    if (!flattened) {
      // The end point goes first and the two control points follow; a cubic added in drawing order
      // would give a different curve.
      const IPOINT seg[3] = {at(e), at(c1), at(c2)};
      o.AddPoints(kOutlineCubic, seg);
    } else {
      // Starts at 1 because the segment's start is already in the outline; at the last step t is 1
      // and the point is exactly `e`.
      for (int32_t i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps, u = 1 - t;
        auto f = [&](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
          return static_cast<int32_t>(std::lround(kScale * (u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3)));
        };
        o.AddPoint(kOutlineLine, f(current.x, c1.x, c2.x, e.x), f(current.y, c1.y, c2.y, e.y));
      }
    }
    current = e;
  };
  // Off-curve points; the on-curve points between them lie at their midpoints (doubled here).
  auto quads = [&](std::vector<IPOINT> controls) {
    const IPOINT start = current;
    if (!flattened) {
      for (IPOINT q : controls) o.AddPoint(kOutlineQuad, q.x * kScale, q.y * kScale);
      return;
    }
    // The first segment runs from (1000,100) through the control (1500,-50) to the midpoint
    // (1600,175) of the first two controls. The last one returns to `start`, so the flattened
    // contour closes where the curved one does.
    for (size_t k = 0; k < controls.size(); ++k) {
      const IPOINT q = controls[k];
      const bool last = k + 1 == controls.size();
      const double ex = last ? start.x : (q.x + controls[k + 1].x) / 2.0;
      const double ey = last ? start.y : (q.y + controls[k + 1].y) / 2.0;
      const double sx = k == 0 ? start.x : (controls[k - 1].x + q.x) / 2.0;
      const double sy = k == 0 ? start.y : (controls[k - 1].y + q.y) / 2.0;
      for (int32_t i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps, u = 1 - t;
        o.AddPoint(kOutlineLine, static_cast<int32_t>(std::lround(kScale * (u * u * sx + 2 * u * t * q.x + t * t * ex))),
                   static_cast<int32_t>(std::lround(kScale * (u * u * sy + 2 * u * t * q.y + t * t * ey))));
      }
    }
  };
  auto circle = [&](int32_t cx, int32_t cy, int32_t r, int32_t s) {
    // About 0.552 of the radius is the usual handle length for a cubic that follows a quarter
    // circle; for r = 420 it comes to 231. The sign `s` mirrors y and so reverses the direction of
    // travel.
    const int32_t k = r * 552 / 1000;
    move({cx + r, cy});
    cubic({cx + r, cy + s * k}, {cx + k, cy + s * r}, {cx, cy + s * r});
    cubic({cx - k, cy + s * r}, {cx - r, cy + s * k}, {cx - r, cy});
    cubic({cx - r, cy - s * k}, {cx - k, cy - s * r}, {cx, cy - s * r});
    cubic({cx + k, cy - s * r}, {cx + r, cy - s * k}, {cx + r, cy});
  };
  circle(500, 500, 420, 1);
  // Runs against the outer circle and lies wholly within it, so the windings cancel and leave a
  // hole.
  circle(470, 530, 230, -1);
  move({1000, 100});
  quads({{1500, -50}, {1700, 400}, {1450, 900}, {1100, 700}});
  return o;
}

// The scan converter takes over whatever FreeType refuses: an outline padded past FreeType's
// point limit with empty contours (which cover nothing) goes through it. It is measured
// against FreeType on polygons that follow the curves closely.
TEST_F(Rasterizers, ScanConversionAgreesWithFreeType) {
  auto padded = [](COutlineContour o) {
    // The point (32000,32000) is (500,500) in shape units, the centre of the outer circle, so the
    // padding does not enlarge the bounding box.
    for (int32_t i = 0; i < 33000; ++i) o.AddPoint(kOutlineMove, 32000, 32000);
    return o;
  };
  const COutlineContour polygons = CurvedShapes(true);
  const COutlineContour curves = padded(CurvedShapes(false));
  const COutlineContour paddedPolygons = padded(polygons);
  struct Case {
    double ppem, slant;
  } cases[] = {{12, 0}, {37, 0}, {100, 0.2}, {251, -0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppem);
    for (const COutlineContour* ours : {&curves, &paddedPolygons}) {
      CGraysRasterizer grey;
      std::unique_ptr<CPixMap> a(polygons.Rasterize(c.ppem, c.ppem, c.slant, grey, 1, 0));
      std::unique_ptr<CPixMap> b(ours->Rasterize(c.ppem, c.ppem, c.slant, grey, 1, 0));
      ASSERT_TRUE(a && b);
      // The boxes differ where control points reach beyond the curves.
      auto level = [](const CPixMap& p, int32_t x, int32_t y) {
        const plat::Rect& r = p.GetBounds();
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? static_cast<int32_t>(p.GetPixel(x, y)) : 0;
      };
      int32_t worst = 0;
      int64_t inked = 0;
      const plat::Rect r = plat::Union(a->GetBounds(), b->GetBounds());
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
          const int32_t va = level(*a, x, y), vb = level(*b, x, y);
          worst = std::max(worst, std::abs(va - vb));
          inked += va != 0;
        }
      // Two blank renderings would agree perfectly, so the reference must hold ink for the
      // comparison to mean anything.
      EXPECT_GT(inked, 0);
      // FreeType keeps coverage in 1/256 of a pixel; the converter flattens to 1/128.
      EXPECT_LE(worst, ours == &curves ? 5 : 3);

      CBlackWhiteRasterizer mono;
      std::unique_ptr<CPixMap> m(polygons.Rasterize(c.ppem, c.ppem, c.slant, mono, 1, 0));
      std::unique_ptr<CPixMap> n(ours->Rasterize(c.ppem, c.ppem, c.slant, mono, 1, 0));
      ASSERT_TRUE(m && n);
      // FreeType places crossings to 1/64 of a pixel, so centres that close to an edge may flip.
      EXPECT_LE(outlinetest::CountDifferences(*m, *n), std::max<int64_t>(2, inked / 2000)) << "of " << inked;
    }
  }
}

}  // namespace
