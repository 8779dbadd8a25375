// Glyph transforms through the raster library: turns, scaling, slant, bold, flips, and a
// font's change of size and resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "../model/font_fixture.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

namespace {

// Unpacks the bitmap into one string a row. Bits run from the most significant down, so x 0 is
// 0x80 of the first byte and x 9 is 0x40 of the second. Looping to Width() and not to RowBytes() *
// 8 keeps padding bits out of the comparison.
std::vector<std::string> Rows(const CGlyph& g) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < g.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < g.Width(); ++x) row += (g.Bits()[y * g.RowBytes() + x / 8] & (0x80 >> (x % 8))) ? 'X' : '.';
    rows.push_back(row);
  }
  return rows;
}

// An L with a foot to the right, 3 wide and 4 high, standing on the baseline at x 1.
std::unique_ptr<CGlyph> Ell() {
  std::unique_ptr<CGlyph> g(MakeGlyph("L", {"X..", "X..", "X..", "XXX"}, 1, 0, 10));
  // The scalable width comes first, then the advance in pixels. Their ratio of 50 to 1 lets the
  // cases below check that both change together.
  g->SetWidths(500, 10);
  auto* outline = new COutlineContour(1000);
  outline->AddPoint(kOutlineMove, 0, 0);
  outline->AddPoint(kOutlineLine, 100, 0);
  outline->AddPoint(kOutlineLine, 100, 200);
  g->SetOutline(outline);
  return g;
}

// What the raster part of a glyph is compared by. Widths and outline take no part, so tests that
// care about them check them separately.
struct Shape {
  std::vector<std::string> rows;
  int16_t x, y;
  bool operator==(const Shape&) const = default;
};
Shape ShapeOf(const CGlyph& g) { return {Rows(g), g.XOffset(), g.YOffset()}; }

TEST(GlyphTransforms, TurnsByEquivalentAngles) {
  CPixMap work(plat::Rect{}, 1);
  // Each call turns a fresh L, so angles never add up from one call to the next. Only the work
  // pixmap is reused.
  auto turned = [&](int32_t degrees) {
    auto g = Ell();
    g->Rotate(degrees, &work, true);
    return ShapeOf(*g);
  };
  EXPECT_EQ(turned(450), turned(90));
  EXPECT_EQ(turned(-90), turned(270));
  EXPECT_EQ(turned(-180), turned(180));
  // Up becomes left and right becomes up: the stem of 4 lies along the bottom, and the foot rises
  // at its right end. The 3 x 4 box turns into 4 x 3.
  EXPECT_EQ(turned(90).rows, (std::vector<std::string>{"...X", "...X", "XXXX"}));  // counter-clockwise
  EXPECT_NE(turned(90), turned(270));
  // 360 and 0 only trim.
  auto g = Ell();
  // The ink of the L already touches all four sides of its box, so trimming finds nothing to
  // remove and the shape must stay equal.
  g->Rotate(360, &work, true);
  EXPECT_EQ(ShapeOf(*g), ShapeOf(*Ell()));

  // Any other angle is the raster library's free rotation about the origin.
  auto free = Ell();
  free->Rotate(45, &work, false);
  auto reference = Ell();
  // The same three steps by hand: glyph to pixmap, rotation in radians, pixmap back to glyph.
  // Comparing with this reference avoids fixing a pixel pattern that depends on the library's
  // sampling.
  reference->ToPixMap(&work, true);
  work.Rotate(0, 0, 45 * 0.017453292519943295);
  reference->SetFromPixMap(&work);
  EXPECT_EQ(ShapeOf(*free), ShapeOf(*reference));

  // A half turn mirrors the outline in its own box.
  auto half = Ell();
  half->Rotate(180, &work, true);
  // The outline's box is 0..100 by 0..200, so a half turn takes (x, y) to (100 - x, 200 - y), and
  // point 1 goes from (100, 0) to (0, 200).
  EXPECT_EQ(half->Outline()->Point(1).x, 0);
  EXPECT_EQ(half->Outline()->Point(1).y, 200);
}

TEST(GlyphTransforms, ScaleAndBoldWidths) {
  CPixMap work(plat::Rect{}, 1);
  struct Case {
    const char* what;
    double sx, sy;
    int32_t bold;
    int16_t advance, scalable;
    uint16_t width, height;
  };
  // Scaling the L's width of 3 by 2 gives 6, and its advance of 10 gives 20. Bold 2 adds 2 pixels
  // to both width and advance, while the scalable width grows by the ratio of the advances: 500 *
  // 12 / 10 = 600.
  const Case cases[] = {
      {"scale 2 1", 2, 1, 0, 20, 1000, 6, 4},
      {"scale 1 2", 1, 2, 0, 10, 500, 3, 8},
      {"bold 2", 1, 1, 2, 12, 600, 5, 4},
  };
  for (const Case& c : cases) {
    // A nonzero bold picks Embolden, and the factors of that row are then not used.
    auto g = Ell();
    if (c.bold)
      g->Embolden(c.bold, &work, true);
    else
      g->Scale(c.sx, c.sy, 0, 0, &work, true);
    EXPECT_EQ(g->Advance(), c.advance) << c.what;
    EXPECT_EQ(g->ScalableWidth(), c.scalable) << c.what;
    EXPECT_EQ(g->Width(), c.width) << c.what;
    EXPECT_EQ(g->Height(), c.height) << c.what;
  }
  // Without a bitmap the widths and the outline still change.
  std::unique_ptr<CGlyph> bare(MakeGlyph("b", {}, 0, 0, 10));
  bare->SetWidths(500, 10);
  auto* outline = new COutlineContour(1000);
  outline->AddPoint(kOutlineMove, 100, 100);
  bare->SetOutline(outline);
  // The advance follows the horizontal factor alone, while the outline takes both: (100, 100)
  // becomes (200, 300).
  bare->Scale(2, 3, 0, 0, &work, true);
  EXPECT_EQ(bare->Advance(), 20);
  EXPECT_EQ(bare->Outline()->Point(0).x, 200);
  EXPECT_EQ(bare->Outline()->Point(0).y, 300);
  // The advance goes from 20 to 25, a ratio of 1.25, and the outline is widened by that same
  // ratio: x 200 becomes 250.
  bare->Embolden(5, &work, true);
  EXPECT_EQ(bare->Advance(), 25);
  EXPECT_EQ(bare->Outline()->Point(0).x, 250);
  // Factors of 1 change nothing at all.
  auto same = Ell();
  same->Scale(1, 1, 0, 0, &work, true);
  EXPECT_EQ(ShapeOf(*same), ShapeOf(*Ell()));
}

TEST(GlyphTransforms, FlipsKeepTheBox) {
  CPixMap work(plat::Rect{}, 1);
  auto v = Ell();
  v->FlipVertical(&work, true);
  EXPECT_EQ(ShapeOf(*v), (Shape{{"XXX", "X..", "X..", "X.."}, 1, 0}));
  // Point 2 stood at the top of the outline's box, y 200 of 0..200, so the flip puts it at the
  // bottom.
  EXPECT_EQ(v->Outline()->Point(2).y, 0);
  auto h = Ell();
  h->FlipHorizontal(&work, true);
  EXPECT_EQ(ShapeOf(*h), (Shape{{"..X", "..X", "..X", "XXX"}, 1, 0}));
  EXPECT_EQ(h->Outline()->Point(1).x, 0);
}

TEST(GlyphTransforms, SlantMovesUpperRowsRight) {
  CPixMap work(plat::Rect{}, 1);
  std::unique_ptr<CGlyph> bar(MakeGlyph("I", {"X", "X", "X", "X", "X"}, 0, 0, 2));
  bar->Slant(static_cast<float>(45 * 0.017453292519943295), &work, false);
  // The top row lies further right than the bottom one.
  const auto rows = Rows(*bar);
  // front() and back() are undefined on an empty vector, so the test has to stop here if the slant
  // left no rows.
  ASSERT_FALSE(rows.empty());
  // Only the order of the first set columns is checked, not the size of the shift.
  EXPECT_GT(rows.front().find('X'), rows.back().find('X'));
}

TEST(FontSize, ChangeSizeScalesBitmapsByTheRatioOfPixelSizes) {
  FontWorld world;
  struct Case {
    int16_t points, rx, ry;
    uint16_t width, height;
  };
  const Case cases[] = {
      {20, 72, 72, 4, 4},   // unchanged: nothing resampled
      {40, 72, 72, 8, 8},   // point size doubled
      {20, 144, 72, 8, 4},  // horizontal resolution doubled
  };
  for (const Case& c : cases) {
    CPixMap mono(plat::Rect{0, 0, 1, 1}, 1);
    CBmpFont font(&mono);
    font.SetResolution(72, 72);
    // At 72 dots to the inch a point is one pixel, so the font starts at 20 pixels to the em. 40
    // points doubles that in both directions, 144 dpi only horizontally.
    font.dimensions.SetPointSize(20, 200);
    font.AddGlyph(MakeGlyph("box", {"XXXX", "XXXX", "XXXX", "XXXX"}, 0, 0, 5));
    font.SetKerning(0, 0, -2);
    font.ChangeSize(c.points, c.rx, c.ry, 0, 0);
    const CGlyph* g = font.GetGlyph(0);
    EXPECT_EQ(g->Width(), c.width) << c.points << " " << c.rx;
    EXPECT_EQ(g->Height(), c.height) << c.points << " " << c.rx;
    // Kerning follows the horizontal ratio: at width 8 the pair becomes -2 * 8 / 4 = -4. The
    // 16-bit width is promoted to int, so the product keeps its sign.
    EXPECT_EQ(font.GetKerning(0, 0), -2 * c.width / 4) << c.points << " " << c.rx;
    EXPECT_EQ(font.dimensions.Get(CFontDimensions::kResolutionX), c.rx);
    EXPECT_EQ(font.dimensions.Get(CFontDimensions::kPointSize), c.points);
  }
}

}  // namespace
