#include "pixmap/ops/threshold.h"
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/pix_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class ThresholdTest : public ::testing::Test {
protected:
  void TearDown() override { ResetInvColorTableStorage(); }
  std::mt19937 rng{12};
};

uint32_t Decide(const SColorThreshold& s, uint32_t colour, bool asValues) {
  SColorRGBA c = SColorRGBA::FromWord(colour);
  ThresholdRow(s, &c, 1, asValues);
  return c.Word();
}

bool IsInk(const SColorThreshold& s, uint32_t colour) {
  const uint32_t v = Decide(s, colour, true);
  EXPECT_TRUE(v == 0 || v == 1);
  return v == 1;
}

SColorThreshold Settings(int32_t level, int32_t mode, uint32_t colourRef = 0) {
  SColorThreshold s;
  s.Threshold = level;
  s.ThrMode = mode;
  s.ThrColor = colourRef;
  return s;
}

TEST_F(ThresholdTest, ThresholdValueOfLevels) {
  // L x 254 is exact, and exact halves (63.5 at 25, 190.5 at 75) round down.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},    {1, 4},    {25, 64},   {50, 128},
                                               {75, 191}, {99, 252}, {100, 255}, {101, 258}};
  for (auto [level, t] : cases) EXPECT_EQ(ThresholdValue(level), t) << level;
}

TEST_F(ThresholdTest, DarknessAndAlphaModes) {
  const auto grey = [](uint32_t v) { return 0xff000000u | v << 16 | v << 8 | v; };
  EXPECT_TRUE(IsInk(Settings(50, kThrDarkness), grey(127)));   // darkness 128
  EXPECT_FALSE(IsInk(Settings(50, kThrDarkness), grey(128)));  // darkness 127
  EXPECT_TRUE(IsInk(Settings(0, kThrDarkness), grey(254)));
  EXPECT_FALSE(IsInk(Settings(0, kThrDarkness), kColorEmpty));
  EXPECT_TRUE(IsInk(Settings(50, 9), grey(0)));  // unknown modes decide by darkness
  EXPECT_TRUE(IsInk(Settings(100, kThrAlpha), 0xffffffffu));
  EXPECT_FALSE(IsInk(Settings(100, kThrAlpha), 0xfe000000u));
  EXPECT_TRUE(IsInk(Settings(50, kThrAlpha), 0x80ffffffu));
  EXPECT_FALSE(IsInk(Settings(50, kThrAlpha), 0x7f000000u));
  // The two forms agree.
  EXPECT_EQ(Decide(Settings(50, kThrDarkness), grey(10), false), kColorInk);
  EXPECT_EQ(Decide(Settings(50, kThrDarkness), grey(250), false), kColorEmpty);
}

TEST_F(ThresholdTest, DistanceToAColour) {
  // A grey reference compares lightness only.
  const SColorThreshold greyRef = Settings(10, kThrColor, plat::Rgb(128, 128, 128));
  EXPECT_TRUE(IsInk(greyRef, 0xff8a7080u));
  EXPECT_FALSE(IsInk(greyRef, 0xffb0b0b0u));
  // With a coloured reference a grey pixel is 1 away: paper up to level 100.
  EXPECT_FALSE(IsInk(Settings(100, kThrColor, plat::Rgb(255, 0, 0)), 0xff808080u));
  EXPECT_TRUE(IsInk(Settings(101, kThrColor, plat::Rgb(255, 0, 0)), 0xff808080u));
  // Hue is circular: a pink-red at hue 0.98 lies close to an orange-red at 0.02.
  const SColorThreshold orange = Settings(10, kThrColor, plat::Rgb(255, 31, 0));
  EXPECT_TRUE(IsInk(orange, 0xffff001fu));
  EXPECT_FALSE(IsInk(orange, 0xff00ff1fu));
  // Transparent pixels are paper, and in colour form keep their colour.
  EXPECT_FALSE(IsInk(orange, 0x00ff001fu));
  EXPECT_EQ(Decide(orange, 0x00ff001fu, false), 0x00ff001fu);
}

TEST_F(ThresholdTest, HueAndSaturationBands) {
  SColorRGBA c;
  for (int h = 0; h < 360; h += 3) {
    SColorHLS hls{h / 360.0, 1.0, 0.5};
    c.SetHLS(hls, 255);
    SColorHLS back;
    c.GetHLS(back, true);
    const bool inBand = back.hue > 0.45 && back.hue < 0.55;
    EXPECT_EQ(IsInk(Settings(50, kThrHue), c.Word()), inBand) << h;
    EXPECT_EQ(Decide(Settings(50, kThrHue), c.Word(), false), inBand ? kColorInk : kColorEmpty) << h;
  }
  EXPECT_FALSE(IsInk(Settings(50, kThrHue), 0xff808080u));        // no hue
  EXPECT_TRUE(IsInk(Settings(50, kThrSaturation), 0xffbf4040u));  // saturation 0.5
  EXPECT_FALSE(IsInk(Settings(50, kThrSaturation), 0xffff0000u));
}

// An image of any depth with random content; palettes have grey and colour entries.
std::unique_ptr<CPixMap> RandomImage(int depth, const plat::Rect& r, std::mt19937& rng) {
  PaletteRef p;
  if (depth >= 2 && depth <= 8) {
    p = NewPalette(1 << depth);
    for (int i = 0; i < (1 << depth); ++i)
      SetPaletteEntryRGB(p.get(), i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                         static_cast<uint8_t>(rng()));
  }
  auto pm = std::make_unique<CPixMap>(r, depth, p);
  std::vector<uint32_t> row(static_cast<size_t>(r.Width()));
  for (int32_t y = 0; y < r.Height(); ++y) {
    for (uint32_t& v : row) {
      v = static_cast<uint32_t>(rng());
      if (depth == 32 && v % 4 == 0) v &= 0x00ffffff;
    }
    pm->PutRowRaw(0, y, r.Width(), row.data());
  }
  return pm;
}

TEST_F(ThresholdTest, ConvertIntoGivesThresholdRowsDecisionForEveryModeAndDepth) {
  const SColorThreshold settings[] = {
      Settings(50, kThrDarkness),
      Settings(0, kThrDarkness),
      Settings(75, kThrAlpha),
      Settings(30, kThrColor, plat::Rgb(200, 40, 40)),
      Settings(20, kThrColor, plat::Rgb(90, 90, 90)),
      Settings(40, kThrHue),
      Settings(60, kThrSaturation),
      Settings(50, 7),
  };
  for (int depth : {1, 2, 4, 8, 16, 32}) {
    for (bool direct : {false, true}) {
      if (direct && depth == 1) continue;
      auto src = RandomImage(depth, plat::Rect{-5, 2, 60, 9}, rng);
      src->directValues = direct;
      for (const SColorThreshold& s : settings) {
        // Targets partly off the source (outside it reads as empty white), starting inside a
        // byte and on one, and inside it.
        for (const plat::Rect& tr :
             {plat::Rect{-9, 0, 70, 12}, plat::Rect{-13, 1, 61, 12}, plat::Rect{3, 3, 50, 8}}) {
          for (int targetDepth : {1, 8, 32}) {
            if (depth == 1 && targetDepth == 1) continue;  // a plain copy, below
            CPixMap target(tr, targetDepth, targetDepth == 8 ? GetSharedInvertedGrayPalette() : nullptr);
            src->ConvertInto(target, s);
            const bool values = targetDepth == 1;
            for (int32_t y = tr.top; y < tr.bottom; ++y)
              for (int32_t x = tr.left; x < tr.right; ++x) {
                SColorRGBA c = src->GetPixelColor(x, y);
                if (direct && !src->GetBounds().Contains({x, y})) c = SColorRGBA::FromWord(kColorEmpty);
                ThresholdRow(s, &c, 1, values);
                CPixMap one(plat::Rect{0, 0, 1, 1}, targetDepth, target.GetPalette());
                if (values)
                  one.PutRowRaw(0, 0, 1, reinterpret_cast<const uint32_t*>(&c));
                else
                  one.PutRowRGBA(0, 0, 1, &c);
                ASSERT_EQ(target.GetPixel(x, y), one.GetPixel(0, 0))
                    << "depth " << depth << (direct ? " direct" : "") << " mode " << s.ThrMode << " level "
                    << s.Threshold << " into " << targetDepth << " at " << x << "," << y;
              }
          }
        }
      }
    }
  }
}

// The first pixel where the picture converted into bits by darkness at `level` is not what the
// rule decides for that pixel alone ("" when there is none). The target covers `into` (the
// picture's own bounds when empty); outside the picture it reads as empty white.
std::string DarknessMismatch(const CPixMap& src, int32_t level, plat::Rect into = {}) {
  if (into.right == into.left) into = src.GetBounds();
  CPixMap target(into, 1);
  const SColorThreshold s = Settings(level, kThrDarkness);
  src.ConvertInto(target, s);
  const plat::Rect& b = src.GetBounds();
  for (int32_t y = into.top; y < into.bottom; ++y)
    for (int32_t x = into.left; x < into.right; ++x) {
      const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
      const uint32_t colour = inside ? src.GetPixelColor(x, y).Word() : kColorEmpty;
      if (target.GetPixel(x, y) != (IsInk(s, colour) ? 1u : 0u))
        return "width " + std::to_string(src.Width()) + " at " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

// On grey bytes the darkness rule cuts the byte values once, which vector compares decide 64
// or sixteen pixels at a time: cuts at every level and at the ends (direct values read as no
// ink at all), rows of every length round the 64-, sixteen- and eight-pixel steps, each pixel
// as the rule decides it alone.
TEST_F(ThresholdTest, GreyBytesCutIntoBitsAsTheRuleDecidesEachPixel) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (bool direct : {false, true})
    for (int32_t level : {0, 1, 37, 50, 99, 100})
      for (int32_t w : {1, 7, 8, 15, 16, 17, 31, 33, 64, 75, 95, 128, 200}) {
        CPixMap src(plat::Rect{0, 0, w, 3}, 8, GetSharedInvertedGrayPalette());
        src.directValues = direct;
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < w; ++x) src.SetPixel(x, y, static_cast<uint32_t>(byte(rng)));
        ASSERT_EQ(DarknessMismatch(src, level), "") << (direct ? "direct" : "palette") << " level " << level;
      }
}

// 32-bit pages (an opened scan) go by darkness straight into bits, opaque runs eight or
// thirty-two at a time by a cut on the weighted sum: every level, rows round both steps, a row
// wholly opaque and rows where now and then a pixel is not; each pixel as the rule decides it
// alone.
TEST_F(ThresholdTest, OpaqueColoursIntoBitsAsTheRuleDecidesEachPixel) {
  std::uniform_int_distribution<uint32_t> colour(0, 0xffffff);
  for (int32_t level : {0, 1, 37, 50, 99, 100, 101})
    for (int32_t w : {1, 7, 8, 9, 16, 23, 31, 32, 64, 75, 97, 130}) {
      CPixMap src(plat::Rect{0, 0, w, 3}, 32);
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint32_t v = 0xff000000u | colour(rng);
          if (y > 0 && rng() % 13 == 0) v = (v & 0x00ffffffu) | (rng() % 255) << 24;
          src.SetPixel(x, y, v);
        }
      ASSERT_EQ(DarknessMismatch(src, level), "") << "level " << level;
      // Rows read where the page lies: the picture starting left of the target, and inside a
      // wider, taller one.
      src.Offset(-5, 1);
      ASSERT_EQ(DarknessMismatch(src, level, plat::Rect{0, 0, w + 3, 5}), "") << "level " << level;
      src.Offset(13, 0);
      ASSERT_EQ(DarknessMismatch(src, level, plat::Rect{0, 0, w + 19, 5}), "") << "level " << level;
    }
}

TEST_F(ThresholdTest, MonoIntoMonoIsACopyAndConvertColorsWorksInPlace) {
  auto mono = RandomImage(1, plat::Rect{0, 0, 20, 3}, rng);
  CPixMap target(plat::Rect{0, 0, 20, 3}, 1);
  mono->ConvertInto(target, Settings(100, kThrAlpha));  // no rule: a copy
  EXPECT_EQ(std::memcmp(target.GetPixels(), mono->GetPixels(), 3 * 4), 0);
  CPixMap pm(plat::Rect{0, 0, 3, 1}, 32);
  pm.SetPixel(0, 0, 0xff101010u);
  pm.SetPixel(1, 0, 0xfff0f0f0u);
  pm.ConvertColors(Settings(50, kThrDarkness));
  EXPECT_EQ(pm.GetPixel(0, 0), kColorInk);
  EXPECT_EQ(pm.GetPixel(1, 0), kColorEmpty);
  EXPECT_EQ(pm.GetPixel(2, 0), kColorEmpty);
}

TEST_F(ThresholdTest, ConvertFrom) {
  CPixMap grey(plat::Rect{0, 0, 3, 1}, 8, GetSharedInvertedGrayPalette());
  grey.SetPixel(1, 0, 127);  // blue 128
  grey.SetPixel(2, 0, 255);
  CPixMap deep(plat::Rect{0, 0, 3, 1}, 32);
  deep.ConvertFrom(grey, SColorRGBA::FromWord(0xff0000ffu));
  EXPECT_EQ(deep.GetPixel(0, 0), kColorEmpty);
  EXPECT_EQ(deep.GetPixel(1, 0), 0x7f000000u);
  // Into 1 bit the ink colour plays no part: the one-bit test decides.
  CPixMap mono(plat::Rect{0, 0, 3, 1}, 1);
  mono.ConvertFrom(grey, SColorRGBA::FromWord(0xff0000ffu));
  EXPECT_EQ(mono.GetPixel(0, 0), 0u);
  EXPECT_EQ(mono.GetPixel(1, 0), 1u);
  EXPECT_EQ(mono.GetPixel(2, 0), 1u);
  // Into 16 bits with an ink colour: the grey becomes coverage over the ink; white stays empty.
  CPixMap tinted(plat::Rect{0, 0, 3, 1}, 16);
  tinted.ConvertFrom(grey, SColorRGBA::FromWord(0xff0000ffu));
  EXPECT_EQ(tinted.GetPixel(0, 0), 0x7fffu);
  EXPECT_EQ(tinted.GetPixel(1, 0), 0x0010u);  // half coverage of black over blue
  EXPECT_EQ(tinted.GetPixel(2, 0), 0x0000u);
}

TEST_F(ThresholdTest, Invert) {
  CPixMap mono(plat::Rect{0, 0, 5, 2}, 1);  // three spare bits and a spare byte a row
  std::memset(mono.GetPixels(), 0x5a, 4);
  mono.Invert();
  EXPECT_EQ(mono.GetPixels()[0], 0xa5);
  mono.Invert();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mono.GetPixels()[i], 0x5a) << i;
  CPixMap deep(plat::Rect{0, 0, 3, 1}, 32);
  deep.SetPixel(0, 0, 0x00123456u);
  deep.SetPixel(1, 0, 0x80123456u);
  deep.Invert();
  EXPECT_EQ(deep.GetPixel(0, 0), 0x00123456u);
  EXPECT_EQ(deep.GetPixel(1, 0), 0x80edcba9u);
  CPixMap levels(plat::Rect{0, 0, 2, 1}, 8);
  levels.directValues = 1;
  levels.SetPixel(1, 0, 200);
  levels.Invert();
  EXPECT_EQ(levels.GetPixel(0, 0), 255u);
  EXPECT_EQ(levels.GetPixel(1, 0), 55u);
  CPixMap indexed(plat::Rect{0, 0, 1, 1}, 8, GetSharedInvertedGrayPalette());
  indexed.Invert();  // empty reads as white and becomes black
  EXPECT_EQ(indexed.GetPixel(0, 0), 255u);
}

}  // namespace
