// Glyph order edits (empty entries, swaps, moves, inserts) and merging another font's glyphs,
// with every stored glyph index kept in step and the client told of each move.

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Rearranges and extends the glyph array while references between glyphs, glyphIndexList, the slot
// layout and the name index stay in step with it. MoveGlyph and RemoveEmptyEntries hand
// RemapLayout an old-to-new index map; a swap patches the stored indices in place. An insert in
// the middle is an append followed by a swap, or a removal and a refill of the same position. A
// merge copies glyphs in one pass and converts their references in a second, once the index map is
// complete. An empty name counts as no name.
const char* GlyphName(const GLYPH* g) { return g && g->Name() && *g->Name() ? g->Name() : nullptr; }

}  // namespace

int32_t FONT::RemoveEmptyEntries() {
  const int32_t n = GlyphCount();
  bool any = false;
  for (int32_t i = 0; i < n && !any; ++i) any = !glyphs->Data()[i];
  if (!any) return 0;
  ResetGlyphOrder();
  // a counts old indices and p the position in the shrinking array, so p stands still after a
  // removal. With A, null, C: a=0 keeps A, a=1 removes position 1, and a=2 finds C at p=1.
  for (int32_t a = 0, p = 0; a < n; ++a) {
    if (glyphs->Data()[p]) {
      ++p;
      continue;
    }
    RemoveGlyphs(p, p);
    RemoveFromGlyphOrder(a);
  }
  RemapLayout(order, n);
  NotifyGlyphOrderChanges();
  return 1;
}

void FONT::SwapGlyphs(int32_t a, int32_t b) {
  const int32_t n = GlyphCount();
  if (a == b || a < 0 || b < 0 || a >= n || b >= n) return;
  SetModified(1);
  // The index entries are erased while both glyphs still stand at their old positions and inserted
  // again after the pointers have changed places.
  if (nameIndex) {
    nameIndex->Erase(a, GlyphName(glyphs->Data()[a]));
    nameIndex->Erase(b, GlyphName(glyphs->Data()[b]));
  }
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k) {
    int32_t& e = glyphIndexList.Data()[k];
    e = e == a ? b : (e == b ? a : e);
  }
  for (int32_t i = 0; i < n; ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->SwapGlyphIndices(a, b);
  std::swap(glyphs->Data()[a], glyphs->Data()[b]);
  if (nameIndex) {
    nameIndex->Insert(*glyphs, a);
    nameIndex->Insert(*glyphs, b);
  }
  if (codeMapBuilt) {
    auto swapped = [&](int32_t e) { return e == a ? b : (e == b ? a : e); };
    if (codeKind == 1) {
      // Slots keep showing the same glyphs.
      for (int32_t s = 0; s <= codeMapLast && s < codeMap->Count(); ++s) codeMap->Data()[s] = swapped(codeMap->Data()[s]);
    } else if (IsUnicodeCoded()) {
      if (unicodeMap)
        for (int32_t c = 0; c < 0x10000; ++c)
          if (unicodeMap[c] == a || unicodeMap[c] == b) unicodeMap[c] = static_cast<uint16_t>(swapped(unicodeMap[c]));
      for (int32_t k = 0; k < unicodePairs.Count(); ++k) unicodePairs.Data()[k].entry = swapped(unicodePairs.Data()[k].entry);
      for (int32_t s = 0; s <= codeMapLast && s < codeMap->Count(); ++s) {
        int32_t& e = codeMap->Data()[s];
        // A slot holding a code needs no change, since unicodeMap and unicodePairs were redirected
        // above; a slot that refers to a glyph by index does.
        if (IsGlyphReference(e)) e = GlyphReference(swapped(ReferencedGlyph(e)));
      }
    }
  }
  // The client hears the swap as three moves through a spare index, which the appended null entry
  // provides. With a=2, b=5, n=10 the events are 2 to 10, 5 to 2, 10 to 5.
  const int32_t t = n;
  GLYPH* none = nullptr;
  glyphs->Append(&none, 1);
  NotifyEvent2(a, t);
  NotifyEvent2(b, a);
  NotifyEvent2(t, b);
  glyphs->RemoveRange(t, 1, 0);
}

int32_t FONT::MoveGlyph(int32_t from, int32_t to, int32_t /*flags*/) {
  const int32_t n = GlyphCount();
  if (from == to) return 1;
  if (from < 0 || to < 0 || from >= n || to >= n) return 0;
  // map[old] is the new index; the glyphs between the two positions shift by one. With five
  // glyphs, from=1 and to=3 give 0, 3, 1, 2, 4, while from=3 and to=1 give 0, 2, 3, 1, 4.
  std::vector<int32_t> map(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    int32_t m = i;
    if (i == from) m = to;
    else if (from < to && i > from && i <= to) m = i - 1;
    else if (from > to && i >= to && i < from) m = i + 1;
    map[static_cast<size_t>(i)] = m;
  }
  for (int32_t i = 0; i < n; ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->RemapGlyphIndices(map.data(), n);
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k) {
    int32_t& e = glyphIndexList.Data()[k];
    if (e >= 0 && e < n) e = map[static_cast<size_t>(e)];
  }
  // Saved because the loops below overwrite this position first.
  GLYPH* moved = glyphs->Data()[from];
  NotifyEvent2(from, to);
  if (from < to) {
    for (int32_t i = from + 1; i <= to; ++i) {
      NotifyEvent2(i, i - 1);
      glyphs->Data()[i - 1] = glyphs->Data()[i];
    }
  } else {
    for (int32_t i = from - 1; i >= to; --i) {
      NotifyEvent2(i, i + 1);
      glyphs->Data()[i + 1] = glyphs->Data()[i];
    }
  }
  glyphs->Data()[to] = moved;
  // The layout keeps showing the same glyphs; in glyph order that is the order itself.
  RemapLayout(map.data(), n);
  SetModified(1);
  FreeNameIndex();
  return 1;
}

int32_t FONT::InsertGlyph(int32_t index, GLYPH* glyph, int32_t flags, int32_t present) {
  if (!glyph) return -1;
  // A glyph that stands in the font already would be owned twice.
  if (present >= 0) return -1;
  index = std::max(index, 0);
  const int32_t n = GlyphCount();
  if (index >= n) return AddGlyph(glyph, static_cast<uint16_t>(flags));
  SetModified(1);
  FreeNameIndex();
  std::string name;
  MakeUniqueDefaultName(index, name, false);
  glyph->SetName(name.c_str(), false);
  glyph->ClearUnicodes();
  // Without flag 8 the old glyph makes room by going to the end. With ten glyphs and index 3, the
  // new one is appended as 10 and swapped, so the old glyph 3 becomes 10 and references to it
  // follow.
  if (!(flags & 8)) {
    const int32_t e = AppendGlyph(glyph);
    SwapGlyphs(index, e);
    if (codeMapBuilt) {
      if (codeKind == 4) AppendSlot(e);
      else if (codeKind == 1) AppendSlot(index);
      else if (IsUnicodeCoded()) AppendSlot(GlyphReference(index));
    }
    return index;
  }
  // Replace: the new glyph takes the place of the old one; every other index stays.
  std::vector<int32_t> before;
  if (const GLYPH* old = GetGlyph(index))
    for (int32_t k = 0; k < old->UnicodeCount(); ++k) before.push_back(old->GetUnicode(k));
  RemoveGlyphs(index, index);
  // Indices at or above the position go up by one to make room for the entry inserted below: with
  // index 3, a stored 6 becomes 7.
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->ShiftGlyphIndices(index, 1);
  for (int32_t k = 0; k < glyphIndexList.Count(); ++k)
    if (glyphIndexList.Data()[k] >= index) ++glyphIndexList.Data()[k];
  glyphs->Insert(&glyph, index, 1);
  for (int32_t c : before) RefreshCode(c);
  return index;
}

void FONT::MergeGlyphs(const FONT& other, int32_t flags) {
  const bool checks = !(flags & 1);
  const int32_t otherCount = other.GlyphCount();
  // Who holds each value here, as it was before the merge.
  std::vector<int32_t> holderBmp;
  std::vector<std::pair<int32_t, int32_t>> holderAbove;  // (value, glyph)
  if (checks) {
    holderBmp.assign(0x10000, 0);
    for (int32_t i = 0; i < GlyphCount(); ++i)
      if (const GLYPH* g = glyphs->Data()[i])
        for (int32_t k = 0; k < g->UnicodeCount(); ++k) {
          int32_t v = g->GetUnicode(k);
          // Stored one higher so that 0 can mean no holder; holderOf takes the one off again. When
          // several glyphs share such a value, the last one stays.
          if (v >= 0 && v <= 0xFFFF) holderBmp[static_cast<size_t>(v)] = i + 1;
          else if (IsRealCode(v)) holderAbove.push_back({v, i});
        }
    std::sort(holderAbove.begin(), holderAbove.end());
  }
  // Needs checks to be set, as the table is empty otherwise. INT32_MIN sorts before real indices,
  // so the search lands on the first pair of the value.
  auto holderOf = [&](int32_t v) {
    if (v >= 0 && v <= 0xFFFF) return holderBmp[static_cast<size_t>(v)] - 1;
    auto it = std::lower_bound(holderAbove.begin(), holderAbove.end(), std::make_pair(v, INT32_MIN));
    return it != holderAbove.end() && it->first == v ? it->second : -1;
  };
  // -1 marks glyphs that do not come over; the second pass treats components that use them as
  // missing.
  std::vector<int32_t> remap(static_cast<size_t>(otherCount), -1);
  std::vector<int32_t> received;
  if (flags & 2)
    for (int32_t i = 0; i < GlyphCount(); ++i)
      if (GLYPH* g = glyphs->Data()[i]) g->tag = 0;

  for (int32_t j = 0; j < otherCount; ++j) {
    const GLYPH* source = other.glyphs->Data()[j];
    if (!source) continue;
    auto copy = std::make_unique<GLYPH>(source);
    if (flags & 2) copy->tag = 80;
    if (checks) {
      int32_t existing;
      if (FindGlyphByName(GlyphName(copy.get()), &existing, true)) {
        if (flags & 4) continue;
        GLYPH* ours = glyphs->Data()[existing];
        if (flags & 2) ours->tag = 170;
        if (flags & 8) copy->SetName(MakeUniqueName(copy->Name()).c_str(), true);
        if (flags & 16) SetGlyphName(existing, MakeUniqueName(ours->Name()).c_str());
        if (flags & 32) {
          std::vector<int32_t> before;
          for (int32_t k = 0; k < ours->UnicodeCount(); ++k) before.push_back(ours->GetUnicode(k));
          // The old name is read from ours, so it has to leave the index before CopyFrom replaces
          // the contents.
          if (nameIndex) nameIndex->Erase(existing, GlyphName(ours));
          ours->CopyFrom(copy.get());
          for (int32_t c : before) RefreshCode(c);
          if (nameIndex) nameIndex->Insert(*glyphs, existing);
          if (flags & 2) ours->tag = 80;
          remap[static_cast<size_t>(j)] = existing;
          received.push_back(existing);
          continue;
        }
      }
      // k stays put after a removal, because the next code has moved into its place. Flag 8 takes
      // the code from the copy and is looked at before 16, which takes it from the glyph that held
      // it before the merge; with neither, both keep it.
      for (int32_t k = 0; k < copy->UnicodeCount();) {
        int32_t v = copy->GetUnicode(k);
        int32_t holder = IsRealCode(v) ? holderOf(v) : -1;
        GLYPH* h = GetGlyph(holder);
        if (h && (flags & 8)) {
          copy->RemoveUnicode(k);
          continue;
        }
        if (h && (flags & 16)) {
          RemoveCode(h, v);
          RefreshCode(v);
        }
        ++k;
      }
    }
    int32_t at = AppendGlyph(copy.release());
    remap[static_cast<size_t>(j)] = at;
    received.push_back(at);
  }

  const double ratio =
      other.info.unitsPerEm && info.unitsPerEm != other.info.unitsPerEm
          ? static_cast<double>(info.unitsPerEm) / other.info.unitsPerEm
          : 1.0;
  // A second pass is needed because a component may name a glyph later in the other font, whose
  // new index is unknown during the first.
  for (int32_t i : received) {
    GLYPH* g = glyphs->Data()[i];
    g->ClearData();
    bool missing = false;
    for (int32_t k = 0; k < g->ComponentCount() && !missing; ++k) {
      int32_t c = g->Component(k)->glyphIndex;
      missing = c < 0 || c >= otherCount || remap[static_cast<size_t>(c)] < 0;
    }
    // Component indices still belong to the other font here, so the outlines come from its glyphs;
    // after ApplyIndexMap the indices refer to this font.
    if (missing) g->Decompose(other.glyphs.get(), 1 | 2 | 4);
    // Pairs with glyphs the other font does not have cannot come over.
    for (int32_t k = g->KerningCount() - 1; k >= 0; --k)
      if (int32_t key = g->kernKeys.Data()[k]; key < 0 || key >= otherCount) g->RemoveKerningAt(k);
    g->ApplyIndexMap(remap.data(), otherCount, nullptr, 0);
    if (ratio != 1.0) {
      g->Reset();
      // Stems, metrics, guides and the layer all follow.
      ScaleGlyph(g, ratio, 0x01 | 0x02 | 0x04 | 0x40);
    }
    AddGlyphToLayout(i);
  }
  FreeNameIndex();
  SetModified(1);
}

int32_t FONT::PreviousIndex(int32_t index) const {
  const int32_t n = GlyphCount();
  if (n == 0) return -1;
  // Wraps from the front to the last glyph: of five, 0 gives 4.
  return index <= 0 ? n - 1 : index - 1;
}

int32_t FONT::NextIndex(int32_t index) const {
  const int32_t n = GlyphCount();
  if (n == 0) return -1;
  return index >= n - 1 ? 0 : index + 1;
}

// Returns the first match other than skip, or -1. offsets, when given, needs room for one entry
// per master and receives how far the first node of the contour lies from that of the match.
int32_t FONT::FindGlyphWithSameShape(const CONTOUR* contour, int32_t skip, int32_t* offsets) const {
  if (!contour || contour->NodeCount() == 0 || contour->Masters() != design->MasterCount()) return -1;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (i == skip || !g || g->Masters() != contour->Masters() || !g->Equals(contour)) continue;
    if (offsets) {
      const uint8_t* ours = g->GetNode(0);
      const uint8_t* theirs = contour->GetNode(0);
      for (int32_t m = 0; m < contour->Masters(); ++m) {
        PACKEDPOINT a = NODE::Point(ours, g->Masters(), 0, m);
        PACKEDPOINT b = NODE::Point(theirs, contour->Masters(), 0, m);
        // The cast to 16 bits keeps a negative dx out of the upper half: dx=-10 and dy=20 pack to
        // 0x0014FFF6.
        uint32_t dx = static_cast<uint16_t>(b.x - a.x), dy = static_cast<uint16_t>(b.y - a.y);
        offsets[m] = static_cast<int32_t>(dy << 16 | dx);
      }
    }
    return i;
  }
  return -1;
}

void FONT::DropGlyphCaches() {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->ResetBounds();
}
