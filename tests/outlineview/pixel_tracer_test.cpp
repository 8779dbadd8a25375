/*
 * Turns small pictures into outlines and checks the result in two ways: against corner lists
 * written out by hand, and by filling the traced outline again and comparing bits. The polygon
 * cases drive the tracer directly through a recording subclass, while the scale and round-trip
 * cases go through COutlineContour::TracePixels, which adds scale, origin and the flip of y.
 * Filling needs the raster pools, so the round trips share a fixture that opens them before a test
 * and closes them after it.
 */
#include "outlineview/pixel_tracer.h"

#include "outline_test_util.h"
#include "outlineview/rasterizer.h"
#include "pixel_fixtures.h"
#include "pixmap/core/pix_map.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using outlinetest::Picture;

// Records what the tracer reports, one polygon per entry.
class PolygonRecorder : public CPixelTracer {
public:
  using CPixelTracer::CPixelTracer;
  // Starts a polygon that later LineTo calls extend; a LineTo with no MoveTo before it would call
  // back() on an empty vector.
  void MoveTo(int32_t x, int32_t y) override { polygons.push_back({{x, y}}); }
  void LineTo(int32_t x, int32_t y) override { polygons.back().push_back({x, y}); }
  void Reserve(int32_t count) override { reserved += count; }

  std::vector<std::vector<IPOINT>> polygons;
  int32_t reserved = 0;
};

std::vector<std::vector<IPOINT>> TracePolygons(const std::vector<std::string>& rows) {
  auto p = Picture(rows);
  PolygonRecorder r(p->GetPixels(), p->Width(), p->Height(), p->GetRowBytes());
  r.Trace(1.0, 1.0, 0, 0);
  return r.polygons;
}

using Poly = std::vector<IPOINT>;

TEST(PixelTracer, PolygonsOfSmallPictures) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    // Expected polygons repeat their first corner at the end, and a straight run has no corners
    // between its pixels. Outer edges leave (0,0) towards +x with y growing downwards; the ring's
    // hole runs the opposite way, so a winding fill leaves it empty.
    std::vector<Poly> polygons;
  } cases[] = {
      {"empty", {"...", "..."}, {}},
      {"one pixel", {"#."}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
      {"a run of two", {"##"}, {{{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}}},
      {"corner contact",
       {"#.", ".#"},
       {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}}}},
      {"ring",
       {"###", "#.#", "###"},
       {{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}, {{2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TracePolygons(c.rows), c.polygons);
  }
}

TEST(PixelTracer, ScaleOriginAndFlip) {
  auto p = Picture({"#."}, 10, 20);
  COutlineContour o(1000.0);
  // The scale is one unit per pixel, so the points show the picture's origin (10,20) directly, and
  // corner 2 lies one pixel right and down from it.
  o.TracePixels(*p, 1000, 1000, 1000, false);
  EXPECT_EQ(o.Point(0).x, 10);
  EXPECT_EQ(o.Point(0).y, 20);
  EXPECT_EQ(o.Point(2).x, 11);
  EXPECT_EQ(o.Point(2).y, 21);

  auto top = Picture({"#"});
  o.TracePixels(*top, 10, 10, 10, true);
  std::vector<int32_t> ys;
  for (const SOutlinePoint& q : o.Points()) ys.push_back(q.y);
  // Flipping negates y: corner rows 0, 0, 1, 1, 0 become 0, 0, -1, -1, 0. Five values also mean
  // that the second trace replaced the first one's points.
  EXPECT_EQ(ys, (std::vector<int32_t>{0, 0, -1, -1, 0}));
  EXPECT_EQ(o.Point(0).kind, kOutlineMove);
  EXPECT_EQ(o.Point(4).kind, kOutlineLine);
  EXPECT_EQ(o.GetUnitsPerEm(), 10.0);

  CPixMap grey(plat::Rect{0, 0, 4, 4}, 8);
  o.TracePixels(grey, 10, 10, 10, true);
  EXPECT_EQ(o.PointCount(), 0);
}

TEST(PixelTracer, FindNextSetBit) {
  // Bits count from the high end of a byte: 0x10 in byte 2 is bit 16 + 3 = 19, and 0x81 in byte 3
  // gives 24 and 31. The search starts after the given position, so -1 takes in bit 0.
  const uint8_t row[4] = {0x00, 0x00, 0x10, 0x81};
  EXPECT_EQ(FindNextSetBit(-1, row, 32), 19);
  EXPECT_EQ(FindNextSetBit(19, row, 32), 24);
  EXPECT_EQ(FindNextSetBit(24, row, 32), 31);
  EXPECT_EQ(FindNextSetBit(24, row, 31), -1);
  EXPECT_EQ(FindNextSetBit(31, row, 32), -1);
}

class PixelTracerExact : public ::testing::Test {
protected:
  void SetUp() override { InitRasterPools(); }
  void TearDown() override { DoneRasterPools(); }

  // Traces at one font unit per pixel and renders back at 1:1.
  static int64_t RoundTripDifferences(const CPixMap& picture) {
    COutlineContour o(64.0);
    o.TracePixels(picture, 64, 64, 64, true);
    CBlackWhiteRasterizer mono;
    std::unique_ptr<CPixMap> back(o.Rasterize(64, 64, 0, mono, 1, 0));
    // A blank picture gives no points and no pixmap, which counts as equal; a missing pixmap
    // despite points returns -1, so it cannot pass as a match.
    if (!back) return o.PointCount() == 0 ? 0 : -1;
    return outlinetest::CountDifferences(picture, *back);
  }
};

TEST_F(PixelTracerExact, RandomPicturesComeBackBitForBit) {
  struct Case {
    int32_t w, h;
    double density;
  } cases[] = {{1, 1, 1.0}, {7, 3, 0.5}, {33, 17, 0.3}, {64, 64, 0.5}, {61, 70, 0.7}, {100, 40, 0.1}};
  uint32_t seed = 1;
  for (const Case& c : cases)
    for (int rep = 0; rep < 4; ++rep, ++seed) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " density " << c.density << " seed " << seed);
      auto p = outlinetest::RandomPicture(c.w, c.h, c.density, seed);
      EXPECT_EQ(RoundTripDifferences(*p), 0);
    }
}

TEST_F(PixelTracerExact, RenderedTextComesBackBitForBit) {
  const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-dejavu-core not installed";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, font.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 48);
  const std::string text = "Ag&%@8Wq";
  const int32_t w = 48 * static_cast<int32_t>(text.size()), h = 64, base = 50;
  CPixMap picture(plat::Rect{0, 0, w, h}, 1);
  int32_t pen = 2;
  for (char ch : text) {
    ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if (bm.buffer[r * bm.pitch + (c >> 3)] & (0x80 >> (c & 7))) {
          const int32_t x = pen + face->glyph->bitmap_left + static_cast<int32_t>(c);
          // bitmap_top counts upwards from the baseline while picture rows count downwards, hence
          // the subtraction.
          const int32_t y = base - face->glyph->bitmap_top + static_cast<int32_t>(r);
          if (x >= 0 && x < w && y >= 0 && y < h) picture.SetPixel(x, y, 1);
        }
    pen += static_cast<int32_t>(face->glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_EQ(RoundTripDifferences(picture), 0);
}

}  // namespace
