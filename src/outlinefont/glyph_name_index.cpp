/*
 * Finds glyphs by name through an open-addressed hash table that stores only hashes and array
 * indices, and also lists a glyph array in name order. The names stay in the glyphs, so a lookup
 * needs the same array the table was built from. Build fills the table, Insert and Erase keep it
 * in step with single changes, and Find probes it. Erased slots stay as markers until Place reuses
 * them or a rehash clears them.
 */
#include "outlinefont/glyph_name_index.h"

#include <algorithm>
#include <cstring>

namespace {

const char* NameOf(const GLYPHARRAY& glyphs, int32_t i) {
  const GLYPH* g = i >= 0 && i < glyphs.Count() ? glyphs.Data()[i] : nullptr;
  const char* name = g ? g->Name() : nullptr;
  return name && *name ? name : nullptr;
}

// The capacity is a power of two, as the masks require, and at least 2n + 2, so probes always meet
// an empty slot: 7 names fit in 16 slots, 8 need 18 and get 32.
size_t CapacityFor(int32_t n) {
  size_t c = 16;
  while (c < static_cast<size_t>(n) * 2 + 2) c *= 2;
  return c;
}

}  // namespace

uint32_t GLYPHNAMEINDEX::Hash(const char* name) {
  // FNV-1a with a final mix: names are short, so a byte loop is as quick as any.
  uint32_t h = 2166136261u;
  for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  // The mask keeps only low bits, so the high ones are folded down into them.
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

// Takes the first empty or erased slot without looking for the same index, so a glyph placed twice
// would occupy two slots.
void GLYPHNAMEINDEX::Place(uint32_t hash, int32_t index) {
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    SLOT& s = slots_[at];
    if (s.index < 0) {
      if (s.index == kErased) --erased_;
      s = {hash, index};
      ++count_;
      return;
    }
  }
}

void GLYPHNAMEINDEX::Rehash(const GLYPHARRAY& glyphs, size_t capacity) {
  slots_.assign(capacity, SLOT{0, kEmpty});
  mask_ = static_cast<uint32_t>(capacity - 1);
  count_ = 0;
  erased_ = 0;
  for (int32_t i = 0; i < glyphs.Count(); ++i)
    if (const char* name = NameOf(glyphs, i)) Place(Hash(name), i);
}

void GLYPHNAMEINDEX::Build(const GLYPHARRAY& glyphs) {
  int32_t named = 0;
  for (int32_t i = 0; i < glyphs.Count(); ++i) named += NameOf(glyphs, i) != nullptr;
  Rehash(glyphs, CapacityFor(named));
}

int32_t GLYPHNAMEINDEX::Find(const GLYPHARRAY& glyphs, const char* name) const {
  if (!name || !*name || slots_.empty()) return -1;
  const uint32_t hash = Hash(name);
  int32_t found = -1;
  // Equal names share a run of the probe sequence: walk it whole and keep the lowest index.
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    const SLOT& s = slots_[at];
    if (s.index == kEmpty) return found;
    // Comparing the hash first spares most string compares. An index above the one found cannot
    // win: with equal names at 12 and 5 the answer is 5.
    if (s.hash != hash || s.index < 0 || (found >= 0 && s.index > found)) continue;
    const char* other = NameOf(glyphs, s.index);
    if (other && std::strcmp(other, name) == 0) found = s.index;
  }
}

void GLYPHNAMEINDEX::Insert(const GLYPHARRAY& glyphs, int32_t index) {
  const char* name = NameOf(glyphs, index);
  if (!name) return;
  // Erased slots count as used here, since they lengthen probes just as live ones do. The new
  // capacity comes from count_, so the table must already cover the other named glyphs of the
  // array.
  if (static_cast<size_t>(count_ + erased_ + 1) * 2 > slots_.size()) {
    Rehash(glyphs, CapacityFor(count_ + 1));
    // The rehash took in the glyph already when it was in the array.
    for (const SLOT& s : slots_)
      if (s.index == index) return;
  }
  Place(Hash(name), index);
}

// The name must be the one the glyph was placed under, because its hash leads to the slot; after a
// rename, pass the old name.
void GLYPHNAMEINDEX::Erase(int32_t index, const char* name) {
  if (!name || !*name || slots_.empty()) return;
  const uint32_t hash = Hash(name);
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    SLOT& s = slots_[at];
    if (s.index == kEmpty) return;
    if (s.index == index && s.hash == hash) {
      // Marking the slot empty would cut the probe run and hide the names placed beyond it.
      s.index = kErased;
      --count_;
      ++erased_;
      return;
    }
  }
}

std::vector<int32_t> GlyphsInNameOrder(const GLYPHARRAY& glyphs, bool notdefFirst) {
  std::vector<int32_t> order(static_cast<size_t>(glyphs.Count()));
  for (int32_t i = 0; i < glyphs.Count(); ++i) order[static_cast<size_t>(i)] = i;
  // Rank 2 puts unnamed glyphs last. The stable sort keeps them, and glyphs of equal name, in
  // index order.
  auto rank = [&](int32_t i, const char*& name) {
    name = NameOf(glyphs, i);
    if (!name) return 2;
    return notdefFirst && std::strcmp(name, ".notdef") == 0 ? 0 : 1;
  };
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const char *na, *nb;
    int ra = rank(a, na), rb = rank(b, nb);
    if (ra != rb) return ra < rb;
    return ra == 1 && std::strcmp(na, nb) < 0;
  });
  return order;
}
