// Metric rules, depth conversion and the other glyph operations that keep the pixels' scale,
// and the cells glyphs are shown in.
#include <gtest/gtest.h>

#include "font_fixture.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/bitmap.h"
#include "ui/draw_dc.h"

namespace {

TEST(GlyphRules, SideBearingsAndWidths) {
  struct Case {
    const char* what;
    SWidthRule rule;
    int16_t width, x, advance, scalable;
    int16_t wantAdvance, wantX, wantScalable;
  } widths[] = {
      {"set 20, centred", {2, 20, 0, 3}, 10, 1, 12, 600, 20, 5, 1000},
      {"add 50 percent, right", {3, 50, 2, 4}, 10, 0, 12, 600, 18, 8, 900},
      {"keep, left", {1, 0, 0, 2}, 10, 3, 12, 600, 12, 0, 600},
      {"scalable width set", {2, 500, 3, 1}, 10, 1, 12, 600, 10, 1, 500},
      {"no old advance", {2, 8, 0, 1}, 4, 0, 0, 300, 8, 0, 300},
      {"negative offset centred", {2, 20, 0, 3}, 10, -2, 12, 600, 20, 4, 1000},
  };
  for (const auto& c : widths) {
    std::unique_ptr<CGlyph> g(MakeGlyph("g", {std::string(static_cast<size_t>(c.width), 'X')}, c.x, 0, c.advance));
    g->SetWidths(c.scalable, c.advance);
    g->ApplyWidth(c.rule);
    EXPECT_EQ(g->Advance(), c.wantAdvance) << c.what;
    EXPECT_EQ(g->XOffset(), c.wantX) << c.what;
    EXPECT_EQ(g->ScalableWidth(), c.wantScalable) << c.what;
  }
  std::unique_ptr<CGlyph> g(MakeGlyph("g", {"XXXXXXXXXX"}, 4, 0, 16));
  g->SetWidths(800, 16);
  SSideBearingRule rule;
  rule.leftMode = 3;
  rule.leftValue = 50;
  rule.leftUnit = 2;
  rule.rightMode = 2;
  rule.rightValue = 1;
  rule.outlineUnitsPerPixel = 100;
  const IPOINT pts[1] = {{0, 0}};
  g->GetOutline()->AddPoints(kOutlineMove, pts);
  g->ApplySideBearings(rule);
  EXPECT_EQ(g->XOffset(), 6);  // 4 + ceil(2 - 0.5)
  EXPECT_EQ(g->Advance(), 17);
  EXPECT_EQ(g->ScalableWidth(), 850);
  EXPECT_EQ(g->Outline()->Point(0).x, 20);  // 1000 / 100 units per pixel, moved by 2
}

TEST(GlyphRules, MovesAndScaledMetrics) {
  std::unique_ptr<CGlyph> g(MakeGlyph("g", {"XX.", "X.X"}, 1, 2, 5));
  EXPECT_TRUE(g->MoveBy(2.5, -1.5, 0, true));
  EXPECT_EQ(g->XOffset(), 3);
  EXPECT_EQ(g->YOffset(), 0);
  CGlyph outlineOnly;
  const IPOINT pts[1] = {{10, 10}};
  outlineOnly.GetOutline()->AddPoints(kOutlineMove, pts);
  EXPECT_TRUE(outlineOnly.MoveBy(1, 1, 100, true));
  EXPECT_EQ(outlineOnly.Outline()->Point(0).x, 20);
  EXPECT_FALSE(outlineOnly.MoveBy(1, 1, 0, true));  // no pixels per em: nothing to move by

  // metrics without resampling: the bitmap follows the box
  g->ScaleMetrics(2.0, 1.5);
  EXPECT_EQ(g->Width(), 6);
  EXPECT_EQ(g->Height(), 3);
  EXPECT_EQ(g->Advance(), 10);
  EXPECT_EQ(g->BitmapSize(), g->Height() * g->RowBytes());
  EXPECT_EQ(g->Bits()[0], 0xC0);
  EXPECT_EQ(g->Bits()[2 * g->RowBytes()], 0x00);
  g->Bits()[0] |= 0x08;  // a pixel in column 4
  g->ScaleMetrics(0.5, 1.0);
  EXPECT_EQ(g->Width(), 3);
  EXPECT_EQ(g->Bits()[0], 0xC0);  // bits past the width are gone
  EXPECT_EQ(g->Bits()[g->RowBytes()], 0xA0);
}

TEST(GlyphRules, AdvancesTruncateAndScaleByTheEm) {
  CBmpFont font;
  font.dimensions.Set(CFontDimensions::kPointSize, 12);  // 120 decipoints
  font.dimensions.Set(CFontDimensions::kPointSizeTenths, 0);
  font.dimensions.SetResolution(72, 72);  // 8640 units: 720000 / 8640 per pixel
  struct Case {
    double pixels;
    int16_t advance, scalable;
  } cases[] = {
      {12.9, 12, 1075},  // 1075.0
      {12.0, 12, 1000},
      {-3.7, -3, -308},  // -308.33
      {0.006, 0, 0},     // a half rounds down
      {0.0066, 0, 1},    // 0.55
      {1e9, 32767, 32767},
  };
  CGlyph g;
  for (const Case& c : cases) {
    g.SetAdvance(font, c.pixels);
    EXPECT_EQ(g.Advance(), c.advance) << c.pixels;
    EXPECT_EQ(g.ScalableWidth(), c.scalable) << c.pixels;
  }
  g.SetAdvance(font, 12.9);
  g.AddToAdvance(font, 0);  // nothing changes, the fraction's width stays
  EXPECT_EQ(g.ScalableWidth(), 1075);
  g.AddToAdvance(font, 2);
  EXPECT_EQ(g.Advance(), 14);
  EXPECT_EQ(g.ScalableWidth(), 1167);  // 1166.67

  // without a resolution there is no em: the advance still goes in, the scalable width is 0
  font.dimensions.Set(CFontDimensions::kResolutionX, 0);
  g.SetAdvance(font, 7.5);
  EXPECT_EQ(g.Advance(), 7);
  EXPECT_EQ(g.ScalableWidth(), 0);
}

TEST(GlyphRules, DepthConversionTrimAndInvert) {
  FontWorld world;
  CBmpFont f;
  std::unique_ptr<CGlyph> g(MakeGlyph("g", {"....", ".XX.", "...."}, 0, 0, 6));
  CPixMap work;
  work.SetPixelFormat(1, nullptr);
  g->Trim(&work);
  EXPECT_EQ(g->Width(), 2);
  EXPECT_EQ(g->Height(), 1);
  EXPECT_EQ(g->XOffset(), 1);
  EXPECT_EQ(g->YOffset(), 1);
  g->ConvertDepth(8, world.tables.FindStandard(8, 1)->Palette().get(), true, nullptr, nullptr, &work);
  EXPECT_EQ(g->Depth(), 8);
  EXPECT_EQ(g->Bits()[0], 255);  // black ink in the grey table's last entry
  CPixMap eight;
  eight.SetPixelFormat(8, world.tables.FindStandard(8, 1)->Palette());
  g->ConvertDepth(1, nullptr, false, nullptr, nullptr, &eight);
  EXPECT_EQ(g->Depth(), 1);
  EXPECT_EQ(g->Bits()[0], 0xC0);

  // a glyph without an image inverts into a block over the font's height, from 0 to its advance
  CBmpFont font;
  font.AddGlyph(MakeGlyph("tall", {"X", "X", "X", "X"}, 0, -1, 1));
  CGlyph empty(int16_t{1});
  empty.SetWidths(0, 5);
  empty.InvertInBox(&work, font);
  EXPECT_EQ(empty.Width(), 5);
  EXPECT_EQ(empty.Height(), 4);
  EXPECT_EQ(empty.YOffset(), -1);
  EXPECT_EQ(empty.Advance(), 5);
  EXPECT_EQ(empty.Bits()[0], 0xF8);
}

TEST(GlyphCells, CellsFromTheFontAndGlyph) {
  FontWorld world;
  plat::ScopedAppSettings settings;
  CPixMap mono(plat::Rect{0, 0, 1, 1}, 1);
  CBmpFont f(&mono);
  f.dimensions.Set(CFontDimensions::kPixelSize, 20);
  plat::Point origin;
  plat::Rect cell;
  f.GetGlyphCellRect(nullptr, false, 0, 0, origin, cell);
  EXPECT_EQ(cell, (plat::Rect{0, 0, 20, 25}));
  EXPECT_EQ(origin, (plat::Point{0, 17}));
  f.GetGlyphCellRect(nullptr, true, 0, 0, origin, cell);
  EXPECT_EQ(cell, (plat::Rect{0, 0, 30, 37}));
  EXPECT_EQ(origin, (plat::Point{0, 25}));
  f.GetGlyphCellRect(nullptr, false, 29, 34, origin, cell);
  EXPECT_EQ(cell, (plat::Rect{0, 0, 29, 34}));
  EXPECT_EQ(origin, (plat::Point{3, 17 + 6}));
  std::unique_ptr<CGlyph> narrow(MakeGlyph("i", {"X"}, 0, 0, 6));
  f.GetGlyphCellRect(narrow.get(), false, 0, 0, origin, cell);
  EXPECT_EQ(origin.x, 7);  // half of the 14 columns the advance leaves free

  CPixMap target(plat::Rect{0, 0, 8, 8}, 1);
  f.AddGlyph(MakeGlyph("a", {"XX", "X."}, 1, 0, 3));
  f.DrawGlyphAt(0, plat::Point{2, 5}, &target);
  EXPECT_EQ(target.GetPixel(3, 3), 1u);
  EXPECT_EQ(target.GetPixel(4, 3), 1u);
  EXPECT_EQ(target.GetPixel(4, 4), 0u);
  EXPECT_TRUE(f.GetGlyph(0)->NeedsReduction(plat::Rect{0, 0, 1, 5}));
  EXPECT_FALSE(f.GetGlyph(0)->NeedsReduction(plat::Rect{}));
}

}  // namespace

namespace {

TEST(GlyphCells, DrawnCentredWithACachedReduction) {
  FontWorld world;
  plat::ScopedAppSettings settings;
  std::unique_ptr<CGlyph> g(MakeGlyph("big", std::vector<std::string>(40, std::string(40, 'X')), 0, 0, 40));
  CPixMap work;
  work.SetPixelFormat(1, nullptr);
  plat::Surface surface(64, 64);
  surface.Fill(0xFFFFFF);
  plat::DC target(&surface);
  CDrawDC dc;
  dc.AttachDC(&target);
  const plat::Rect cell{4, 4, 24, 24};  // 20 high for a pixel size of 40: reduced
  plat::Point origin;
  const int32_t zoom = g->DrawInCell(dc, cell, &work, 40, false, 4, false, &origin);
  EXPECT_LT(zoom, 0);
  ASSERT_NE(g->Preview(), nullptr);
  const uint8_t* first = g->Preview();
  // the ink lies inside the cell
  int32_t inside = 0, outside = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool ink = (surface.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
      (x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom ? inside : outside) += ink;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  // the same glyph in an equal cell draws from the cached reduction; a change drops it
  EXPECT_EQ(g->DrawInCell(dc, cell, &work, 40, false, 4, false, nullptr), zoom);
  EXPECT_EQ(g->Preview(), first);
  g->ShiftUp(1);
  EXPECT_EQ(g->Preview(), nullptr);
  CGlyph nothing(int16_t{1});
  EXPECT_EQ(nothing.DrawInCell(dc, cell, &work, 40, false, 4, false, nullptr), zoom);
}

}  // namespace
