// Unicode values for a font's glyphs from their names, and code-to-glyph tables over a code
// page or a Unicode range.
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/tables/name_table.h"
#include "bitmapfont/tables/unicode_ranges.h"
#include "foundation/bit_array.h"
#include "outlinefont/tables/unicode_range_bits.h"

// Gathers the counts that MakeUnicodesFromNames bases its decision on. A glyph can count as both
// withUnicode and named, but known and hexSuffix exclude each other, because ParseUniName runs
// only on names the table lacks. Without a name table, known stays 0.
CGlyphsList::SNamedCounts CGlyphsList::CountNamedGlyphs() const {
  SNamedCounts c;
  const CNameTable* table = GetNameTable();
  for (const CGlyph* g : glyphs_) {
    if (g->HasCodes()) ++c.withUnicode;
    if (!g->HasName()) {
      ++c.unnamed;
      continue;
    }
    ++c.named;
    int32_t value;
    const bool known = table && table->FindName(g->GetName()) != 0;
    const bool hex = !known && ParseUniName(g->GetName(), value);
    if (known) ++c.known;
    if (hex) ++c.hexSuffix;
    if (!g->HasCodes() && (known || hex)) ++c.assignable;
  }
  return c;
}

// Returns false and changes nothing unless at least 60 percent of the named glyphs have a name
// that yields a value. 6 of 10 gives 60 and goes on; 119 of 200 gives 11900 / 200 = 59 and stops.
// The test for named == 0 has to come before that division.
bool CGlyphsList::MakeUnicodesFromNames() {
  const SNamedCounts c = CountNamedGlyphs();
  if (c.withUnicode == Count() || c.named == 0) return false;
  bool anyWithout = false;
  for (const CGlyph* g : glyphs_) anyWithout |= g->HasName() && !g->HasCodes();
  if (!anyWithout || (c.known + c.hexSuffix) * 100 / c.named <= 59) return false;
  const CNameTable* table = GetNameTable();
  if (!table) return false;
  CUnicodeMap used;
  GetUsedUnicodes(used);
  bool any = false;
  for (CGlyph* g : glyphs_) {
    if (g->HasCodes() || !g->HasName()) continue;
    const uint16_t u = table->UnicodeForName(g->GetName(), true);
    // A value that some glyph holds already, or that was given out earlier in this loop, is not
    // given again, so of two glyphs with the same name the first in the list gets it.
    if (u == 0xFFFF || used.Contains(u)) continue;
    g->AddCode(static_cast<int16_t>(u));
    used.Set(u, true);
    any = true;
  }
  return any;
}

namespace {

// Appends one entry per slot, found or not, so a position in out equals the slot number; a miss
// has index -1 and code 0. The result counts slots, not glyphs: two slots that reach the same
// glyph add 2 but set one bit in used.
template <class ValueAt>
int32_t MapToGlyphs(const CGlyphsList& list, int32_t slots, ValueAt valueAt, GlyphIndexesArrayEx& out,
                    CBitArray& used) {
  out.RemoveAll();
  used.SetSize(list.Count(), true);
  used.ClearAll();
  out.Grow(slots);
  int32_t found = 0;
  for (int32_t i = 0; i < slots; ++i) {
    const uint16_t u = valueAt(i);
    const SGlyphLookup r = u == 0xFFFF ? SGlyphLookup{} : list.FindGlyphByUnicode(u);
    out.Append(GlyphIndexEx(r.index, r.index == -1 ? int16_t{0} : r.code));
    if (r.index == -1) continue;
    used.SetBit(r.index, true);
    ++found;
  }
  return found;
}

}  // namespace

// A null code page yields 0xFFFF for each of the 256 slots, so out holds 256 misses and the result
// is 0.
int32_t CGlyphsList::MapEncodingToGlyphs(const CCodePage* codePage, GlyphIndexesArrayEx& out, CBitArray& used,
                                         bool makeUnicodesFirst) {
  if (makeUnicodesFirst) MakeUnicodesFromNames();
  return MapToGlyphs(
      *this, 256, [&](int32_t c) { return codePage ? codePage->UnicodeAt(c) : uint16_t{0xFFFF}; }, out, used);
}

int32_t CGlyphsList::MapRangeToGlyphs(const CUnicodeRange& range, GlyphIndexesArrayEx& out, CBitArray& used,
                                      bool limitTo256, bool makeUnicodesFirst) {
  if (makeUnicodesFirst) MakeUnicodesFromNames();
  const int32_t n = limitTo256 ? std::min(range.Count(), 256) : range.Count();
  return MapToGlyphs(
      *this, n, [&](int32_t i) { return static_cast<uint16_t>(range.First() + i); }, out, used);
}

// Adds to counts without clearing it, so the caller zeroes the entries first. A value inside two
// overlapping ranges counts in both.
void CGlyphsList::CountCodesPerRange(int32_t* counts, int32_t n) const {
  for (const CGlyph* g : glyphs_)
    for (int32_t v = 0; v < g->CodeCount(); ++v) {
      const uint32_t u = g->CodeAt(v);
      for (int32_t k = 0; k < n; ++k) {
        const UNICODERANGEBIT* r = GetUnicodeRange(k);
        if (!r) break;
        if (r->bit >= 0 && r->first != 0xFFFF && r->first <= u && u <= r->last) ++counts[k];
      }
    }
}
