#include "engine/image/image.h"
#include "engine/outline/contour.h"
#include "engine/tracer/trace_request.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "platform/core/trace_options.h"

#include "foundation/lfile.h"
#include "outline_test_util.h"
#include "pixel_fixtures.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"
#include "pixmap/ops/threshold.h"
#include "platform/test/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using outlinetest::Picture;

// Signed area of each sub-path's points (controls included) in the outline's own axes.
std::vector<double> Areas(const COutlineContour& o) {
  std::vector<double> areas;
  std::vector<IPOINT> pts;
  auto flush = [&] {
    if (pts.empty()) return;
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const IPOINT& p = pts[i];
      const IPOINT& q = pts[(i + 1) % pts.size()];
      a += double(p.x) * q.y - double(q.x) * p.y;
    }
    areas.push_back(a / 2);
    pts.clear();
  };
  for (const SOutlinePoint& p : o.Points()) {
    if (p.kind == kOutlineMove) flush();
    pts.push_back({p.x, p.y});
  }
  flush();
  return areas;
}

TEST(TraceContours, BoxFlipAndDirection) {
  // Ink in columns 2..5 and rows 1..3 of a picture whose bounds start at (10, 20).
  auto p = Picture({"........", "..####..", "..####..", "..####..", "........"}, 10, 20);
  TRACEOPTIONS options;
  options.Curves = 0;
  COutlineContour o(1.0);
  ASSERT_EQ(o.TraceContours(*p, 100, 100, 1000.0, options, false), 0);
  EXPECT_EQ(o.GetUnitsPerEm(), 1000.0);
  SPixelBox box;
  ASSERT_TRUE(o.GetBounds(box));
  EXPECT_EQ(box.left, 120);
  EXPECT_EQ(box.right, 160);
  EXPECT_EQ(box.top, 210) << "y grows downwards like image rows";
  EXPECT_EQ(box.bottom, 240);
  EXPECT_EQ(o.PointCount(), 4) << "the line back to the start is dropped";
  const double downArea = Areas(o)[0];

  ASSERT_EQ(o.TraceContours(*p, 100, 100, 1000.0, options, true), 0);
  ASSERT_TRUE(o.GetBounds(box));
  EXPECT_EQ(box.top, -240);
  EXPECT_EQ(box.bottom, -210);
  EXPECT_GT(Areas(o)[0], 0);
  EXPECT_GT(downArea, 0) << "the mirrored contour is turned so that the ink stays on one side";
}

// The picture traced at ppem pixels to the em, filled again at 1:1: the pixels that differ;
// -1 when tracing or filling fails.
int64_t TracedBackDifferences(const CPixMap& p, const TRACEOPTIONS& options, int32_t ppem, double em) {
  COutlineContour o;
  if (o.TraceContours(p, ppem, ppem, em, options, true) != 0) return -1;
  CBlackWhiteRasterizer mono;
  std::unique_ptr<CPixMap> back(o.Rasterize(ppem, ppem, 0, mono, 1, 0));
  return back ? outlinetest::CountDifferences(p, *back) : -1;
}

// Straight sides sit on the pixel edges, convex and concave corners included, so that blocky
// pictures rasterise back to themselves (in curve mode, where near-axis sides straighten).
TEST(TraceContours, BlockyPicturesRasteriseBackToThemselves) {
  InitRasterPools();
  const std::vector<std::string> cells{"............", ".##########.", ".##......##.", ".##.##...##.",
                                       ".##.##...##.", ".##......##.", ".##########.", "......##....",
                                       "......##....", "............"};
  std::vector<std::string> rows;  // every cell 4 x 4 pixels
  for (const std::string& c : cells) {
    std::string row;
    for (char ch : c) row += std::string(4, ch);
    for (int k = 0; k < 4; ++k) rows.push_back(row);
  }
  auto p = Picture(rows);
  EXPECT_EQ(TracedBackDifferences(*p, TRACEOPTIONS{}, 64, 64.0), 0);
  DoneRasterPools();
}

// A ruled line of a turned scan steps down a row every so often, and grid lines cross it. The
// traced edges stay on the pixel boundary along the whole run: no row drawn beyond the ink on
// one side and missing on the other; at most the pixel at the corner of a step may go either
// way (a step's corner lies a hair from the edge).
TEST(TraceContours, RuledLinesAndGridCrossingsStayOnTheirPixels) {
  constexpr int32_t kW = 160, kH = 40;
  std::vector<std::string> rows(kH, std::string(kW, '.'));
  auto ink = [&](int32_t x, int32_t y) { rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#'; };
  for (int32_t x = 4; x < 156; ++x)
    for (int32_t t = 0; t < 3; ++t) ink(x, 10 + x / 37 + t);  // a row down every 37 pixels
  for (int32_t y = 2; y < 38; ++y) {
    ink(60 + y / 19, y);  // a grid line two pixels wide, itself stepping once
    ink(61 + y / 19, y);
    ink(120, y);  // and one a pixel wide
  }
  auto p = Picture(rows);
  InitRasterPools();
  for (float curveFit : {1.0f, 0.5f}) {  // the defaults and "Tight"
    SCOPED_TRACE(curveFit);
    TRACEOPTIONS options;
    options.CurveFit = curveFit;
    // Ten units per pixel: the outline keeps tenths of a pixel.
    EXPECT_LE(TracedBackDifferences(*p, options, 100, 1000.0), 8);
  }
  DoneRasterPools();
}

// A gridded page traces into one outline with tens of thousands of points inside the grid's
// contour; it rasterises back in both depths.
TEST(TraceContours, TracedGriddedPagesRasteriseBack) {
  InitRasterPools();
  auto page = outlinetest::GriddedPage(100, 12, true);
  TRACEOPTIONS options;
  COutlineContour o;
  ASSERT_EQ(o.TraceContours(*page, 1000, 1000, 1000.0, options, true), 0);
  EXPECT_GT(o.PointCount(), 40000);
  CBlackWhiteRasterizer mono;
  std::unique_ptr<CPixMap> back(o.Rasterize(1000, 1000, 0, mono, 1, 0));
  ASSERT_NE(back, nullptr);
  // The rings come back a little rounder (three pixels each); the rules exactly.
  EXPECT_LE(outlinetest::CountDifferences(*page, *back), 100 * 100 * 3);
  CGraysRasterizer grey;
  std::unique_ptr<CPixMap> g(o.Rasterize(1000, 1000, 0, grey, 1, 0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetBounds(), back->GetBounds());
  DoneRasterPools();
}

// A grey PNG of the trace corpus as the program holds an opened scan: 32 bits a pixel.
std::unique_ptr<CPixMap> ReadScan(const std::filesystem::path& file) {
  LFileStream stream(file.string());
  stream.Open(1);
  CPixMap grey;
  if (ReadPixMapPNG(stream, grey) != 0) return nullptr;
  auto page = std::make_unique<CPixMap>(grey.GetBounds(), 32);
  std::vector<SColorRGBA> row(static_cast<size_t>(grey.Width()));
  for (int32_t y = 0; y < grey.Height(); ++y) {
    grey.GetRowRGBA(0, y, grey.Width(), row.data());
    page->PutRowRGBA(0, y, grey.Width(), row.data());
  }
  return page;
}

// Pen-written pages of the trace corpus (small ones), with and without their faint rules, at
// 300 dpi and upscaled 2x: traced from the page as opened and filled again, the outline stays
// not much farther from the strokes as drawn than the thresholded page itself is (the noise, the
// blur and the JPEG move the edges; broken-up rules stay in both).
TEST(TraceContours, PenWrittenScansStayCloseToTheStrokesAsDrawn) {
  LUMI_REQUIRE_PYTHON("PIL", "numpy");
  lumitest::TempDir dir;
  const std::string command = "/usr/bin/python3 '" + (lumitest::SourceDir() / "scripts/make_trace_corpus.py").string() +
                              "' '" + dir.path().string() + "' --kinds hand --page 1.6 1.2 && echo made";
  ASSERT_NE(lumitest::CommandOutput(command).find("made"), std::string::npos);
  std::ifstream manifest(dir / "manifest.txt");
  InitRasterPools();
  int32_t pages = 0;
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream in(line);
    std::string what, name, lined, bare, truthFile;
    int32_t dpi = 0;
    in >> what >> name >> dpi >> lined >> bare >> truthFile;
    if (what != "scan") continue;
    auto truthGrey = ReadScan(dir / truthFile);
    ASSERT_NE(truthGrey, nullptr) << name;
    CPixMap truth(truthGrey->GetBounds(), 1);
    truthGrey->ConvertInto(truth, SColorThreshold{});
    int64_t ink = 0;
    for (int32_t y = 0; y < truth.Height(); ++y)
      for (int32_t x = 0; x < truth.Width(); ++x) ink += truth.GetPixel(x, y) != 0;
    ASSERT_GT(ink, 1000) << name << ": a page with writing on it";
    for (const std::string& file : {lined, bare}) {
      SCOPED_TRACE(file);
      auto page = ReadScan(dir / file);
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(page->GetBounds(), truth.GetBounds());
      CPixMap thresholded(page->GetBounds(), 1);
      page->ConvertInto(thresholded, SColorThreshold{});
      COutlineContour o;
      ASSERT_EQ(o.TraceContours(*page, 100, 100, 1000.0, TRACEOPTIONS{}, true), 0);
      CBlackWhiteRasterizer mono;
      std::unique_ptr<CPixMap> back(o.Rasterize(100, 100, 0, mono, 1, 0));
      ASSERT_NE(back, nullptr);
      const int64_t traced = outlinetest::CountDifferences(truth, *back);
      const int64_t input = outlinetest::CountDifferences(truth, thresholded);
      // Measured: 3-7 pixels per hundred of ink beyond the thresholded page's own at 300 dpi,
      // none at 2x.
      EXPECT_LE(traced, input + ink * 9 / 100) << "ink " << ink << ", thresholded page " << input;
      ++pages;
    }
  }
  EXPECT_EQ(pages, 8);
  DoneRasterPools();
}

TEST(TraceContours, PagesWiderThanSixteenBitsOfTenths) {
  // 7,000 pixels across: tenths of a pixel would pass 32767; the shape at the far right must
  // land where its pixels are.
  std::vector<std::string> rows(6, std::string(7000, '.'));
  for (int r = 1; r < 5; ++r) rows[static_cast<size_t>(r)].replace(6900, 90, 90, '#');
  auto p = Picture(rows);
  TRACEOPTIONS options;
  COutlineContour o;
  ASSERT_EQ(o.TraceContours(*p, 1000, 1000, 1000.0, options, false), 0);
  SPixelBox box;
  ASSERT_TRUE(o.GetBounds(box));
  EXPECT_NEAR(box.left, 6900, 1);
  EXPECT_NEAR(box.right, 6990, 1);
  EXPECT_NEAR(box.top, 1, 1);
  EXPECT_NEAR(box.bottom, 5, 1);
}

TEST(TraceContours, ShapesOnWidePagesAsFineAsOnSmallPictures) {
  // A disc alone, and the same disc at the far end of a page 6,000 pixels wide: measured from
  // its corner the page would get about five units a pixel, where the small picture gets ten.
  auto rows = [](int32_t width, int32_t left) {
    std::vector<std::string> out(40, std::string(static_cast<size_t>(width), '.'));
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if ((x - 19.3) * (x - 19.3) + (y - 19.6) * (y - 19.6) <= 15.2 * 15.2) out[y][left + x] = '#';
    return out;
  };
  constexpr int32_t kWide = 6000, kLeft = kWide - 45;
  auto small = Picture(rows(40, 0));
  auto wide = Picture(rows(kWide, kLeft));
  TRACEOPTIONS options;
  COutlineContour a, b;
  // A hundred units a pixel, so that a tenth of a pixel shows.
  ASSERT_EQ(a.TraceContours(*small, 1, 1, 100.0, options, false), 0);
  ASSERT_EQ(b.TraceContours(*wide, 1, 1, 100.0, options, false), 0);
  ASSERT_EQ(a.Points().Count(), b.Points().Count());
  ASSERT_GT(a.Points().Count(), 8);
  double off = 0;
  for (int32_t i = 0; i < a.Points().Count(); ++i) {
    const SOutlinePoint &p = a.Points()[i], &q = b.Points()[i];
    ASSERT_EQ(p.kind, q.kind) << i;
    off += std::abs(q.x - kLeft * 100 - p.x) + std::abs(q.y - p.y);
  }
  // The same contour, rounded the same way but where the last bit of a float falls otherwise.
  EXPECT_LT(off / a.Points().Count(), 1.0);
}

// The driver writes the traced contour straight into its points, walking every sub-path
// backwards for y down. It must give what the engine's own steps give: the contour traced,
// turned by CONTOUR::Reverse for y down, its closing lines dropped, mirrored and moved.
TEST(TraceContours, PointsAreTheTracedContourTurnedForYDown) {
  // A ring with a hole, a curved blob, a two-pixel lens and single dots, at a corner offset.
  std::vector<std::string> rows(24, std::string(30, '.'));
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      const int32_t d2 = (x - 8) * (x - 8) + (y - 9) * (y - 9), e2 = (x - 22) * (x - 22) + 2 * (y - 14) * (y - 14);
      if ((d2 <= 49 && d2 >= 9) || e2 <= 30) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    }
  rows[21].replace(2, 2, "##");
  rows[1][28] = '#';
  rows[22][27] = '#';
  constexpr int32_t kLeft = 3, kTop = 5;
  auto picture = Picture(rows, kLeft, kTop);
  const int32_t w = picture->Width(), h = picture->Height();
  IMAGE image;
  image.Allocate(w, h);
  image.Fill(1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (picture->GetPixel(kLeft + x, kTop + y)) image.SetPixel(x, y, 0);
  // Ten units a pixel, the tracer's own, gives whole coordinates; 2.5 and 7.3 give fractions,
  // halves among them, on both sides of zero. Scales so large that not every 16-bit point
  // would fit 32 bits take the careful way; the largest puts these points beyond 32 bits.
  for (const double em : {10.0, 2.5, 7.3, 6.0e6, 1.0e9})
  for (int32_t curves : {1, 0}) {
    for (bool flipY : {true, false}) {
      SCOPED_TRACE(testing::Message() << "em " << em << " curves " << curves << " flipY " << flipY);
      TRACEOPTIONS options;
      options.Curves = curves;
      COutlineContour traced;
      ASSERT_EQ(traced.TraceContours(*picture, 1, 1, em, options, flipY), 0);

      TRACEREQUEST request;
      request.tolerance = options.Tolerance;
      request.curveFit = options.CurveFit;
      request.straightenAngle = options.StraightenAngle;
      request.extremePoints = options.ExtremePoints;
      request.mode = curves ? kTraceCubic : kTraceLines;
      request.source = &image;
      ASSERT_EQ(TraceImage(&request), 0);
      std::unique_ptr<CONTOUR> contour(request.result);
      ASSERT_TRUE(contour);
      if (!flipY) contour->Reverse(nullptr);
      RemoveClosingLines(contour.get());
      COutlineContour expected;
      expected.SetFromContour(*contour, 10.0);
      // Doubles become whole units as ceil(v - 0.5).
      const double s = em / 10.0, bottom = kTop + h - 0.5;
      ASSERT_EQ(traced.PointCount(), expected.PointCount());
      ASSERT_GT(traced.PointCount(), 15);
      for (int32_t i = 0; i < traced.PointCount(); ++i) {
        const SOutlinePoint &p = traced.Point(i), &q = expected.Point(i);
        ASSERT_EQ(p.kind, q.kind) << i;
        EXPECT_EQ(p.x, RoundToInt32(q.x * s + (kLeft + 0.5) * em)) << i;
        EXPECT_EQ(p.y, flipY ? RoundToInt32(q.y * s + -bottom * em) : RoundToInt32(q.y * -s + bottom * em)) << i;
      }
    }
  }
}

TEST(TraceContours, NothingToTrace) {
  TRACEOPTIONS options;
  COutlineContour o;
  outlinetest::Fill(o, {{0, 1, 1}});
  auto blank = Picture({"....", "...."});
  EXPECT_EQ(o.TraceContours(*blank, 10, 10, 500.0, options, true), 0);
  EXPECT_EQ(o.PointCount(), 0);
  EXPECT_EQ(o.GetUnitsPerEm(), 500.0);
  CPixMap none;
  outlinetest::Fill(o, {{0, 1, 1}});
  EXPECT_EQ(o.TraceContours(none, 10, 10, 700.0, options, true), 0);
  EXPECT_EQ(o.PointCount(), 0);
  EXPECT_EQ(o.GetUnitsPerEm(), 700.0);
}

// A 1-bit picture is copied into the tracer's form row by row: rows wider or narrower than
// the tracer's own trace as the picture does, and as the same picture in 32 bits.
TEST(TraceContours, OneBitRowsOfAnyWidthTraceAsTheirPicture) {
  auto picture = outlinetest::RandomPicture(21, 13, 0.45, 5);
  const plat::Rect r = picture->GetBounds();
  CPixMap wide(r, 1, nullptr, 16, nullptr, false), narrow(r, 1, nullptr, 3, nullptr, false), colour(r, 32);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const bool ink = picture->GetPixel(x, y) != 0;
      wide.SetPixel(x, y, ink);
      narrow.SetPixel(x, y, ink);
      colour.SetPixel(x, y, ink ? 0xff000000 : 0x00ffffff);
    }
  TRACEOPTIONS options;
  COutlineContour want;
  ASSERT_EQ(want.TraceContours(*picture, 10, 10, 100.0, options, true), 0);
  ASSERT_GT(want.PointCount(), 20);
  for (const CPixMap* p : {&wide, &narrow, &colour}) {
    SCOPED_TRACE(testing::Message() << "depth " << p->GetDepth() << " row bytes " << p->GetRowBytes());
    COutlineContour o;
    ASSERT_EQ(o.TraceContours(*p, 10, 10, 100.0, options, true), 0);
    ASSERT_EQ(o.PointCount(), want.PointCount());
    for (int32_t i = 0; i < o.PointCount(); ++i) {
      EXPECT_EQ(o.Point(i).kind, want.Point(i).kind) << i;
      EXPECT_EQ(o.Point(i).x, want.Point(i).x) << i;
      EXPECT_EQ(o.Point(i).y, want.Point(i).y) << i;
    }
  }
}

TEST(TraceContours, GreyPicturesThresholdBeforeTracingPixels) {
  CPixMap grey(plat::Rect{0, 0, 4, 3}, 32);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) grey.SetPixel(x, y, 0x00ffffff);  // white
  grey.SetPixel(1, 1, 0xff000000);                                    // black ink
  grey.SetPixel(2, 1, 0xff202020);                                    // dark grey ink
  TRACEOPTIONS options;
  COutlineContour o;
  o.TracePixelsConverted(grey, 10, 10, 10.0, options, false);
  SPixelBox box;
  ASSERT_TRUE(o.GetBounds(box));
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 3);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.bottom, 2);
}

}  // namespace
