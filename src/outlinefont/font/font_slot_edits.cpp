// Slot edits: dropping a slot, taking a deleted glyph out of the layout, deleting the glyphs of
// slots, and applying an encoding's names or Unicode values to the glyphs in its slots.

#include "engine/glyph/glyph.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Edits the layout by slot and keeps glyphs, codes and slots in agreement. Removing a glyph
// renumbers the ones behind it, so deletions build an old-to-new index map, with -1 for a deleted
// glyph, that RemapLayout applies to the slots. Dropping a slot removes no glyph. The encoding
// functions resolve a slot to its glyph and write the name or code the encoding wants there,
// taking it away from another glyph found to hold it.
void FONT::DropSlot(int32_t slot, int32_t /*flags*/) {
  if (slot < 0 || slot > 10000000 || slot > codeMapLast) return;
  // The map keeps the value only for a glyph that still holds it.
  int32_t e = CodeMapAt(slot);
  RemoveSlot(slot);
  RefreshCode(e);
}

// To be called after the glyph has left the array, hence the count plus one. With four glyphs
// remaining and deleted=2 the map is 0, 1, -1, 2, 3.
void FONT::RemoveGlyphFromSlots(int32_t deleted, int32_t /*flags*/) {
  if (codeKind < 1 || codeKind > 4 || !codeMapBuilt) return;
  if (codeKind == 4) {
    --codeMapLast;
    return;
  }
  // The layout as it would be renumbered by an old-to-new map that drops one glyph.
  const int32_t oldCount = GlyphCount() + 1;
  std::vector<int32_t> map(static_cast<size_t>(oldCount));
  for (int32_t g = 0; g < oldCount; ++g) map[static_cast<size_t>(g)] = g < deleted ? g : (g == deleted ? -1 : g - 1);
  RemapLayout(map.data(), oldCount);
}

void FONT::DeleteSlotGlyph(int32_t slot, int32_t flags) {
  int32_t g = SlotGlyph(slot);
  if (g < 0) return;
  if (flags & 4) {
    g = GlyphOrderAt(g);
    if (g < 0) return;
  }
  RemoveGlyphs(g, g);
  if (!(flags & 0x80)) RemoveGlyphFromSlots(g, flags);
}

void FONT::DeleteSlotGlyphs(int32_t first, int32_t last, const uint32_t* selection) {
  SetModified(1);
  FreeNameIndex();
  const int32_t n = GlyphCount();
  const bool byCode = IsUnicodeCoded();
  // How many selected slots it takes to delete a glyph: one, or one per code in a Unicode layout.
  // With two codes and one selected slot the glyph loses that code and stays; with both selected
  // it goes.
  std::vector<int32_t> slotCount(static_cast<size_t>(n), 1);
  if (byCode)
    for (int32_t i = 0; i < n; ++i)
      if (const GLYPH* g = glyphs->Data()[i]) slotCount[static_cast<size_t>(i)] = std::max(g->UnicodeCount(), 1);
  first = std::max(first, 0);
  last = std::min(last, codeMapLast);
  for (int32_t s = first; s <= last; ++s) {
    if (!BitSelected(selection, s)) continue;
    int32_t g = SlotGlyph(s);
    if (g < 0 || g >= n || !glyphs->Data()[g]) continue;
    int32_t& count = slotCount[static_cast<size_t>(g)];
    if (count > 1 && byCode) {
      GLYPH* glyph = glyphs->Data()[g];
      int32_t code = CodeMapAt(s);
      int32_t at = IsRealCode(code) ? glyph->FindUnicode(code) : -1;
      if (at >= 0) {
        glyph->RemoveUnicode(at);
        RefreshCode(code);
      }
    }
    --count;
  }
  ResetGlyphOrder();
  int32_t next = 0;
  // Counts 1, 0, 2, 0 give 0, -1, 1, -1. Empty entries keep their count of 1 and so their place.
  for (int32_t i = 0; i < n; ++i) order[i] = slotCount[static_cast<size_t>(i)] > 0 ? next++ : -1;
  // References are converted while the glyphs to be deleted still stand at their old indices.
  for (int32_t i = 0; i < n; ++i)
    if (GLYPH* g = glyphs->Data()[i]; g && order[i] >= 0) g->ApplyIndexMap(order, n, glyphs.get(), 2);
  RemapGlyphIndexList(order, n);
  for (int32_t i = 0; i < n; ++i)
    if (order[i] < 0 && glyphs->Data()[i]) {
      NotifyEvent1(i);
      DeleteGlyphAt(i);
    }
  // kept never runs ahead of i, so the survivors can be packed in place.
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (order[i] >= 0) glyphs->Data()[kept++] = glyphs->Data()[i];
  glyphs->RemoveRange(kept, n - kept, 1);
  // The layout follows the glyphs at once: left as it was it would name deleted glyphs.
  RemapLayout(order, n);
  NotifyEvent3(order);
  NotifyGlyphOrderChanges();
}

int32_t FONT::ApplyEncodingNames(const char* const* names, int32_t flags) {
  if (!names || !encoding) return 0;
  for (int32_t i = 0; i < codeCount; ++i) {
    int32_t g = SlotGlyph(i);
    GLYPH* glyph = GetGlyph(g);
    const char* wanted = names[i];
    if (!glyph || !wanted) continue;
    const char* own = glyph->Name();
    if (own && std::strcmp(own, wanted) == 0) continue;
    int32_t h;
    // The other holder gives up the name first: with low flag bits set it gets this glyph's old
    // name, otherwise a new default one.
    if (FindGlyphByName(wanted, &h, true) && h != g) {
      if (flags & 0xFFFF) {
        std::string old = own ? own : "";
        SetGlyphName(h, old.c_str());
      } else {
        std::string name;
        MakeUniqueDefaultName(h, name, false);
        SetGlyphName(h, name.c_str());
      }
    }
    SetGlyphName(g, wanted);
  }
  SetModified(1);
  return 1;
}

// values needs 256 entries. A slot changes only where the old and new codes both fit in 16 bits
// and differ. Flag 0x20 keeps the old code beside the new one; a new value of 0xFFFF adds nothing.
int32_t FONT::ApplyEncodingUnicodes(const int32_t* values, int32_t flags) {
  if (!values) return 1;
  std::vector<uint16_t> working(0x10000, 0xFFFF);
  if (unicodeMap) {
    std::copy(unicodeMap, unicodeMap + 0x10000, working.begin());
  } else {
    for (int32_t i = 0; i < GlyphCount(); ++i)
      if (const GLYPH* g = glyphs->Data()[i])
        for (int32_t k = 0; k < g->UnicodeCount(); ++k)
          if (int32_t v = g->GetUnicode(k); v >= 0 && v <= 0xFFFF && i < 0xFFFF)
            working[static_cast<size_t>(v)] = static_cast<uint16_t>(i);
  }
  for (int32_t j = 0; j < 256; ++j) {
    int32_t g = SlotGlyph(j);
    GLYPH* glyph = GetGlyph(g);
    if (!glyph) continue;
    int32_t old = CodeMapAt(j), now = values[j];
    if (old < 0 || old > 0xFFFF || now < 0 || now > 0xFFFF || old == now) continue;
    if (!(flags & 0x20)) {
      RemoveCode(glyph, old);
      working[static_cast<size_t>(old)] = 0xFFFF;
      RefreshCode(old);
    }
    if (now == 0xFFFF) continue;
    // Looked up before this glyph gains the code, so the answer is the previous holder, which
    // gives the code up below.
    int32_t holder = unicodeMap ? GlyphForUnicode(static_cast<uint32_t>(now)) : -1;
    glyph->AddUnicode(static_cast<uint32_t>(now));
    working[static_cast<size_t>(now)] = static_cast<uint16_t>(std::min(g, 0xFFFF));
    if (GLYPH* h = GetGlyph(holder); h && holder != g) {
      if (h->UnicodeCount() < 2) h->ClearUnicodes();
      else RemoveCode(h, now);
    }
    if (MapsUnicodes()) SetUnicodeGlyph(static_cast<uint32_t>(now), g);
  }
  SetModified(1);
  return 1;
}
