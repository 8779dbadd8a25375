// The Unicode map of the Unicode slot modes (a table for the Basic Multilingual Plane and a
// code-sorted pair list above it), and Unicode values given to glyphs from their names.

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The position of the pair holding the code, or where it would go.
int32_t PairPosition(const GROWARRAY<UNICODEPAIR>& pairs, int64_t code, bool* found) {
  const UNICODEPAIR* p = pairs.Data();
  int32_t n = pairs.Count();
  *found = false;
  // Appending in code order is the common case: one comparison.
  if (n == 0 || code > p[n - 1].code) return n;
  int32_t low = 0, high = n;
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (p[middle].code < code) low = middle + 1;
    else high = middle;
  }
  *found = low < n && p[low].code == code;
  return low;
}

// Short lists of values per glyph in one pool, in the order they were added.
class VALUELISTS {
public:
  explicit VALUELISTS(int32_t glyphs)
      : head_(static_cast<size_t>(glyphs), -1), tail_(static_cast<size_t>(glyphs), -1),
        count_(static_cast<size_t>(glyphs), 0) {
    nodes_.reserve(static_cast<size_t>(glyphs) + 16);
  }
  int32_t Count(int32_t i) const { return count_[static_cast<size_t>(i)]; }
  void Clear(int32_t i) {
    head_[static_cast<size_t>(i)] = tail_[static_cast<size_t>(i)] = -1;
    count_[static_cast<size_t>(i)] = 0;
  }
  // As a glyph takes a value: not -1, not twice, at most kMaxUnicodes.
  void Add(int32_t i, int32_t code) {
    const size_t g = static_cast<size_t>(i);
    if (code == -1 || count_[g] >= kMaxUnicodes) return;
    for (int32_t at = head_[g]; at >= 0; at = nodes_[static_cast<size_t>(at)].next)
      if (nodes_[static_cast<size_t>(at)].value == code) return;
    const int32_t node = static_cast<int32_t>(nodes_.size());
    nodes_.push_back({code, -1});
    if (tail_[g] >= 0) nodes_[static_cast<size_t>(tail_[g])].next = node;
    else head_[g] = node;
    tail_[g] = node;
    ++count_[g];
  }
  template <typename F>
  void ForEach(int32_t i, F f) const {
    for (int32_t at = head_[static_cast<size_t>(i)]; at >= 0; at = nodes_[static_cast<size_t>(at)].next)
      f(nodes_[static_cast<size_t>(at)].value);
  }

private:
  struct NODE {
    int32_t value;
    int32_t next;
  };
  std::vector<NODE> nodes_;
  std::vector<int32_t> head_, tail_, count_;
};

}  // namespace

void FONT::SetUnicodeGlyph(uint32_t code, int32_t glyph) {
  // Codes from 0xFFFF0000 on name glyphs directly; they never enter the map.
  if (!unicodeMap || code == 0xFFFF || code >= 0xFFFF0000u) return;
  const bool none = glyph < 0 || glyph >= 0xFFFF;
  if (code <= 0xFFFF) {
    unicodeMap[code] = none ? 0xFFFF : static_cast<uint16_t>(glyph);
    return;
  }
  bool found;
  int32_t at = PairPosition(unicodePairs, code, &found);
  if (!found) {
    if (none) return;
    UNICODEPAIR pair{glyph, static_cast<int32_t>(code)};
    unicodePairs.Insert(&pair, at, 1);
  } else if (none) {
    unicodePairs.RemoveRange(at, 1, 1);
  } else {
    unicodePairs.Data()[at].entry = glyph;
  }
}

void FONT::RefreshCode(int32_t code) {
  if (!MapsUnicodes() || !IsRealCode(code)) return;
  const auto u = static_cast<uint32_t>(code);
  if (const GLYPH* g = GetGlyph(GlyphForUnicode(u)); g && g->FindUnicode(code) >= 0) return;
  int32_t holder;
  FindGlyphByUnicodeLinear(u, &holder);
  SetUnicodeGlyph(u, holder);
}

void FONT::ClearGlyphUnicodes(int32_t glyph) {
  GLYPH* g = GetGlyph(glyph);
  if (!g) return;
  std::vector<int32_t> codes;
  for (int32_t k = 0; k < g->UnicodeCount(); ++k) codes.push_back(g->GetUnicode(k));
  g->ClearUnicodes();
  for (int32_t c : codes) RefreshCode(c);
}

void FONT::OnGlyphDeleted(int32_t deleted) {
  if (unicodeMap) {
    for (int32_t c = 0; c < 0x10000; ++c) {
      uint16_t& e = unicodeMap[c];
      if (e == 0xFFFF) continue;
      if (e == deleted) e = 0xFFFF;
      else if (e > deleted) --e;
    }
  }
  int32_t kept = 0;
  for (int32_t k = 0; k < unicodePairs.Count(); ++k) {
    UNICODEPAIR p = unicodePairs.Data()[k];
    if (p.entry == deleted) continue;
    if (p.entry > deleted) --p.entry;
    unicodePairs.Data()[kept++] = p;
  }
  unicodePairs.RemoveRange(kept, unicodePairs.Count() - kept, 1);
}

void FONT::SetUnicodesFromNames(int32_t flags, const uint32_t* selection) {
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  if (!table) return;
  const int32_t n = GlyphCount();
  // The new values are gathered first and given to each glyph once at the end, so that a
  // glyph whose values come out the same is not touched.
  VALUELISTS values(n);
  for (int32_t i = 0; i < n; ++i)
    if (const GLYPH* g = glyphs->Data()[i]; g && (!BitSelected(selection, i) || (flags & 1)))
      for (int32_t k = 0; k < g->UnicodeCount(); ++k) values.Add(i, g->GetUnicode(k));
  auto add = [&](int32_t i, int32_t code) { values.Add(i, code); };
  SetModified(1);
  BuildNameIndex();

  std::vector<uint8_t> usedBmp(0x10000 / 8, 0);
  std::vector<int32_t> usedAbove;  // kept sorted
  auto used = [&](int32_t c) {
    if (c < 0x10000) return (usedBmp[static_cast<size_t>(c) >> 3] >> (c & 7)) & 1;
    return static_cast<int>(std::binary_search(usedAbove.begin(), usedAbove.end(), c));
  };
  auto markUsed = [&](int32_t c) {
    if (c < 0) return;
    if (c < 0x10000) usedBmp[static_cast<size_t>(c) >> 3] |= static_cast<uint8_t>(1u << (c & 7));
    else if (!used(c)) usedAbove.insert(std::upper_bound(usedAbove.begin(), usedAbove.end(), c), c);
  };
  if (selection)
    for (int32_t i = 0; i < n; ++i)
      if (glyphs->Data()[i] && !BitSelected(selection, i))
        values.ForEach(i, markUsed);

  std::vector<uint8_t> met(static_cast<size_t>(n), 0);
  for (int32_t e = 0; e < table->Count(); ++e) {
    const NAMEENTRY* entry = table->EntryAt(e);
    int32_t i;
    if (!FindGlyphByName(entry->name, &i, true) || !BitSelected(selection, i)) continue;
    if (!met[static_cast<size_t>(i)]) {
      met[static_cast<size_t>(i)] = 1;
      values.Clear(i);
    }
    if (entry->code == 0xFFFF || entry->code < 0 || used(entry->code)) continue;
    add(i, entry->code);
    markUsed(entry->code);
  }

  for (int32_t i = 0; i < n; ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (!g || !BitSelected(selection, i) || values.Count(i) || !g->Name()) continue;
    int32_t code = ParseUnicodeName(g->Name());
    if (code == -1 || code == 0xFFFF || used(code)) continue;
    add(i, code);
    markUsed(code);
  }

  if (flags & 2) {
    // The private-use codes held as the values now stand.
    std::vector<uint8_t> held(0x1000, 0);
    for (int32_t i = 0; i < n; ++i)
      values.ForEach(i, [&](int32_t v) {
        if (v >= 0xE000 && v <= 0xEFFF) held[static_cast<size_t>(v - 0xE000)] = 1;
      });
    int32_t next = 0xE000;
    for (int32_t i = 0; i < n && next <= 0xEFFF; ++i) {
      const GLYPH* g = glyphs->Data()[i];
      if (!g || values.Count(i) || (g->Name() && std::strcmp(g->Name(), ".notdef") == 0)) continue;
      while (next <= 0xEFFF && held[static_cast<size_t>(next - 0xE000)]) ++next;
      if (next > 0xEFFF) break;
      add(i, next);
      held[static_cast<size_t>(next - 0xE000)] = 1;
    }
  }

  GLYPH scratch(1);  // unnamed: its values are set without asking the name table
  bool changed = false;
  for (int32_t i = 0; i < n; ++i) {
    GLYPH* g = glyphs->Data()[i];
    if (!g) continue;
    bool same = values.Count(i) == g->UnicodeCount();
    int32_t k = 0;
    values.ForEach(i, [&](int32_t v) { same = same && g->GetUnicode(k++) == v; });
    if (same) continue;
    scratch.ClearUnicodes();
    values.ForEach(i, [&](int32_t v) { scratch.AddUnicode(static_cast<uint32_t>(v)); });
    g->CopyUnicodes(&scratch);
    g->CheckUnicodes();
    changed = true;
  }
  // The map follows the new values: rebuilding the layout rebuilds it.
  if (changed && MapsUnicodes()) RebuildSlots();
}
