// Wu lines into the 32-bit copy and onto the device: the exact dots, lines far beyond 16 bits,
// and cairo's antialiased stroke as the reference for where the ink lies.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

namespace {

struct Canvas {
  explicit Canvas(int32_t w = 40, int32_t h = 30, int32_t left = 0, int32_t top = 0) : surface(w, h), dc(&surface) {
    surface.Fill(0xFFFFFFFFu);
    draw.AttachDIBSection(&dc, &surface, left, top);
  }
  ~Canvas() {
    draw.DetachDIBSection();
    draw.drawDC = nullptr;
  }
  // Ink of black drawn over white: 0 untouched .. 255 full.
  int32_t Ink(int32_t x, int32_t y) const { return 255 - static_cast<int32_t>(surface.At(x, y) & 0xFF); }
  plat::Surface surface;
  plat::DC dc;
  CDrawDC draw;
};

struct Dot {
  int32_t x, y, weight;
};

struct WuCase {
  const char* what;
  int32_t x0, y0, x1, y1;
  std::vector<Dot> dots;
};

}  // namespace

TEST(WuLines, PlotTheClassicDots) {
  const WuCase cases[] = {
      {"horizontal, right to left", 5, 5, 1, 5, {{5, 5, 255}, {4, 5, 255}, {3, 5, 255}, {2, 5, 255}, {1, 5, 255}}},
      {"vertical", 7, 2, 7, 5, {{7, 2, 255}, {7, 3, 255}, {7, 4, 255}, {7, 5, 255}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0, 255}, {1, 1, 255}, {2, 2, 255}, {3, 3, 255}}},
      {"steep, dx 1 dy 3", 0, 0, 1, 3, {{0, 0, 255}, {0, 1, 170}, {1, 1, 85}, {0, 2, 85}, {1, 2, 170}, {1, 3, 255}}},
      {"the same drawn upwards", 1, 3, 0, 0,
       {{0, 0, 255}, {0, 1, 170}, {1, 1, 85}, {0, 2, 85}, {1, 2, 170}, {1, 3, 255}}},
      {"flat, dx 3 dy 1", 0, 0, 3, 1, {{0, 0, 255}, {1, 0, 170}, {1, 1, 85}, {2, 0, 85}, {2, 1, 170}, {3, 1, 255}}},
      {"steep leftwards with a wrap", 4, 0, 2, 5,
       {{4, 0, 255},
        {4, 1, 153},
        {3, 1, 102},
        {4, 2, 51},
        {3, 2, 204},
        {3, 3, 204},
        {2, 3, 51},
        {3, 4, 102},
        {2, 4, 153},
        {2, 5, 255}}},
  };
  for (const WuCase& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas dib(12, 8), device(12, 8);
    dib.draw.AALineDIB(c.x0, c.y0, c.x1, c.y1, 0, 100);
    EXPECT_EQ(dib.draw.segmentCount, 1);
    EXPECT_EQ(dib.draw.currentX, c.x1);
    EXPECT_EQ(dib.draw.currentY, c.y1);
    device.draw.AALine(c.x0, c.y0, c.x1, c.y1, 0, 100);
    EXPECT_EQ(device.draw.segmentCount, 0) << "the device form leaves the count alone";
    std::map<std::pair<int32_t, int32_t>, int32_t> want;
    for (const Dot& d : c.dots) want[{d.x, d.y}] = d.weight;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 12; ++x) {
        const auto it = want.find({x, y});
        const int32_t w = it == want.end() ? 0 : it->second;
        EXPECT_EQ(dib.Ink(x, y), w) << "copy " << x << "," << y;
        EXPECT_EQ(device.Ink(x, y), w) << "device " << x << "," << y;
      }
  }
}

TEST(WuLines, OpacityScalesEveryDotAndZeroDrawsNothing) {
  Canvas c(12, 8);
  c.draw.AALineDIB(0, 0, 1, 3, 0, 50);
  EXPECT_EQ(c.Ink(0, 0), 127);  // 50 * 255 / 100
  EXPECT_EQ(c.Ink(0, 1), 85);   // 170 * 50 / 100
  EXPECT_EQ(c.Ink(1, 1), 42);
  Canvas none(12, 8);
  none.draw.AALineDIB(0, 0, 5, 5, 0, 0);
  none.draw.AALine(0, 0, 5, 5, 0, 0);
  EXPECT_EQ(none.Ink(0, 0), 0);
  EXPECT_EQ(none.draw.segmentCount, 0);
}

TEST(WuLines, DevicePixelsBlendAgainstWhiteAtFullOpacity) {
  // Partial coverage at opacity 100 does not read the device: half coverage over black comes out
  // half-way to white.
  plat::Surface black(4, 4);
  black.Fill(0);
  plat::DC dc(&black);
  CDrawDC draw;
  draw.AttachDC(&dc);
  draw.BlendPixel(1, 1, 128, plat::Rgb(255, 0, 0), 100);
  EXPECT_EQ(dc.GetPixel(1, 1), plat::Rgb(255, 127, 127));
  // Below opacity 100 the device pixel is the background.
  draw.BlendPixel(2, 2, 255, plat::Rgb(255, 0, 0), 50);
  EXPECT_EQ(dc.GetPixel(2, 2), plat::Rgb(127, 0, 0));
  draw.drawDC = nullptr;
}

namespace {

// The line walked step by step through its whole length: the accumulator 16 bits wide (32 for a
// line longer than 16 bits), a wrap when the new value is not greater than the old one.
// Only the dots inside `keep` are kept.
std::map<std::pair<int64_t, int64_t>, std::vector<int32_t>> LiteralWalk(int64_t x0, int64_t y0, int64_t x1,
                                                                         int64_t y1, const plat::Rect& keep) {
  std::map<std::pair<int64_t, int64_t>, std::vector<int32_t>> dots;
  auto dot = [&](int64_t x, int64_t y, int32_t w) {
    if (x >= keep.left && x < keep.right && y >= keep.top && y < keep.bottom) dots[{x, y}].push_back(w);
  };
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  dot(x0, y0, 255);
  const int64_t dx = std::llabs(x1 - x0), dy = y1 - y0, xs = x1 >= x0 ? 1 : -1;
  int64_t x = x0, y = y0;
  const bool steep = dy > dx;
  const int bits = std::max(dx, dy) > 0xFFFF ? 32 : 16;
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t acc = 0;
  const uint64_t inc = steep ? (uint64_t(dx) << bits) / uint64_t(dy) : (uint64_t(dy) << bits) / uint64_t(dx);
  for (int64_t k = 0; k < (steep ? dy : dx) - 1; ++k) {
    const uint64_t old = acc;
    acc = (acc + inc) & mask;
    const bool wrap = acc <= old;
    const int32_t h = static_cast<int32_t>(acc >> (bits - 8));
    if (steep) {
      x += wrap ? xs : 0;
      ++y;
      dot(x, y, 255 - h);
      dot(x + xs, y, h);
    } else {
      y += wrap ? 1 : 0;
      x += xs;
      dot(x, y, 255 - h);
      dot(x, y + 1, h);
    }
  }
  if (steep || x != x1 || y != y1) dot(x1, y1, 255);
  return dots;
}

}  // namespace

TEST(WuLines, LinesBeyondSixteenBitsMatchAWalkOfTheWholeLine) {
  struct Far {
    int32_t x0, y0, x1, y1, left, top;
  };
  const Far lines[] = {
      {-100000, 5, 100000, 9, 0, 0},
      {100000, 9, -100000, 5, 0, 0},
      {3, -1000000, 30, 1000000, 0, 0},
      {-300000, 20, 300000, -10, 0, 0},
      {70000, 70010, 70040, 70002, 70000, 70000},  // a copy far from the origin
  };
  for (const Far& f : lines) {
    SCOPED_TRACE(testing::Message() << f.x0 << "," << f.y0 << " to " << f.x1 << "," << f.y1);
    Canvas c(40, 30, f.left, f.top);
    c.draw.AALineDIB(f.x0, f.y0, f.x1, f.y1, 0, 100);
    const auto dots = LiteralWalk(f.x0, f.y0, f.x1, f.y1, {f.left, f.top, f.left + 40, f.top + 30});
    int32_t inked = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        int32_t white = 255;
        const auto it = dots.find({x + f.left, y + f.top});
        if (it != dots.end())
          for (int32_t w : it->second) white = white * (255 - w) / 255;
        ASSERT_EQ(c.Ink(x, y), 255 - white) << x << "," << y;
        inked += white != 255;
      }
    EXPECT_GT(inked, 20);
  }
  // A long line keeps to its true course where it crosses the copy: (3, -1000000) to (30, 1000000)
  // passes x 16.5 at y 0.
  {
    Canvas c(40, 30);
    c.draw.AALineDIB(3, -1000000, 30, 1000000, 0, 100);
    EXPECT_GT(c.Ink(16, 0) + c.Ink(17, 0), 250);
  }
  // A far end must not wrap onto a visible pixel, nor a far pixel blended on its own.
  Canvas c(40, 30);
  c.draw.BlendDIBPixel(65536 + 3, 2, 255, 0);
  c.draw.BlendDIBPixel(3, -65536 + 2, 255, 0);
  c.draw.BlendPixel(65536 + 4, 2, 255, 0, 100);
  c.draw.BlendPixel(4, 65536 + 2, 128, 0, 100);
  c.draw.AALineDIB(65536 + 10, 5, 65536 + 20, 5, 0, 100);
  c.draw.AALineDIB(5, 65536 + 3, 5, 65536 + 8, 0, 100);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(c.Ink(x, y), 0) << x << "," << y;
}

namespace {

constexpr int32_t kOracleSize = 96;

// Ink of a 1-pixel antialiased cairo stroke through the pixel centres of the given points.
std::vector<double> CairoInk(const std::vector<std::pair<double, double>>& path, bool curve) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kOracleSize, kOracleSize);
  cairo_t* cr = cairo_create(s);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, path[0].first + 0.5, path[0].second + 0.5);
  if (curve)
    cairo_curve_to(cr, path[1].first + 0.5, path[1].second + 0.5, path[2].first + 0.5, path[2].second + 0.5,
                   path[3].first + 0.5, path[3].second + 0.5);
  else
    cairo_line_to(cr, path[1].first + 0.5, path[1].second + 0.5);
  cairo_stroke(cr);
  cairo_surface_flush(s);
  std::vector<double> ink(size_t{kOracleSize} * kOracleSize);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < kOracleSize; ++y)
    for (int32_t x = 0; x < kOracleSize; ++x) ink[size_t(y) * kOracleSize + x] = data[y * stride + x];
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return ink;
}

// The ink-weighted centre of column x (or row y when `rows`), NaN when it holds no ink.
double InkCentre(const std::vector<double>& ink, int32_t i, bool rows) {
  double sum = 0, moment = 0;
  for (int32_t j = 0; j < kOracleSize; ++j) {
    const double v = rows ? ink[size_t(i) * kOracleSize + j] : ink[size_t(j) * kOracleSize + i];
    sum += v;
    moment += v * j;
  }
  return sum > 0 ? moment / sum : std::nan("");
}

}  // namespace

TEST(WuLines, InkFollowsCairosStroke) {
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int32_t> coord(4, kOracleSize - 5);
  int32_t compared = 0;
  for (int32_t n = 0; n < 500; ++n) {
    const int32_t x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " to " << x1 << "," << y1);
    Canvas c(kOracleSize, kOracleSize);
    c.draw.AALineDIB(x0, y0, x1, y1, 0, 100);
    std::vector<double> ours(size_t{kOracleSize} * kOracleSize);
    for (int32_t y = 0; y < kOracleSize; ++y)
      for (int32_t x = 0; x < kOracleSize; ++x) ours[size_t(y) * kOracleSize + x] = c.Ink(x, y);
    const auto theirs = CairoInk({{x0, y0}, {x1, y1}}, false);
    // Across the major axis, away from the ends where cairo's butt caps differ.
    const bool rows = std::abs(y1 - y0) > std::abs(x1 - x0);
    const int32_t lo = rows ? std::min(y0, y1) : std::min(x0, x1), hi = rows ? std::max(y0, y1) : std::max(x0, x1);
    for (int32_t i = lo + 1; i < hi; ++i) {
      const double a = InkCentre(ours, i, rows), b = InkCentre(theirs, i, rows);
      ASSERT_FALSE(std::isnan(a) || std::isnan(b)) << i;
      ASSERT_NEAR(a, b, 0.25) << (rows ? "row " : "column ") << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

TEST(AAOutlines, PolygonsCloseAndEmptyOnesDrawNothing) {
  Canvas c(20, 20);
  const plat::Point tri[] = {{2, 2}, {12, 2}, {2, 12}};
  c.draw.AAPolygon(tri, 3, 0);
  EXPECT_EQ(c.Ink(7, 2), 255);
  EXPECT_EQ(c.Ink(2, 7), 255) << "the closing edge";
  EXPECT_EQ(c.Ink(7, 7) + c.Ink(7, 8) + c.Ink(6, 7), 255 + 0 + 0) << "the diagonal";
  EXPECT_EQ(c.draw.segmentCount, 0);
  Canvas one(20, 20), none(20, 20);
  one.draw.AAPolygon(tri, 1, 0);
  none.draw.AAPolygon(tri, 0, 0);
  int32_t inkOne = 0, inkNone = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      inkOne += one.Ink(x, y) > 0;
      inkNone += none.Ink(x, y) > 0;
    }
  EXPECT_EQ(inkOne, 1);
  EXPECT_EQ(one.Ink(2, 2), 255);
  EXPECT_EQ(inkNone, 0);
  // Two squares in one call, each closed on its own.
  Canvas two(20, 20);
  const plat::Point squares[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {10, 10}, {15, 10}, {15, 15}, {10, 15}};
  const int32_t counts[] = {4, 4};
  two.draw.AAPolyPolygon(squares, counts, 2, 0);
  EXPECT_EQ(two.Ink(1, 3), 255);
  EXPECT_EQ(two.Ink(10, 12), 255);
  EXPECT_EQ(two.Ink(7, 7), 0) << "no edge between the polygons";
}

TEST(AAOutlines, ArrowsAndThePendingLine) {
  // Size 20 on a 10-pixel line: barbs of length 10 end at (5, 23) and (5, 17).
  Canvas c(30, 30);
  c.draw.MoveTo(5, 20);
  c.draw.drawDC = &c.dc;
  c.draw.AALineToWithArrowDIB(15, 20, 20, 0);
  EXPECT_EQ(c.Ink(10, 20), 255);
  EXPECT_EQ(c.Ink(5, 23), 255);
  EXPECT_EQ(c.Ink(5, 17), 255);
  EXPECT_EQ(c.Ink(5, 24) + c.Ink(5, 16), 0);
  EXPECT_EQ(c.draw.currentX, 15);
  EXPECT_EQ(c.draw.segmentCount, 3) << "the line and two barbs";
  // A point one pixel away draws nothing at all.
  Canvas near(30, 30);
  near.draw.MoveTo(5, 5);
  near.draw.AALineToWithArrowDIB(6, 5, 8, 0);
  near.draw.AALineToWithArrow(6, 5, 8, 0);
  EXPECT_EQ(near.Ink(5, 5) + near.Ink(6, 5), 0);
  EXPECT_EQ(near.draw.segmentCount, 0);
  // The device form touches the same pixels (a partial dot there replaces rather than blends
  // over an earlier one) and moves to the tip.
  Canvas device(30, 30);
  device.draw.MoveTo(5, 20);
  device.draw.AALineToWithArrow(15, 20, 20, 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(device.Ink(x, y) > 0, c.Ink(x, y) > 0) << x << "," << y;
  EXPECT_EQ(device.Ink(5, 23), 255);
  EXPECT_EQ(device.draw.currentX, 15);

  // The pending line waits for a second segment unless forced.
  Canvas pending(30, 30);
  pending.draw.SetLineEnd(2, 2);
  pending.draw.MoveTo(20, 2);
  pending.draw.FinishLineAA(false, false, 8, 0);
  EXPECT_EQ(pending.Ink(10, 2), 0);
  pending.draw.FinishLineAA(false, true, 8, 0xFF000000);
  EXPECT_EQ(pending.Ink(10, 2), 255) << "forced, the colour cut to 24 bits";
  Canvas arrow(30, 30);
  arrow.draw.SetLineEnd(25, 10);
  arrow.draw.MoveTo(5, 10);
  arrow.draw.segmentCount = 2;
  arrow.draw.FinishLineAA(true, false, -1, 0);
  // The preferences' arrow size 8: barbs end at 25 - 8 cos 15 = 17.27 and 10 -+ 8 sin 15 = 2.07.
  EXPECT_EQ(arrow.Ink(17, 12), 255);
  EXPECT_EQ(arrow.Ink(17, 8), 255);
}

TEST(AAOutlines, DottedLinesAlternateByParityInBothForms) {
  const plat::ColorRef even = plat::Rgb(255, 0, 0), odd = plat::Rgb(0, 0, 255);
  Canvas dib(12, 12), device(12, 12);
  dib.draw.DottedHLineDIB(3, 2, 7, even, odd, 100);
  dib.draw.DottedVLineDIB(9, 4, 9, even, odd, 100);
  device.draw.DottedHLine(3, 2, 7, even, odd, 100);
  device.draw.DottedVLine(9, 4, 9, even, odd, 100);
  for (Canvas* c : {&dib, &device}) {
    for (int32_t x = 2; x <= 7; ++x) EXPECT_EQ(c->dc.GetPixel(x, 3), (x % 2 ? odd : even)) << x;
    for (int32_t y = 4; y <= 9; ++y) EXPECT_EQ(c->dc.GetPixel(9, y), (y % 2 ? odd : even)) << y;
    EXPECT_EQ(c->dc.GetPixel(1, 3), 0xFFFFFFu);
    EXPECT_EQ(c->dc.GetPixel(8, 3), 0xFFFFFFu);
  }
}

TEST(AAOutlines, GreyPlanesExpandToBlendedPixels) {
  // One row of 8 pixels whose level indexes are 0..7: plane k holds bit k of the pixel's index,
  // each plane one row of two bytes.
  const std::vector<uint8_t> planes = {0x55, 0, 0x33, 0, 0x0F, 0};
  std::vector<uint8_t> out(8 * 4, 0xEE);
  ASSERT_TRUE(ExpandGreyPlanes(planes, 8, 1, out, plat::Rgb(0, 0, 0), plat::Rgb(255, 255, 255)));
  const int levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(out[x * 4], levels[x]) << x;
    EXPECT_EQ(out[x * 4 + 2], levels[x]) << x;
    EXPECT_EQ(out[x * 4 + 3], 0xEE) << "the fourth byte is left alone";
  }
  // Colour 0 to colour 7 channel by channel: red to blue at level 109.
  ASSERT_TRUE(ExpandGreyPlanes(planes, 8, 1, out, plat::Rgb(255, 0, 0), plat::Rgb(0, 0, 255)));
  EXPECT_EQ(out[3 * 4 + 0], 109);                    // blue
  EXPECT_EQ(out[3 * 4 + 2], 255 * (255 - 109) / 255);  // red
  // Rows of 17 pixels take 4 bytes; buffers too small for the size are refused.
  std::vector<uint8_t> wide(17 * 4);
  EXPECT_FALSE(ExpandGreyPlanes(std::vector<uint8_t>(11), 17, 1, wide, 0, 0xFFFFFF));
  EXPECT_TRUE(ExpandGreyPlanes(std::vector<uint8_t>(12), 17, 1, wide, 0, 0xFFFFFF));
  std::vector<uint8_t> small(4 * 4);
  EXPECT_FALSE(ExpandGreyPlanes(planes, 8, 1, small, 0, 0xFFFFFF));
}

TEST(AACurves, InkFollowsCairosCurveAndEveryWalkEnds) {
  std::mt19937 rng(1212);
  std::uniform_int_distribution<int32_t> start(4, 20), span(40, 70), wobble(-5, 5), base(20, kOracleSize - 20);
  int32_t compared = 0;
  for (int32_t n = 0; n < 500; ++n) {
    // Curves that run along x with gentle slopes, so that each column holds one stretch of ink.
    const int32_t x0 = start(rng), w = span(rng), y = base(rng);
    const plat::Point p0{x0, y + wobble(rng)}, c1{x0 + w / 3, y + wobble(rng)}, c2{x0 + 2 * w / 3, y + wobble(rng)},
        p3{x0 + w, y + wobble(rng)};
    const bool turned = n % 2 == 1;  // every other one runs down the rows instead
    auto t = [&](plat::Point p) { return turned ? plat::Point{p.y, p.x} : p; };
    SCOPED_TRACE(testing::Message() << "curve " << n);
    Canvas c(kOracleSize, kOracleSize);
    c.draw.AACubic(t(p0), t(c1), t(c2), t(p3), 0, 8);
    std::vector<double> ours(size_t{kOracleSize} * kOracleSize);
    for (int32_t yy = 0; yy < kOracleSize; ++yy)
      for (int32_t xx = 0; xx < kOracleSize; ++xx) ours[size_t(yy) * kOracleSize + xx] = c.Ink(xx, yy);
    auto d = [&](plat::Point p) { return std::pair<double, double>{t(p).x, t(p).y}; };
    const auto theirs = CairoInk({d(p0), d(c1), d(c2), d(p3)}, true);
    for (int32_t i = x0 + 2; i <= x0 + w - 2; ++i) {
      const double a = InkCentre(ours, i, turned), b = InkCentre(theirs, i, turned);
      ASSERT_FALSE(std::isnan(a) || std::isnan(b)) << i;
      ASSERT_NEAR(a, b, 0.25) << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 15000);

  // Wild curves (loops, cusps, doubled points, far and huge ones): every walk returns.
  std::uniform_int_distribution<int32_t> anywhere(-200, 300), far(-40000000, 40000000), scale(1, 32);
  Canvas c(64, 64);
  for (int32_t n = 0; n < 3000; ++n) {
    auto pick = [&] { return n % 10 == 9 ? plat::Point{far(rng), far(rng)} : plat::Point{anywhere(rng), anywhere(rng)}; };
    const plat::Point p0 = pick(), c1 = n % 7 == 0 ? p0 : pick(), c2 = pick(), p3 = n % 5 == 0 ? p0 : pick();
    c.draw.AACubic(p0, c1, c2, p3, 0, scale(rng));
    c.draw.AAQuadratic(p0, c2, p3, 0, scale(rng));
  }
  EXPECT_EQ(c.draw.segmentCount, 3000 * 5);
}

TEST(AACurves, OneSharedStateAndPointList) {
  ResetAACurves();
  EXPECT_EQ(AACurves().points.capacity(), 0u);
  plat::Surface screen(40, 30);
  plat::DC screenDC(&screen);
  {
    CDrawDC dc(plat::PaintStruct{&screenDC, false, {3, 3, 30, 20}});
    dc.BeginBuffer();
    ASSERT_EQ(dc.CopyBufferToDIB(), 1);
    EXPECT_GE(AACurves().points.capacity(), 16384u) << "room made with the copy";
    AppendCurvePoint({4, 5});
    ASSERT_EQ(AACurves().points.size(), 1u);
    EXPECT_EQ(AACurves().points[0].y, 5);
    dc.AACubic({4, 4}, {10, 4}, {20, 18}, {28, 18}, 0, 8);
    EXPECT_EQ(AACurves().scale, 8);
    EXPECT_EQ(AACurves().p3.x, 28 * 8) << "the curve in sub-pixel units";
    EXPECT_EQ(AACurves().dc, nullptr) << "no context kept past the walk";
    dc.EndBuffer(1);
  }
  ResetAACurves();
  EXPECT_TRUE(AACurves().points.empty());
  EXPECT_EQ(AACurves().dc, nullptr);
}
