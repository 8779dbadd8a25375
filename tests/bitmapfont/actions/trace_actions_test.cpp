// Tracing glyph bitmaps into outlines and rendering outlines back into bitmaps.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <vector>

#include "action_fixture.h"
#include "bitmapfont/actions/trace_actions.h"
#include "glyph_sheet.h"
#include "outlineview/outline_contour.h"
#include "platform/core/key_state.h"

namespace {

// A glyph's box and pixels, held as one byte a pixel. Row padding drops out, so two bitmaps
// compare equal even if their rows are laid out with different byte widths.
struct Snapshot {
  int16_t x, y;
  uint16_t w, h;
  std::vector<uint8_t> bits;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CGlyph& g) {
  Snapshot s{g.XOffset(), g.YOffset(), g.Width(), g.Height(), {}};
  for (int32_t y = 0; y < g.Height(); ++y)
    for (int32_t x = 0; x < g.Width(); ++x) s.bits.push_back((g.Bits()[y * g.RowBytes() + x / 8] >> (7 - x % 8)) & 1);
  return s;
}

TEST(TraceActions, PixelEdgesRasteriseBackToEveryBitmap) {
  if (!glyphsheet::Available()) GTEST_SKIP() << "fonts-dejavu-core needed";
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, glyphsheet::kObliqueFont, 0, &face), 0);
  int32_t checked = 0;
  for (int32_t ppm : {9, 13, 24, 47}) {
    MonoFont f;
    f.font->dimensions.SetPointSize(ppm, ppm * 10);  // 72 dpi: the pixel size is the point size
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppm));
    // Ranging over a string literal also visits its terminating null, which is skipped along with
    // characters the face fails to load.
    for (char32_t c : U"AaBgQ&@%jW8") {
      if (c == 0 || FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) continue;
      const FT_Bitmap& b = face->glyph->bitmap;
      // Width, height, left and bottom. FreeType gives the top edge above the baseline, so the
      // bottom is top minus rows: a top of 10 with 13 rows gives -3, a descender.
      const int16_t box[4] = {static_cast<int16_t>(b.width), static_cast<int16_t>(b.rows),
                              static_cast<int16_t>(face->glyph->bitmap_left),
                              static_cast<int16_t>(face->glyph->bitmap_top - static_cast<int>(b.rows))};
      auto* g = new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
      // Copied row by row because FreeType's pitch and the glyph's RowBytes may differ. Only the
      // bytes that hold pixels are taken, such as 2 for a width of 9.
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < (b.width + 7) / 8; ++x) g->Bits()[y * g->RowBytes() + x] = b.buffer[y * b.pitch + x];
      f.font->AddGlyph(g);
    }
    // Trimmed as the font keeps them.
    CPixMap work;
    f.font->InitPixMap(&work);
    std::vector<Snapshot> before;
    for (int32_t i = 0; i < f.font->GlyphCount(); ++i) {
      // Has to come before the snapshot: the box read back after rasterising is compared too, and
      // blank edges would make it differ.
      f.font->GetGlyph(i)->Trim(&work);
      before.push_back(Take(*f.font->GetGlyph(i)));
    }
    // The first action turns each bitmap into an outline along its pixel edges, the second draws
    // the bitmaps again from those outlines. The round trip must give back the same pixels at the
    // same place.
    CTracePixelsAction trace(1, f.font.get());
    trace.Run();
    CRasterizeAction raster(1, f.font.get());
    raster.Run();
    for (int32_t i = 0; i < f.font->GlyphCount(); ++i, ++checked)
      EXPECT_EQ(Take(*f.font->GetGlyph(i)), before[static_cast<size_t>(i)]) << ppm << " glyph " << i;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // Four sizes of 11 characters make 44 glyphs. The bound fails the test if too many were skipped
  // above.
  EXPECT_GT(checked, 40);
}

struct TraceFixture : ::testing::Test, MonoFont {
  ScriptedParameters params;
  TraceFixture() { font->AddGlyph(MakeGlyph("o", {".XX.", "X..X", "X..X", ".XX."}, 0, 0, 6)); }
};

TEST_F(TraceFixture, DontAskFlagSkipsTheDialogUnlessControlIsHeld) {
  bool control = false;
  // 0x11 is the virtual key code of Control. A held key is reported by the high bit of the 16-bit
  // state, which -128 has set.
  const auto previous = plat::SetKeyStateSource([&control](uint32_t vk) -> int16_t {
    return vk == 0x11 && control ? -128 : 0;
  });
  struct Case {
    int32_t dontAsk;
    bool control;
    bool asked;
  };
  for (const Case& c : {Case{1, false, false}, Case{1, true, true}, Case{0, false, true}}) {
    control = c.control;
    // The action takes pointers to the flag and the options, so each case works on fresh variables
    // and not on the constant table.
    int32_t flag = c.dontAsk;
    TRACEOPTIONS options;
    params.asked.clear();
    params.answer = [](FontDialog) {
      // The dialog's answer sets the option to 0, while untouched options hold 1. The value
      // afterwards thus shows whether the answer reached the caller's options.
      FontDialogValues().tracing.options.ExtremePoints = 0;
      return true;
    };
    CTraceContoursAction trace(1, font.get(), &options, &flag);
    trace.Run();
    EXPECT_EQ(params.asked.size(), c.asked ? 1u : 0u) << c.dontAsk << c.control;
    EXPECT_EQ(options.ExtremePoints, c.asked ? 0 : 1);
    EXPECT_TRUE(font->GetGlyph(0)->HasOutline());
  }
  // The key source is global and the lambda refers to a local variable, so it has to be replaced
  // before the test returns.
  plat::SetKeyStateSource(previous);
}

TEST_F(TraceFixture, RasteriseByDepth) {
  // Rasterising needs outlines, so the bitmaps are traced first.
  CTracePixelsAction(1, font.get()).Run();
  CRasterizeAction mono(1, font.get());
  mono.Run();
  EXPECT_EQ(font->GetGlyph(0)->Depth(), 1);

  CPixMap grey(plat::Rect{0, 0, 1, 1}, 8, world.tables.FindStandard(8, 1)->Palette());
  CBmpFont deep(&grey);
  deep.SetResolution(72, 72);
  deep.dimensions.SetPointSize(20, 200);
  // The cast selects the constructor that takes a depth. The glyph starts with 8 bits a pixel and
  // no image, so whatever is read below was rendered from the outline.
  auto* g = new CGlyph(static_cast<int16_t>(8));
  auto* outline = new COutlineContour(1000);
  // A triangle with slanted edges: grey rendering gives partial coverage.
  outline->AddPoint(kOutlineMove, 0, 0);
  outline->AddPoint(kOutlineLine, 510, 0);
  outline->AddPoint(kOutlineLine, 130, 470);
  g->SetOutline(outline);
  deep.AddGlyph(g);
  CRasterizeAction render(1, &deep);
  render.Run();
  ASSERT_TRUE(g->HasImage());
  EXPECT_EQ(g->Depth(), 8);
  bool partial = false;
  // At 8 bits a pixel each byte is one level. A value strictly between 0 and 255 can only come
  // from an edge that covers part of a pixel.
  for (int32_t i = 0; i < g->BitmapSize(); ++i) partial |= g->Bits()[i] != 0 && g->Bits()[i] != 255;
  EXPECT_TRUE(partial);
}

TEST_F(TraceFixture, FillGrowsTheBitmapToHoldTheOutline) {
  CGlyph* g = font->GetGlyph(0);
  auto* outline = new COutlineContour(1000);
  // 0..10 pixels wide at 20 pixels to the em, to the right of the 4-pixel bitmap.
  outline->AddPoint(kOutlineMove, 0, 0);
  outline->AddPoint(kOutlineLine, 500, 0);
  outline->AddPoint(kOutlineLine, 500, 100);
  outline->AddPoint(kOutlineLine, 0, 100);
  g->SetOutline(outline);
  CFillContourAction fill(1, font.get());
  fill.Run();
  // 500 of 1000 units at 20 pixels to the em are 10 pixels, and 100 units are 2. The bar's two
  // rows lie within the four rows of the o, so only the width grows.
  EXPECT_EQ(g->Width(), 10);
  EXPECT_EQ(g->Height(), 4);  // the o's rows and the bar's two
  // Without an outline nothing happens.
  font->AddGlyph(MakeGlyph("bare", {"X"}, 0, 0, 2));
  font->modified = 0;
  const int32_t one[] = {1};
  CFillContourAction none(1, font.get());
  none.SetTarget(new CSelectedGlyphsTarget(font.get(), one, 1));
  params.answer = [](FontDialog) {
    // Turns the whole-font scope off, so that the action works on the selected glyph 1 alone.
    // Glyph 0 has an outline, and filling it would count as a change.
    WholeFontScope() = 0;
    return true;
  };
  none.Run();
  EXPECT_FALSE(none.Changed());
}

TEST_F(TraceFixture, ClearingCountsAsAChange) {
  font->AddGlyph(MakeGlyph("blank", {}, 0, 0, 2));
  const int32_t one[] = {1};
  CClearBitmapAction clear(1, font.get());
  clear.SetTarget(new CSelectedGlyphsTarget(font.get(), one, 1));
  // The selection names only the blank glyph 1, yet glyph 0 loses its bitmap below, because the
  // scope overrides the selection.
  clear.Run();  // asks nothing: the scope stays the whole font
  EXPECT_EQ(font->modified, 1);
  EXPECT_TRUE(font->GetGlyph(0)->HasNoImage());
}

}  // namespace
