/*
 * Pins down the exact integer results of colour arithmetic on a 32-bit word with alpha in the top
 * byte, then red, green and blue. Most tests run a table of inputs and expected words through one
 * operation. Many expected values depend on truncating division, so a change in rounding shows up
 * as a difference of one. Alpha 0 often has a rule of its own: many conversions treat such a
 * colour as white, and a cleared colour comes out as 0x00ffffff.
 */
#include "pixmap/core/color_rgba.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

SColorRGBA C(uint32_t w) { return SColorRGBA::FromWord(w); }

TEST(ColorRGBA, BytesAreBlueGreenRedAlphaOfTheWord) {
  // The constructor takes alpha first, while memory holds blue first; on a little-endian machine
  // those four bytes read as the word 0x11223344. The RGBA word has alpha at the low end instead.
  const SColorRGBA c(0x11, 0x22, 0x33, 0x44);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[1], 0x33);
  EXPECT_EQ(bytes[2], 0x22);
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(c.Word(), 0x11223344u);
  EXPECT_EQ(c.ToRGBAWord(), 0x22334411u);
  SColorRGBA r = c;
  r.RotateToRGBA();
  EXPECT_EQ(r.Word(), 0x22334411u);
  r.RotateFromRGBA();
  EXPECT_EQ(r, c);
  uint32_t words[2] = {0x11223344u, 0xff000000u};
  ColorsToRGBAWords(words, 2);
  EXPECT_EQ(words[1], 0x000000ffu);
  ColorsFromRGBAWords(words, 2);
  EXPECT_EQ(words[0], 0x11223344u);
  // Word arithmetic: add wraps, subtract stops at 0.
  EXPECT_EQ((C(0xffffffff) + C(2)).Word(), 1u);
  EXPECT_EQ((C(0x10) - C(0x20)).Word(), 0u);
  EXPECT_EQ((C(0x30) - C(0x20)).Word(), 0x10u);
}

TEST(ColorRGBA, DarknessThresholdAndSixteenBitPixels) {
  struct Case {
    uint32_t colour;
    int darkness, mono, pixel16;
  };
  // Darkness is 255 less the weighted mean of the channels on white, with weights 77, 150 and 28
  // out of 255: red gives 255 - 77 = 178. Mono is ink when red / 4 + green / 2 + blue / 8 stays
  // below 150, each division truncating. The 16-bit pixel keeps the top five bits of each channel.
  const Case cases[] = {
      {0x00ffffff, 0, 0, 0x7fff},                                  // empty
      {0x00123456, 0, 0, 0x7fff},                                  // any alpha 0
      {0xff000000, 255, 1, 0x0000},                                // ink
      {0xffffffff, 0, 0, 0x7fff},                                  // opaque white sums to 221
      {0xff808080, 127, 1, 0x4210}, {0x80000000, 128, 1, 0x3def},  // channels on white are 127
      {0xffababab, 84, 1, 0x56b5},                                 // 42 + 85 + 21 = 148
      {0xffacacac, 83, 0, 0x56b5},                                 // 43 + 86 + 21 = 150
      {0xffff0000, 178, 1, 0x7c00},                                // 63 + 0 + 0
      {0xff00ffff, 77, 0, 0x03ff},                                 // 0 + 127 + 31 = 158
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorDarkness(C(c.colour)), c.darkness) << std::hex << c.colour;
    EXPECT_EQ(ColorToMonoPixel(C(c.colour)), c.mono) << std::hex << c.colour;
    EXPECT_EQ(ColorToPixel16(C(c.colour)), c.pixel16) << std::hex << c.colour;
  }

  struct Back {
    uint16_t pixel;
    uint32_t colour;
  };
  // The top bit of the pixel is ignored, so 0xffff reads like 0x7fff. White comes back as empty,
  // since empty and opaque white share the pixel 0x7fff. Five bits lose detail: 0xff808080 packs
  // to 0x4210 and returns as 0xff848484.
  for (Back b : {Back{0x7fff, 0x00ffffff}, Back{0xffff, 0x00ffffff}, Back{0x7c00, 0xffff0000},
                 Back{0x0000, 0xff000000}, Back{0x8000, 0xff000000}, Back{0x4210, 0xff848484},
                 Back{0x001f, 0xff0000ff}})
    EXPECT_EQ(PixelToColor16(b.pixel).Word(), b.colour) << std::hex << b.pixel;

  EXPECT_EQ(C(0xffff8040).MaskedDarkness(0xff), 96);
  EXPECT_EQ(C(0xff0f0f0f).MaskedDarkness(0xf0), 255);
  EXPECT_EQ(C(0x00000000).MaskedDarkness(0xff), 0);

  uint8_t rgb[3];
  EXPECT_EQ(CompositeOnWhite(C(0x80000000), rgb), 1);
  EXPECT_EQ(rgb[0], 127);
  EXPECT_EQ(CompositeOnWhite(C(0x00000000), rgb), 0);
  EXPECT_EQ(rgb[2], 255);
}

// The row loops use branch-free forms of the conversions; they must agree with the rules as
// stated, shortcuts and all, for every alpha.
TEST(ColorRGBA, BranchFreeConversionsMatchTheirRules) {
  const auto onWhite = [](int c, int a) { return (255 * (255 - a) + a * c) / 255; };
  std::mt19937 rng(99);
  for (int a = 0; a < 256; ++a) {
    for (int i = 0; i < 600; ++i) {
      // The first 256 values are the greys, so the equal-channel branch meets each grey at each
      // alpha; the other 344 are random colours, the same in each run because the seed is fixed.
      const uint32_t rgb = i < 256 ? static_cast<uint32_t>(i) * 0x010101u : (rng() & 0xffffff);
      const SColorRGBA c = C(static_cast<uint32_t>(a) << 24 | rgb);
      const int r = onWhite(c.red, a), g = onWhite(c.green, a), b = onWhite(c.blue, a);
      int darkness = 0, mono = 0, pixel16 = 0x7fff;
      if (a != 0) {
        darkness =
            (c.red == c.green && c.green == c.blue) ? 255 - r : 255 - (77 * r + 150 * g + 28 * b) / 255;
        mono = c.Word() == 0xff000000u || r / 4 + g / 2 + b / 8 < 150;
        pixel16 = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      }
      ASSERT_EQ(ChannelOnWhite(c.red, c.alpha), r) << std::hex << c.Word();
      ASSERT_EQ(ColorDarkness(c), darkness) << std::hex << c.Word();
      ASSERT_EQ(ColorToMonoPixel(c), mono) << std::hex << c.Word();
      ASSERT_EQ(ColorToPixel16(c), pixel16) << std::hex << c.Word();
    }
  }
}

TEST(ColorRGBA, OverFollowsTheAlphaCases) {
  struct Case {
    uint32_t dest, source, result;
  };
  // In the last case the destination keeps 128 * 127 / 255 = 63 of its alpha, so the result has
  // 128 + 63 = 191, or 0xbf. White holds 63 of those 191 parts, and 255 * 63 / 191 = 84, or 0x54.
  const Case cases[] = {
      {0xff123456, 0x00ff0000, 0xff123456},  // transparent source changes nothing
      {0x00123456, 0x80ff0000, 0x80ff0000},  // onto nothing: the source itself
      {0xff123456, 0xff654321, 0xff654321},  // opaque source replaces
      {0xffffffff, 0x80000000, 0xff7f7f7f},  // opaque destination keeps alpha 255
      {0x80ffffff, 0x80000000, 0xbf545454},  // both partial
  };
  for (const Case& c : cases) {
    SColorRGBA d = C(c.dest);
    d.Over(C(c.source));
    EXPECT_EQ(d.Word(), c.result) << std::hex << c.dest << " " << c.source;
  }
  SColorRGBA r;
  // OverWithOpacity overwrites r with the mix of its two arguments, whatever r held before. With
  // this opaque source, opacity 0 gives the first and 255 the second. OverAtOpacity takes r itself
  // as the destination.
  r.OverWithOpacity(C(0xffffffff), C(0xff000000), 128);
  EXPECT_EQ(r.Word(), 0xff7f7f7fu);
  r.OverWithOpacity(C(0xff123456), C(0xff000000), 0);
  EXPECT_EQ(r.Word(), 0xff123456u);
  r.OverWithOpacity(C(0xff123456), C(0xff000000), 255);
  EXPECT_EQ(r.Word(), 0xff000000u);
  r = C(0xffffffff);
  r.OverAtOpacity(C(0xff000000), 128);
  EXPECT_EQ(r.Word(), 0xff7f7f7fu);
}

TEST(ColorRGBA, BlendModes) {
  struct Case {
    int mode;
    uint32_t base, source;
    uint8_t opacity;
    uint32_t result;
  };
  // Blend writes its result over the receiver; this marker value shows that modes 0 and 19 leave
  // it alone when the base is opaque.
  const uint32_t untouched = 0x12345678;
  // Channel results truncate: mode 3 gives 128 * 128 / 255 = 64, or 0x40. Modes 15, 16 and 17 each
  // take a single channel from the source, and mode 18 takes its alpha.
  const Case cases[] = {
      {1, 0xffffffff, 0xff000000, 128, 0xff7f7f7f},
      {2, 0xff000000, 0x80ffffff, 255, 0xff000000},
      {3, 0xff808080, 0xff808080, 255, 0xff404040},
      {4, 0xff808080, 0xff404040, 255, 0xff5f5f5f},  // 128 * 191 / 255
      {5, 0xff808080, 0xff404040, 255, 0xffc0c0c0},  // dark source adds
      {5, 0xff808080, 0xffc0c0c0, 255, 0xff000000},  // light source subtracts
      {7, 0xff808080, 0xff808080, 255, 0xffffffff},
      {8, 0xff808080, 0xff404040, 255, 0xff404040},
      {9, 0xff808080, 0xff404040, 255, 0xff808080},   // the lighter
      {10, 0xff808080, 0xff404040, 255, 0xff404040},  // the darker
      {11, 0xff404040, 0xff808080, 255, 0xff404040},
      {12, 0xffff0000, 0xff00ff00, 255, 0xff00ff00},  // red with green's hue
      {15, 0xff123456, 0xffabcdef, 255, 0xffab3456},
      {16, 0xff123456, 0xffabcdef, 255, 0xff12cd56},
      {17, 0xff123456, 0xffabcdef, 255, 0xff1234ef},
      {18, 0xff123456, 0x80abcdef, 255, 0x80123456},
      {3, 0xff808080, 0x00808080, 255, 0xff808080},  // transparent source multiplies by white
      {0, 0xff808080, 0xff808080, 255, untouched},
      {19, 0xff808080, 0xff808080, 255, untouched},
  };
  for (const Case& c : cases) {
    SColorRGBA r = C(untouched);
    r.Blend(c.mode, C(c.base), C(c.source), c.opacity);
    EXPECT_EQ(r.Word(), c.result) << "mode " << c.mode;
  }
  // An empty base with opacity 0 gives the empty colour in each mode, even 0 and 19, so this case
  // is settled before the mode matters.
  for (int mode = 0; mode <= 19; ++mode) {
    SColorRGBA r = C(untouched);
    r.Blend(mode, C(0x00102030), C(0xff405060), 0);
    EXPECT_EQ(r.Word(), 0x00ffffffu) << "mode " << mode;
  }
}

TEST(ColorRGBA, HlsConversions) {
  SColorHLS h;
  C(0xff808080).GetHLS(h, false);
  EXPECT_EQ(h.hue, -1);
  EXPECT_EQ(h.saturation, 0);
  // Pure red has hue 1, not 0, and green has 1 / 3; -1 is kept for colours without a hue. Code
  // that compares or wraps hues has to allow for both.
  C(0xffff0000).GetHLS(h, false);
  EXPECT_DOUBLE_EQ(h.hue, 1.0);
  EXPECT_EQ(h.saturation, 1.0);
  SColorRGBA back;
  back.SetHLS(h, 255);
  EXPECT_EQ(back.Word(), 0xffff0000u);
  C(0xff00ff00).GetHLS(h, false);
  EXPECT_DOUBLE_EQ(h.hue, 1.0 / 3);
  C(0x00ff0000).GetHLS(h, true);  // on white a transparent colour is white: no hue
  EXPECT_EQ(h.hue, -1);

  back.SetHLS(SColorHLS{-1, 0.7, 0.5}, 0x40);
  EXPECT_EQ(back.Word(), 0x40808080u);  // hue -1 is grey whatever the saturation

  // Colours survive the way through HLS, and the neutral adjustment, within one step per
  // channel.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        const SColorRGBA c(200, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
        c.GetHLS(h, false);
        back.SetHLS(h, c.alpha);
        SColorRGBA adjusted = c;
        // 100 in each field means no change. Hue 0 turns by half a circle, which makes red into
        // cyan below.
        adjusted.AdjustHLS(SColorHLS{100, 100, 100});
        for (const SColorRGBA& x : {back, adjusted}) {
          EXPECT_LE(std::abs(x.red - r), 1) << r << "," << g << "," << b;
          EXPECT_LE(std::abs(x.green - g), 1) << r << "," << g << "," << b;
          EXPECT_LE(std::abs(x.blue - b), 1) << r << "," << g << "," << b;
          EXPECT_EQ(x.alpha, 200);
        }
      }

  SColorRGBA red = C(0xffff0000);
  red.AdjustHLS(SColorHLS{0, 100, 100});  // half a turn
  EXPECT_EQ(red.Word(), 0xff00ffffu);
  red.AdjustHLS(SColorHLS{100, 0, 100});  // no saturation
  EXPECT_EQ(red.red, red.green);
  EXPECT_EQ(red.green, red.blue);
}

TEST(ColorRGBA, LevelAdjustments) {
  struct Case {
    int16_t contrast, brightness, transparency;
    uint32_t result;
  };
  // Brightness 10 adds 25, a tenth of 255 truncated: 0x80 becomes 0x99. Contrast moves channels
  // away from or towards 128, so -50 halves the distance and 0x40 becomes 0x60, while red at 0x80
  // stays put. Transparency takes from alpha, and a negative value leaves an opaque colour opaque.
  const Case cases[] = {
      {0, 0, 0, 0xff804020},   {0, 10, 0, 0xff995939},  {0, 100, 0, 0xffffffff},  {0, -100, 0, 0xff000000},
      {50, 0, 0, 0xff800200},  {-50, 0, 0, 0xff806050}, {-100, 0, 0, 0xff808080}, {0, 0, 50, 0x80804020},
      {0, 0, -50, 0xff804020}, {100, 0, 0, 0xff800000}, {300, 0, 0, 0xff800000},  // beyond 100 acts as 100
  };
  for (const Case& c : cases) {
    SColorRGBA x = C(0xff804020);
    x.AdjustLevels(c.contrast, c.brightness, c.transparency);
    EXPECT_EQ(x.Word(), c.result) << c.contrast << " " << c.brightness << " " << c.transparency;
  }
}

TEST(ColorRGBA, HunterLabDistance) {
  double X, Y, Z;
  RGBToXYZ(255, 255, 255, X, Y, Z);
  EXPECT_NEAR(X, 95.05, 1e-9);
  EXPECT_NEAR(Y, 100.0, 1e-9);
  EXPECT_NEAR(Z, 108.9, 1e-9);
  double L, a, b;
  RGBToHunterLab(0, 0, 0, L, a, b);
  EXPECT_EQ(L, 0);
  EXPECT_EQ(a, 0);
  // Values from an independent evaluation of the same formulas.
  EXPECT_EQ(C(0xffffffff).LabDistanceToBlack(), 34);
  EXPECT_EQ(C(0x00000000).LabDistanceToBlack(), 34);  // transparent is white
  // Red is farther from black than white is, 86 against 34, so this distance cannot stand in for
  // lightness.
  EXPECT_EQ(C(0xffff0000).LabDistanceToBlack(), 86);
  EXPECT_EQ(C(0xff000000).LabDistanceToBlack(), 0);
  RGBToHunterLab(255, 0, 0, L, a, b);
  EXPECT_EQ(C(0xffff0000).LabDistance(L, a, b), 0);
}

TEST(ColorRGBA, SmallOperations) {
  struct Unary {
    uint32_t in;
    void (SColorRGBA::*op)();
    uint32_t out;
  };
  // Invert also turns alpha round, 0x80 to 0x7f and 0 to 255, but an opaque colour stays opaque.
  // GreyToCoverage turns grey into black ink: 0x40 gives alpha 255 - 64 = 0xbf.
  const Unary unary[] = {
      {0x00123456, &SColorRGBA::Invert, 0xff000000},
      {0xff123456, &SColorRGBA::Invert, 0xffedcba9},
      {0x80123456, &SColorRGBA::Invert, 0x7fedcba9},
      {0xffffffff, &SColorRGBA::GreyToCoverage, 0x00ffffff},
      {0xff404040, &SColorRGBA::GreyToCoverage, 0xbf000000},
      {0x00123456, &SColorRGBA::FlattenOnWhite, 0xffffffff},
      {0x80000000, &SColorRGBA::FlattenOnWhite, 0xff7f7f7f},
      {0x12345678, &SColorRGBA::SetBlack, 0xff000000},
  };
  for (const Unary& u : unary) {
    SColorRGBA c = C(u.in);
    (c.*u.op)();
    EXPECT_EQ(c.Word(), u.out) << std::hex << u.in;
  }

  SColorRGBA c = C(0x80123456);
  c.ReduceAlpha(0);
  EXPECT_EQ(c.Word(), 0x80123456u);
  c.ReduceAlpha(0x10);
  EXPECT_EQ(c.Word(), 0x70123456u);
  // Once alpha reaches 0 the colour is dropped too, leaving 0x00ffffff and not 0x00123456.
  c.ReduceAlpha(0x70);
  EXPECT_EQ(c.Word(), 0x00ffffffu);

  for (auto [strength, result] : {std::pair{255u, 0x00ffffffu}, {0u, 0xff102030u}, {128u, 0x7f102030u}}) {
    // SetErased reads its strength from the receiver's own red channel before overwriting it, so
    // 128 leaves alpha 255 - 128 = 0x7f.
    SColorRGBA e = SColorRGBA(0, static_cast<uint8_t>(strength), 0, 0);
    e.SetErased(C(0xff102030));
    EXPECT_EQ(e.Word(), result) << strength;
  }

  c = C(0x00102030);
  // Just the colour channels are compared: the alphas differ here, yet the match gives alpha 0,
  // and one step of blue in the next call gives 255.
  c.KeyAgainst(C(0xff102030));
  EXPECT_EQ(c.alpha, 0);
  c.KeyAgainst(C(0xff102031));
  EXPECT_EQ(c.alpha, 255);

  EXPECT_EQ(C(0x00102030).ChannelDifference(C(0x40000000)), 0x40);
  EXPECT_EQ(C(0xff102030).ChannelDifference(C(0xff203040)), 12);
  EXPECT_EQ(C(0xff102030).WeightedDistance(0, 0, 0, true), 7376);
  EXPECT_EQ(C(0x00102030).WeightedDistance(255, 255, 255, false), 0);
  EXPECT_EQ(C(0x80ffffff).ScaleByAlpha(255), 128);
}

TEST(ColorRGBA, SubpixelColours) {
  SColorRGBA c;
  c.SetSubpixels(1, 7);
  EXPECT_EQ(c.Word(), 0xff000000u);
  c.SetSubpixels(4, 0);
  EXPECT_EQ(c.Word(), 0xffffffffu);
  // Only the first subpixel is paper: its channel by order.
  const uint32_t firstOnly[6] = {0xffff0000, 0xffff0000, 0xff0000ff, 0xff00ff00, 0xff0000ff, 0xff00ff00};
  // Only the third subpixel is paper.
  const uint32_t thirdOnly[6] = {0xff0000ff, 0xff00ff00, 0xff00ff00, 0xff0000ff, 0xffff0000, 0xffff0000};
  // A set bit means ink, and the highest of the three bits is the first subpixel, so 3 leaves the
  // first as paper and 6 the third. Order 1 runs red, green, blue and order 5 the reverse.
  for (int order = 1; order <= 6; ++order) {
    c.SetSubpixels(order, 3);
    EXPECT_EQ(c.Word(), firstOnly[order - 1]) << order;
    c.SetSubpixels(order, 6);
    EXPECT_EQ(c.Word(), thirdOnly[order - 1]) << order;
  }
}

TEST(ColorRGBA, BackgroundPatterns) {
  const SColorRGBA* solid = GetBackgroundPattern(0, 0, plat::Rgb(1, 2, 3));
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid[0].Word(), 0xff010203u);
  EXPECT_EQ(solid[255].Word(), 0xff010203u);
  EXPECT_EQ(GetBackgroundPattern(0, 0, plat::Rgb(9, 8, 7))[200].Word(), 0xff090807u);

  struct Square {
    int16_t index;
    int x, y;
    uint32_t colour;
  };
  // The squares are 2 << index pixels wide: 2, 4 and 8. A square is grey where x / size + y / size
  // is even, so index 0 is white at (2, 0) and grey again at (2, 2).
  for (Square s : {Square{0, 0, 0, 0xffc0c0c0}, Square{0, 2, 0, 0xffffffff}, Square{0, 2, 2, 0xffc0c0c0},
                   Square{1, 3, 3, 0xffc0c0c0}, Square{1, 4, 0, 0xffffffff}, Square{2, 7, 7, 0xffc0c0c0},
                   Square{2, 8, 0, 0xffffffff}, Square{2, 15, 15, 0xffc0c0c0}})
    EXPECT_EQ(GetBackgroundPattern(1, s.index, 0)[s.y * 16 + s.x].Word(), s.colour)
        << s.index << " " << s.x << "," << s.y;
  // An unknown kind or index yields null, so callers have to check the pointer.
  EXPECT_EQ(GetBackgroundPattern(2, 0, 0), nullptr);
  EXPECT_EQ(GetBackgroundPattern(1, 3, 0), nullptr);
}

}  // namespace
