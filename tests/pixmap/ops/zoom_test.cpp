/*
 * Compares zoomed drawing of pixmaps with a slow model that works out one pixel at a time, then
 * pins single results with small hand-made images. Each random round fills a source and a target,
 * saves the target's raw values, draws, and checks every target pixel: inside the returned
 * rectangle against the model, outside it against the saved value. The saved values also serve as
 * the model's background when there is no pattern, so they must be taken before drawing. Positive
 * zooms magnify; negative ones average blocks of source pixels.
 */
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"

#include "../core/pixmap_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using pixtest::RawValues;

// googletest builds a new fixture for each test, so each starts from the same seed and a failing
// round fails again on the next run.
class ZoomTest : public ::testing::Test {
protected:
  void TearDown() override { ResetInvColorTableStorage(); }
  std::mt19937 rng{99};
  // Both ends are included: Between(-10, 10) takes the remainder by 21 and adds -10. It needs lo
  // <= hi.
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  }
};

// Rounds down for positive b, where plain division rounds towards zero: -1 over 4 gives -(4 / 4) =
// -1 instead of 0.
int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

// The renderer pixel by pixel, as the views expect it to look.
uint32_t Expected(const CPixMap& src, const std::vector<uint32_t>& before, const plat::Rect& section,
                  plat::Point origin, int z, const plat::Rect& D, const plat::Rect& V,
                  const SColorRGBA* pattern, int32_t x, int32_t y) {
  const bool grey = src.HasGrayPalette();
  // Side of the source block averaged into one pixel; 0 selects magnification. Zoom -1 gives 1, so
  // actual size is also reached through the averaging branch.
  const int n = z <= 0 ? -z : 0;
  // The origin's distance from the source's corner, turned into target pixels, shifts the pattern
  // so that it moves with the picture: 3 source pixels are 12 at zoom 4, and 1 at zoom -2.
  const int64_t ox0 = origin.x - src.GetBounds().left, oy0 = origin.y - src.GetBounds().top;
  const int64_t ox = n > 0 ? ox0 / n : ox0 * z, oy = n > 0 ? oy0 / n : oy0 * z;
  const uint32_t here = before[static_cast<size_t>(y - section.top) * section.Width() + (x - section.left)];
  // The 16 x 16 pattern repeats from the visible rectangle's corner plus that shift. Masking with
  // 15 also wraps negative positions: -1 becomes 15.
  const uint32_t bg =
      pattern != nullptr ? pattern[((y - V.top + oy) & 15) * 16 + ((x - V.left + ox) & 15)].Word() : here;
  // A grey-palette pixel becomes black with its darkness as alpha: red 200 gives 0x37000000. Other
  // sources keep their own alpha.
  const auto coverageWord = [&](int32_t sx, int32_t sy) {
    const uint32_t w = src.GetPixelColor(sx, sy).Word();
    return grey ? (255 - ((w >> 16) & 255)) << 24 : w;
  };
  const auto channel = [](uint32_t w, int s) { return (w >> s) & 255; };
  const auto mix = [&](uint32_t s, int sh) {
    const uint32_t a = s >> 24;
    return (a * channel(s, sh) + (255 - a) * channel(bg, sh)) / 255;
  };
  // Magnified pixels keep a whole word at both ends of alpha: the source's at 255, the
  // background's at 0, top byte included. Only a real mix leaves the top byte 0.
  if (n == 0) {
    const uint32_t s = coverageWord(origin.x + FloorDiv(x - D.left, z), origin.y + FloorDiv(y - D.top, z));
    const uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return pattern != nullptr ? bg : here;
    return mix(s, 16) << 16 | mix(s, 8) << 8 | mix(s, 0);
  }
  // Each sample is laid over the background and truncated before the sum is divided and truncated
  // again; averaging first would give other values. The top byte ends as 0 even for opaque
  // sources.
  uint32_t sum[3] = {0, 0, 0};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const uint32_t s = coverageWord(origin.x + n * (x - D.left) + i, origin.y + n * (y - D.top) + j);
      for (int k = 0; k < 3; ++k) sum[k] += mix(s, 16 - 8 * k);
    }
  return sum[0] / (n * n) << 16 | sum[1] / (n * n) << 8 | sum[2] / (n * n);
}

TEST_F(ZoomTest, RenderedPixelsFollowTheGeometryAndCompositing) {
  std::vector<SColorRGBA> checker(256);
  // Bit 2 of row + column makes diagonal bands four pixels wide, so a pattern shifted by one pixel
  // in x or y alone shows up.
  for (int i = 0; i < 256; ++i)
    checker[i] = SColorRGBA::FromWord(((i / 16 + i) & 4) ? 0xffc0c0c0u : 0xffffffffu);
  // The source kind follows from the zoom's place in the list: -2 and -3 get 32-bit, 1 and 3 grey,
  // 4 and -1 one-bit. Over twelve rounds each zoom runs once with the pattern and once without.
  for (int round = 0; round < 240; ++round) {
    const int z = std::array<int, 6>{-2, 1, 4, -3, 3, -1}[round % 6];
    // Sources: colours with every kind of alpha, a grey-palette scan, 1-bit art.
    std::unique_ptr<CPixMap> src;
    const plat::Rect sb{Between(-10, 10), Between(-10, 10), 0, 0};
    const plat::Rect srcRect{sb.left, sb.top, sb.left + Between(1, 30), sb.top + Between(1, 20)};
    switch (round % 3) {
      case 0: {
        src = std::make_unique<CPixMap>(srcRect, 32);
        for (int32_t y = srcRect.top; y < srcRect.bottom; ++y)
          for (int32_t x = srcRect.left; x < srcRect.right; ++x) {
            const uint32_t r = static_cast<uint32_t>(rng());
            // Half the pixels come out opaque, a quarter fully transparent, and the rest take a
            // random alpha.
            const uint32_t alpha = std::array<uint32_t, 4>{0, 255, 255, r >> 24}[r & 3];
            src->SetPixel(x, y, alpha << 24 | (r & 0xffffff));
          }
        break;
      }
      case 1: {
        src = std::make_unique<CPixMap>(srcRect, 8, GetSharedInvertedGrayPalette());
        for (int32_t y = srcRect.top; y < srcRect.bottom; ++y)
          for (int32_t x = srcRect.left; x < srcRect.right; ++x)
            src->SetPixel(x, y, rng() % 3 ? rng() & 255 : 0);
        break;
      }
      default: {
        src = std::make_unique<CPixMap>(srcRect, 1);
        for (int32_t y = srcRect.top; y < srcRect.bottom; ++y)
          for (int32_t x = srcRect.left; x < srcRect.right; ++x) src->SetPixel(x, y, rng() & 1);
        break;
      }
    }
    const plat::Rect section{Between(-5, 5), Between(-5, 5), 0, 0};
    CPixMapDIB dib(plat::Rect{section.left, section.top, section.left + 40, section.top + 30});
    // Random content makes a stray write outside the drawn rectangle visible.
    for (int32_t y = dib.GetBounds().top; y < dib.GetBounds().bottom; ++y)
      for (int32_t x = dib.GetBounds().left; x < dib.GetBounds().right; ++x)
        dib.SetPixel(x, y, static_cast<uint32_t>(rng()));
    const std::vector<uint32_t> before = RawValues(dib);
    const plat::Rect D{Between(-10, 20), Between(-10, 15), 0, 0};
    const plat::Rect dest{D.left, D.top, D.left + Between(1, 40), D.top + Between(1, 30)};
    const plat::Rect V{Between(-10, 20), Between(-10, 15), Between(20, 45), Between(15, 35)};
    // The origin may lie up to three pixels before the source or just past its far edge, so
    // samples outside the source are covered too.
    const plat::Point origin{Between(srcRect.left - 3, srcRect.right),
                             Between(srcRect.top - 3, srcRect.bottom)};
    const SColorRGBA* pattern = round % 4 < 2 ? checker.data() : nullptr;
    const plat::Rect got =
        CPixMap::RenderZoomed(*src, dib, origin, static_cast<int16_t>(z), dest, V, pattern);
    // Only the overlap of visible rectangle, target and destination may be drawn, and it is also
    // the return value.
    const plat::Rect want = plat::Intersect(plat::Intersect(V, dib.GetBounds()), dest);
    ASSERT_EQ(got, want) << round;
    for (int32_t y = dib.GetBounds().top; y < dib.GetBounds().bottom; ++y)
      for (int32_t x = dib.GetBounds().left; x < dib.GetBounds().right; ++x) {
        const uint32_t old =
            before[static_cast<size_t>(y - dib.GetBounds().top) * 40 + (x - dib.GetBounds().left)];
        const uint32_t expect =
            want.Contains({x, y}) ? Expected(*src, before, dib.GetBounds(), origin, z, dest, V, pattern, x, y)
                                  : old;
        ASSERT_EQ(dib.GetPixel(x, y), expect)
            << "round " << round << " zoom " << z << " at " << x << "," << y;
      }
  }
}

TEST_F(ZoomTest, Examples) {
  // Reduction by 2: two black and two transparent pixels over white make mid grey.
  CPixMap block(plat::Rect{0, 0, 2, 2}, 32);
  block.SetPixel(0, 0, kColorInk);
  block.SetPixel(1, 1, kColorInk);
  const std::vector<SColorRGBA> white(256, SColorRGBA::FromWord(0xffffffffu));
  CPixMapDIB dib(plat::Rect{0, 0, 1, 1});
  CPixMap::RenderZoomed(block, dib, {0, 0}, -2, dib.GetBounds(), dib.GetBounds(), white.data());
  EXPECT_EQ(dib.GetPixel(0, 0), 0x007f7f7fu);
  // Magnified by 4, a visible rectangle starting inside a magnified pixel starts the
  // repetition there.
  CPixMap two(plat::Rect{0, 0, 2, 1}, 32);
  two.SetPixel(0, 0, 0xff0000ffu);
  two.SetPixel(1, 0, 0xffff0000u);
  CPixMapDIB wide(plat::Rect{0, 0, 8, 1});
  // Repetition counts from the destination's left edge: x = 4 is 4 / 4 = source pixel 1. Counted
  // from the visible edge it would be 3 / 4 = 0, still the first colour.
  CPixMap::RenderZoomed(two, wide, {0, 0}, 4, wide.GetBounds(), plat::Rect{1, 0, 8, 1}, nullptr);
  EXPECT_EQ(wide.GetPixel(0, 0), 0xffffffffu);  // not visible: untouched
  for (int32_t x = 1; x < 8; ++x) EXPECT_EQ(wide.GetPixel(x, 0), x < 4 ? 0xff0000ffu : 0xffff0000u) << x;
  // A grey-palette image is black at coverage 255 - red; white shows the background.
  CPixMap grey(plat::Rect{0, 0, 2, 1}, 8, GetSharedInvertedGrayPalette());
  grey.SetPixel(1, 0, 255);
  CPixMapDIB out(plat::Rect{0, 0, 2, 1});
  CPixMap::RenderZoomed(grey, out, {0, 0}, 1, out.GetBounds(), out.GetBounds(), nullptr);
  EXPECT_EQ(out.GetPixel(0, 0), 0xffffffffu);
  EXPECT_EQ(out.GetPixel(1, 0), 0xff000000u);
  // At actual size without a pattern, a half-transparent pixel blends with what is there.
  CPixMap half(plat::Rect{0, 0, 1, 1}, 32);
  half.SetPixel(0, 0, 0x80000000u);
  CPixMapDIB screen(plat::Rect{0, 0, 1, 1});
  CPixMap::RenderZoomed(half, screen, {0, 0}, 1, screen.GetBounds(), screen.GetBounds(), nullptr);
  // (128 * 0 + 127 * 255) / 255 = 127 in each channel.
  EXPECT_EQ(screen.GetPixel(0, 0), 0x007f7f7fu);
  // Into another depth through its colour rows.
  CPixMap indexed(plat::Rect{0, 0, 2, 1}, 8, GetSharedInvertedGrayPalette());
  CPixMap::RenderZoomedInto(two, indexed, {0, 0}, 1, indexed.GetBounds(), indexed.GetBounds(), nullptr);
  EXPECT_EQ(indexed.GetPixel(0, 0), static_cast<uint32_t>(ColorDarkness(SColorRGBA::FromWord(0xff0000ffu))));
}

TEST_F(ZoomTest, CopyZoomedAndCoverage) {
  CPixMap src(plat::Rect{0, 0, 2, 2}, 32);
  src.SetPixel(0, 0, 0xff000000u);
  src.SetPixel(1, 0, 0x00ffffffu);
  src.SetPixel(0, 1, 0x80402010u);
  src.SetPixel(1, 1, 0x40804020u);
  CPixMap big(plat::Rect{0, 0, 6, 6}, 32);
  // Copying does no compositing: the transparent white pixel arrives with its word unchanged.
  CPixMap::CopyZoomed(src, big, {0, 0}, 3, big.GetBounds());
  EXPECT_EQ(big.GetPixel(2, 2), 0xff000000u);
  EXPECT_EQ(big.GetPixel(3, 2), 0x00ffffffu);
  EXPECT_EQ(big.GetPixel(5, 5), 0x40804020u);
  CPixMap small(plat::Rect{0, 0, 1, 1}, 32);
  // Alpha does not weight the colours. Red sums to 0 + 255 + 64 + 128 = 447, and 447 / 4 = 111,
  // with the transparent pixel counted in full.
  CPixMap::CopyZoomed(src, small, {0, 0}, -2, small.GetBounds());
  // Channel by channel, alpha included, truncated.
  EXPECT_EQ(small.GetPixel(0, 0), (447u / 4) << 24 | (447u / 4) << 16 | (351u / 4) << 8 | (303u / 4));
  CPixMap same(plat::Rect{5, 5, 7, 7}, 32);
  CPixMap::CopyZoomed(src, same, {0, 0}, 1, same.GetBounds());
  EXPECT_EQ(same.GetPixel(6, 6), 0x40804020u);

  CPixMap cover(plat::Rect{0, 0, 4, 1}, 8);
  cover.directValues = 1;
  cover.SetPixel(1, 0, 255);
  cover.SetPixel(2, 0, 128);
  cover.SetPixel(3, 0, 254);
  CPixMap shown(plat::Rect{0, 0, 4, 1}, 32);
  CPixMap::RenderCoverage(cover, shown, {0, 0}, shown.GetBounds(), shown.GetBounds(), 0xffffffffu,
                          0xff0000ffu);
  EXPECT_EQ(shown.GetPixel(0, 0), 0xffffffffu);
  EXPECT_EQ(shown.GetPixel(1, 0), 0xff0000ffu);
  // Red is 127 * 255 / 255 = 127 from the white background, while blue is 255 on both sides.
  EXPECT_EQ(shown.GetPixel(2, 0), 0x007f7fffu);
  // Only 255 is the foreground itself: 254 mixes, and its alpha byte is 0.
  EXPECT_EQ(shown.GetPixel(3, 0), 0x000101ffu);
}

}  // namespace
