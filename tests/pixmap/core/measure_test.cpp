#include "pixmap/core/pix_map.h"
#include "platform/core/random15.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int kDepths[] = {1, 2, 4, 8, 16, 32};

class MeasureTest : public ::testing::Test {
protected:
  std::mt19937 rng{77};
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  }
};

// The painted rule straight from its definition, through the raw value of a pixel.
bool Painted(const CPixMap& pm, int32_t x, int32_t y) {
  const uint32_t v = pm.GetPixel(x, y);
  switch (pm.GetDepth()) {
    case 16:
      return (v & 0x7fff) != 0x7fff;
    case 32:
      return (v >> 24) != 0;
    default:
      return v != 0;
  }
}

// Sparse images (mostly empty, as scanned pages are), pixels anywhere in the value range.
std::unique_ptr<CPixMap> Sparse(int depth, const plat::Rect& r, std::mt19937& rng, int density) {
  auto pm = std::make_unique<CPixMap>(r, depth);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (static_cast<int>(rng() % 100) < density) {
        uint32_t v = static_cast<uint32_t>(rng());
        if (depth == 16 && rng() % 3 == 0) v = 0xffff;       // empty despite bit 15
        if (depth == 32 && rng() % 3 == 0) v &= 0x00ffffff;  // alpha 0 is empty
        pm->SetPixel(x, y, depth == 32 || depth == 16 ? v : (v % ((1u << depth) - 1)) + 1);
      }
  return pm;
}

TEST_F(MeasureTest, CountsAndBoundsAgreeWithThePaintedRuleAtEveryDepth) {
  for (int depth : kDepths) {
    for (int round = 0; round < 30; ++round) {
      const plat::Rect r{Between(-20, 20), Between(-20, 20), 0, 0};
      const plat::Rect b{r.left, r.top, r.left + Between(1, 90), r.top + Between(1, 12)};
      const auto pm = Sparse(depth, b, rng, round % 3 == 0 ? 0 : Between(1, 30));
      // Rows and columns over ranges that start and end outside the image.
      const int32_t x0 = Between(b.left - 5, b.right + 2), x1 = Between(b.left - 2, b.right + 5);
      for (int32_t y = b.top - 1; y <= b.bottom; ++y) {
        int32_t want = 0;
        for (int32_t x = std::max(x0, b.left); x <= std::min(x1, b.right - 1); ++x)
          if (y >= b.top && y < b.bottom) want += Painted(*pm, x, y);
        ASSERT_EQ(pm->CountRowPixels(x0, x1, y), want) << depth << " row " << y;
      }
      for (int32_t x = b.left; x < b.right; ++x) {
        int32_t want = 0;
        for (int32_t y = b.top; y < b.bottom; ++y) want += Painted(*pm, x, y);
        ASSERT_EQ(pm->CountColumnPixels(b.top - 3, b.bottom + 3, x), want) << depth << " column " << x;
      }
      const auto bounds = [&](const plat::Rect& in) {
        plat::Rect want{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = in.top; y < in.bottom; ++y)
          for (int32_t x = in.left; x < in.right; ++x)
            if (Painted(*pm, x, y))
              want = {std::min(want.left, x), std::min(want.top, y), std::max(want.right, x + 1),
                      std::max(want.bottom, y + 1)};
        return want.left == INT32_MAX ? plat::Rect{} : want;
      };
      plat::Rect got{1, 2, 3, 4};
      const plat::Rect want = bounds(b);
      EXPECT_EQ(pm->GetContentBounds(got, true), !want.IsEmpty()) << depth;
      EXPECT_EQ(got, want) << depth;
      // Within a part of the image whose sides fall anywhere in a byte.
      plat::Rect part{Between(b.left, b.right - 1), Between(b.top, b.bottom - 1), 0, 0};
      part.right = Between(part.left + 1, b.right);
      part.bottom = Between(part.top + 1, b.bottom);
      const plat::Rect wantPart = bounds(part);
      got = part;
      EXPECT_EQ(pm->GetContentBounds(got, false), !wantPart.IsEmpty()) << depth;
      EXPECT_EQ(got, wantPart) << depth;
    }
  }
}

TEST_F(MeasureTest, PaintedRuleEdgesAndCountRanges) {
  CPixMap deep(plat::Rect{0, 0, 3, 1}, 32);
  deep.SetPixel(0, 0, 0x00000000);  // transparent black: empty
  deep.SetPixel(1, 0, 0x01ffffff);  // almost transparent white: painted
  EXPECT_EQ(deep.CountRowPixels(-10, 1000, 0), 1);
  CPixMap sixteen(plat::Rect{0, 0, 2, 1}, 16);
  sixteen.SetPixel(0, 0, 0xffff);
  sixteen.SetPixel(1, 0, 0x7ffe);
  EXPECT_EQ(sixteen.CountRowPixels(0, 1, 0), 1);
  CPixMap mono(plat::Rect{0, 0, 20, 1}, 1);
  mono.FillRowSpan(0, 19, 0, 1);
  EXPECT_EQ(mono.CountRowPixels(5, 2, 0), 0);
  EXPECT_EQ(mono.CountRowPixels(-10, 1000, 0), 20);
  EXPECT_EQ(mono.CountRowPixels(INT32_MIN, INT32_MAX, 0), 20);
}

TEST_F(MeasureTest, CountBitsMatchesABitByBitCount) {
  std::vector<uint8_t> row(40);
  for (uint8_t& b : row) b = static_cast<uint8_t>(rng());
  for (int first = 0; first < 20; ++first)
    for (int last = -1; last < 250; ++last) {
      int want = 0;
      for (int i = first; i <= first + last; ++i) want += (row[i >> 3] >> (7 - (i & 7))) & 1;
      ASSERT_EQ(CountBits(row.data(), first, last), want) << first << " " << last;
    }
}

TEST_F(MeasureTest, CountPixelsInRectCountsEmptyRowsAndColumnsOfTheRectOnly) {
  CPixMap mono(plat::Rect{0, 0, 40, 6}, 1);
  // Ink in the rectangle's first column only, and right next to it.
  for (int32_t y = 1; y < 4; ++y) mono.SetPixel(3, y, 1);
  mono.SetPixel(11, 2, 1);
  int32_t emptyColumns = -1, emptyRows = -1;
  EXPECT_EQ(mono.CountPixelsInRect(plat::Rect{3, 0, 11, 6}, emptyColumns, emptyRows), 3);
  EXPECT_EQ(emptyColumns, 7);
  EXPECT_EQ(emptyRows, 3);
  mono.SetPixel(11, 2, 0);
  EXPECT_EQ(mono.CountPixelsInRect(plat::Rect{3, 0, 11, 6}, emptyColumns, emptyRows), 3);
  EXPECT_EQ(emptyColumns, 7);
  // A rectangle reaching past the image: what lies outside is empty.
  EXPECT_EQ(mono.CountPixelsInRect(plat::Rect{-5, -2, 5, 3}, emptyColumns, emptyRows), 2);
  EXPECT_EQ(emptyColumns, 9);
  EXPECT_EQ(emptyRows, 3);
}

TEST_F(MeasureTest, ContentBoundsOfAGivenRectangle) {
  CPixMap pm(plat::Rect{0, 0, 16, 8}, 8, GetSharedInvertedGrayPalette());
  pm.SetPixel(7, 3, 200);
  plat::Rect r;
  EXPECT_TRUE(pm.GetContentBounds(r, true));
  EXPECT_EQ(r, (plat::Rect{7, 3, 8, 4}));
  pm.SetPixel(1, 1, 9);
  r = plat::Rect{12, 6, 2, 2};  // given the wrong way round
  EXPECT_TRUE(pm.GetContentBounds(r, false));
  EXPECT_EQ(r, (plat::Rect{7, 3, 8, 4}));
  r = plat::Rect{8, 0, 16, 8};
  EXPECT_FALSE(pm.GetContentBounds(r, false));
  EXPECT_EQ(r, plat::Rect{});
}

TEST_F(MeasureTest, FindBaseline) {
  const auto page = [](const std::vector<int32_t>& counts) {
    auto pm = std::make_unique<CPixMap>(plat::Rect{0, 10, 40, 10 + static_cast<int32_t>(counts.size())}, 1);
    for (size_t i = 0; i < counts.size(); ++i)
      if (counts[i] > 0) pm->FillRowSpan(0, counts[i] - 1, 10 + static_cast<int32_t>(i), 1);
    return pm;
  };
  EXPECT_EQ(page({5, 5, 5})->FindBaseline(0, 10, 40, 13), 13);
  // Mean 5: the scan starts at row 2; the drop at row 6 is the largest.
  EXPECT_EQ(page({0, 0, 10, 10, 10, 10, 0, 0})->FindBaseline(0, 10, 40, 18), 16);
  // A line that only grows has no baseline inside the box.
  EXPECT_EQ(page({0, 0, 10, 12, 14, 16, 18, 20})->FindBaseline(0, 10, 40, 18), 18);
  // Among equal drops the later row wins; drops in the first third count two thirds.
  EXPECT_EQ(page({0, 9, 0, 9, 9, 9, 9, 9, 0, 9, 0, 0})->FindBaseline(0, 10, 40, 22), 10 + 10);
  // The drop of 30 at row 2 counts 20 and loses to the later drops of 25.
  EXPECT_EQ(page({0, 30, 0, 0, 0, 25, 25, 25, 25, 25, 0, 0})->FindBaseline(0, 10, 40, 22), 10 + 10);
  // Rows of 100 and more are smoothed over windows of two.
  std::vector<int32_t> tall(100, 0);
  for (int i = 20; i < 80; ++i) tall[i] = 30;
  tall[80] = 15;
  EXPECT_EQ(page(tall)->FindBaseline(0, 10, 40, 110), 10 + 80);
  // A rise, however large, is the top of letters; the later of the equal drops wins.
  std::vector<int32_t> capitals(30, 0);
  for (int i = 4; i < 15; ++i) capitals[i] = i < 10 ? 10 : i < 12 ? 40 : 20;
  EXPECT_EQ(page(capitals)->FindBaseline(0, 10, 40, 40), 10 + 15);
  // The rows of a box's edges are no part of the letters in it.
  EXPECT_EQ(page({40, 40, 4, 4, 12, 12, 12, 12, 4, 4, 40, 40})->FindBaseline(0, 10, 40, 22), 10 + 8);
}

TEST_F(MeasureTest, PlaceRectOnTheGrid) {
  const plat::Rect bounds{0, 0, 15, 15};
  const auto placed = [&](int mode, plat::Rect r) {
    PlaceRect(bounds, r, mode);
    return r;
  };
  EXPECT_EQ(placed(6, {40, 40, 50, 50}), (plat::Rect{2, 2, 12, 12}));
  EXPECT_EQ(placed(10, {0, 0, 10, 10}), (plat::Rect{5, 5, 15, 15}));
  EXPECT_EQ(placed(2, {3, 3, 13, 13}), (plat::Rect{0, 0, 10, 10}));
  EXPECT_EQ(placed(4, {0, 0, 10, 10}), (plat::Rect{5, 0, 15, 10}));
  EXPECT_EQ(placed(8, {0, 0, 10, 10}), (plat::Rect{0, 5, 10, 15}));
  EXPECT_EQ(placed(1, {0, 0, 1, 1}), bounds);
  EXPECT_EQ(placed(99, {7, 7, 8, 8}), (plat::Rect{0, 0, 1, 1}));
  // A larger rectangle overhangs both sides; centring truncates toward zero.
  EXPECT_EQ(placed(6, {0, 0, 20, 18}), (plat::Rect{-2, -1, 18, 17}));
  plat::SeedRand15(3);
  for (int i = 0; i < 50; ++i) {
    const plat::Rect r = placed(0, {0, 0, 10, 4});
    EXPECT_TRUE(r.left >= 0 && r.right <= 15 && r.top >= 0 && r.bottom <= 15);
    const plat::Rect big = placed(0, {0, 0, 25, 4});
    EXPECT_TRUE(big.left <= 0 && big.right >= 15);
  }
}

TEST_F(MeasureTest, DominantColor) {
  CPixMap pm(plat::Rect{0, 0, 10, 10}, 32);
  for (int32_t y = 0; y < 10; ++y) pm.FillRowSpan(0, 9, y, y < 4 ? 0xffff0000u : 0xffffffffu);
  EXPECT_EQ(pm.GetDominantColor().Word(), 0xffffffffu);
  for (int32_t y = 0; y < 10; ++y) pm.FillRowSpan(0, 9, y, y < 6 ? 0xffff0000u : 0xffffffffu);
  // Pure red: hue 1 (bin 0), saturation 3, lightness class 1 of 4.
  const SColorRGBA red = pm.GetDominantColor();
  EXPECT_EQ(red.alpha, 255);
  EXPECT_GT(red.red, 2 * red.green);
  EXPECT_EQ(red.green, red.blue);
  // The colour of a bin: hue (b & 15) / 15, saturation ((b >> 4) & 3) / 3.3, lightness
  // (b >> 6) / 3.3 by the standard HLS model, truncated (Python's colorsys as the oracle).
  // Pure red's lightness is a hair above one half, which puts it in lightness class 2.
  struct Bin {
    uint32_t pixel, colour;
  };
  for (const Bin& b :
       {Bin{0xffff0000u, 0xfff53f3fu}, Bin{0xff142896u, 0xff070793u}, Bin{0xff96e6a0u, 0xff5dd78eu},
        Bin{0xffc87828u, 0xff7c431eu}, Bin{0xff5a5a64u, 0xff4d4d4du}}) {
    for (int32_t y = 0; y < 10; ++y) pm.FillRowSpan(0, 9, y, y < 6 ? b.pixel : 0xffffffffu);
    EXPECT_EQ(pm.GetDominantColor().Word(), b.colour) << std::hex << b.pixel;
  }
  // Nothing counted: the first bin, whose colour is black.
  CPixMap empty;
  EXPECT_EQ(empty.GetDominantColor().Word(), 0xff000000u);
}

TEST_F(MeasureTest, BlackAndWhite) {
  CPixMap pm(plat::Rect{0, 0, 4, 1}, 32);
  pm.SetPixel(0, 0, kColorInk);
  pm.SetPixel(1, 0, 0xffffffffu);
  pm.SetPixel(2, 0, 0x00000000u);
  EXPECT_TRUE(pm.IsBlackAndWhite());
  pm.SetPixel(3, 0, 0x80000000u);
  EXPECT_FALSE(pm.IsBlackAndWhite());
  EXPECT_TRUE(CPixMap(plat::Rect{0, 0, 4, 1}, 1).IsBlackAndWhite());
}

TEST_F(MeasureTest, RandomEraseAndAdjustments) {
  CPixMap pm(plat::Rect{0, 0, 100, 100}, 32);
  for (int32_t y = 0; y < 100; ++y) pm.FillRowSpan(0, 99, y, 0xff336699u);
  plat::SeedRand15(11);
  pm.RandomErase(0);  // (0 + 4) / 5 = 0: nothing goes
  EXPECT_EQ(pm.CountRowPixels(0, 99, 50), 100);
  pm.RandomErase(100);  // about a fifth of the pixels
  int32_t left = 0;
  for (int32_t y = 0; y < 100; ++y) left += pm.CountRowPixels(0, 99, y);
  EXPECT_GT(left, 7500);
  EXPECT_LT(left, 8500);
  CPixMap one(plat::Rect{0, 0, 1, 1}, 32);
  one.SetPixel(0, 0, 0xff406080u);
  one.AdjustLevels(10, 0, 0);  // brightness +25
  EXPECT_EQ(one.GetPixel(0, 0), 0xff597999u);
  one.AdjustColors(SColorHLS{100, 100, 100});
  const SColorRGBA c = one.GetPixelColor(0, 0);
  EXPECT_NEAR(c.red, 0x59, 1);
  EXPECT_NEAR(c.green, 0x79, 1);
  EXPECT_NEAR(c.blue, 0x99, 1);
  CPixMap mono(plat::Rect{0, 0, 8, 1}, 1);
  mono.SetPixel(2, 0, 1);
  mono.AdjustLevels(-100, 0, 0);
  EXPECT_EQ(mono.GetPixel(2, 0), 1u);
}

}  // namespace
