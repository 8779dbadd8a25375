/*
 * Checks how rows and rectangles of pixels are combined between images of different depths,
 * palettes and masks. One table test drives CombineRows on single pixels; the others go through
 * BlitRect, Blit, CopyFrom and the mask painting and erasing calls, and read the result back pixel
 * by pixel. The random tests take a deep copy of the destination before the blit and work out the
 * wanted pixel from that copy, the source and the mask. The fixture supplies the random images and
 * clears the shared inverse colour table storage after each test.
 */
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/core/row_buffer.h"

#include "../core/pixmap_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using pixtest::RawValues;

// Tests index this with rng() % 6, so a change in the number of entries has to be made there too.
// Depths 2, 4 and 8 are given a palette below; 1, 16 and 32 go without.
constexpr int kDepths[] = {1, 2, 4, 8, 16, 32};

class BlitTest : public ::testing::Test {
protected:
  // The storage outlives a single test, while palettes come and go with each one, so it is reset
  // to keep one test's tables out of the next.
  void TearDown() override { ResetInvColorTableStorage(); }
  // A fresh fixture object is built for each test, so each starts from this seed whatever ran
  // before it, and a reported round number can be reached again.
  std::mt19937 rng{2024};
  // Both ends are included: Between(-20, 20) takes rng() modulo 41 and shifts 0..40 to -20..20. hi
  // must not be below lo, or the modulus can become zero.
  int32_t Between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
  }

  // One entry for each value a pixel of this depth can hold, so random raw pixels always find a
  // colour. Depth 4 gives 16 entries.
  PaletteRef RandomPalette(int depth) {
    PaletteRef p = NewPalette(1 << depth);
    for (int i = 0; i < (1 << depth); ++i)
      SetPaletteEntryRGB(p.get(), i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                         static_cast<uint8_t>(rng()));
    return p;
  }
  // The palette is moved into the image. About a quarter of the pixels get the empty value on
  // purpose, since random 32-bit words would hardly ever hit it at the higher depths.
  std::unique_ptr<CPixMap> RandomImage(int depth, const plat::Rect& r, PaletteRef palette = nullptr) {
    auto pm = std::make_unique<CPixMap>(r, depth, std::move(palette));
    std::vector<uint32_t> row(static_cast<size_t>(r.Width()));
    // Rows are counted from 0 here, not from r.top: PutRowRaw addresses the image from its corner,
    // while GetPixel and SetPixel in these tests take positions within the bounds.
    for (int32_t y = 0; y < r.Height(); ++y) {
      for (uint32_t& v : row) v = rng() % 4 == 0 ? pm->GetEmptyValue() : static_cast<uint32_t>(rng());
      pm->PutRowRaw(0, y, r.Width(), row.data());
    }
    return pm;
  }
  // Never empty: the width is 1 to 2 * span and the height 1 to span. Corners fall on both sides
  // of zero, so two such rectangles may overlap, nest or miss each other.
  plat::Rect RandomRect(int32_t span) {
    const int32_t l = Between(-span, span), t = Between(-span, span);
    return {l, t, l + Between(1, 2 * span), t + Between(1, span)};
  }
};

// CombineRows writes its result over the destination row, so d is loaded again before each of the
// three runs: without a mask, with coverage 0 and with coverage 128.
TEST_F(BlitTest, CombineRowsModes) {
  struct Case {
    int mode;
    // True when the pixels are plain numbers; false when they are colour words with alpha in the
    // top byte.
    bool direct;
    uint32_t d, s;
    uint32_t noMask, maskZero, maskHalf;
  };
  // Mode 1 blends: white at alpha 128 over black gives 255 * 128 / 255 = 0x80, and coverage 128
  // cuts the strength to 128 * 128 / 255 = 64 = 0x40. In the other modes half coverage gives the
  // same as no mask, so there a mask value only switches the pixel on or off. Mode 2 skips an
  // empty source, which is 0x00ffffff among colours and 0 among plain values. Mode 7 stops at
  // zero: 3 - 5 gives 0.
  const Case cases[] = {
      {0, false, 0xff112233, 0x80445566, 0x80445566, 0xff112233, 0x80445566},
      {1, false, 0xff000000, 0x80ffffff, 0xff808080, 0xff000000, 0xff404040},
      {1, false, 0xff102030, 0x00ffffff, 0xff102030, 0xff102030, 0xff102030},
      {1, true, 5, 9, 5, 5, 5},  // no alpha in plain values
      {2, false, 0xff000000, 0x00ffffff, 0xff000000, 0xff000000, 0xff000000},
      {2, false, 0xff000000, 0x00fffffe, 0x00fffffe, 0xff000000, 0x00fffffe},
      {2, true, 7, 0, 7, 7, 7},
      {2, true, 7, 3, 3, 7, 3},
      {3, true, 0b1100, 0b1010, 0b1000, 0b1100, 0b1000},
      {4, true, 0b1100, 0b1010, 0b1110, 0b1100, 0b1110},
      {5, true, 0b1100, 0b1010, 0b0110, 0b1100, 0b0110},
      {6, true, 1, 1, 2, 1, 2},                     // 1-bit union: 2 is written back as ink
      {6, false, 0xffffffff, 2, 1, 0xffffffff, 1},  // wraps at 32 bits
      {7, true, 3, 5, 0, 3, 0},
      {7, true, 5, 3, 2, 5, 2},
      {7, false, 0x00ffffff, 0xff000000, 0, 0x00ffffff, 0},
  };
  for (const Case& c : cases) {
    uint32_t d = c.d;
    CombineRows(&d, &c.s, 1, c.direct, c.mode, nullptr);
    EXPECT_EQ(d, c.noMask) << "mode " << c.mode << " " << std::hex << c.d << " " << c.s;
    const uint8_t zero = 0, half = 128;
    d = c.d;
    CombineRows(&d, &c.s, 1, c.direct, c.mode, &zero);
    EXPECT_EQ(d, c.maskZero) << "mode " << c.mode;
    d = c.d;
    CombineRows(&d, &c.s, 1, c.direct, c.mode, &half);
    EXPECT_EQ(d, c.maskHalf) << "mode " << c.mode;
  }
}

// Mode 0 without a mask: each destination pixel of the rectangle takes the source pixel at
// its position plus the offset; what the source does not cover becomes empty. Images of one
// format move native values; all others move colours.
TEST_F(BlitTest, CopyAgreesWithAPixelByPixelCopyForAllFormats) {
  for (int round = 0; round < 400; ++round) {
    const int dd = kDepths[rng() % 6];
    // Half the rounds force one format; independent draws would agree on the depth only about one
    // time in six, and the native path would be tested too rarely.
    const bool sameFormat = rng() % 2 == 0;
    const int sd = sameFormat ? dd : kDepths[rng() % 6];
    PaletteRef dp = dd >= 2 && dd <= 8 ? RandomPalette(dd) : nullptr;
    // Sharing dp itself gives both images the same palette. Otherwise equal depths still get
    // different random colours.
    PaletteRef sp = sd >= 2 && sd <= 8 ? (sameFormat ? dp : RandomPalette(sd)) : nullptr;
    const auto src = RandomImage(sd, RandomRect(20), sp);
    const auto dst = RandomImage(dd, RandomRect(20), dp);
    const auto before = std::make_unique<CPixMap>(*dst, true);
    const plat::Rect rect = RandomRect(25);
    const int32_t dx = Between(-10, 10), dy = Between(-5, 5);
    dst->BlitRect(rect, dx, dy, *src, nullptr, kModeCopy);
    // Asked of the images and not taken from sameFormat, because two independent draws can also
    // end in one format, such as depth 32 twice.
    const bool same = dst->HasSameFormat(*src);
    for (int32_t y = dst->GetBounds().top; y < dst->GetBounds().bottom; ++y)
      for (int32_t x = dst->GetBounds().left; x < dst->GetBounds().right; ++x) {
        uint32_t want = before->GetPixel(x, y);
        if (rect.Contains({x, y})) {
          const bool covered = src->GetBounds().Contains({x + dx, y + dy});
          if (same) {
            want = covered ? src->GetPixel(x + dx, y + dy) : dst->GetEmptyValue();
          } else {
            // Read without a bounds check: a position outside the source has to come back as the
            // empty colour for the expectation to hold.
            SColorRGBA c = src->GetPixelColor(x + dx, y + dy);
            // A one-pixel image with the destination's depth and palette turns the colour into a
            // native value. The test therefore checks that BlitRect agrees with PutRowRGBA, not
            // that the conversion itself is right.
            CPixMap one(plat::Rect{0, 0, 1, 1}, dd, dp);
            one.PutRowRGBA(0, 0, 1, &c);
            want = one.GetPixel(0, 0);
          }
        }
        ASSERT_EQ(dst->GetPixel(x, y), want)
            << "round " << round << " depths " << sd << "->" << dd << " at " << x << "," << y;
      }
  }
}

// A mask is read at the destination's positions, wherever its bounds and content lie relative
// to the rectangle and the source.
TEST_F(BlitTest, MaskedCopyTakesTheSourceWhereTheMaskIsSetUnderTheDestination) {
  for (int round = 0; round < 300; ++round) {
    const auto src = RandomImage(32, RandomRect(20));
    const auto dst = RandomImage(32, RandomRect(20));
    CPixMap mask(RandomRect(20), 1);
    for (int32_t y = mask.GetBounds().top; y < mask.GetBounds().bottom; ++y)
      for (int32_t x = mask.GetBounds().left; x < mask.GetBounds().right; ++x)
        if (rng() % 5 == 0) mask.SetPixel(x, y, 1);
    const CPixMap before(*dst, true);
    const plat::Rect rect = RandomRect(25);
    const int32_t dx = Between(-10, 10), dy = Between(-5, 5);
    dst->BlitRect(rect, dx, dy, *src, &mask, kModeCopy);
    for (int32_t y = dst->GetBounds().top; y < dst->GetBounds().bottom; ++y)
      for (int32_t x = dst->GetBounds().left; x < dst->GetBounds().right; ++x) {
        uint32_t want = before.GetPixel(x, y);
        // Three conditions guard a change: inside the rectangle, inside the mask's bounds, and set
        // in the mask. Where they hold but the source has no pixel, the destination becomes empty
        // instead of keeping its old value.
        if (rect.Contains({x, y}) && mask.GetBounds().Contains({x, y}) && mask.GetPixel(x, y) != 0)
          want = src->GetBounds().Contains({x + dx, y + dy}) ? src->GetPixel(x + dx, y + dy) : kColorEmpty;
        ASSERT_EQ(dst->GetPixel(x, y), want) << "round " << round << " at " << x << "," << y;
      }
  }
}

TEST_F(BlitTest, MasksGateEveryModeAndLettersAreSets) {
  // 1-bit images as pixel sets through modes 3, 6 and 7.
  CPixMap a(plat::Rect{0, 0, 10, 1}, 1), b(plat::Rect{0, 0, 10, 1}, 1);
  // Both ends of a span are filled: a holds pixels 0 to 5 and b holds 3 to 8, so they share 3 to
  // 5.
  a.FillRowSpan(0, 5, 0, 1);
  b.FillRowSpan(3, 8, 0, 1);
  const auto result = [&](int mode) {
    // Each mode starts from its own deep copy of a, so the order of the calls below does not
    // matter.
    CPixMap r(a, true);
    r.BlitRect(r.GetBounds(), 0, 0, b, nullptr, mode);
    std::string s;
    for (int32_t x = 0; x < 10; ++x) s += r.GetPixel(x, 0) ? '#' : '.';
    return s;
  };
  EXPECT_EQ(result(kModeAnd), "...###....");
  EXPECT_EQ(result(kModeAdd), "#########.");
  EXPECT_EQ(result(kModeSubtract), "###.......");
  EXPECT_EQ(result(kModeXor), "###...###.");

  // A mask limits the copy to its coverage.
  CPixMap mask(plat::Rect{2, 0, 8, 1}, 8);
  // Makes the 8-bit values count as coverage. The mask spans x = 2 to 7 and covers just two
  // pixels, fully at 4 and barely at 6.
  mask.directValues = 1;
  mask.SetPixel(4, 0, 255);
  mask.SetPixel(6, 0, 1);
  CPixMap r(a, true);
  r.BlitRect(r.GetBounds(), 0, 0, b, &mask, kModeCopy);
  EXPECT_EQ(r.GetPixel(4, 0), 1u);
  // Pixel 6 is set in b and not in a, so a coverage of 1 out of 255 is enough to copy.
  EXPECT_EQ(r.GetPixel(6, 0), 1u);
  // Pixels 1 and 2 are set in a and clear in b. Both survive: 1 lies outside the mask's bounds, 2
  // inside them but uncovered.
  EXPECT_EQ(r.GetPixel(1, 0), 1u);
  EXPECT_EQ(r.GetPixel(2, 0), 1u);
  r.BlitRect(r.GetBounds(), 0, 0, CPixMap(plat::Rect{0, 0, 10, 1}, 1), &mask, kModeCopy);
  EXPECT_EQ(r.GetPixel(4, 0), 0u);
  EXPECT_EQ(r.GetPixel(3, 0), 1u);
  // False means there was nothing to move. Here the source rectangle starts at 20, past b's right
  // edge at 10; in the next call the target ends at 2, exactly where the mask begins.
  EXPECT_FALSE(r.Blit(b, plat::Point{0, 0}, plat::Rect{20, 0, 30, 1}, nullptr, kModeCopy));
  EXPECT_FALSE(r.Blit(b, plat::Point{0, 0}, plat::Rect{0, 0, 2, 1}, &mask, kModeCopy));
}

TEST_F(BlitTest, RowsWithoutCoverageAreLeftAloneOnlyInTheFirstThreeModes) {
  // Two palette entries of one colour: a row rewritten through colours ends on the first.
  PaletteRef p = NewPalette(8);
  for (int i = 1; i < 8; ++i) SetPaletteEntryRGB(p.get(), i, 10, 20, 30);
  SetPaletteEntryRGB(p.get(), 1, 200, 0, 0);
  // A 32-bit source for an 8-bit destination forces the way through colours.
  const CPixMap source(plat::Rect{0, 0, 4, 1}, 32);
  CPixMap mask(plat::Rect{0, 0, 4, 1}, 1);  // no coverage at all
  for (int mode = 0; mode < 8; ++mode) {
    CPixMap dest(plat::Rect{0, 0, 4, 1}, 8, p);
    // Index 5 has the same colour as 2, the first entry holding it once entry 1 has been changed.
    // A 2 read back therefore shows that the row was rewritten, a 5 that it was not touched.
    dest.SetPixel(2, 0, 5);
    dest.BlitRect(dest.GetBounds(), 0, 0, source, &mask, mode);
    EXPECT_EQ(dest.GetPixel(2, 0), mode <= 2 ? 5u : 2u) << "mode " << mode;
  }
}

TEST_F(BlitTest, GreyPaletteSourcesTurnIntoInkOnlyOnThePlainCopy) {
  CPixMap grey(plat::Rect{0, 0, 3, 1}, 8, GetSharedInvertedGrayPalette());
  // The plain copy turns darkness into the alpha of black: blue 128 gives 255 - 128 = 127 = 0x7f.
  grey.SetPixel(1, 0, 127);  // blue 128
  grey.SetPixel(2, 0, 255);
  CPixMap plain(plat::Rect{0, 0, 3, 1}, 32);
  plain.BlitRect(plain.GetBounds(), 0, 0, grey, nullptr, kModeCopy);
  EXPECT_EQ(plain.GetPixel(0, 0), kColorEmpty);
  EXPECT_EQ(plain.GetPixel(1, 0), 0x7f000000u);
  EXPECT_EQ(plain.GetPixel(2, 0), 0xff000000u);
  // Covers all three pixels, so the different result below comes from a mask being given and not
  // from what it hides. The grey then stays a grey, 0xff808080.
  CPixMap all(plat::Rect{0, 0, 3, 1}, 1);
  all.FillRowSpan(0, 2, 0, 1);
  CPixMap masked(plat::Rect{0, 0, 3, 1}, 32);
  masked.BlitRect(masked.GetBounds(), 0, 0, grey, &all, kModeCopy);
  EXPECT_EQ(masked.GetPixel(1, 0), 0xff808080u);
}

TEST_F(BlitTest, DirectValueDestinationsTakeDarknessFromColours) {
  CPixMap levels(plat::Rect{0, 0, 2, 1}, 4);
  levels.directValues = 1;
  CPixMap colours(plat::Rect{0, 0, 2, 1}, 32);
  colours.SetPixel(0, 0, 0xff000000u);
  colours.SetPixel(1, 0, 0xff808080u);  // darkness 127
  levels.BlitRect(levels.GetBounds(), 0, 0, colours, nullptr, kModeCopyNonEmpty);
  EXPECT_EQ(levels.GetPixel(0, 0), 15u);
  // The 8-bit darkness is scaled to the 4-bit range 0..15: 15 * 127 / 255 is 7 after truncation.
  EXPECT_EQ(levels.GetPixel(1, 0), 15u * 127 / 255);
}

TEST_F(BlitTest, CopyFrom) {
  PaletteRef p = RandomPalette(8);
  const auto a = RandomImage(8, plat::Rect{0, 0, 5, 4}, p);
  // Shares no position with a, so a copy by position would leave it without a single pixel of a.
  CPixMap b(plat::Rect{100, 50, 105, 54}, 8, p);
  b.CopyFrom(*a);  // same size and format: corner to corner
  EXPECT_EQ(RawValues(b), RawValues(*a));
  CPixMap c(plat::Rect{2, 1, 7, 5}, 32);
  c.CopyFrom(*a);  // other format: by position, the rest empty
  // c covers x 2 to 6 and y 1 to 4; of these a has only x up to 4 and y up to 3.
  for (int32_t y = 1; y < 5; ++y)
    for (int32_t x = 2; x < 7; ++x)
      EXPECT_EQ(c.GetPixelColor(x, y),
                x < 5 && y < 4 ? a->GetPixelColor(x, y) : SColorRGBA::FromWord(kColorEmpty));
  CPixMap d(plat::Rect{0, 0, 5, 4}, 32);
  c.CopyTo(d);  // same size, same format, no offset: corner to corner again
  EXPECT_EQ(RawValues(d), RawValues(c));
}

TEST_F(BlitTest, ABlitFromOverlappingPixelsReadsTheOriginal) {
  for (int depth : kDepths) {
    const auto pm = RandomImage(depth, plat::Rect{0, 0, 30, 12},
                                depth >= 2 && depth <= 8 ? RandomPalette(depth) : nullptr);
    for (int mode : {kModeCopy, kModeXor}) {
      const CPixMap copy(*pm, true);
      // Shares its pixels with pm, unlike the deep copy above, so the blit below reads from the
      // memory it writes.
      const CPixMap shallow(*pm, false);
      CPixMap want(*pm, true);
      want.BlitRect(plat::Rect{3, 2, 25, 12}, -2, -1, copy, nullptr, mode);
      // Position (3, 2) reads (1, 1), so a plain walk from the top left would read pixels it had
      // already overwritten.
      pm->BlitRect(plat::Rect{3, 2, 25, 12}, -2, -1, shallow, nullptr, mode);
      EXPECT_EQ(RawValues(*pm), RawValues(want)) << depth << " mode " << mode;
    }
  }
}

TEST_F(BlitTest, MaskPaintingAndErasing) {
  CPixMap cover(plat::Rect{0, 0, 3, 1}, 8);
  cover.directValues = 1;
  cover.SetPixel(0, 0, 200);
  cover.SetPixel(1, 0, 255);
  CPixMap pm(plat::Rect{0, 0, 3, 1}, 32);
  for (int32_t x = 0; x < 3; ++x) pm.SetPixel(x, 0, 0xff123456u);
  pm.EraseThroughMask(&cover, false);
  EXPECT_EQ(pm.GetPixel(0, 0), 0x37123456u);  // 255 - 200
  EXPECT_EQ(pm.GetPixel(1, 0), kColorEmpty);
  EXPECT_EQ(pm.GetPixel(2, 0), 0xff123456u);
  // Works on the result of the first erase: pixel 0 is down to alpha 55, and its inverted coverage
  // is 255 - 200 = 55.
  pm.EraseThroughMask(&cover, true);  // inverted: the uncovered pixel goes
  EXPECT_EQ(pm.GetPixel(2, 0), kColorEmpty);
  EXPECT_EQ(pm.GetPixel(0, 0), kColorEmpty);  // 55 takes all of 55

  // Painting through the mask: the foreground over the source, at the mask's strength.
  CPixMap src(plat::Rect{0, 0, 3, 1}, 32);
  for (int32_t x = 0; x < 3; ++x) src.SetPixel(x, 0, 0xffffffffu);
  CPixMap dst(plat::Rect{0, 0, 3, 1}, 32);
  dst.PaintThroughMask(src, cover, dst.GetBounds());
  EXPECT_EQ(dst.GetPixel(1, 0), 0xff000000u);
  // Ink at coverage 200 leaves 55 of the white source: 0x37 in each channel.
  EXPECT_EQ(dst.GetPixel(0, 0), 0xff373737u);
  EXPECT_EQ(dst.GetPixel(2, 0), 0xffffffffu);
  CPixMap monoSrc(plat::Rect{0, 0, 3, 1}, 1), monoDst(plat::Rect{0, 0, 3, 1}, 1);
  monoSrc.SetPixel(2, 0, 1);
  // On 1-bit images coverage 127 is too weak to set a pixel. The value stays in place for the
  // erase further down.
  cover.SetPixel(0, 0, 127);
  monoDst.PaintThroughMask(monoSrc, cover, monoDst.GetBounds());
  EXPECT_EQ(monoDst.GetPixel(0, 0), 0u);
  EXPECT_EQ(monoDst.GetPixel(1, 0), 1u);
  EXPECT_EQ(monoDst.GetPixel(2, 0), 1u);

  // Erasing against a reference: strength scaled by the foreground's alpha.
  CPixMap ref(plat::Rect{0, 0, 3, 1}, 32);
  for (int32_t x = 0; x < 3; ++x) ref.SetPixel(x, 0, 0xc0102030u);
  CPixMap out(plat::Rect{0, 0, 3, 1}, 32);
  out.foreColor = SColorRGBA::FromWord(0x80000000u);
  // Only alpha falls, by t: 0xc0 is 192, so 192 - 63 = 129 = 0x81 and 192 - 128 = 64 = 0x40.
  out.EraseWithMask(ref, cover, out.GetBounds());
  EXPECT_EQ(out.GetPixel(0, 0), 0x81102030u);  // t = 127 x 128 / 255 = 63
  EXPECT_EQ(out.GetPixel(1, 0), 0x40102030u);  // t = 128
  EXPECT_EQ(out.GetPixel(2, 0), 0xc0102030u);
}

// A 1-bit mask erases through bytes and words; a 2-bit mask of the same pixels (index 3 is full
// coverage) goes the colour rows' way. Both must leave the same pixels, also where the palette
// holds a colour twice or keeps its white away from index 0.
TEST_F(BlitTest, OneBitMasksEraseAsCoverageDoes) {
  PaletteRef odd = NewPalette(256);
  for (int i = 0; i < 256; ++i) {
    // 167 is odd, so the products run through all 256 greys once each in scattered order.
    const auto g = static_cast<uint8_t>((i * 167) % 256);  // white at 233
    SetPaletteEntryRGB(odd.get(), i, g, g, g);
  }
  PaletteRef twice = NewPalette(256);
  // Neighbours share a colour because i / 2 is equal for both: entries 4 and 5 are both (4, 60,
  // 200).
  for (int i = 0; i < 256; ++i)
    SetPaletteEntryRGB(twice.get(), i, static_cast<uint8_t>(i / 2 * 2), static_cast<uint8_t>(i / 2 % 7 * 30),
                       200);
  // Hides the fixture's generator within this test.
  std::mt19937 rng(13);
  struct Kind {
    int depth;
    PaletteRef palette;
  };
  for (const Kind& k : {Kind{1, nullptr}, Kind{8, odd}, Kind{8, twice}, Kind{32, nullptr}})
    for (bool invert : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "depth " << k.depth << (invert ? ", inverted" : ""));
      // The image begins four columns left of the mask and ends four rows below it. Mask bits and
      // 1-bit image pixels are thus shifted against each other within their bytes, and part of the
      // image lies outside the mask.
      CPixMap image(plat::Rect{-3, 2, 45, 19}, k.depth, k.palette);
      for (int32_t y = 2; y < 19; ++y)
        for (int32_t x = -3; x < 45; ++x)
          image.SetPixel(x, y, k.depth == 32 ? 0xff000000u | rng() : rng() % 256);
      CPixMap bits(plat::Rect{1, 0, 50, 15}, 1),
          quarters(plat::Rect{1, 0, 50, 15}, 2, GetSharedInvertedGrayPalette());
      // Runs of nine pixels, two of three fully set and the third about one in five, give whole
      // bytes as well as scattered bits.
      for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 1; x < 50; ++x)
          if ((x / 9 + y) % 3 != 0 || rng() % 5 == 0) {
            bits.SetPixel(x, y, 1);
            quarters.SetPixel(x, y, 3);
          }
      CPixMap viaBits(image, true), viaCoverage(image, true);
      viaBits.EraseThroughMask(&bits, invert);
      viaCoverage.EraseThroughMask(&quarters, invert);
      EXPECT_EQ(RawValues(viaBits), RawValues(viaCoverage));
    }
}

TEST_F(BlitTest, XorInto) {
  CPixMap a(plat::Rect{0, 0, 16, 2}, 1), b(plat::Rect{0, 1, 16, 3}, 1);
  a.SetPixel(3, 1, 1);
  b.SetPixel(3, 1, 1);
  // a changes here and the call still returns false: the two set pixels cancel and nothing is
  // left.
  EXPECT_FALSE(a.XorInto(b));  // rows meet by position: a's row 1 is b's first
  EXPECT_EQ(a.GetPixel(3, 1), 0u);
  b.SetPixel(9, 1, 1);
  // b still holds pixel 3 and a no longer does, so 3 comes back along with 9.
  EXPECT_TRUE(a.XorInto(b));
  EXPECT_EQ(a.GetPixel(9, 1), 1u);
  EXPECT_EQ(a.GetPixel(3, 1), 1u);
}

}  // namespace
