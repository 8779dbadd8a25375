#include "outlineview/pixel_merge.h"

#include "engine/glyph/glyph.h"
#include "engine/overlap/overlap.h"
#include "outline_test_util.h"
#include "outlineview/rasterizer.h"
#include "pixel_fixtures.h"
#include "pixmap/core/pix_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using outlinetest::InkAt;
using outlinetest::Picture;

class PixelMerge : public ::testing::Test {
protected:
  void SetUp() override { InitRasterPools(); }
  void TearDown() override { DoneRasterPools(); }
};

// The outline is traced from `base`; the region is placed so that its pixel (x, y) lands on
// (x - offsetX, y - offsetY) of the base. The merged outline must draw exactly the union.
TEST_F(PixelMerge, MergedRegionsDrawTheUnionOfTheirBitmaps) {
  struct Case {
    const char* what;
    std::vector<std::string> base, region;
    int32_t regionLeft, regionTop, offsetX, offsetY;
  } cases[] = {
      {"three separate blobs beside the outline",
       {"###.......", "###.......", "###.......", ".........."},
       {"#.#.#", ".....", "#...#"}, 0, 0, -4, 0},
      {"a ring overlapping the outline, its hole kept",
       {"####....", "####....", "........", "........"},
       {"####", "#..#", "#..#", "####"}, 10, 10, 8, 9},
      {"a region filling the outline's hole",
       {"#####", "#...#", "#...#", "#####"},
       {"###", "###"}, 0, 0, -1, -1},
      {"diagonal pixels touching at corners",
       {"#...", ".#..", "..#.", "...."},
       {"#.", ".#"}, 0, 0, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CPixMap> base = Picture(c.base);
    std::unique_ptr<CPixMap> region = Picture(c.region, c.regionLeft, c.regionTop);
    COutlineContour o;
    o.TracePixels(*base, 10, 10, 1000, true);
    EXPECT_TRUE(o.MergePixels(*region, c.offsetX, c.offsetY, 10, 10, true));

    CBlackWhiteRasterizer mono;
    std::unique_ptr<CPixMap> drawn(o.Rasterize(10, 10, 0, mono, 1, 0));
    ASSERT_NE(drawn, nullptr);
    int64_t wrong = 0;
    for (int32_t y = -4; y < 30; ++y)
      for (int32_t x = -4; x < 30; ++x) {
        const bool expected = InkAt(*base, x, y) || InkAt(*region, x + c.offsetX, y + c.offsetY);
        wrong += InkAt(*drawn, x, y) != expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PixelMerge, EmptyOutlinesStayEmpty) {
  std::unique_ptr<CPixMap> region = Picture({"##", "##"});
  COutlineContour o;
  EXPECT_TRUE(o.MergePixels(*region, 0, 0, 10, 10, true));
  EXPECT_EQ(o.PointCount(), 0);
}

// Engine outlines hold 16-bit coordinates: an outline or a placed region beyond them is not
// merged through a clamped copy but left as it was, and the caller hears of it.
TEST_F(PixelMerge, OutlinesBeyondSixteenBitsStayAsTheyWere) {
  struct Case {
    const char* what;
    int32_t left, right, offsetX;
  } cases[] = {
      {"the outline reaches past 32767", 0, 40000, 0},
      // Pixels of 100 units: the region spans x 32600 to 32800.
      {"the region reaches past 32767", 32600, 32700, -326},
  };
  std::unique_ptr<CPixMap> region = Picture({"##", "##"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COutlineContour o;
    outlinetest::AddPolygon(o, {{c.left, 0}, {c.right, 0}, {c.right, 100}, {c.left, 100}});
    auto points = [&] {
      std::vector<std::pair<int32_t, int32_t>> v;
      for (const SOutlinePoint& q : o.Points()) v.emplace_back(q.x, q.y);
      return v;
    };
    const auto before = points();
    EXPECT_FALSE(o.MergePixels(*region, c.offsetX, 0, 10, 10, true));
    EXPECT_EQ(points(), before);
  }
}

// The engine's union fails only when memory runs out; one that fails in its place stands for it.
TEST_F(PixelMerge, AFailedUnionIsToldAndKeepsTheOutline) {
  std::unique_ptr<CPixMap> base = Picture({"###.", "###."});
  std::unique_ptr<CPixMap> region = Picture({"##", "##"});
  COutlineContour o;
  o.TracePixels(*base, 10, 10, 1000, true);
  const int32_t points = o.PointCount();
  const PolygonUnion engine =
      SetPolygonUnionForTesting([](GLYPH&, const GROWARRAY<IPOINT>&) { return OVERLAP::kNoMemory; });
  EXPECT_FALSE(o.MergePixels(*region, -2, 0, 10, 10, true));
  SetPolygonUnionForTesting(engine);
  EXPECT_EQ(o.PointCount(), points);
  EXPECT_TRUE(o.MergePixels(*region, -2, 0, 10, 10, true)) << "the engine's union is back";
}

GROWARRAY<IPOINT> Points(const std::vector<IPOINT>& v) {
  GROWARRAY<IPOINT> a(1, 1);
  a.Append(v.data(), static_cast<int32_t>(v.size()));
  return a;
}

TEST_F(PixelMerge, EachPolygonOfTheListIsItsOwnContour) {
  COutlineContour square;
  outlinetest::AddPolygon(square, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  GLYPH glyph(1);
  square.ToContour(glyph, 1000, true);
  // Three squares away from the glyph's: joined into one path, the steps between them would
  // enclose a triangle.
  const auto points = Points({{300, 0}, {400, 0}, {400, 100}, {300, 100}, {300, 0},
                              {300, 300}, {400, 300}, {400, 400}, {300, 400}, {300, 300},
                              {600, 300}, {700, 300}, {700, 400}, {600, 400}, {600, 300}});
  ASSERT_EQ(RemoveOverlapWithPolygon(glyph, points), 0);
  EXPECT_EQ(glyph.CountContours(), 4);
  EXPECT_FALSE(glyph.HasUnselected());
  COutlineContour back;
  back.SetFromContour(glyph, 1000);
  CBlackWhiteRasterizer mono;
  std::unique_ptr<CPixMap> drawn(back.Rasterize(100, 100, 0, mono, 1, 0));  // 10 units a pixel
  ASSERT_NE(drawn, nullptr);
  for (IPOINT inside : std::vector<IPOINT>{{5, 5}, {35, 5}, {35, 35}, {65, 35}})
    EXPECT_TRUE(InkAt(*drawn, inside.x, -inside.y)) << inside.x << "," << inside.y;
  EXPECT_FALSE(InkAt(*drawn, 31, -25));
}

TEST_F(PixelMerge, AFailedUnionKeepsTheGlyph) {
  COutlineContour square;
  outlinetest::AddPolygon(square, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  GLYPH glyph(1);
  square.ToContour(glyph, 1000, true);
  const int32_t nodes = glyph.NodeCount();
  const auto far = Points({{0, 0}, {1 << 21, 0}, {1 << 21, 100}, {0, 0}});
  EXPECT_NE(RemoveOverlapWithPolygon(glyph, far), 0);
  EXPECT_EQ(glyph.NodeCount(), nodes);
  EXPECT_FALSE(glyph.HasSelection());
}

}  // namespace
