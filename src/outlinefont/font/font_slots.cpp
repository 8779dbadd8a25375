// The slot layout: the Unicode layouts, the dispatcher that rebuilds any layout, lookups
// between slots, glyphs, codes and Unicode values, the two glyph orderings, and the upkeep
// that keeps a built layout in step when glyphs are renumbered, deleted or added.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxSlots = 10000000;

const char* GlyphName(const GLYPH* g) { return g && g->Name() && *g->Name() ? g->Name() : nullptr; }

// Names: shorter first, equal lengths in byte order, no name first.
int CompareByLength(const GLYPH* a, const GLYPH* b) {
  const char* na = a ? a->Name() : nullptr;
  const char* nb = b ? b->Name() : nullptr;
  if (!na || !nb) return !na && !nb ? 0 : (!na ? -1 : 1);
  size_t la = std::strlen(na), lb = std::strlen(nb);
  if (la != lb) return la < lb ? -1 : 1;
  int c = std::memcmp(na, nb, la);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct EXTRAITEM {
  int32_t glyph;
  int32_t code;  // -1: the glyph has no value
};

}  // namespace

bool FONT::MapsUnicodes() const { return IsUnicodeCoded() && codeMapBuilt && unicodeMap; }

void FONT::BuildUnicodeSlots(int32_t first, int32_t last, const uint32_t* codes) {
  codeMapBuilt = 1;
  int64_t lowest, highest;
  std::vector<uint16_t> slotOfCode;                    // code - lowest -> slot + 1
  std::vector<std::pair<int64_t, int32_t>> farCodes;  // (code, slot) beyond that span
  if (codes) {
    codeKind = 3;
    codeTable = codes;
    firstCode = 0;
    lastCode = 255;
    codeCount = 256;
    lowest = INT64_MAX;
    highest = -1;
    for (int32_t s = 0; s < 256; ++s)
      if (codes[s] != 0xFFFF && codes[s] != 0xFFFFFFFFu) {
        lowest = std::min<int64_t>(lowest, codes[s]);
        highest = std::max<int64_t>(highest, codes[s]);
      }
    if (highest >= 0) {
      slotOfCode.assign(static_cast<size_t>(std::min<int64_t>(highest - lowest + 1, 0x10000)), 0);
      for (int32_t s = 0; s < 256; ++s) {
        if (codes[s] == 0xFFFF || codes[s] == 0xFFFFFFFFu) continue;
        int64_t offset = codes[s] - lowest;
        if (offset < 0x10000) {
          slotOfCode[static_cast<size_t>(offset)] = static_cast<uint16_t>(s + 1);
        } else {
          auto it = std::find_if(farCodes.begin(), farCodes.end(), [&](const auto& p) { return p.first == codes[s]; });
          if (it != farCodes.end()) it->second = s;
          else farCodes.push_back({codes[s], s});
        }
      }
      std::sort(farCodes.begin(), farCodes.end());
    }
  } else {
    codeKind = 2;
    if (last < first) last = first - 1;
    firstCode = first;
    lastCode = last;
    codeCount = static_cast<int32_t>(std::min<int64_t>(int64_t{last} - first + 1, kMaxSlots));
    lowest = first;
    highest = last;
  }
  auto slotOf = [&](int64_t u) -> int32_t {
    if (u < lowest || u > highest) return -1;
    if (!codes) return u - lowest < std::min(codeCount, 0x10000) ? static_cast<int32_t>(u - lowest) : -1;
    int64_t offset = u - lowest;
    if (offset < static_cast<int64_t>(slotOfCode.size())) return slotOfCode[static_cast<size_t>(offset)] - 1;
    auto it = std::lower_bound(farCodes.begin(), farCodes.end(), std::make_pair(u, INT32_MIN));
    return it != farCodes.end() && it->first == u ? it->second : -1;
  };

  if (!unicodeMap) unicodeMap = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * 0x10000));
  if (!unicodeMap) throw std::bad_alloc();
  std::memset(unicodeMap, 0xFF, sizeof(uint16_t) * 0x10000);
  unicodePairs.RemoveRange(0, unicodePairs.Count(), 1);
  codeMap->RemoveRange(0, codeMap->Count(), 0);
  if (codeCount > 0) {
    codeMap->At(codeCount - 1);
    codeMap->FillRange(0, codeCount - 1, -1);
  }

  const int32_t option = EnginePrefs().glyphOrderOption;
  std::vector<EXTRAITEM> items;
  std::vector<int64_t> extraCodes;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    bool any = false;
    for (int32_t k = 0; k < g->UnicodeCount(); ++k) {
      int32_t u = g->GetUnicode(k);
      if (!IsRealCode(u)) continue;
      any = true;
      SetUnicodeGlyph(static_cast<uint32_t>(u), i);
      int32_t s = slotOf(static_cast<uint32_t>(u));
      if (s >= 0 && s < 0x10000) codeMap->Data()[s] = u;
      else if (option == 2 || option == 3) items.push_back({i, u});
      else extraCodes.push_back(static_cast<uint32_t>(u));
    }
    if (!any) items.push_back({i, -1});
  }
  if (option == 0 || option == 1) std::sort(extraCodes.begin(), extraCodes.end());
  if (option == 3)
    std::stable_sort(items.begin(), items.end(), [&](const EXTRAITEM& a, const EXTRAITEM& b) {
      return CompareGlyphIndicesNotdefFirst(a.glyph, b.glyph) < 0;
    });
  codeMapLast = codeCount - 1;
  auto reference = [&](const EXTRAITEM& item) { return item.code >= 0 ? item.code : GlyphReference(item.glyph); };
  auto addCodes = [&] {
    for (int64_t u : extraCodes) AppendSlot(static_cast<int32_t>(u));
  };
  auto addReferences = [&] {
    for (const EXTRAITEM& item : items) AppendSlot(reference(item));
  };
  if (option == 1) {
    addCodes();
    addReferences();
  } else if (option == 2 || option == 3) {
    addReferences();
  } else {
    addReferences();
    addCodes();
  }
}

void FONT::RebuildSlots() {
  switch (codeKind) {
    case 1: BuildCodeMap(); break;
    case 2: BuildUnicodeSlots(firstCode, lastCode, nullptr); break;
    case 3:
      if (codeTable) BuildUnicodeSlots(firstCode, lastCode, codeTable);
      break;
    case 4: ResetCodeMap(); break;
    default: break;
  }
}

int32_t FONT::SlotGlyph(int32_t slot) const {
  // Slots that far out never hold a glyph.
  if (slot < 0 || !codeMapBuilt || slot >= codeMap->Count() || slot > 1000000) return -1;
  int32_t e = codeMap->Data()[slot];
  switch (codeKind) {
    case 2:
    case 3: return GlyphForUnicode(static_cast<uint32_t>(e));
    case 1:
    case 4: return e == 0xFFFF ? -1 : e;
    default: return -1;
  }
}

int32_t FONT::GlyphSlot(int32_t glyph) const {
  if (!codeMapBuilt || glyph < 0) return -1;
  for (int32_t s = 0; s <= codeMapLast; ++s)
    if (SlotGlyph(s) == glyph) return s;
  return -1;
}

GLYPH* FONT::GlyphAtSlot(int32_t slot) const { return slot > codeMapLast ? nullptr : GetGlyph(SlotGlyph(slot)); }

int32_t FONT::SlotOfGlyphPointer(const GLYPH* glyph) const {
  if (!codeMapBuilt || !glyph) return -1;
  for (int32_t s = 0; s <= codeMapLast; ++s)
    if (GetGlyph(SlotGlyph(s)) == glyph) return s;
  return -1;
}

int32_t FONT::GlyphForCharCode(int32_t code) const {
  if (code < 0) return -1;
  int32_t u = code;
  if (code < 256) {
    if (codeKind < 1 || codeKind > 4) return -1;
    u = info.windowsCharSet == 2 ? 0xF000 + code : GetCodePageTable(0)->codes[code];
    if (codeKind == 2 && unicodeMap) return GlyphForUnicode(static_cast<uint32_t>(u));
    if (codeKind == 3) return SlotGlyph(code);
    int32_t found = FindGlyphByUnicode(static_cast<uint32_t>(u));
    if (found >= 0) return found;
    if (const GLYPHNAMETABLE* table = GetGlyphNameTable()) {
      std::string name = table->NameFromUnicode(u);
      if (!name.empty() && FindGlyphByName(name.c_str(), &found, true)) return found;
    }
    return -1;
  }
  if (codeKind != 1 && codeKind != 4 && unicodeMap && code <= 0xFFFF) return unicodeMap[code];
  return FindGlyphByUnicode(static_cast<uint32_t>(code));
}

int32_t FONT::UnicodeOfGlyph(int32_t glyph) const {
  const GLYPH* g = GetGlyph(glyph);
  if (!g) return -1;
  if (g->UnicodeCount() > 0) return g->GetUnicode(0);
  switch (codeKind) {
    case 1:
    case 3: return GlyphSlot(glyph);
    case 4: {
      const GLYPHNAMETABLE* table = GetGlyphNameTable();
      int32_t entry = table ? table->FindName(GlyphName(g)) : -1;
      return entry >= 0 ? table->EntryAt(entry)->code : 0xFFFF;
    }
    default: return -1;
  }
}

int32_t FONT::AverageAdvance(int32_t master, bool allSlots) const {
  int32_t from = allSlots ? 0 : 65, to = allSlots ? GlyphCount() - 1 : 90;
  int64_t sum = 0;
  int32_t counted = 0;
  for (int32_t s = from; s <= to && s <= codeMapLast; ++s) {
    const GLYPH* g = GetGlyph(SlotGlyph(s));
    if (!g) continue;
    sum += g->GetAdvance(master, nullptr).x;
    ++counted;
  }
  return counted ? static_cast<int32_t>(sum / counted) : 0;
}

int FONT::CompareGlyphOrder(const GLYPH* a, const GLYPH* b) const {
  switch (EnginePrefs().glyphSortMode) {
    case 0: return CompareByLength(a, b);
    case 1: {
      int32_t sa = SlotOfGlyphPointer(a), sb = SlotOfGlyphPointer(b);
      if (sa >= 0 && sb >= 0) return sa < sb ? -1 : (sa > sb ? 1 : 0);
      if (sa >= 0) return -1;
      if (sb >= 0) return 1;
      return CompareByLength(a, b);
    }
    default: return 0;
  }
}

int FONT::CompareGlyphsForSort(int32_t i, int32_t j, const GLYPH* a, const GLYPH* b, const int32_t* sortOrder) const {
  const ENGINEPREFS& prefs = EnginePrefs();
  switch (prefs.glyphSortMode) {
    case 0: return CompareByLength(a, b);
    case 1:
      if (sortOrder) {
        int32_t oi = sortOrder[i], oj = sortOrder[j];
        // Two glyphs outside the order tie on it and are ordered by the next key.
        if (oi >= 0 && oj >= 0) return oi < oj ? -1 : (oi > oj ? 1 : 0);
        if (oi < 0 && oj >= 0) return -1;
        if (oj < 0 && oi >= 0) return 1;
      }
      return CompareGlyphOrder(a, b);
    case 2: {
      int32_t na = a ? a->UnicodeCount() : 0, nb = b ? b->UnicodeCount() : 0;
      if (na && nb) {
        int32_t ua = a->GetUnicode(0), ub = b->GetUnicode(0);
        return ua < ub ? -1 : (ua > ub ? 1 : 0);
      }
      if (na) return prefs.glyphOrderOption == 0 ? 1 : -1;
      if (nb) return prefs.glyphOrderOption == 0 ? -1 : 1;
      return CompareByLength(a, b);
    }
    default: return 0;
  }
}

// Layout upkeep.

void FONT::RemapLayout(const int32_t* map, int32_t oldCount) {
  if (!codeMapBuilt || !map) return;
  auto mapped = [&](int32_t g) { return g >= 0 && g < oldCount ? map[g] : g; };
  const int32_t last = std::min(codeMapLast, codeMap->Count() - 1);
  int32_t* slots = codeMap->Data();
  int32_t kept = 0;
  switch (codeKind) {
    case 4: ResetCodeMap(); return;
    case 1:
      for (int32_t s = 0; s <= last; ++s) {
        int32_t e = slots[s];
        bool glyph = e != -1 && e != 0xFFFF;
        int32_t to = glyph ? mapped(e) : e;
        if (s < codeCount) {
          slots[kept++] = glyph && to < 0 ? 0xFFFF : to;
        } else if (!glyph || to >= 0) {
          slots[kept++] = to;
        }
      }
      break;
    case 2:
    case 3:
      for (int32_t s = 0; s <= last; ++s) {
        int32_t e = slots[s];
        int32_t shown = IsGlyphReference(e) ? ReferencedGlyph(e) : (IsRealCode(e) ? GlyphForUnicode(e) : -1);
        bool gone = shown >= 0 && shown < oldCount && map[shown] < 0;
        if (IsGlyphReference(e)) e = gone ? (s < codeCount ? 0xFFFF : -1) : GlyphReference(mapped(shown));
        if (s < codeCount) slots[kept++] = e;
        else if (!gone) slots[kept++] = e;
      }
      {
        // Codes whose glyph went may still be held by another glyph.
        std::vector<int32_t> orphans;
        if (unicodeMap)
          for (int32_t c = 0; c < 0x10000; ++c)
            if (unicodeMap[c] != 0xFFFF) {
              int32_t to = mapped(unicodeMap[c]);
              if (to < 0) orphans.push_back(c);
              unicodeMap[c] = to < 0 || to >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(to);
            }
        int32_t pairsKept = 0;
        for (int32_t k = 0; k < unicodePairs.Count(); ++k) {
          UNICODEPAIR p = unicodePairs.Data()[k];
          p.entry = mapped(p.entry);
          if (p.entry >= 0) unicodePairs.Data()[pairsKept++] = p;
          else orphans.push_back(p.code);
        }
        unicodePairs.RemoveRange(pairsKept, unicodePairs.Count() - pairsKept, 1);
        for (int32_t c = kept; c <= last; ++c) slots[c] = -1;
        codeMapLast = kept - 1;
        for (int32_t c : orphans) RefreshCode(c);
        return;
      }
    default: return;
  }
  for (int32_t s = kept; s <= last; ++s) slots[s] = -1;
  codeMapLast = kept - 1;
}

void FONT::ShowGlyphCodes(int32_t glyph) {
  const GLYPH* g = GetGlyph(glyph);
  if (!g || !MapsUnicodes()) return;
  bool shown = false;
  for (int32_t k = 0; k < g->UnicodeCount(); ++k) {
    int32_t u = g->GetUnicode(k);
    if (!IsRealCode(u)) continue;
    shown = true;
    SetUnicodeGlyph(static_cast<uint32_t>(u), glyph);
    int32_t s = SlotForCode(static_cast<uint32_t>(u));
    if (s >= 0 && s < codeCount && s < 0x10000) {
      SetCodeMapAt(s, u);
      if (s > codeMapLast) codeMapLast = s;
      continue;
    }
    bool inSlot = false;
    for (int32_t x = std::max(codeCount, 0); x <= codeMapLast && !inSlot; ++x) inSlot = CodeMapAt(x) == u;
    if (!inSlot) AppendSlot(u);
  }
  if (!shown && GlyphSlot(glyph) < 0) AppendSlot(GlyphReference(glyph));
}

void FONT::AddGlyphToLayout(int32_t glyph) {
  if (!codeMapBuilt || !GetGlyph(glyph)) return;
  switch (codeKind) {
    case 1:
      if (GlyphSlot(glyph) < 0) AppendSlot(glyph);
      break;
    case 2:
    case 3: ShowGlyphCodes(glyph); break;
    case 4:
      while (codeMapLast < glyph) AppendSlot(codeMapLast + 1);
      break;
    default: break;
  }
}

GLYPHDELETIONS::GLYPHDELETIONS(FONT& font) : font_(font), own_(font.order == nullptr) {}

GLYPHDELETIONS::~GLYPHDELETIONS() {
  if (own_ && font_.order) font_.NotifyGlyphOrderChanges();
}

int32_t GLYPHDELETIONS::Delete(int32_t glyph, int32_t tracked) {
  const int32_t n = font_.GlyphCount();
  if (glyph < 0 || glyph >= n) return tracked;
  if (own_ && !font_.order) font_.ResetGlyphOrder();
  int32_t old = -1;
  for (int32_t o = 0; o < font_.orderCount && old < 0; ++o)
    if (font_.order[o] == glyph) old = o;
  if (outsider_) outsider_->OnGlyphsRemoved(glyph, glyph, font_.glyphs.get(), 2);
  font_.RemoveGlyphs(glyph, glyph);
  font_.RemoveFromGlyphOrder(old);
  std::vector<int32_t> map(static_cast<size_t>(n));
  for (int32_t g = 0; g < n; ++g) map[static_cast<size_t>(g)] = g < glyph ? g : (g == glyph ? -1 : g - 1);
  font_.RemapLayout(map.data(), n);
  return tracked == glyph ? -1 : (tracked > glyph ? tracked - 1 : tracked);
}

int32_t FONT::DeleteGlyphWithRemap(int32_t glyph, int32_t tracked) {
  GLYPHDELETIONS deletions(*this);
  return deletions.Delete(glyph, tracked);
}

int32_t FONT::IndexOfGlyph(const GLYPH* glyph) const {
  if (!glyph) return -1;
  int32_t i;
  if (FindGlyphByName(GlyphName(glyph), &i, true) && GetGlyph(i) == glyph) return i;
  for (i = 0; i < GlyphCount(); ++i)
    if (glyphs->Data()[i] == glyph) return i;
  return -1;
}

void FONT::NameGlyph(GLYPH* glyph, const char* name) {
  int32_t i = IndexOfGlyph(glyph);
  if (i >= 0) SetGlyphName(i, name);
  else if (glyph) glyph->SetName(name && *name ? name : nullptr, true);
}
