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
  // A far end must not wrap onto a visible pixel.
  Canvas c(40, 30);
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
