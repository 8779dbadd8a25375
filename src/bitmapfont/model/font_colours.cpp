// A colour table made from the colours of a font's glyphs.
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/tables/color_tables.h"
#include "pixmap/colour/color_quantizer.h"
#include "pixmap/core/pix_map.h"

PaletteRef CGlyphsList::QuantizeGlyphColors(CPixMap* work, int32_t colours, int32_t option, void*,
                                             CColorQuantizator* quantiser, CPixMap* extra) {
  // Without a quantiser there is nothing to gather colours in; the null result is passed on by
  // MakeColorTableFromGlyphs.
  if (!quantiser) return nullptr;
  const SColorRGBA paper = SColorRGBA::FromWord(kColorEmpty);
  for (CGlyph* g : glyphs_) {
    if (g->HasNoImage()) continue;
    // One work image is filled by each glyph in turn, and the quantiser gathers the colours of
    // them all before a palette is asked for.
    g->ToPixMap(work, false);
    if (work->HasPixels()) quantiser->AddImage(*work, paper);
  }
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  if (extra) quantiser->AddImage(*extra, paper);
  return quantiser->GetPalette(static_cast<int16_t>(colours), static_cast<int16_t>(option), paper);
}

CColorTable* CBmpFont::MakeColorTableFromGlyphs(int16_t newDepth, int32_t options, void* context,
                                                CColorQuantizator* quantiser, CPixMap* extra) {
  // The depth sets the number of colours, 16 for depth 4 and 256 for depth 8; other depths than 2
  // to 8 give null.
  if (newDepth < 2 || newDepth > 8) return nullptr;
  CPixMap work;
  InitPixMap(&work);
  PaletteRef palette = glyphs.QuantizeGlyphColors(&work, 1 << newDepth, options, context, quantiser, extra);
  if (!palette) return nullptr;
  return new CColorTable("Custom", static_cast<uint16_t>(newDepth), palette, false);
}
