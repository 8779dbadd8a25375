// Filled glyphs and glyph bitmaps of real letters against cairo's fills of the same outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "cairo_outline.h"
#include "painter_fixture.h"

using paintertest::Canvas;
using paintertest::PainterTest;

namespace {

constexpr int32_t kW = 230, kH = 260;

struct Letters {
  const char* font;
  const char* letters;
  double scale;  // about 200 pixels an em
};
const Letters kLetters[] = {
    {fontglyphs::kQuadraticFont, "aegosB&@8", 0.1},
    {paintertest::kNimbusSans, "aeRSg@", 0.2},
};

PLACEMENT PlacementFor(double scale) {
  PLACEMENT p;
  p.sx = scale;
  p.sy = -scale;
  p.dx = 10;
  p.dy = 210;
  return p;
}

// Each test letter as a one-master glyph with its placement and a name for messages.
template <typename F>
void ForEachLetter(F f) {
  for (const Letters& set : kLetters)
    for (const char* l = set.letters; *l; ++l) {
      const std::string what = std::string(set.font) + " " + *l;
      GLYPH g(1);
      ASSERT_TRUE(paintertest::Letter(set.font, static_cast<uint8_t>(*l), g, 1000)) << what;
      f(g, PlacementFor(set.scale), what);
    }
}

// Darkness 0..255 of the canvas (black ink on white).
int32_t Dark(const Canvas& c, int32_t x, int32_t y) { return 255 - static_cast<int32_t>(c.At(x, y) & 0xFF); }

}  // namespace

TEST_F(PainterTest, FilledLettersMatchCairosAntialiasedFill) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  ForEachLetter([&](GLYPH& g, const PLACEMENT& p, const std::string& what) {
    const std::vector<uint8_t> oracle = cairooutline::Fill(g, p, kW, kH, true);
    std::vector<int32_t> full(static_cast<size_t>(kW) * kH);
    for (int32_t intensity : {100, 50}) {
      Canvas c(kW, kH);
      c.placement = p;
      CGlyphPainter painter;
      painter.glyph = &g;
      painter.DrawFilledGlyph(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, 0x000000, nullptr, 0.0,
                              intensity);
      int64_t ours = 0, theirs = 0;
      int32_t worst = 0, wx = 0, wy = 0;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const size_t at = static_cast<size_t>(y) * kW + x;
          const int32_t o = oracle[at];
          const int32_t d = Dark(c, x, y);
          ours += d;
          theirs += o;
          if (intensity == 100) {
            full[at] = d;
            if (std::abs(d - o) > worst) worst = std::abs(d - o), wx = x, wy = y;
          } else if (d > full[at] / 2 + 1) {
            ADD_FAILURE() << what << ": more than half at " << x << "," << y;
          }
        }
      if (intensity == 100) {
        EXPECT_LE(worst, 16) << what << " at " << wx << "," << wy;
        EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(theirs), theirs * 0.01) << what;
        EXPECT_GT(theirs, 255 * 500) << what << ": a letter, not a speck";
      }
    }
  });
}

TEST_F(PainterTest, GlyphBitmapsMatchCairosAliasedFillAwayFromTheOutline) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  ForEachLetter([&](GLYPH& g, const PLACEMENT& p, const std::string& what) {
    const std::vector<uint8_t> aliased = cairooutline::Fill(g, p, kW, kH, false);
    const std::vector<uint8_t> smooth = cairooutline::Fill(g, p, kW, kH, true);
    CGlyphPainter painter;
    painter.glyph = &g;
    const plat::Rect box{0, 0, kW - 1, kH - 1};
    const GLYPHBITMAP bits = painter.RenderGlyphBitmap(MASTERVIEW(0, nullptr, 0, &p), &box, nullptr, 0.0);
    ASSERT_FALSE(bits.Empty()) << what;
    // The outline passes within a pixel: some pixel of the neighbourhood is not wholly inside
    // and some not wholly outside. The device fill's points are whole pixels and its pen
    // takes one more row and column on the bottom and right, so the neighbourhood reaches
    // one further up and left.
    auto nearOutline = [&](int32_t x, int32_t y) {
      bool someInk = false, somePaper = false;
      for (int32_t dy = -2; dy <= 1; ++dy)
        for (int32_t dx = -2; dx <= 1; ++dx) {
          const int32_t xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= kW || yy >= kH) continue;
          const uint8_t s = smooth[static_cast<size_t>(yy) * kW + xx];
          someInk |= s > 0;
          somePaper |= s < 255;
        }
      return someInk && somePaper;
    };
    int32_t far = 0, ink = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const bool theirs = aliased[static_cast<size_t>(y) * kW + x] > 127;
        ink += bits.Ink(x, y);
        if (bits.Ink(x, y) != theirs && !nearOutline(x, y)) {
          if (far == 0) ADD_FAILURE() << what << " first at " << x << "," << y << " ours " << bits.Ink(x, y);
          ++far;
        }
      }
    EXPECT_EQ(far, 0) << what;
    EXPECT_GT(ink, 500) << what;
  });
}

TEST_F(PainterTest, FillsOfNothingOrOutsideTheClipDrawNothing) {
  GLYPH square(1);
  paintertest::Square(square);
  GLYPH empty(1);
  CGlyphPainter painter;
  Canvas c;
  // Far to the right of the canvas.
  c.placement.dx = 2000;
  painter.glyph = &square;
  painter.DrawFilledGlyph(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, 0, nullptr, 0.0, 100);
  EXPECT_FALSE(c.InkIn(0, 0, 299, 299));
  painter.glyph = &empty;
  painter.DrawFilledGlyph(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, 0, nullptr, 0.0, 100);
  const GLYPHBITMAP none =
      painter.RenderGlyphBitmap(MASTERVIEW(0, nullptr, 0, &c.placement), nullptr, nullptr, 0.0);
  EXPECT_TRUE(none.Empty());
  EXPECT_GT(none.box.left, none.box.right) << "an empty box";
}

TEST_F(PainterTest, CachedImagesAgreeWithTheirCoverage) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH g(2);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'g', g, 1200));
  CGlyphPainter painter;
  painter.glyph = &g;
  const int16_t size[2] = {40, 48};
  const int32_t rowBytes = ((40 + 15) >> 3) & ~1;
  const std::vector<uint8_t> bits = painter.RenderCachedBitmap(size, nullptr, 0, nullptr);
  const std::vector<uint8_t> planes = painter.RenderCachedGreyPlanes(size, nullptr, 0, nullptr);
  ASSERT_EQ(bits.size(), static_cast<size_t>(rowBytes) * 48);
  ASSERT_EQ(planes.size(), bits.size() * 3);
  int32_t solid = 0, blank = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const size_t at = static_cast<size_t>(y) * rowBytes + (x >> 3);
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      const bool ink = !(bits[at] & bit);
      int32_t level = 0;
      for (int32_t k = 0; k < 3; ++k)
        if (planes[bits.size() * k + at] & bit) level |= 1 << k;
      if (level == 0) {
        ++solid;
        EXPECT_TRUE(ink) << x << "," << y << ": fully covered";
      }
      if (level == 7) {
        ++blank;
        EXPECT_FALSE(ink) << x << "," << y << ": not covered";
      }
    }
  EXPECT_GT(solid, 20);
  EXPECT_GT(blank, 200);
  // The stored form keeps the size and frees the old image; the start preferences ask for grey.
  ASSERT_TRUE(PainterGreyCachedImages());
  const int16_t small[2] = {16, 16};
  painter.UpdateCoverageImage(small, nullptr, 0, nullptr);
  painter.UpdateCoverageImage(size, nullptr, 0, nullptr);
  ASSERT_NE(g.renderBits, nullptr);
  EXPECT_EQ(g.renderKey, (40 << 16) | 48);
  EXPECT_EQ(std::memcmp(g.renderBits, planes.data(), planes.size()), 0);
  EXPECT_EQ(CoverageLevel(18), 0);
  EXPECT_EQ(CoverageLevel(19), 1);
  EXPECT_EQ(CoverageLevel(236), 6);
  EXPECT_EQ(CoverageLevel(237), 7);
}
