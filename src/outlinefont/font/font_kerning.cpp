// Kerning upkeep over the whole font, and class kerning: the glyphs that take part in it, member
// pairs their key already carries, the flat pair list it expands into and the classes of a
// glyph.

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A row holds one value per master; a pair counts as kerning as soon as one of them is not zero.
bool AllZero(const int16_t* row, int32_t masters) {
  return std::all_of(row, row + masters, [](int16_t v) { return v == 0; });
}

bool SameRow(const GLYPH& a, int32_t pa, const GLYPH& b, int32_t pb) {
  // The comparison covers the masters both glyphs have, so it does not read past the shorter row;
  // different master counts then make the rows unequal anyway.
  const int32_t n = std::min(a.Masters(), b.Masters());
  return std::memcmp(a.KerningRow(pa), b.KerningRow(pb), sizeof(int16_t) * static_cast<size_t>(n)) == 0 &&
         a.Masters() == b.Masters();
}

// The value is the last criterion, so among entries for the same two glyphs the lowest comes
// first. ExpandClassKerning relies on this when it keeps one of them.
bool PairLess(const KERNPAIR& a, const KERNPAIR& b) {
  if (a.left != b.left) return a.left < b.left;
  if (a.right != b.right) return a.right < b.right;
  return a.value < b.value;
}

bool SameGlyphs(const KERNPAIR& a, const KERNPAIR& b) { return a.left == b.left && a.right == b.right; }

// A class's members with the position of its key (-1 for none).
struct MEMBERS {
  std::vector<int32_t> glyphs;
  int32_t key = -1;
};

MEMBERS ParseMembers(const FONT& font, const char* text) {
  GROWARRAY<int32_t> list(1, 1);
  MEMBERS m;
  // The key is -1 for a class whose name lacks the leading '_' or '.'. No position is then left
  // out as the key, which is why some callers also compare glyph indices.
  m.key = font.ParseClass(list, text);
  m.glyphs.assign(list.Data(), list.Data() + list.Count());
  // ParseClass can return 0 with no members; after this check a key that is not negative is a
  // valid position in glyphs.
  if (m.key >= static_cast<int32_t>(m.glyphs.size())) m.key = -1;
  return m;
}

// The class entries with the key glyph of every kerning class resolved.
std::vector<CLASSKERNING> KerningEntries(const FONT& font) {
  std::vector<CLASSKERNING> entries;
  font.GetClassProperties(entries);
  std::string key;
  for (int32_t c = 0; c < font.classes.Count() && c < static_cast<int32_t>(entries.size()); ++c) {
    CLASSKERNING& e = entries[static_cast<size_t>(c)];
    // Entries without a flag, and those whose key name has no glyph, keep the default keyGlyph, so
    // users of the result must check it before indexing.
    if (!(e.flagA || e.flagB) || !FONT::ClassKeyGlyphName(key, font.classes.Data()[c])) continue;
    int32_t index;
    if (font.FindGlyphByName(key.c_str(), &index, true)) e.keyGlyph = index;
  }
  return entries;
}

}  // namespace

// Counts the glyphs that have a pair with this one on the right; a pair with the value 0 counts
// too.
int32_t FONT::CountKerningReferences(int32_t glyph) const {
  int32_t n = 0;
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (const GLYPH* g = GetGlyph(i); g && g->FindKerning(glyph) >= 0) ++n;
  return n;
}

int32_t FONT::HasKerning() const {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (const GLYPH* g = GetGlyph(i))
      for (int32_t k = 0; k < g->KerningCount(); ++k)
        if (!AllZero(g->KerningRow(k), g->Masters())) return 1;
  return 0;
}

// Unlike CountKerningReferences, this leaves out zero values. A master outside a glyph's range
// adds nothing, so a negative one gives 0.
int32_t FONT::CountKerning(int32_t master) const {
  int32_t n = 0;
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (const GLYPH* g = GetGlyph(i); g && master >= 0 && master < g->Masters())
      for (int32_t k = 0; k < g->KerningCount(); ++k) n += g->KerningRow(k)[master] != 0;
  return n;
}

void FONT::ClearAllKerning() {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = GetGlyph(i)) {
      g->ClearKerning();
      g->modified = 1;
    }
}

void FONT::ClearKerningMaster(int32_t master) {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = GetGlyph(i); g && g->KerningCount() > 0) g->ClearKerningMaster(master);
}

// A negative master means all masters. The limit itself is kept: with a threshold of 5, the values
// 4 and -4 are cleared and 5 stays.
void FONT::RemoveSmallKerning(int32_t threshold, int32_t master) {
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    GLYPH* g = GetGlyph(i);
    if (!g) continue;
    const int32_t first = master < 0 ? 0 : master, last = master < 0 ? g->Masters() - 1 : master;
    for (int32_t k = 0; k < g->KerningCount(); ++k)
      for (int32_t m = first; m <= last && m < g->Masters(); ++m)
        if (int16_t& v = g->KerningRow(k)[m]; v != 0 && std::abs(int32_t{v}) < threshold) {
          v = 0;
          g->modified = 1;
        }
    // Packed after the loop over the pairs, because k is a position in the list being packed.
    g->PackKerning();
  }
  SetModified(1);
}

void FONT::LimitKerning(int32_t maxPairs, int32_t master) {
  // Also the guard for the master: CountKerning gives 0 for a negative one, so the row accesses
  // below are not reached with it.
  if (CountKerning(master) == 0) return;
  struct ENTRY {
    int32_t value;
    GLYPH* glyph;
    int32_t pair;
  };
  // Each entry remembers a pair by its position, so no glyph may be packed until the values are
  // written back.
  std::vector<ENTRY> entries;
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = GetGlyph(i); g && master < g->Masters())
      for (int32_t k = 0; k < g->KerningCount(); ++k)
        if (int32_t v = g->KerningRow(k)[master]) entries.push_back({v, g, k});
  if (static_cast<int32_t>(entries.size()) > maxPairs) {
    // Larger amounts first, regardless of sign, with ties left in glyph order. For values 10, -50
    // and 30 and a limit of 2, the 10 is cleared.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ENTRY& a, const ENTRY& b) { return std::abs(a.value) > std::abs(b.value); });
    // A negative limit counts as 0 and clears every listed value. Other masters of the same pairs
    // are untouched.
    for (size_t k = static_cast<size_t>(std::max(maxPairs, 0)); k < entries.size(); ++k) entries[k].value = 0;
    for (const ENTRY& e : entries) {
      e.glyph->KerningRow(e.pair)[master] = static_cast<int16_t>(e.value);
      e.glyph->modified = 1;
    }
  }
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = GetGlyph(i)) g->PackKerning();
  SetModified(1);
}

// One byte per glyph: 4 and 8 mark the key of a flagA or flagB class, 1 and 2 its other members.
// Bits add up over the classes, so a glyph can be a key in one and a member in another.
std::vector<uint8_t> FONT::GetClassKerningFlags(const std::vector<CLASSKERNING>* given) const {
  std::vector<uint8_t> flags;
  // The stored block is required even when the caller passes entries; without it the result is
  // empty, not a row of zeros, so callers must check the size before indexing.
  if (classes.Count() == 0 || !kerningAssist || kerningAssistSize <= 0) return flags;
  std::vector<CLASSKERNING> decoded;
  if (!given) GetClassProperties(decoded);
  const std::vector<CLASSKERNING>& entries = given ? *given : decoded;
  flags.assign(static_cast<size_t>(GlyphCount()), 0);
  std::string key;
  for (int32_t c = 0; c < classes.Count() && c < static_cast<int32_t>(entries.size()); ++c) {
    const CLASSKERNING& e = entries[static_cast<size_t>(c)];
    int32_t index;
    if (!ClassKeyGlyphName(key, classes.Data()[c]) || key.size() > 127 || !FindGlyphByName(key.c_str(), &index, true))
      continue;
    if (e.flagA) flags[static_cast<size_t>(index)] |= 4;
    if (e.flagB) flags[static_cast<size_t>(index)] |= 8;
    const MEMBERS members = ParseMembers(*this, classes.Data()[c]);
    for (size_t p = 0; p < members.glyphs.size(); ++p) {
      // Skips the key by position. Where the key is -1 nothing is skipped, and the key glyph
      // receives the member bits as well.
      if (static_cast<int32_t>(p) == members.key) continue;
      uint8_t& f = flags[static_cast<size_t>(members.glyphs[p])];
      if (e.flagA) f |= 1;
      if (e.flagB) f |= 2;
    }
  }
  return flags;
}

// Removes pairs of class members that the key's own pair already stands for. With bit 0 set, only
// pairs equal in all masters go: if key o has -20 before v, a member's -20 before v is removed and
// its -15 stays; without the bit both are removed.
void FONT::PruneClassKerning(int32_t flags) {
  const std::vector<CLASSKERNING> entries = KerningEntries(*this);
  const bool onlyEqual = flags & 1;
  for (int32_t c = 0; c < classes.Count() && c < static_cast<int32_t>(entries.size()); ++c) {
    const CLASSKERNING& e = entries[static_cast<size_t>(c)];
    GLYPH* key = GetGlyph(e.keyGlyph);
    if (!e.flagA || !key || key->KerningCount() == 0) continue;
    const MEMBERS members = ParseMembers(*this, classes.Data()[c]);
    for (int32_t k = 0; k < key->KerningCount(); ++k) {
      const int32_t right = key->kernKeys.Data()[k];
      for (size_t p = 0; p < members.glyphs.size(); ++p) {
        GLYPH* member = GetGlyph(members.glyphs[p]);
        // The glyph comparison matters besides the position: a key without a position, or listed
        // twice, would otherwise lose its own pairs while they are being walked.
        if (static_cast<int32_t>(p) == members.key || !member || member == key) continue;
        const int32_t at = member->FindKerning(right);
        if (at >= 0 && (!onlyEqual || SameRow(*member, at, *key, k))) member->RemoveKerningAt(at);
      }
    }
  }
  // The second pass does the same for the right side: where a glyph kerns with the key of a flagB
  // class, its pairs with the other members go. It works on what the first pass left.
  for (int32_t c = 0; c < classes.Count() && c < static_cast<int32_t>(entries.size()); ++c) {
    const CLASSKERNING& e = entries[static_cast<size_t>(c)];
    if (!e.flagB || e.keyGlyph < 0) continue;
    const MEMBERS members = ParseMembers(*this, classes.Data()[c]);
    auto isMember = [&](int32_t glyph) {
      for (size_t p = 0; p < members.glyphs.size(); ++p)
        if (static_cast<int32_t>(p) != members.key && members.glyphs[p] == glyph) return true;
      return false;
    };
    for (int32_t i = 0; i < GlyphCount(); ++i) {
      GLYPH* g = GetGlyph(i);
      const int32_t keyPair = g ? g->FindKerning(e.keyGlyph) : -1;
      if (keyPair < 0) continue;
      // No step in the header: after a removal the next pair has moved to k and must be looked at
      // too.
      for (int32_t k = 0; k < g->KerningCount();) {
        const int32_t right = g->kernKeys.Data()[k];
        // Looked up anew each round, since removing an earlier pair shifts the key's. The key's
        // own pair is never removed in this loop, so the lookup keeps succeeding.
        const int32_t keyAt = g->FindKerning(e.keyGlyph);
        if (right != e.keyGlyph && isMember(right) && (!onlyEqual || SameRow(*g, k, *g, keyAt)))
          g->RemoveKerningAt(k);
        else
          ++k;
      }
    }
  }
}

// Class pairs are collected first, then the glyphs' own pairs override them, and finally
// duplicates, zeros and unselected pairs are dropped. Values are those of master 0. Bit 0x02
// limits the result to glyphs found by code or name, bit 0x10 cuts it to maxPairs.
void FONT::ExpandClassKerning(GROWARRAY<KERNPAIR>& out, int32_t flags, int32_t maxPairs, const int32_t* codes,
                              int32_t codeCount, const char* const* names, int32_t nameCount) const {
  out.ReserveTotal(10000);
  std::vector<int32_t> sortedCodes;
  const bool selecting = flags & 0x02;
  if (selecting && codes && codeCount > 0) {
    sortedCodes.assign(codes, codes + codeCount);
    std::sort(sortedCodes.begin(), sortedCodes.end());
  }
  // Pairs already in out take part as if the classes had given them; out is emptied and refilled
  // at the end.
  std::vector<KERNPAIR> pairs(out.Data(), out.Data() + out.Count());

  const std::vector<CLASSKERNING> entries = KerningEntries(*this);
  // Indexed by class like entries; classes that are not used for kerning keep an empty list.
  std::vector<MEMBERS> members(entries.size());
  std::vector<int32_t> leftClasses, rightClasses;
  // One mark per glyph index spares a search through all classes for each pair.
  std::vector<uint8_t> isLeftKey(static_cast<size_t>(GlyphCount()), 0), isRightKey(isLeftKey.size(), 0);
  for (size_t c = 0; c < entries.size() && c < static_cast<size_t>(classes.Count()); ++c) {
    const CLASSKERNING& e = entries[c];
    if (!(e.flagA || e.flagB) || e.keyGlyph < 0) continue;
    members[c] = ParseMembers(*this, classes.Data()[c]);
    if (e.flagA) {
      leftClasses.push_back(static_cast<int32_t>(c));
      isLeftKey[static_cast<size_t>(e.keyGlyph)] = 1;
    }
    if (e.flagB) {
      rightClasses.push_back(static_cast<int32_t>(c));
      isRightKey[static_cast<size_t>(e.keyGlyph)] = 1;
    }
  }
  // Judged over all masters, so a pair may pass here with 0 in master 0; such a value is dropped
  // at the end.
  auto kerned = [](const GLYPH& g, int32_t k) { return !AllZero(g.KerningRow(k), g.Masters()); };

  // A glyph against the members of a right class whose key it kerns with.
  for (int32_t f = 0; f < GlyphCount(); ++f) {
    const GLYPH* g = GetGlyph(f);
    // Keys of left classes are left to the next loop, whose member lists normally include the key.
    if (!g || isLeftKey[static_cast<size_t>(f)]) continue;
    for (int32_t k = 0; k < g->KerningCount(); ++k) {
      const int32_t right = g->kernKeys.Data()[k];
      if (!kerned(*g, k) || right < 0 || right >= GlyphCount() || !isRightKey[static_cast<size_t>(right)]) continue;
      for (int32_t c : rightClasses) {
        if (entries[static_cast<size_t>(c)].keyGlyph != right) continue;
        for (int32_t m : members[static_cast<size_t>(c)].glyphs)
          if (m != right) pairs.push_back({f, m, g->KerningRow(k)[0]});
      }
    }
  }
  // The members of a left class against the glyphs its key kerns with, and against the
  // members of right classes whose keys it kerns with.
  for (int32_t c : leftClasses) {
    const int32_t keyIndex = entries[static_cast<size_t>(c)].keyGlyph;
    const GLYPH* key = GetGlyph(keyIndex);
    if (!key) continue;
    const std::vector<int32_t>& lefts = members[static_cast<size_t>(c)].glyphs;
    for (int32_t k = 0; k < key->KerningCount(); ++k) {
      if (!kerned(*key, k)) continue;
      const int32_t right = key->kernKeys.Data()[k];
      const int32_t value = key->KerningRow(k)[0];
      const bool rightIsKey = right >= 0 && right < GlyphCount() && isRightKey[static_cast<size_t>(right)];
      // The right glyph stands for itself alone here, so the other members of the left class take
      // over the key's value against it.
      if (!rightIsKey) {
        for (int32_t m : lefts)
          if (m != keyIndex) pairs.push_back({m, right, value});
        continue;
      }
      // Every left member meets every right member, apart from the two keys, whose pair is a
      // direct one. With classes "A' Agrave" and "V' W" and A V at -80, this gives A W, Agrave V
      // and Agrave W, each -80.
      for (int32_t e : rightClasses) {
        if (entries[static_cast<size_t>(e)].keyGlyph != right) continue;
        for (int32_t l : lefts)
          for (int32_t r : members[static_cast<size_t>(e)].glyphs)
            if (l != keyIndex || r != right) pairs.push_back({l, r, value});
      }
    }
  }

  // Pairs of the glyphs themselves win over what the classes give.
  std::sort(pairs.begin(), pairs.end(), PairLess);
  // Marks the end of the sorted part. Direct pairs are appended behind it, and the searches stop
  // here because a binary search needs sorted data.
  const size_t expanded = pairs.size();
  for (int32_t f = 0; f < GlyphCount(); ++f) {
    const GLYPH* g = GetGlyph(f);
    for (int32_t k = 0; g && k < g->KerningCount(); ++k) {
      const KERNPAIR direct{f, g->kernKeys.Data()[k], g->KerningRow(k)[0]};
      // Compares the two glyphs without the value, so the range covers every class entry for this
      // pair.
      auto range = std::equal_range(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(expanded), direct,
                                    [](const KERNPAIR& a, const KERNPAIR& b) {
                                      return a.left != b.left ? a.left < b.left : a.right < b.right;
                                    });
      if (range.first == range.second) pairs.push_back(direct);
      // All duplicates take the direct value, so it no longer matters which is kept. That includes
      // 0: a direct 0 cancels what the classes give. Order inside the range holds, as its values
      // become equal.
      for (auto it = range.first; it != range.second; ++it) it->value = direct.value;
    }
  }

  // Only the appended direct pairs are out of order.
  std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(expanded), pairs.end(), PairLess);
  std::inplace_merge(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(expanded), pairs.end(), PairLess);
  auto selected = [&](int32_t glyph) {
    const GLYPH* g = GetGlyph(glyph);
    if (!g) return false;
    // Any one of the glyph's codes suffices. The codes were sorted above, but the names are
    // searched as passed and must already be in strcmp order.
    for (int32_t k = 0; k < g->UnicodeCount(); ++k)
      if (std::binary_search(sortedCodes.begin(), sortedCodes.end(), g->GetUnicode(k))) return true;
    return g->Name() && names && nameCount > 0 &&
           std::binary_search(names, names + nameCount, g->Name(),
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  };
  std::vector<KERNPAIR> kept;
  kept.reserve(pairs.size());
  for (const KERNPAIR& p : pairs) {
    // Sorting has put duplicates side by side, and the first one kept wins. A class value of -40
    // therefore beats 20 for the same pair, while a 0 is not kept and so does not block the 20
    // behind it.
    if (!kept.empty() && SameGlyphs(p, kept.back())) continue;
    if (p.value == 0 || (selecting && !(selected(p.left) && selected(p.right)))) continue;
    kept.push_back(p);
  }
  // After a cut the pairs stay ordered by falling amount; otherwise they are in order of left and
  // right glyph. The stable sort leaves equal amounts in glyph order.
  if ((flags & 0x10) && static_cast<int32_t>(kept.size()) > maxPairs) {
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KERNPAIR& a, const KERNPAIR& b) { return std::abs(a.value) > std::abs(b.value); });
    kept.resize(static_cast<size_t>(std::max(maxPairs, 0)));
  }
  out.RemoveRange(0, out.Count(), 0);
  out.Append(kept.data(), static_cast<int32_t>(kept.size()));
  out.Compact(1);
}

// Lists the classes whose name starts with the prefix: out receives those in which the glyph is
// the key, outMember those in which it is another member. Both are emptied first, also for a
// negative glyph.
void FONT::FindClassesOfGlyph(GROWARRAY<int32_t>& out, int32_t glyph, GROWARRAY<int32_t>* outMember,
                              char prefix) const {
  out.RemoveRange(0, out.Count(), 0);
  if (outMember) outMember->RemoveRange(0, outMember->Count(), 0);
  if (glyph < 0) return;
  for (int32_t c = 0; c < classes.Count(); ++c) {
    const char* text = classes.Data()[c];
    const std::string name = ClassNameFromDefinition(text).substr(0, 254);
    if (name.empty() || name[0] != prefix) continue;
    const MEMBERS members = ParseMembers(*this, text);
    // With a prefix other than '_' or '.' the key is -1, so out stays empty and the hits go to
    // outMember alone.
    if (members.key >= 0 && members.glyphs[static_cast<size_t>(members.key)] == glyph) out.Append(&c, 1);
    if (!outMember) continue;
    // A glyph named twice in a class adds that class twice.
    for (size_t p = 0; p < members.glyphs.size(); ++p)
      if (static_cast<int32_t>(p) != members.key && members.glyphs[p] == glyph) outMember->Append(&c, 1);
  }
}
