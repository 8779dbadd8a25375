#include "outlineview/rasterizer.h"

#include "outline_test_util.h"
#include "pixel_fixtures.h"
#include "pixmap/pix_map.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using outlinetest::AddPolygon;

class Rasterizers : public ::testing::Test {
protected:
  void SetUp() override { InitRasterPools(); }
  void TearDown() override { DoneRasterPools(); }
};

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
  EXPECT_EQ(p->GetPixel(5, -5), 127u);

  CBlackWhiteRasterizer mono;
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
  EXPECT_EQ(o.GetGreyImage(10, 100), a);
  const CPixMap* b = o.GetGreyImage(20, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 23);
  o.Offset(1000, 0);
  EXPECT_EQ(o.CachedImage(), nullptr);
  EXPECT_EQ(o.GetGreyImage(20, 100)->GetBounds().left, 20);
}

std::unique_ptr<CPixMap> Tiled(int32_t across, int32_t down, int32_t cellW, int32_t cellH,
                               const std::vector<std::string>& cell) {
  std::vector<std::string> rows;
  for (int32_t r = 0; r < down * cellH; ++r) {
    std::string row;
    for (int32_t c = 0; c < across * cellW; ++c)
      row += cell[static_cast<size_t>(r % cellH)][static_cast<size_t>(c % cellW)];
    rows.push_back(row);
  }
  return outlinetest::Picture(rows);
}

// Outlines beyond one FreeType outline (too many points) or beyond its small render pool (too
// many crossings on a row) go in batches of whole shapes, and grey coverage in narrow strips.
TEST_F(Rasterizers, LargeOutlinesComeBackExactly) {
  struct Case {
    const char* what;
    std::unique_ptr<CPixMap> picture;
  };
  Case cases[] = {{"rings: many points", Tiled(60, 60, 4, 4, {"###.", "#.#.", "###.", "...."})},
                  {"comb: many crossings", Tiled(400, 1, 3, 20, std::vector<std::string>(20, "#.."))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COutlineContour o(100.0);
    o.TracePixels(*c.picture, 100, 100, 100, true);
    CBlackWhiteRasterizer mono;
    std::unique_ptr<CPixMap> back(o.Rasterize(100, 100, 0, mono, 1, 0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(outlinetest::CountDifferences(*c.picture, *back), 0);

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

}  // namespace
