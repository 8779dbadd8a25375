/*
 * Maps glyph names to array indices with a hash table that probes slot by slot, and sorts glyphs
 * by name. A slot keeps a hash and an index but not the name, which is read from the glyph array
 * when needed, so renames and index changes must be matched by Erase and Insert or a new Build.
 * When glyphs share a name, the slot holds the lowest index and a set holds the rest.
 */
#include "outlinefont/tables/glyph_name_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A bad index, a null glyph and an empty name all give null, so unnamed glyphs never enter the
// table.
const char* NameOf(const GLYPHARRAY& glyphs, int32_t i) {
  const GLYPH* g = i >= 0 && i < glyphs.Count() ? glyphs.Data()[i] : nullptr;
  const char* name = g ? g->Name() : nullptr;
  return name && *name ? name : nullptr;
}

// Room for twice the entries, so that erased slots may pile up to a quarter of the table
// before it is rebuilt.
size_t CapacityFor(int32_t n) {
  // Sizes are powers of two so that a mask can wrap the probe position: 7 entries need 16 slots
  // and 10 need 32.
  size_t c = 16;
  while (c < static_cast<size_t>(n) * 2 + 2) c *= 2;
  return c;
}

}  // namespace

uint32_t GLYPHNAMEINDEX::Hash(const char* name) {
  // Eight bytes at a time, then a final mix.
  const size_t n = std::strlen(name);
  uint64_t h = n * 0x9E3779B97F4A7C15ull;
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t word;
    // Copying avoids unaligned reads. The result depends on the machine's byte order, so hashes
    // are not fit for storing in files.
    std::memcpy(&word, name + at, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  if (at < n) {
    uint64_t word = 0;
    for (size_t k = at; k < n; ++k) word |= uint64_t{static_cast<uint8_t>(name[k])} << (8 * (k - at));
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 32;
  h *= 0xFF51AFD7ED558CCDull;
  return static_cast<uint32_t>(h >> 32);
}

void GLYPHNAMEINDEX::Place(const GLYPHARRAY& glyphs, uint32_t hash, int32_t index, const char* name) {
  SLOT* free = nullptr;
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    SLOT& s = slots_[at];
    // An erased slot can be reused, but the probe must go on to an empty one, as the name may
    // stand further along.
    if (s.index == kErased) {
      if (!free) free = &s;
      continue;
    }
    if (s.index == kEmpty) {
      if (!free) free = &s;
      break;
    }
    if (s.hash != hash) continue;
    const char* other = NameOf(glyphs, s.index);
    if (!other || std::strcmp(other, name) != 0) continue;
    if (s.index == index) return;
    if (s.group < 0) {
      s.group = static_cast<int32_t>(groups_.size());
      groups_.emplace_back();
    }
    // With 5 in the slot, an arriving 2 takes its place and 5 moves into the set. Shared names do
    // not raise count_, which counts occupied slots.
    groups_[static_cast<size_t>(s.group)].insert(index < s.index ? std::exchange(s.index, index) : index);
    return;
  }
  if (free->index == kErased) --erased_;
  *free = {hash, index, -1};
  ++count_;
}

// The capacity must be a power of two for the mask to work. Groups are dropped and rebuilt, so old
// group numbers lose their meaning.
void GLYPHNAMEINDEX::Rehash(const GLYPHARRAY& glyphs, size_t capacity) {
  slots_.assign(capacity, SLOT{0, kEmpty, -1});
  groups_.clear();
  mask_ = static_cast<uint32_t>(capacity - 1);
  count_ = 0;
  erased_ = 0;
  for (int32_t i = 0; i < glyphs.Count(); ++i)
    if (const char* name = NameOf(glyphs, i)) Place(glyphs, Hash(name), i, name);
}

void GLYPHNAMEINDEX::Build(const GLYPHARRAY& glyphs) {
  int32_t named = 0;
  for (int32_t i = 0; i < glyphs.Count(); ++i) named += NameOf(glyphs, i) != nullptr;
  Rehash(glyphs, CapacityFor(named));
}

int32_t GLYPHNAMEINDEX::Find(const GLYPHARRAY& glyphs, const char* name) const {
  if (!name || !*name || slots_.empty()) return -1;
  const uint32_t hash = Hash(name);
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    const SLOT& s = slots_[at];
    if (s.index == kEmpty) return -1;
    if (s.hash != hash || s.index < 0) continue;
    const char* other = NameOf(glyphs, s.index);
    if (other && std::strcmp(other, name) == 0) return s.index;
  }
}

void GLYPHNAMEINDEX::Insert(const GLYPHARRAY& glyphs, int32_t index) {
  const char* name = NameOf(glyphs, index);
  if (!name) return;
  // The rebuild counts erased slots too, because probes stop only at an empty one. With 16 slots,
  // the 12th used slot still fits and the 13th triggers it. A table never built has no slots and
  // is rebuilt here as well.
  if (static_cast<size_t>(count_ + erased_ + 1) * 4 > slots_.size() * 3) {
    // The rehash takes in every named glyph of the array, this one too.
    Rehash(glyphs, CapacityFor(count_ + 1));
    return;
  }
  Place(glyphs, Hash(name), index, name);
}

// The old name is passed in because the glyph may no longer carry it; the entry is recognised by
// hash and index.
void GLYPHNAMEINDEX::Erase(int32_t index, const char* name) {
  if (!name || !*name || slots_.empty()) return;
  const uint32_t hash = Hash(name);
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    SLOT& s = slots_[at];
    if (s.index == kEmpty) return;
    if (s.index < 0 || s.hash != hash) continue;
    std::set<int32_t>* group = s.group >= 0 ? &groups_[static_cast<size_t>(s.group)] : nullptr;
    if (s.index == index) {
      if (group && !group->empty()) {
        // The next lowest index of the name takes the slot.
        s.index = *group->begin();
        group->erase(group->begin());
      } else {
        // Marked as erased, not empty: an empty slot would end the probe early for names placed
        // beyond it.
        s = {0, kErased, -1};
        --count_;
        ++erased_;
      }
      return;
    }
    // A glyph that is not the lowest of its name is found in the set, and the slot stays as it is.
    if (group && group->erase(index) != 0) return;
  }
}

std::vector<int32_t> GlyphsInNameOrder(const GLYPHARRAY& glyphs, bool notdefFirst) {
  std::vector<int32_t> order(static_cast<size_t>(glyphs.Count()));
  for (int32_t i = 0; i < glyphs.Count(); ++i) order[static_cast<size_t>(i)] = i;
  auto rank = [&](int32_t i, const char*& name) {
    name = NameOf(glyphs, i);
    if (!name) return 2;
    return notdefFirst && std::strcmp(name, ".notdef") == 0 ? 0 : 1;
  };
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const char *na, *nb;
    int ra = rank(a, na), rb = rank(b, nb);
    if (ra != rb) return ra < rb;
    // Names are compared only at rank 1, where neither is null. Equal names and unnamed glyphs
    // keep their array order through the stable sort: {"B", null, ".notdef", "A"} with notdefFirst
    // gives 2, 3, 0, 1.
    return ra == 1 && std::strcmp(na, nb) < 0;
  });
  return order;
}
