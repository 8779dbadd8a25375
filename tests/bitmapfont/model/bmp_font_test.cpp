/*
 * Checks how a bitmap font picks, shares and copies its colour table, how its glyph list is
 * edited, what it estimates from its glyphs and how it moves to a lower depth. The tests set up a
 * FontWorld before their fonts, since the fonts work against its lists and may point at a table in
 * it; being declared first, it is destroyed last. Glyphs come from MakeGlyph as rows of text,
 * apart from the depth test, which fills them from coloured pictures. That test runs in a fixed
 * order: fill the glyphs, build a table from them, change the depth with it, then read a pixel
 * back.
 */
#include <gtest/gtest.h>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/font_errors.h"
#include "font_fixture.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "pixmap/colour/color_quantizer.h"
#include "pixmap/core/pix_map.h"

namespace {

TEST(BmpFont, ColourTablesFromImages) {
  FontWorld world;
  CPixMap mono(plat::Rect{0, 0, 4, 4}, 1);
  CBmpFont a(&mono);
  EXPECT_EQ(a.ColorTableIndex(), 1);
  // A 1-bit font has a table index but no table object, so callers must be ready for null here.
  EXPECT_EQ(a.ColorTable(), nullptr);
  EXPECT_TRUE(a.IsGreyscale());
  CPixMap deep(plat::Rect{0, 0, 4, 4}, 32);
  CBmpFont b(&deep);
  EXPECT_EQ(b.ColorTableIndex(), 1);
  EXPECT_FALSE(b.IsGreyscale());

  CColorTable* greys = world.tables.FindStandard(8, 1);
  // The image carries the palette of a standard table, so the font points at that very table and
  // does not own it.
  CPixMap eight(plat::Rect{0, 0, 4, 4}, 8, greys->Palette());
  CBmpFont shared(&eight);
  EXPECT_EQ(shared.ColorTable(), greys);
  EXPECT_EQ(shared.ColorTableIndex(), 1);
  EXPECT_FALSE(shared.OwnsColorTable());
  EXPECT_TRUE(shared.IsGreyscale());

  // This palette matches no standard table, so the font makes a private one with a palette of its
  // own and an empty name.
  PaletteRef own = NewPalette(256);
  SetPaletteEntryRGB(own.get(), 1, 10, 20, 30);
  CPixMap other(plat::Rect{0, 0, 4, 4}, 8, own);
  auto priv = std::make_unique<CBmpFont>(&other);
  ASSERT_TRUE(priv->OwnsColorTable());
  EXPECT_STREQ(priv->ColorTable()->Name(), "");
  EXPECT_NE(priv->ColorTable()->Palette().get(), own.get());
  // copies own their own private table; a shared table stays shared
  CBmpFont copy(*priv);
  ASSERT_TRUE(copy.OwnsColorTable());
  EXPECT_NE(copy.ColorTable(), priv->ColorTable());
  // The original goes first, so the entry read next must come from the copy's own table.
  priv.reset();
  EXPECT_EQ(copy.ColorTable()->Palette()->Entry(1), (PaletteEntry{10, 20, 30, 0}));
  CBmpFont sharedCopy(shared);
  EXPECT_EQ(sharedCopy.ColorTable(), greys);

  const uint8_t rgb[3] = {1, 2, 3};
  // Changing an entry of a shared table would change it for the other fonts that use it, so the
  // call throws.
  EXPECT_THROW(shared.SetColorTableEntry(0, rgb), FontModelException);
}

TEST(BmpFont, GlyphCollection) {
  FontWorld world;
  CBmpFont f;
  f.threshold.Threshold = 70;
  for (const char* n : {"a", "b", "c", "d"}) f.AddGlyph(MakeGlyph(n, {"X"}, 0, 0, 1));
  CBmpFont copy(f);
  EXPECT_EQ(copy.threshold.Threshold, 50);  // copies keep the defaults
  EXPECT_EQ(copy.threshold.ThrMode, 1);
  EXPECT_EQ(copy.GlyphCount(), 4);

  f.glyphsChanged = 0;
  // Adding no glyphs still counts as a change of the glyph list.
  f.AddEmptyGlyphs(0);
  EXPECT_EQ(f.glyphsChanged, 1);
  EXPECT_EQ(f.GlyphCount(), 4);
  // An index past the end appends: with four glyphs, 99 becomes position 4.
  f.InsertGlyph(99, MakeGlyph("e", {"X"}, 0, 0, 1));
  EXPECT_STREQ(f.GetGlyph(4)->GetName(), "e");

  ARRAY<int32_t> indexes;
  // The repeated 3 and the -1 are passed over, so two glyphs are detached. Their indexes are those
  // from before the removal, and a, c and e remain, which puts c at 1.
  for (int32_t i : {3, 1, 3, -1}) indexes.Append(i);
  ARRAY<SDetachedGlyph> detached;
  EXPECT_EQ(f.DetachGlyphs(indexes, detached), 2);
  EXPECT_EQ(detached[0].index, 3);
  EXPECT_STREQ(detached[0].glyph->GetName(), "d");
  EXPECT_EQ(detached[1].index, 1);
  EXPECT_STREQ(detached[1].glyph->GetName(), "b");
  // Detached glyphs belong to the caller.
  for (const SDetachedGlyph& d : detached) delete d.glyph;
  EXPECT_EQ(f.GlyphCount(), 3);
  EXPECT_EQ(f.FindGlyphByName("c").index, 1);
  EXPECT_EQ(f.FirstNonEmptyGlyph().index, 0);
}

TEST(BmpFont, EstimatesFromNamedGlyphs) {
  FontWorld world;
  CBmpFont f;
  // Without glyphs the estimates are shares of the pixel size. For 20 these are 14 up and 6 down,
  // 8 for the x-height and 12 for the capitals.
  f.dimensions.Set(CFontDimensions::kPixelSize, 20);
  EXPECT_EQ(f.EstimateAscent(), 14);
  EXPECT_EQ(f.EstimateDescent(), 6);
  EXPECT_EQ(f.EstimateXHeight(), 8);
  EXPECT_EQ(f.EstimateCapHeight(), 12);
  f.dimensions.Set(CFontDimensions::kPixelSize, 15);
  EXPECT_EQ(f.EstimateAscent(), 10);  // 10.5 goes down

  f.AddGlyph(MakeGlyph("I", std::vector<std::string>(10, "X"), 0, 0, 4));
  f.AddGlyph(MakeGlyph("J", std::vector<std::string>(12, "X"), 0, -2, 4));
  EXPECT_EQ(f.EstimateAscent(), 10);
  // With its offset of 3 the glyph has nothing below the baseline, so the descent is 0 and no
  // longer a share of the pixel size.
  f.AddGlyph(MakeGlyph("p", {"X"}, 0, 3, 4));
  EXPECT_EQ(f.EstimateDescent(), 0);

  CBmpFont s;
  s.dimensions.SetPointSize(10, 0);
  EXPECT_EQ(s.SpaceWidth(), 3);
  // Once the glyph is there, its advance of 5 replaces the 3 estimated from the point size.
  s.AddGlyph(MakeGlyph("visiblespace", {}, 0, 0, 5));
  EXPECT_EQ(s.SpaceWidth(), 5);

  CBmpFont figures;
  figures.AddGlyph(MakeGlyph("dollar", {}, 0, 0, 8));
  for (const char* n : {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"})
    figures.AddGlyph(MakeGlyph(n, {}, 0, 0, std::string(n) == "seven" ? 9 : 8));
  // The figures have a common width only if they agree. One advance of 9 among the 8s gives 0.
  EXPECT_EQ(figures.FigureWidth(), 0);
  figures.FindGlyph("seven")->SetWidths(0, 8);
  EXPECT_EQ(figures.FigureWidth(), 8);

  CBmpFont caps;
  caps.AddGlyph(MakeGlyph("A", {}, 0, 0, 10));
  caps.AddGlyph(MakeGlyph("B", {}, 0, 0, 11));
  // The average covers the capitals that exist: (10 + 11) / 2 = 10.5, which goes down to 10. With
  // no lowercase letters it is 0.
  EXPECT_EQ(caps.AverageCapitalWidth(), 10);
  EXPECT_EQ(caps.AverageLowercaseWidth(), 0);

  // missing metrics are filled from the glyphs
  CBmpFont m;
  m.dimensions.Set(CFontDimensions::kPixelSize, 20);
  m.dimensions.Set(CFontDimensions::kFontDescent, 5);
  m.AddGlyph(MakeGlyph("space", {}, 0, 0, 6));
  m.AddGlyph(MakeGlyph("H", std::vector<std::string>(10, "X"), 0, 0, 8));
  m.dimensions.FillMissingMetrics();
  using W = CFontDimensions;
  // The space glyph gives the normal space of 6. The smallest and largest are three quarters and
  // one and a half times that, 4.5 and 9.
  EXPECT_EQ(m.dimensions.Get(W::kNormSpace), 6);
  EXPECT_EQ(m.dimensions.Get(W::kMinSpace), 4);  // 4.5 goes down
  EXPECT_EQ(m.dimensions.Get(W::kMaxSpace), 9);
  EXPECT_EQ(m.dimensions.Get(W::kSuperscriptY), 4);
  EXPECT_EQ(m.dimensions.Get(W::kSuperscriptSize), 12);
  EXPECT_EQ(m.dimensions.Get(W::kSmallCapSize), 6);  // x-height 0 + (10 - 0) / 3, over 10, of 20
  EXPECT_EQ(m.dimensions.Get(W::kUnderlinePosition), 2);
  EXPECT_EQ(m.dimensions.Get(W::kCapHeight), 0);  // cap is used, not stored
}

}  // namespace

namespace {

TEST(BmpFont, ColourTableFromGlyphsAndDepthChange) {
  FontWorld world;
  CPixMap deep(plat::Rect{0, 0, 1, 1}, 32);
  CBmpFont f(&deep);
  const SColorRGBA colours[3] = {SColorRGBA::FromWord(0xFFFF0000), SColorRGBA::FromWord(0xFF00FF00),
                                 SColorRGBA::FromWord(0xFF0000FF)};
  // Each glyph is an 8 x 8 square of a single colour, so the three hold 3 x 64 pixels, the size
  // given to the quantiser below.
  for (int i = 0; i < 3; ++i) {
    CPixMap picture(plat::Rect{0, 0, 8, 8}, 32);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) picture.SetPixel(x, y, colours[i].Word());
    auto* g = new CGlyph(int16_t{32});
    CPixMap work;
    f.InitPixMap(&work);
    g->PlaceImage(&work, &picture, 0, 8, nullptr, nullptr, false);
    f.AddGlyph(g);
  }
  // A depth of 9 is refused with null, not with an exception.
  EXPECT_EQ(f.MakeColorTableFromGlyphs(9, 0, nullptr, nullptr, nullptr), nullptr);
  CNeuralQuantizator quantiser(3 * 64);
  std::unique_ptr<CColorTable> table(f.MakeColorTableFromGlyphs(2, 0, nullptr, &quantiser, nullptr));
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->Name(), "Custom");
  // Two bits a pixel leave room for four entries, one more than the glyphs have colours.
  ASSERT_EQ(table->ColorCount(), 4);
  // every glyph colour is one of the table's, near enough
  for (const SColorRGBA& c : colours) {
    // The distance is the sum of the three channel differences, at most 765, so the start value is
    // larger than any real one. The quantiser approximates colours, which is why an exact match is
    // not asked for.
    int best = 1 << 30;
    for (int i = 0; i < 4; ++i) {
      const PaletteEntry& e = table->Palette()->Entry(i);
      best = std::min(best, std::abs(e.red - c.red) + std::abs(e.green - c.green) + std::abs(e.blue - c.blue));
    }
    EXPECT_LT(best, 24);
  }
  // The font takes over the table, hence the release.
  f.ChangeDepth(2, 0, true, nullptr, nullptr, table.release());
  EXPECT_EQ(f.Depth(), 2);
  ASSERT_TRUE(f.OwnsColorTable());
  CPixMap work;
  f.InitPixMap(&work);
  f.GetGlyph(1)->ToPixMap(&work, false);
  // Glyph 1 was filled with green. If its pixels had not been mapped to the new table, the index
  // would not lead back to a colour close to it.
  const SColorRGBA got = work.GetPixelColor(work.GetBounds().left, work.GetBounds().top);
  EXPECT_GT(got.green, 200);
  EXPECT_LT(got.red, 40);
  work.Attach(nullptr, 0, 0, 0, 0, 0, false);
}

}  // namespace
