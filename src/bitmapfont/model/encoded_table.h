// A bitmap font laid out over the 256 codes of its code page, as 8-bit font formats need it:
// the glyph of each code, the first and last codes with a glyph, a default glyph, and the
// widths and box over exactly those glyphs.
#pragma once

#include <cstdint>

#include "bitmapfont/model/glyph_arrays.h"
#include "foundation/bit_array.h"

class CBmpFont;

class CEncodedGlyphsTable {
public:
  CEncodedGlyphsTable() : usedGlyphs(65536) {}
  virtual ~CEncodedGlyphsTable() = default;

  // Returns 255.
  int32_t Build(CBmpFont* font, int32_t options, bool withDefault, bool firstFree, int32_t prepare);
  int32_t GlyphAt(int32_t slot) const;
  int32_t SlotOf(int32_t glyphIndex) const;
  // Each of these throws 0x6E696C50 before a build.
  int16_t MaxAdvance() const;
  int32_t SumWidths() const;
  int32_t SumAdvances() const;
  int16_t MinXOffset() const;
  // Width, height, x and y of the union of the glyphs with an image; returns the extent.
  int32_t GetBounds(int16_t box[4]) const;

  int32_t defaultGlyph = -1;
  int16_t defaultCode = 0;
  int32_t firstSlot = -1;
  int32_t lastSlot = -1;
  int32_t encodedCount = 0;
  CBitArray usedGlyphs;
  GlyphIndexesArrayEx slots;
  CBmpFont* font = nullptr;

private:
  template <class F>
  void ForEachGlyph(F f) const;
};
