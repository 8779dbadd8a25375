#include "truetype/raster/scan_convert.h"

#include "scan_glyphs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using scanglyphs::GLYPH;
using scanglyphs::MASK;

namespace {

std::vector<int32_t> g_pool(16384);
std::vector<uint8_t> g_grey(4096);

void InitWithPool(int32_t bytes) {
  ASSERT_EQ(ScanConvInit(g_pool.data(), bytes, g_grey.data(), static_cast<int32_t>(g_grey.size())), 1);
}
void Init() { InitWithPool(static_cast<int32_t>(g_pool.size() * 4)); }

// A polygon of on-curve points in 26.6, one contour per list.
GLYPH Polygon(int32_t width, int32_t rows, const std::vector<std::vector<std::pair<int32_t, int32_t>>>& contours) {
  GLYPH g;
  g.width = width;
  g.rows = rows;
  for (const auto& c : contours) {
    for (const auto& [x, y] : c) {
      g.x.push_back(x);
      g.y.push_back(y);
      g.flags.push_back(1);
    }
    g.ends.push_back(static_cast<int16_t>(g.x.size() - 1));
  }
  return g;
}

// Rectangle in 26.6, counter-clockwise or clockwise.
GLYPH Rect(int32_t width, int32_t rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise = false) {
  if (clockwise) return Polygon(width, rows, {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}});
  return Polygon(width, rows, {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
}

std::string Picture(const MASK& m) {
  std::string s;
  for (int32_t y = m.rows - 1; y >= 0; --y) {
    for (int32_t x = 0; x < m.width; ++x) s += m.At(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(ScanConvert, RenderingBeforeInitFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: the converter's state is process-wide.
  EXPECT_EXIT(
      {
        const GLYPH g = Rect(4, 4, 0, 0, 64, 64);
        int32_t ok = -1;
        scanglyphs::RenderOurs(g, 2, &ok);
        std::exit(ok == 0 && ScanConvError() == kScanErrNotReady ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ScanConvert, InitRefusesNoPool) {
  int32_t pool[16];
  EXPECT_EQ(ScanConvInit(nullptr, 64, nullptr, 0), 0);
  EXPECT_EQ(ScanConvInit(pool, -4, nullptr, 0), 0);
  EXPECT_EQ(ScanConvInit(pool, 0, nullptr, 0), 1);
}

// Rectangles on pixel edges fill exactly their pixels, whichever their orientation.
TEST(ScanConvert, AlignedRectanglesFillExactly) {
  struct Case {
    int32_t x0, y0, x1, y1;  // pixels
  } cases[] = {{0, 0, 1, 1}, {2, 3, 7, 5}, {1, 1, 20, 2}, {5, 0, 6, 9}, {0, 0, 24, 16}, {9, 7, 17, 8}};
  Init();
  for (bool clockwise : {false, true})
    for (const Case& c : cases) {
      const GLYPH g = Rect(24, 16, c.x0 * 64, c.y0 * 64, c.x1 * 64, c.y1 * 64, clockwise);
      for (int32_t mode : {0, 1, 2, 4, 5}) {
        const MASK m = scanglyphs::RenderOurs(g, mode);
        MASK want{24, 16, std::vector<uint8_t>(24 * 16)};
        for (int32_t y = c.y0; y < c.y1; ++y)
          for (int32_t x = c.x0; x < c.x1; ++x) want.ink[static_cast<size_t>(y) * 24 + x] = 1;
        EXPECT_EQ(Picture(m), Picture(want)) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " mode " << mode
                                             << (clockwise ? " clockwise" : "");
      }
    }
}

// A sliver 0.15 px wide between two pixel centres of each row: the drop-out mode picks its pixel.
TEST(ScanConvert, DropOutModesPickTheirPixel) {
  const GLYPH sliver = Rect(4, 6, 80, 0, 90, 6 * 64);
  struct Case {
    int32_t mode;
    int32_t pixel;  // set in the inner rows, -1 none
  } cases[] = {{0, -1}, {3, -1}, {1, 0}, {2, 0}, {4, 1}, {5, 1}};
  Init();
  for (const Case& c : cases) {
    const MASK m = scanglyphs::RenderOurs(sliver, c.mode);
    for (int32_t y = 1; y < 5; ++y)
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(m.At(x, y), x == c.pixel) << "mode " << c.mode << " row " << y << " x " << x;
  }
}

// The tip of a spike ending between pixel centres is a stub: only the modes that include
// stubs fill it.
TEST(ScanConvert, StubsFollowTheMode) {
  // A thin upright triangle from below the bitmap, its apex at 2.7 px, missing every centre.
  const GLYPH spike = Polygon(4, 4, {{{60, -100}, {100, -100}, {80, 173}}});
  Init();
  for (int32_t mode : {1, 2, 4, 5}) {
    const MASK m = scanglyphs::RenderOurs(spike, mode);
    const bool stubs = mode == 1 || mode == 4;
    int32_t top = -1;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        if (m.At(x, y)) top = std::max(top, y);
    EXPECT_EQ(top, stubs ? 2 : 1) << "mode " << mode << "\n" << Picture(m);
  }
}

TEST(ScanConvert, HighPrecisionSwitchesTheHorizontalPass) {
  // A flat sliver between two rows of centres: only a pass across the columns sees it.
  const GLYPH flat = Rect(8, 4, 64, 80, 6 * 64, 90);
  Init();
  EXPECT_EQ(scanglyphs::RenderOurs(flat, 1).Count(), 0);
  ScanConvSetHighPrecision(true);
  const MASK on = scanglyphs::RenderOurs(flat, 1);
  EXPECT_EQ(on.Count(), 5) << Picture(on);
  EXPECT_TRUE(on.At(1, 0) && on.At(5, 0)) << Picture(on);
  // Its ends are stubs across the columns.
  EXPECT_EQ(scanglyphs::RenderOurs(flat, 2).Count(), 3);
  ScanConvSetHighPrecision(false);
  EXPECT_EQ(scanglyphs::RenderOurs(flat, 1).Count(), 0);
  // High precision still fills a square exactly.
  ScanConvSetHighPrecision(true);
  EXPECT_EQ(scanglyphs::RenderOurs(Rect(8, 4, 64, 64, 3 * 64, 3 * 64), 2).Count(), 4);
}

// A long slope: p * dx overflows 32 bits at 10 bits of precision.
TEST(ScanConvert, LongSlopesKeepTheirCrossings) {
  // Left of the line from (0, 0) to (4096 px, 4 px): row k holds 1024 k + 512 pixels.
  const GLYPH wedge = Polygon(4096, 4, {{{0, 0}, {4096 * 64, 4 * 64}, {0, 4 * 64}}});
  for (bool high : {false, true}) {
    Init();
    ScanConvSetHighPrecision(high);
    // Drop-out control off: the pass across the columns would fill the thin tip.
    const MASK m = scanglyphs::RenderOurs(wedge, 0);
    for (int32_t k = 0; k < 4; ++k) {
      int32_t run = 0;
      while (run < m.width && m.At(run, k)) ++run;
      EXPECT_EQ(run, 1024 * k + 512) << "high " << high << " row " << k;
    }
    EXPECT_EQ(m.Count(), 8192) << "high " << high;
  }
}

// Arcs far larger than the bitmap split down to the arc stack's depth and then go straight.
TEST(ScanConvert, HugeArcsStayBounded) {
  // A quadratic lens reaching 100,000 px out, crossing the small bitmap.
  GLYPH g;
  g.width = 16;
  g.rows = 16;
  const int32_t big = 100000 * 64;
  g.x = {-big, 0, big, 0};
  g.y = {8 * 64, big, 8 * 64, -big};
  g.flags = {1, 0, 1, 0};
  g.ends = {3};
  for (bool high : {false, true}) {
    Init();
    ScanConvSetHighPrecision(high);
    int32_t ok = 0;
    const MASK m = scanglyphs::RenderOurs(g, 2, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(m.Count(), 256) << Picture(m);
  }
}

TEST(ScanConvert, RefusesBrokenInput) {
  Init();
  const GLYPH sq = Rect(4, 4, 0, 0, 128, 128);
  SCANOUTLINE o = sq.Outline();
  std::vector<uint8_t> bits(4);
  SCANBITMAP bm{4, 1, 4, 1, bits.data(), 4};
  const int16_t backwards[] = {3, 2};
  struct Case {
    const char* what;
    SCANOUTLINE outline;
    SCANBITMAP bitmap;
  } cases[] = {
      {"negative contour count", {-1, o.ends, 4, o.x, o.y, o.flags}, bm},
      {"ends going back", {2, backwards, 4, o.x, o.y, o.flags}, bm},
      {"no points", {1, o.ends, 4, nullptr, o.y, o.flags}, bm},
      {"no bits", o, {4, 1, 4, 1, nullptr, 4}},
      {"negative rows", o, {-4, 1, 4, 1, bits.data(), 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanConvRender(&c.outline, &c.bitmap, 2), 0) << c.what;
    EXPECT_EQ(ScanConvError(), kScanErrInvalid) << c.what;
  }
  EXPECT_EQ(ScanConvRender(nullptr, &bm, 2), 0);
  // A bitmap narrower than its rows' bytes is clipped to its width.
  SCANBITMAP narrow{4, 1, 3, 1, bits.data(), 4};
  const GLYPH wideRect = Rect(8, 4, 0, 0, 8 * 64, 4 * 64);
  const SCANOUTLINE wide = wideRect.Outline();
  EXPECT_EQ(ScanConvRender(&wide, &narrow, 2), 1);
  for (uint8_t b : bits) EXPECT_EQ(b, 0xE0);
}

TEST(ScanConvert, BandsSplitWhenThePoolIsSmall) {
  const GLYPH sq = Rect(16, 64, 0, 0, 16 * 64, 64 * 64);
  // 32 usable entries: a band holds the two profiles only over a few scanlines.
  InitWithPool((32 + 8) * 4);
  int32_t ok = 0;
  EXPECT_EQ(scanglyphs::RenderOurs(sq, 2, &ok).Count(), 16 * 64);
  EXPECT_EQ(ok, 1);
  // Too small for even one scanline: eight bands are not enough.
  InitWithPool((8 + 8) * 4);
  EXPECT_EQ(scanglyphs::RenderOurs(sq, 2, &ok).Count(), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(ScanConvError(), kScanErrInvalid);
}

class DejaVu : public testing::Test {
protected:
  void SetUp() override {
    if (!face_.Ok()) GTEST_SKIP() << "no " << scanglyphs::kFont;
  }
  scanglyphs::FACE face_;
};

// FreeType's monochrome raster, one pass at 6 bits with the same drop-out rule, is the oracle.
TEST_F(DejaVu, MatchesFreeTypeMonochrome) {
  const auto chars = scanglyphs::Characters();
  Init();
  for (int32_t mode : {0, 1, 2, 4, 5}) {
    int64_t set = 0, diff = 0;
    for (int32_t px = 8; px <= 72; px += (mode == 2 ? 1 : 4)) {
      for (uint32_t ch : chars) {
        GLYPH g;
        if (!face_.Load(ch, px, g)) continue;
        const MASK ref = face_.RenderFreeType(g, mode);
        const MASK ours = scanglyphs::RenderOurs(g, mode);
        const scanglyphs::DIFF d = scanglyphs::Compare(g, ref, ours);
        set += ref.Count();
        diff += d.total;
        EXPECT_EQ(d.inner, 0) << "U+" << std::hex << ch << std::dec << " at " << px << " px, mode " << mode << "\nFreeType\n"
                              << Picture(ref) << "ours\n" << Picture(ours);
      }
    }
    EXPECT_LE(diff * 100, set) << "mode " << mode << ": " << diff << " of " << set << " pixels differ";
    std::printf("mode %d: %lld of %lld pixels differ\n", mode, static_cast<long long>(diff), static_cast<long long>(set));
  }
}

TEST_F(DejaVu, GreyCountsTheDoubleSizeBitmap) {
  const uint8_t palette[5] = {0, 1, 2, 3, 4};
  Init();
  for (int32_t px : {8, 13, 24, 40}) {
    for (uint32_t ch : scanglyphs::Characters()) {
      GLYPH g;
      if (!face_.Load(ch, px, g)) continue;
      for (int32_t mode : {0, 2, 4}) {
        const int32_t rowBytes = (g.width + 3) & ~3;
        std::vector<uint8_t> grey(static_cast<size_t>(rowBytes) * g.rows, 0xEE);
        SCANBITMAP bm{g.rows, rowBytes, g.width, 1, grey.data(), static_cast<int32_t>(grey.size())};
        const SCANOUTLINE o = g.Outline();
        ASSERT_EQ(ScanConvRenderGray(&o, &bm, mode, palette), 1);
        const MASK twice = scanglyphs::RenderOurs(g.Scaled(2), mode);
        int32_t bad = 0;
        for (int32_t y = 0; y < g.rows; ++y)
          for (int32_t x = 0; x < g.width; ++x) {
            const int32_t n = twice.At(2 * x, 2 * y) + twice.At(2 * x + 1, 2 * y) + twice.At(2 * x, 2 * y + 1) +
                              twice.At(2 * x + 1, 2 * y + 1);
            const uint8_t v = grey[static_cast<size_t>(y) * rowBytes + x];
            // Groups of four pixels with no coverage at all are left as they were.
            if (v != n && !(v == 0xEE && n == 0)) ++bad;
          }
        EXPECT_EQ(bad, 0) << "U+" << std::hex << ch << std::dec << " at " << px << " px, mode " << mode;
      }
    }
  }
}

TEST_F(DejaVu, SmallPoolGivesTheSameBitmaps) {
  const uint8_t palette[5] = {0, 1, 2, 3, 4};
  for (int32_t px : {12, 24, 72}) {
    for (uint32_t ch : scanglyphs::Characters()) {
      GLYPH g;
      if (!face_.Load(ch, px, g)) continue;
      const SCANOUTLINE o = g.Outline();
      const int32_t rowBytes = (g.width + 3) & ~3;
      for (int32_t mode : {1, 2, 5}) {
        MASK mono[2];
        std::vector<uint8_t> grey[2];
        for (int32_t small = 0; small < 2; ++small) {
          InitWithPool(small ? 1024 : static_cast<int32_t>(g_pool.size() * 4));
          int32_t ok = 0;
          mono[small] = scanglyphs::RenderOurs(g, mode, &ok);
          ASSERT_EQ(ok, 1) << "U+" << std::hex << ch << std::dec << " at " << px << " px, error " << ScanConvError();
          grey[small].assign(static_cast<size_t>(rowBytes) * g.rows, 0);
          SCANBITMAP bm{g.rows, rowBytes, g.width, 1, grey[small].data(), static_cast<int32_t>(grey[small].size())};
          ASSERT_EQ(ScanConvRenderGray(&o, &bm, mode, palette), 1);
        }
        EXPECT_EQ(Picture(mono[1]), Picture(mono[0])) << "U+" << std::hex << ch << std::dec << " at " << px << " px, mode " << mode;
        EXPECT_EQ(grey[1], grey[0]) << "U+" << std::hex << ch << std::dec << " at " << px << " px, mode " << mode;
      }
    }
  }
}

}  // namespace
