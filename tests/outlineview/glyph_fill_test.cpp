// Filled glyphs and glyph bitmaps of real letters against cairo's fills of the same outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "cairo_outline.h"
#include "painter_fixture.h"

using paintertest::Canvas;
using paintertest::PainterTest;

namespace {

// Both renderers get a canvas of this size, so one index, y * kW + x, addresses the same pixel in
// either result.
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

// The negative sy turns the font's upward y into rows that run downward from the baseline at row
// 210. With scale 0.2 a point at y 700 lands on row 210 - 140 = 70 and one at y -200 on row 250,
// still inside the 260 rows.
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
  // The ASSERT in the loop returns from this function alone, so a letter that fails to load ends
  // the remaining letters while the calling test carries on. The glyph lives for one iteration,
  // and f must not keep the reference.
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
    // The oracle does not depend on the intensity, so one fill serves both passes.
    const std::vector<uint8_t> oracle = cairooutline::Fill(g, p, kW, kH, true);
    std::vector<int32_t> full(static_cast<size_t>(kW) * kH);
    // 100 has to come first: that pass stores its darkness in full, and the pass at 50 is measured
    // against it.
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
            // The place of the worst pixel is kept with its difference, so that a failure names a
            // spot to look at instead of reporting every pixel.
            if (std::abs(d - o) > worst) worst = std::abs(d - o), wx = x, wy = y;
          } else if (d > full[at] / 2 + 1) {
            // The ceiling is half the full darkness plus one level for rounding: a pixel that was
            // 255 may reach 128, and one that was blank may reach 1.
            ADD_FAILURE() << what << ": more than half at " << x << "," << y;
          }
        }
      if (intensity == 100) {
        EXPECT_LE(worst, 16) << what << " at " << wx << "," << wy;
        // The total catches a small bias in one direction, such as letters slightly too bold,
        // which could stay within 16 levels at every single pixel.
        EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(theirs), theirs * 0.01) << what;
        // 255 * 500 is the ink of 500 fully black pixels. Without this floor two blank canvases
        // would agree perfectly and pass.
        EXPECT_GT(theirs, 255 * 500) << what << ": a letter, not a speck";
      }
    }
  });
}

// RenderGlyphBitmap against cairo's aliased fill of the same outline on a w x h canvas: they
// may differ only where the outline passes within a pixel.
static void ExpectBitmapMatchesCairo(GLYPH& g, const PLACEMENT& p, int32_t w, int32_t h, const std::string& what) {
  // The aliased fill is what the bits are compared with; the smooth one only tells where the
  // outline runs, since its partly covered pixels lie on it.
  const std::vector<uint8_t> aliased = cairooutline::Fill(g, p, w, h, false);
  const std::vector<uint8_t> smooth = cairooutline::Fill(g, p, w, h, true);
  CGlyphPainter painter;
  painter.glyph = &g;
  const plat::Rect box{0, 0, w - 1, h - 1};
  const GLYPHBITMAP bits = painter.RenderGlyphBitmap(MASTERVIEW(0, nullptr, 0, &p), &box, nullptr, 0.0);
  ASSERT_FALSE(bits.Empty()) << what;
  // The outline passes within a pixel: some pixel of the neighbourhood is not wholly inside
  // and some not wholly outside. The device fill's points are whole pixels and its pen
  // takes one more row and column on the bottom and right, so the neighbourhood reaches
  // one further up and left.
  auto nearOutline = [&](int32_t x, int32_t y) {
    // A partly covered pixel, say 100, sets both flags by itself. A neighbourhood that is 255
    // throughout or 0 throughout sets just one, and there a mismatch counts as an error.
    bool someInk = false, somePaper = false;
    for (int32_t dy = -2; dy <= 1; ++dy)
      for (int32_t dx = -2; dx <= 1; ++dx) {
        const int32_t xx = x + dx, yy = y + dy;
        // Neighbours beyond the canvas are skipped and count as neither ink nor paper, so the
        // canvas edge does not pass for an outline.
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
        const uint8_t s = smooth[static_cast<size_t>(yy) * w + xx];
        someInk |= s > 0;
        somePaper |= s < 255;
      }
    return someInk && somePaper;
  };
  int32_t far = 0, ink = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool theirs = aliased[static_cast<size_t>(y) * w + x] > 127;
      ink += bits.Ink(x, y);
      if (bits.Ink(x, y) != theirs && !nearOutline(x, y)) {
        // Only the first stray pixel gets its own message; the rest are counted, and the total is
        // reported after the loops.
        if (far == 0) ADD_FAILURE() << what << " first at " << x << "," << y << " ours " << bits.Ink(x, y);
        ++far;
      }
    }
  EXPECT_EQ(far, 0) << what;
  EXPECT_GT(ink, 500) << what;
}

TEST_F(PainterTest, GlyphBitmapsMatchCairosAliasedFillAwayFromTheOutline) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  // Polygons, and with the preference cleared the device path of lines and curves.
  for (int32_t openApart : {1, 0}) {
    EnginePrefs().openContoursApart = openApart;
    const std::string how = openApart ? " (polygons)" : " (path)";
    ForEachLetter([&](GLYPH& g, const PLACEMENT& p, const std::string& letter) {
      ExpectBitmapMatchesCairo(g, p, kW, kH, letter + how);
    });
    // The half-size renderings the side profiles measure, unflipped as they place them.
    for (const char letter : std::string("oHAV")) {
      // With a positive sy, y runs down from row 300. At half size the 1100 x 1400 canvas holds x
      // up to (1100 - 20) / 0.5 = 2160 units and y from -600 to 2200.
      GLYPH g(1);
      ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, static_cast<uint8_t>(letter), g, 1000));
      PLACEMENT half;
      half.sx = half.sy = 0.5;
      half.dx = 20;
      half.dy = 300;
      ExpectBitmapMatchesCairo(g, half, 1100, 1400, std::string("half-size ") + letter + how);
    }
  }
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
  // The empty box is recognised by left lying beyond right; equal edges would not satisfy this.
  EXPECT_GT(none.box.left, none.box.right) << "an empty box";
}

TEST_F(PainterTest, CachedImagesAgreeWithTheirCoverage) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts missing";
  GLYPH g(2);
  ASSERT_TRUE(paintertest::Letter(fontglyphs::kQuadraticFont, 'g', g, 1200));
  CGlyphPainter painter;
  painter.glyph = &g;
  const int16_t size[2] = {40, 48};
  // Rows are padded to whole 16-bit words: 40 pixels need 5 bytes, and (40 + 15) >> 3 = 6 with the
  // lowest bit cleared stays 6.
  const int32_t rowBytes = ((40 + 15) >> 3) & ~1;
  const std::vector<uint8_t> bits = painter.RenderCachedBitmap(size, nullptr, nullptr, nullptr);
  const std::vector<uint8_t> planes = painter.RenderCachedGreyPlanes(size, nullptr, nullptr, nullptr);
  ASSERT_EQ(bits.size(), static_cast<size_t>(rowBytes) * 48);
  // The grey form is three one-bit planes stored one after another, each laid out like the plain
  // bitmap: 6 * 48 = 288 bytes a plane, 864 in all.
  ASSERT_EQ(planes.size(), bits.size() * 3);
  int32_t solid = 0, blank = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const size_t at = static_cast<size_t>(y) * rowBytes + (x >> 3);
      // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, mask 0x20.
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // A cleared bit is ink. The planes run the same way, so level 0 is full coverage and level 7
      // none.
      const bool ink = !(bits[at] & bit);
      int32_t level = 0;
      // Plane k contributes 1 << k, so a pixel set in planes 0 and 2 has level 5. Levels 1 to 6
      // are edge pixels, where the plain bitmap may go either way and nothing is checked.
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
  // A different size is stored first, so the second call has to replace an existing image and its
  // key instead of filling an empty slot.
  const int16_t small[2] = {16, 16};
  painter.UpdateCoverageImage(small, nullptr, nullptr, nullptr);
  painter.UpdateCoverageImage(size, nullptr, nullptr, nullptr);
  ASSERT_NE(g.renderBits, nullptr);
  EXPECT_EQ(g.renderKey, (40 << 16) | 48);
  EXPECT_EQ(std::memcmp(g.renderBits, planes.data(), planes.size()), 0);
  // The four values sit on either side of the first and last steps of rounding value * 7 / 255 to
  // the nearest level: 18 gives 0.49 and 19 gives 0.52, 236 gives 6.48 and 237 gives 6.51.
  EXPECT_EQ(CoverageLevel(18), 0);
  EXPECT_EQ(CoverageLevel(19), 1);
  EXPECT_EQ(CoverageLevel(236), 6);
  EXPECT_EQ(CoverageLevel(237), 7);
}

TEST_F(PainterTest, OpenContoursStayOpenInPathsAndOutOfFills) {
  // A V from (100, 100) over (250, 400) to (400, 100): its closing side would run along
  // device row 200 between x 70 and 220.
  struct Case {
    uint16_t open;
    bool closingSide;
  } cases[] = {{NODE_OPEN, false}, {0, true}};
  for (const Case& k : cases) {
    GLYPH g(1);
    paintertest::Build(g, {{NODE_MOVE, k.open, {{100, 100}}}, {NODE_LINE, 0, {{250, 400}}}, {NODE_LINE, 0, {{400, 100}}}});
    Canvas c;
    EnginePrefs().drawOnDIB = 0;
    EnginePrefs().openContoursApart = 0;
    CGlyphPainter painter;
    painter.glyph = &g;
    // The null brush leaves the stroke as the only source of ink, so ink in the probed box can
    // only come from a drawn side.
    painter.DrawGlyphPath(MASTERVIEW(0, nullptr, 0, &c.placement), c.draw, plat::GetStockPen(plat::BLACK_PEN),
                          plat::GetStockBrush(plat::NULL_BRUSH), nullptr, 0.0, 0);
    // At these rows the two slanted sides are near x 70 and x 220, well away from 120..170, so
    // only the closing side can put ink here.
    EXPECT_EQ(c.InkIn(120, 199, 170, 201), k.closingSide) << k.open;
    // The left side runs from device (70, 200) to (145, 50) and crosses row 150 at x 95. This
    // shows that the missing closing side is not just a path that was never drawn.
    EXPECT_TRUE(c.InkIn(94, 148, 96, 152)) << "the left side is stroked";
  }  // With the start preferences an open contour stays out of fills, first or not.
  // Drops the two preference values set in the loop above, which would otherwise still hold for
  // the fills below.
  ReleaseEnginePrefs();
  for (bool openFirst : {true, false}) {
    GLYPH g(1);
    const paintertest::N v[] = {{NODE_MOVE, NODE_OPEN, {{100, 100}}},
                                {NODE_LINE, 0, {{200, 400}}},
                                {NODE_LINE, 0, {{300, 400}}},
                                {NODE_LINE, 0, {{400, 100}}}};
    const paintertest::N square[] = {{NODE_MOVE, 0, {{450, 100}}}, {NODE_LINE, 0, {{550, 100}}}, {NODE_LINE, 0, {{550, 200}}}, {NODE_LINE, 0, {{450, 200}}}};
    // The comparison swaps the order: part 0 is the open contour when openFirst is true and the
    // square when it is false.
    for (int32_t part = 0; part < 2; ++part)
      for (const paintertest::N& n : (part == 0) == openFirst ? std::span<const paintertest::N>(v) : std::span<const paintertest::N>(square)) paintertest::Append(g, n);
    g.BuildIndex();
    Canvas c;
    CGlyphPainter painter;
    painter.glyph = &g;
    const plat::Rect box{0, 0, 299, 299};
    const GLYPHBITMAP bits = painter.RenderGlyphBitmap(MASTERVIEW(0, nullptr, 0, &c.placement), &box, nullptr, 0.0);
    ASSERT_FALSE(bits.Empty());
    // Pixel (145, 150) is unit (250, 200), which ink would reach if the whole open contour were
    // closed and filled.
    EXPECT_FALSE(bits.Ink(145, 150)) << "inside the open contour, first " << openFirst;
    // Pixel (170, 75) is unit (300, 350), inside the triangle (200, 400), (300, 400), (400, 100)
    // that remains if only the start node is dropped. The probe above lies outside that triangle
    // and would miss this case.
    EXPECT_FALSE(bits.Ink(170, 75)) << "nor what its lines after the start would close, first " << openFirst;
    EXPECT_TRUE(bits.Ink(270, 175)) << "inside the square";
  }
}

TEST_F(PainterTest, ViewBoxBitmapsShowMasterZeroAtAPixelAUnit) {
  // Master 0 a square 4..20 of an advance of 24; master 1 twice as wide.
  GLYPH g(2);
  paintertest::Build(g, {{NODE_MOVE, 0, {{4, 4}, {4, 4}}},
                         {NODE_LINE, 0, {{20, 4}, {36, 4}}},
                         {NODE_LINE, 0, {{20, 20}, {36, 20}}},
                         {NODE_LINE, 0, {{4, 20}, {4, 20}}}});
  g.metrics[0] = {24, 0};
  g.metrics[1] = {40, 0};
  CGlyphPainter painter;
  painter.glyph = &g;
  struct Ink {
    // The limits start inverted so that the first ink pixel sets all four. A bitmap without ink
    // gives a width of -1 - 99 = -100 and fails the size checks.
    int32_t left = 99, right = -1, top = 99, bottom = -1;
  };
  auto ink = [](const GLYPHBITMAP& b) {
    Ink k;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        if (b.Ink(x, y))
          k.left = std::min(k.left, x), k.right = std::max(k.right, x), k.top = std::min(k.top, y),
          k.bottom = std::max(k.bottom, y);
    return k;
  };
  const GLYPHBITMAP plain = painter.RenderViewBoxBitmap(nullptr, nullptr);
  ASSERT_FALSE(plain.Empty());
  EXPECT_EQ(plain.box.right, 32);
  EXPECT_EQ(plain.box.bottom, 31);
  const Ink a = ink(plain);
  // The square spans 20 - 4 = 16 units in master 0 and 32 in master 1, so the one pixel of
  // tolerance still tells the masters apart.
  EXPECT_NEAR(a.right - a.left, 16, 1) << "master 0 at a pixel a unit";
  EXPECT_NEAR(a.bottom - a.top, 16, 1);
  // The font's ascender and descender take part in the centring: the same square sits lower.
  const VIEWMETRICS font{28, -2};
  const Ink b = ink(painter.RenderViewBoxBitmap(nullptr, &font));
  EXPECT_EQ(b.right - b.left, a.right - a.left);
  // The middle of 28 and -2 is 13, three units above the former centre; at a pixel a unit the
  // square moves down three rows.
  EXPECT_EQ(b.top - a.top, 3) << "the box's centre went from 10 to 13 units";

  GLYPH empty(1);
  painter.glyph = &empty;
  EXPECT_TRUE(painter.RenderViewBoxBitmap(nullptr, nullptr).Empty());
}

TEST(NodeKindMarker, CellsOfThePlainKinds) {
  const struct {
    uint8_t kind;
    int32_t cell;
  } cases[] = {{NODE_MOVE, 1}, {NODE_LINE, 0}, {NODE_CURVE, 2}, {NODE_OFFCURVE, 4}, {NODE_OFFCURVE_START, 0}};
  // The kind is widened to int for the message, because a uint8_t would be printed as a character.
  for (const auto& k : cases) EXPECT_EQ(NodeKindMarker(k.kind), k.cell) << int{k.kind};
}

TEST_F(PainterTest, PolyPointsKeepQuadraticControlsAndFlattenCubics) {
  GLYPH g(1);
  // A curve node lists its end point first and then its two controls: this one runs from (100, 0)
  // to (100, 100) with controls (150, 30) and (150, 70).
  paintertest::Build(g, {{NODE_MOVE, 0, {{0, 0}}},
                         {NODE_LINE, 0, {{100, 0}}},
                         {NODE_CURVE, 0, {{100, 100}, {150, 30}, {150, 70}}},
                         {NODE_OFFCURVE, 0, {{50, 150}}},
                         {NODE_LINE, 0, {{0, 100}}},
                         {NODE_MOVE, NODE_OPEN, {{200, 0}}},
                         {NODE_LINE, 0, {{300, 0}}}});
  for (int32_t openApart : {1, 0}) {
    EnginePrefs().openContoursApart = openApart;
    POLYPOINTS points;
    ASSERT_TRUE(CGlyphPainter::BuildPolyPoints(MASTERVIEW(0, nullptr), g, &points));
    ASSERT_GE(points.size(), 8u);
    // The start of a contour carries 0x10 on top of the 1 that the other on-curve points have.
    EXPECT_EQ(points[0].flags, 0x11);
    EXPECT_EQ(points[1].flags, 1);
    EXPECT_EQ(points[1].x, 100);
    // The cubic's pieces up to its end point, on the curve and bulging right.
    size_t at = 2;
    int32_t widest = 0;
    while (at < points.size() && !(points[at].x == 100 && points[at].y == 100)) {
      EXPECT_EQ(points[at].flags, 1);
      widest = std::max<int32_t>(widest, points[at].x);
      ++at;
    }
    // Stops here if the end point was not found, and makes the reads at at + 1 and at + 2 below
    // valid.
    ASSERT_LT(at + 2, points.size());
    EXPECT_GT(at, 3u) << "flattened into several pieces";
    // At t = 0.5 the cubic's x is (100 + 3 * 150 + 3 * 150 + 100) / 8 = 137.5.
    EXPECT_NEAR(widest, 137, 2) << "the curve's extreme at t = 0.5";
    EXPECT_EQ(points[at + 1].flags, 2) << "a quadratic control stays a control";
    EXPECT_EQ(points[at + 1].x, 50);
    EXPECT_EQ(points[at + 2].flags, 1);
    // The open contour only when fills may take it.
    EXPECT_EQ(points.size(), at + 3 + (openApart ? 0 : 2)) << openApart;
    if (!openApart) {
      EXPECT_EQ(points[at + 3].flags, 0x11);
    }
  }
  // Past 16 bits nothing is kept.
  PLACEMENT huge;
  // At 400 times, x = 100 already becomes 40000, beyond the signed 16-bit limit of 32767. The call
  // must then report failure and leave the list empty, not partly filled.
  huge.sx = huge.sy = 400.0;
  POLYPOINTS points;
  EXPECT_FALSE(CGlyphPainter::BuildPolyPoints(MASTERVIEW(0, nullptr, 0, &huge), g, &points));
  EXPECT_TRUE(points.empty());
}
