/*
 * Lays a font's glyphs out by character code and measures just the glyphs so chosen. Build comes
 * first: it stores the font, fills the slots and the set of used glyphs, and finds the range of
 * filled slots. The lookups then read those slots, and the measuring methods walk them through
 * ForEachGlyph, fetching each glyph from the font. The table does not own the font, which must
 * stay alive and keep its glyph order while the table is in use.
 */
#include "bitmapfont/model/encoded_table.h"

#include <algorithm>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/font_errors.h"

int32_t CEncodedGlyphsTable::Build(CBmpFont* f, int32_t, bool withDefault, bool firstFree, int32_t prepare) {
  font = f;
  encodedCount = font->MapEncodingToGlyphs(slots, usedGlyphs, prepare != 0);
  const int32_t mapped = slots.Count();
  // The default glyph goes into an extra slot behind the mapped ones and is marked as used. The
  // search for the first and last slot stops at mapped, so this slot does not widen the range.
  if (withDefault) {
    const int16_t code = firstFree ? int16_t{-1} : static_cast<int16_t>(font->generalInfo.defaultChar);
    const SGlyphLookup found = font->CodeToGlyph(code, usedGlyphs);
    defaultGlyph = found.index;
    defaultCode = found.code;
    if (found.index != -1) {
      slots.Append(GlyphIndexEx(found.index, found.code));
      usedGlyphs.SetBit(found.index, true);
    }
  }
  int32_t first = -1;
  for (int32_t i = 0; i < mapped && first == -1; ++i)
    if (slots[i].index != -1) first = i;
  if (first != -1) {
    firstSlot = first;
    for (int32_t i = mapped - 1; i >= first; --i)
      if (slots[i].index != -1) {
        // Capped to the last 8-bit code: a last glyph in slot 258 is reported as 255.
        lastSlot = std::min(i, 255);
        break;
      }
  }
  return 255;
}

int32_t CEncodedGlyphsTable::GlyphAt(int32_t slot) const {
  return slot >= 0 && slot < slots.Count() ? slots[slot].index : -1;
}

int32_t CEncodedGlyphsTable::SlotOf(int32_t glyphIndex) const {
  // The bit test spares the search for glyphs without a slot. A glyph with several codes gives its
  // lowest slot.
  if (!usedGlyphs.Test(glyphIndex)) return -1;
  for (int32_t i = 0; i < slots.Count(); ++i)
    if (slots[i].index == glyphIndex) return i;
  return -1;
}

template <class F>
void CEncodedGlyphsTable::ForEachGlyph(F f) const {
  // A glyph is visited once for each slot that holds it, so one of width 6 under two codes adds 12
  // to SumWidths.
  if (!font) ThrowFontMissing("the table has no font");
  for (const GlyphIndexEx& e : slots)
    if (const CGlyph* g = font->GetGlyph(e.index); g && e.index != -1) f(*g);
}

int16_t CEncodedGlyphsTable::MaxAdvance() const {
  int16_t m = 0;
  ForEachGlyph([&](const CGlyph& g) { m = std::max(m, g.Advance()); });
  return m;
}

int32_t CEncodedGlyphsTable::SumWidths() const {
  int32_t n = 0;
  ForEachGlyph([&](const CGlyph& g) { n += g.Width(); });
  return n;
}

int32_t CEncodedGlyphsTable::SumAdvances() const {
  int32_t n = 0;
  ForEachGlyph([&](const CGlyph& g) { n += g.Advance(); });
  return n;
}

int16_t CEncodedGlyphsTable::MinXOffset() const {
  // Starting from 0, the result is never positive: offsets of 2 and 3 give 0.
  int16_t m = 0;
  ForEachGlyph([&](const CGlyph& g) { m = std::min(m, g.XOffset()); });
  return m;
}

int32_t CEncodedGlyphsTable::GetBounds(int16_t box[4]) const {
  box[0] = box[1] = box[2] = box[3] = 0;
  bool any = false;
  int32_t left = 0, right = 0, bottom = 0, top = 0, boxLeft = 0, boxRight = 0;
  ForEachGlyph([&](const CGlyph& g) {
    // PruneEmpty is not const, hence the cast; glyphs it reports as empty do not count.
    if (const_cast<CGlyph&>(g).PruneEmpty()) return;
    const int32_t gl = g.XOffset(), gr = g.XOffset() + g.Width(), gb = g.YOffset(), gt = g.YOffset() + g.Height();
    if (!any) {
      any = true;
      boxLeft = left = gl;
      boxRight = right = gr;
      bottom = gb;
      top = gt;
      return;
    }
    // Glyphs of zero width widen the returned extent but not the box. After a glyph from 0 to 10,
    // one of zero width at 15 gives an extent of 15 and a box width of 10.
    left = std::min(left, gl);
    right = std::max(right, gr);
    if (g.Width() != 0) {
      boxLeft = std::min(boxLeft, gl);
      boxRight = std::max(boxRight, gr);
    }
    if (g.Height() != 0) {
      bottom = std::min(bottom, gb);
      top = std::max(top, gt);
    }
  });
  if (!any) return 0;
  box[0] = static_cast<int16_t>(boxRight - boxLeft);
  box[1] = static_cast<int16_t>(top - bottom);
  box[2] = static_cast<int16_t>(boxLeft);
  box[3] = static_cast<int16_t>(bottom);
  return right - left;
}
