// The scan converter's centre fill against the fill it replaced, which sorted every row's
// crossings and walked them with their winding: the same bits on letters and on shapes of many
// edges, and work that grows with the edges and the pixels, not with their product.

#include "outlineview/scan_converter.h"

#include "scan_glyphs.h"
#include "sorted_crossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using scantest::Contour;
using scantest::Feed;
using scantest::Shape;
using scantest::SortedCrossingsFill;

// A letter's outline in pixels, its arcs cut into eight lines.
Shape Letter(const scanglyphs::GLYPH& g) {
  Shape shape;
  size_t first = 0;
  for (int16_t end : g.ends) {
    const size_t last = static_cast<size_t>(end);
    Contour c{{g.x[first] / 64.0, g.y[first] / 64.0}};
    std::pair<double, double> ctl;
    bool haveCtl = false;
    const auto arc = [&](std::pair<double, double> q, std::pair<double, double> e) {
      const auto p = c.back();
      for (int t = 1; t <= 8; ++t) {
        const double u = t / 8.0, v = 1 - u;
        c.emplace_back(v * v * p.first + 2 * u * v * q.first + u * u * e.first,
                       v * v * p.second + 2 * u * v * q.second + u * u * e.second);
      }
    };
    for (size_t i = first + 1; i <= last + 1; ++i) {
      const size_t k = i > last ? first : i;
      const std::pair<double, double> p{g.x[k] / 64.0, g.y[k] / 64.0};
      const bool on = i > last || (g.flags[k] & 1);
      if (on && haveCtl) arc(ctl, p);
      else if (on) c.push_back(p);
      else if (haveCtl) arc(ctl, {(ctl.first + p.first) / 2, (ctl.second + p.second) / 2});
      if (!on) ctl = p;
      haveCtl = !on;
    }
    shape.push_back(c);
    first = last + 1;
  }
  return shape;
}

Contour Star(double cx, double cy, double r, int32_t points, int32_t skip, double turn = 0) {
  Contour c;
  for (int32_t i = 0; i < points; ++i) {
    const double a = turn + 2 * std::numbers::pi * (i * skip % points) / points;
    c.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return c;
}

Contour Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Teeth up and down the whole height: each edge spans every row and crosses a column or two.
Contour Comb(int32_t edges, double width, double height) {
  Contour c;
  for (int32_t i = 0; i < edges; ++i) c.emplace_back(i * width / edges, i % 2 ? height : 0.0);
  return c;
}

Contour RandomPolygon(int32_t points, double x0, double y0, double x1, double y1, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> x(x0, x1), y(y0, y1);
  Contour c;
  for (int32_t i = 0; i < points; ++i) c.emplace_back(x(rng), y(rng));
  return c;
}

struct Filled {
  std::vector<uint8_t> bits;
  int64_t ink = 0;
};

// Both fills over rows that already hold a pattern and two bytes past the width, which must be
// kept as they are.
std::pair<Filled, Filled> BothFills(const Shape& shape, int32_t width, int32_t rows, int32_t rowStep = 1) {
  const int32_t rowBytes = (width + 7) / 8 + 2;
  std::vector<uint8_t> start(static_cast<size_t>(rowBytes) * rows);
  for (size_t i = 0; i < start.size(); ++i) start[i] = i % 7 == 3 ? static_cast<uint8_t>(0x41 * i) : 0;
  Filled ours{start}, former{start};
  CScanConverter scan;
  Feed(shape, scan);
  scan.FillCentres(ours.bits.data(), rowBytes, width, rows);
  SortedCrossingsFill(shape, former.bits.data(), rowBytes, width, rows, rowStep);
  for (int32_t y = 0; y < rows; ++y)
    if (y % rowStep != 0) {
      // Rows the former fill skipped are compared as the new fill left them.
      const size_t at = static_cast<size_t>(rows - 1 - y) * rowBytes;
      std::copy_n(ours.bits.begin() + static_cast<ptrdiff_t>(at), rowBytes, former.bits.begin() + static_cast<ptrdiff_t>(at));
    }
  for (size_t i = 0; i < start.size(); ++i) ours.ink += std::popcount(static_cast<uint8_t>(ours.bits[i] & ~start[i]));
  return {std::move(ours), std::move(former)};
}

TEST(ScanConverterCentres, LettersFillAsWithSortedCrossings) {
  scanglyphs::FACE face;
  if (!face.Ok()) GTEST_SKIP() << "no " << scanglyphs::kFont;
  for (int32_t px : {9, 12, 24, 72, 300})
    for (uint32_t ch : scanglyphs::Characters()) {
      scanglyphs::GLYPH g;
      if (!face.Load(ch, px, g)) continue;
      const auto [ours, former] = BothFills(Letter(g), g.width, g.rows);
      ASSERT_EQ(ours.bits, former.bits) << "U+" << std::hex << ch << std::dec << " at " << px << " px";
    }
}

TEST(ScanConverterCentres, ShapesFillAsWithSortedCrossings) {
  const Contour comb = Comb(10000, 400, 300);
  struct Case {
    std::string what;
    Shape shape;
    int32_t width, rows;
  };
  const Case cases[] = {
      {"five-pointed star: winding 2 in its middle", {Star(40, 40, 35, 5, 2, 0.3)}, 80, 80},
      {"seven-pointed star of winding 3", {Star(50, 45, 44, 7, 3, 0.1)}, 100, 90},
      {"a hole drawn the other way, two squares the same way",
       {Box(2, 2, 60, 60), {{20, 20}, {20, 40}, {40, 40}, {40, 20}}, Box(50, 10, 90, 50), Box(55, 15, 95, 55)},
       100,
       64},
      {"edges through centres, corners on centres and on pixel corners",
       {{{0.5, 0.5}, {10.5, 0.5}, {10.5, 8.5}, {3.5, 8.5}, {3.5, 4.5}, {0.5, 4.5}},
        {{12, 0}, {20, 0}, {20, 9}, {12, 9}},
        {{3.5, 10}, {13.5, 30}, {23.5, 10.5}},
        {{0, 20.5}, {2.5, 40.5}, {0, 40.5}}},
       30,
       42},
      {"beyond every side", {{{-7.3, -5.1}, {45.2, 3}, {38.9, 50.6}, {-3, 29.5}}, Box(-10, 12, 70, 14.7)}, 37, 31},
      {"long edges from far off the page",
       {{{-1e6, -5}, {1e6, 7.25}, {13.3, 1e6}}, {{-3e5, 2.5}, {3e5, 3.75}, {3e5, 30.5}}},
       41,
       33},
      // Rows 2^60 away from an end round the crossings into steps of 8 columns every 256 rows,
      // far from where the edges' slopes put them.
      {"crossings rounded into steps",
       {{{-0x1p55, -0x1p60}, {0x1p55, 0x1p60}, {200, 0x1p60}, {200, -0x1p60}}, Box(-5, 300.5, 20, 1000)},
       100,
       2100},
      {"3,000 random points, crossing themselves", {RandomPolygon(3000, -5, -5, 205, 155, 7)}, 200, 150},
      {"many random triangles", [] {
         Shape s;
         for (uint32_t i = 0; i < 400; ++i) s.push_back(RandomPolygon(3, -3, -3, 123, 83, 100 + i));
         return s;
       }(),
       120,
       80},
      {"comb of 10,000 teeth", {comb}, 400, 300},
      {"zigzag of shallow edges", [] {
         Contour c;
         for (int32_t i = 0; i <= 700; ++i) c.emplace_back(i % 2 ? 263.7 : -2.2, i * 90.0 / 700);
         return Shape{c};
       }(),
       260,
       90},
      {"one pixel", {{{0.2, 0.1}, {0.9, 0.4}, {0.3, 0.95}}}, 1, 1},
      {"nine pixels by three", {{{-1, 1.5}, {9.6, 0}, {8.4, 2.9}}, Box(3.5, 0.5, 5.5, 2.5)}, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [ours, former] = BothFills(c.shape, c.width, c.rows);
    EXPECT_GT(ours.ink, 0);
    EXPECT_EQ(ours.bits, former.bits);
  }
}

// A drawing of 100,000 edges over 1999 x 2000 pixels, each edge across every row: sorting every
// row's crossings placed 2 x 10^8 of them. Followed from column to column, a steep edge costs
// its changes of column, and each row its columns.
TEST(ScanConverterCentres, WorkGrowsWithEdgesPlusPixels) {
  constexpr int32_t kWidth = 1999, kRows = 2000;
  int64_t steps[2] = {};
  const int32_t edgeCounts[2] = {10000, 100000};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(edgeCounts[k]);
    const Shape shape{Comb(edgeCounts[k], kWidth, kRows)};
    const int64_t before = CScanConverter::CentreFillSteps();
    // The former fill on every 97th row only: a full one takes seconds.
    const auto [ours, former] = BothFills(shape, kWidth, kRows, 97);
    steps[k] = CScanConverter::CentreFillSteps() - before;
    EXPECT_GT(ours.ink, 0);
    EXPECT_EQ(ours.bits, former.bits);
    EXPECT_LT(steps[k], 2 * (edgeCounts[k] + int64_t{kWidth} * kRows)) << steps[k];
  }
  // Ten times the edges: a few steps for each edge added, not one for each of its rows, and at
  // most another pass over the page.
  EXPECT_LT(steps[1] - steps[0], 8 * (edgeCounts[1] - edgeCounts[0]) + int64_t{kWidth} * kRows)
      << steps[0] << " " << steps[1];
}

}  // namespace
