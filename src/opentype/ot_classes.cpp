// The class registry of the layout data and the generated aalt and vert features.
#include "opentype/ot_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Equal coverages hash alike: glyphs compare by name-table index only when both have one,
// and that index is always the one the table gives their name, so the names decide. The
// count and the first glyphs are enough to tell most lists apart without reading them whole.
uint64_t CoverageHash(const OT_COVERAGE& c) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(c.Count());
  for (int32_t i = 0; i < c.Count() && i < 2; ++i) {
    for (const char* p = c.glyphs.Data()[i].name; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  return h;
}

// The first sixteen bytes of a name, big-endian and zero-padded: names that differ there
// order by these numbers as strcmp orders them, so the sort seldom reads a name itself.
std::array<uint64_t, 2> NamePrefix(const char* name) {
  std::array<uint64_t, 2> v{};
  bool ended = false;
  for (int k = 0; k < 16; ++k) {
    const uint8_t c = ended ? 0 : static_cast<uint8_t>(name[k]);
    ended = ended || c == 0;
    v[static_cast<size_t>(k / 8)] = v[static_cast<size_t>(k / 8)] << 8 | c;
  }
  return v;
}

bool MergeCandidate(char firstOfName, int32_t count) {
  return (firstOfName == '_' && count > 1) || count > 5;
}

// A value per name in one open-addressed table whose keys live in a single text pool: fonts
// with thousands of classes would otherwise allocate a node and a string for every name.
template <typename Value>
class NameTable {
public:
  explicit NameTable(size_t expected) {
    size_t n = 16;
    while (n < 2 * expected) n *= 2;
    slots_.resize(n);
  }
  Value* Find(std::string_view name) {
    Slot& s = slots_[Locate(name, Hash(name))];
    return s.length == kEmpty ? nullptr : &s.value;
  }
  // The name's value, made with `initial` when the name is new.
  Value& At(std::string_view name, Value initial) {
    const uint64_t h = Hash(name);
    size_t i = Locate(name, h);
    if (slots_[i].length != kEmpty) return slots_[i].value;
    if (2 * (filled_ + 1) > slots_.size()) {
      Grow();
      i = Locate(name, h);
    }
    ++filled_;
    slots_[i] = {static_cast<uint32_t>(h), static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(name.size()),
                 initial};
    pool_.append(name);
    return slots_[i].value;
  }

private:
  static constexpr uint32_t kEmpty = ~0u;
  // Small slots: the table of a large font's names should stay in the cache.
  struct Slot {
    uint32_t hash = 0;  // the low half, which also gives the position
    uint32_t offset = 0;
    uint32_t length = kEmpty;
    Value value{};
  };
  static uint64_t Hash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return h ^ h >> 32;
  }
  size_t Locate(std::string_view name, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.length == kEmpty) return i;
      if (s.hash == static_cast<uint32_t>(h) && std::string_view(pool_).substr(s.offset, s.length) == name) return i;
    }
  }
  void Grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.length == kEmpty) continue;
      size_t i = static_cast<size_t>(s.hash) & mask;
      while (slots_[i].length != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::string pool_;
  size_t filled_ = 0;
};

// Names in use, answering "first free base, base1, base2, ..." without rescanning: a cursor
// per base, moved back when a name it passed is released.
class NameRegistry {
public:
  explicit NameRegistry(GROWARRAY<OT_CLASSRECORD>& records)
      : used_(2 * static_cast<size_t>(records.Count())), cursor_(64) {  // room for the new names too
    for (int32_t i = 0; i < records.Count(); ++i) ++used_.At(records.Data()[i].name, 0);
  }
  bool Taken(std::string_view name) {
    const int32_t* count = used_.Find(name);
    return count && *count > 0;
  }
  std::string FirstFree(const std::string& base, bool bareFirst) {
    if (bareFirst && !Taken(Clip(base))) return std::string(Clip(base));
    int64_t& cursor = cursor_.At(base, 1);
    std::string name;
    for (;; ++cursor) {
      name = base;
      name += std::to_string(cursor);
      if (!Taken(Clip(name))) break;
    }
    return std::string(Clip(name));
  }
  void Rename(OT_CLASSRECORD& record, const std::string& name) {
    Release(record.name);
    record.SetName(name.c_str());
    ++used_.At(record.name, 0);
  }

private:
  static std::string_view Clip(std::string_view s) { return s.substr(0, OT_CLASSRECORD::kNameLength); }
  void Release(std::string_view name) {
    if (--used_.At(name, 0) > 0) return;
    // Every split into a base and a number: the number is free again for that base.
    for (size_t cut = name.size(); cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1])); --cut) {
      int64_t* cursor = cursor_.Find(name.substr(0, cut - 1));
      if (!cursor) continue;
      const std::string_view digits = name.substr(cut - 1);
      if (digits[0] == '0') continue;  // numbers start at 1 and have no leading zeros
      if (digits.size() < 18) *cursor = std::min<int64_t>(*cursor, std::stoll(std::string(digits)));
    }
  }

  NameTable<int32_t> used_;
  NameTable<int64_t> cursor_;
};

// What the sort of class records orders by: glyph count, then name; the record index last
// makes every key distinct.
struct ClassKey {
  std::array<uint64_t, 2> namePrefix;
  uint32_t count;
  int32_t index;
};

// Sorts keys given in index order. A radix sort over the key bytes that differ at all keeps
// the time linear in the records; names alike in all sixteen prefix bytes are then ordered
// by the rest of the name.
void SortClassKeys(std::vector<ClassKey>& keys, const OT_CLASSRECORD* records) {
  if (keys.size() < 2) return;
  uint32_t countBits = 0;
  std::array<uint64_t, 2> prefixBits{};
  for (const ClassKey& k : keys) {
    countBits |= k.count ^ keys[0].count;
    prefixBits[0] |= k.namePrefix[0] ^ keys[0].namePrefix[0];
    prefixBits[1] |= k.namePrefix[1] ^ keys[0].namePrefix[1];
  }
  std::vector<ClassKey> spare(keys.size());
  // Least significant first: each stable pass keeps the order of the passes before.
  auto pass = [&](auto byteOf) {
    std::array<uint32_t, 257> start{};
    for (const ClassKey& k : keys) ++start[byteOf(k) + 1u];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const ClassKey& k : keys) spare[start[byteOf(k)]++] = k;
    keys.swap(spare);
  };
  for (int word = 1; word >= 0; --word)
    for (int shift = 0; shift < 64; shift += 8)
      if (prefixBits[static_cast<size_t>(word)] >> shift & 0xFF)
        pass([word, shift](const ClassKey& k) { return static_cast<uint8_t>(k.namePrefix[static_cast<size_t>(word)] >> shift); });
  for (int shift = 0; shift < 32; shift += 8)
    if (countBits >> shift & 0xFF) pass([shift](const ClassKey& k) { return static_cast<uint8_t>(k.count >> shift); });

  auto sameBucket = [](const ClassKey& a, const ClassKey& b) { return a.count == b.count && a.namePrefix == b.namePrefix; };
  for (size_t i = 0; i < keys.size();) {
    size_t end = i + 1;
    while (end < keys.size() && sameBucket(keys[i], keys[end])) ++end;
    if (end - i > 1 && (keys[i].namePrefix[1] & 0xFF))  // all run past sixteen bytes
      std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(i), keys.begin() + static_cast<std::ptrdiff_t>(end),
                       [records](const ClassKey& a, const ClassKey& b) {
                         return std::strcmp(records[a.index].name + 16, records[b.index].name + 16) < 0;
                       });
    i = end;
  }
}

// Equal coverages, read from their glyph lists directly: the coverage objects themselves
// stay out of the cache.
bool SameGlyphs(const OT_GLYPH* a, const OT_GLYPH* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!a[i].Equals(b[i])) return false;
  return true;
}

// The start of a list: enough for the lists of kerning classes, little for a long one.
void PrefetchGlyphs(const OT_GLYPH* glyphs, int32_t count) {
  if (!glyphs) return;
  const char* from = reinterpret_cast<const char*>(glyphs);
  const char* to = reinterpret_cast<const char*>(glyphs + std::min(count, 16));
  for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
}

}  // namespace

OT_CLASSRECORD OT_CLASSRECORD::Cleared() {
  OT_CLASSRECORD r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.featureIndex = -1;
  return r;
}

void OT_CLASSRECORD::SetName(const char* text) {
  std::strncpy(name, text ? text : "", kNameLength);
  name[kNameLength] = 0;
}

int32_t OT_CLASSRECORD::MarkFeature(int32_t index) {
  if (featureIndex < 0) featureIndex = index;
  return featureIndex;
}

char* OT_CLASSRECORD::ClassText() const {
  if (!coverage) return nullptr;
  std::string text = std::string(name) + ": ";
  for (int32_t i = 0; i < coverage->Count(); ++i) {
    if (i) text += ' ';
    text += coverage->glyphs.Data()[i].name;
    if (i == 0 && name[0] == '_') text += '\'';
  }
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

int32_t OT_DATA::FindClass(const char* name) const {
  if (!name) return -1;
  for (int32_t i = 0; i < classes.Count(); ++i)
    if (std::strcmp(classes.Data()[i].name, name) == 0) return i;
  return -1;
}

void OT_DATA::AddClass(OT_COVERAGE* coverage, int32_t kern) {
  if (!coverage || coverage->Count() < 2) return;
  OT_CLASSRECORD r = OT_CLASSRECORD::Cleared();
  r.coverage = coverage;
  r.useCount = coverage->Count() > 8 ? 1 : 0;
  // Large fonts register tens of thousands while read; snprintf showed in the profile.
  const char* prefix = kern ? "_kern" : "class";
  const size_t length = std::strlen(prefix);
  std::memcpy(r.name, prefix, length);
  *std::to_chars(r.name + length, r.name + sizeof r.name - 1, classes.Count()).ptr = 0;
  // Fonts register tens of thousands: grown a few at a time the list is copied over and over.
  if (classes.Count() == classes.Capacity()) classes.Reserve(std::max<int32_t>(16, classes.Count()));
  classes.Append(&r, 1);
}

int32_t OT_DATA::NameClasses() {
  // Everything the merge and the renaming read of a coverage is taken here, in one pass in
  // the records' own order: read later in sorted order, the scattered coverages would cost a
  // cache miss each on large fonts. The keys, hashes, glyph lists and first glyph names wait
  // in small arrays by record index.
  const int32_t classCount = classes.Count();
  OT_CLASSRECORD* records = classes.Data();
  const auto n = static_cast<size_t>(classCount);
  std::vector<ClassKey> keys;
  std::vector<uint64_t> hashes;
  std::vector<const OT_GLYPH*> glyphLists;
  std::vector<int32_t> counts;  // -1 without a coverage
  std::vector<uint32_t> firstGlyph;  // offset in firstGlyphs, or kNoGlyph
  std::string firstGlyphs;
  constexpr uint32_t kNoGlyph = ~0u;
  keys.reserve(n);
  hashes.reserve(n);
  glyphLists.reserve(n);
  counts.reserve(n);
  firstGlyph.reserve(n);
  for (int32_t i = 0; i < classCount; ++i) {
    // The coverages lie apart from their records: ask for later ones while this one is read.
    if (i + 16 < classCount) {
      if (const OT_COVERAGE* ahead = records[i + 16].coverage) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(&ahead->glyphs);
      }
    }
    if (i + 8 < classCount) {
      if (const OT_COVERAGE* ahead = records[i + 8].coverage; ahead && ahead->Count() > 0)
        __builtin_prefetch(ahead->glyphs.Data());
    }
    const OT_CLASSRECORD& r = records[i];
    const int32_t count = r.coverage ? r.coverage->Count() : 0;
    keys.push_back({NamePrefix(r.name), static_cast<uint32_t>(count), i});
    hashes.push_back(r.coverage ? CoverageHash(*r.coverage) : 0);
    glyphLists.push_back(r.coverage ? r.coverage->glyphs.Data() : nullptr);
    counts.push_back(r.coverage ? count : -1);
    if (count > 0) {
      const char* name = r.coverage->glyphs.Data()[0].name;
      firstGlyph.push_back(static_cast<uint32_t>(firstGlyphs.size()));
      firstGlyphs.append(name, strnlen(name, sizeof OT_GLYPH::name));
      firstGlyphs.push_back('\0');
    } else {
      firstGlyph.push_back(kNoGlyph);
    }
  }
  SortClassKeys(keys, records);

  // Each record joins the earliest kept candidate with an equal coverage, else is kept. The
  // candidates of one hash are chained in the order they were kept, from an open-addressed
  // table: a map of small vectors costs an allocation per hash.
  std::vector<int32_t> kept;  // record indices
  kept.reserve(keys.size());
  std::vector<int32_t> joined(keys.size(), -1);  // by record: the kept position it joined
  struct Chain {
    uint64_t hash;
    int32_t head = -1, tail = -1;  // kept positions
  };
  size_t slots = 16;
  while (slots < 2 * keys.size()) slots *= 2;
  std::vector<Chain> table(slots);
  std::vector<int32_t> nextInChain(keys.size(), -1);
  auto slotOf = [&](uint64_t hash) {
    size_t s = static_cast<size_t>(hash ^ hash >> 29) & (slots - 1);
    while (table[s].head >= 0 && table[s].hash != hash) s = (s + 1) & (slots - 1);
    return s;
  };
  // The position each glyph list joined, or was kept at as a candidate: a list that thousands
  // of records share is compared once, not once for each of them.
  std::vector<std::pair<const OT_GLYPH*, int32_t>> listPositions(slots, {nullptr, -1});
  auto listSlot = [&](const OT_GLYPH* list) {
    size_t s = static_cast<size_t>(reinterpret_cast<uintptr_t>(list) / alignof(OT_GLYPH) * 0x9E3779B97F4A7C15ull >> 32) &
               (slots - 1);
    while (listPositions[s].first && listPositions[s].first != list) s = (s + 1) & (slots - 1);
    return s;
  };
  constexpr size_t kAhead = 6;
  for (size_t at = 0; at < keys.size(); ++at) {
    // The glyph lists compared next lie anywhere: fetch them a few records early.
    if (at + kAhead < keys.size()) {
      const ClassKey& ahead = keys[at + kAhead];
      const auto index = static_cast<size_t>(ahead.index);
      if (counts[index] > 0) {
        PrefetchGlyphs(glyphLists[index], counts[index]);
        const size_t s = slotOf(hashes[index]);
        if (table[s].head >= 0) {
          const auto candidate = static_cast<size_t>(kept[static_cast<size_t>(table[s].head)]);
          PrefetchGlyphs(glyphLists[candidate], counts[candidate]);
        }
      }
    }
    const ClassKey& k = keys[at];
    const auto index = static_cast<size_t>(k.index);
    const int32_t count = counts[index];
    const bool present = count >= 0;
    size_t slot = 0;
    const OT_GLYPH* list = glyphLists[index];
    const size_t listAt = list ? listSlot(list) : 0;
    if (present) {
      if (list && listPositions[listAt].first) {
        joined[index] = listPositions[listAt].second;
        continue;
      }
      slot = slotOf(hashes[index]);
      int32_t j = table[slot].head;
      auto equal = [&](int32_t position) {
        const auto candidate = static_cast<size_t>(kept[static_cast<size_t>(position)]);
        return counts[candidate] == count && SameGlyphs(glyphLists[candidate], glyphLists[index], count);
      };
      while (j >= 0 && !equal(j)) j = nextInChain[static_cast<size_t>(j)];
      if (j >= 0) {
        joined[index] = j;
        if (list) listPositions[listAt] = {list, j};
        continue;
      }
    }
    const int32_t position = static_cast<int32_t>(kept.size());
    if (present && MergeCandidate(static_cast<char>(k.namePrefix[0] >> 56), count)) {
      Chain& chain = table[slot];
      if (chain.head < 0) {
        chain.hash = hashes[index];
        chain.head = position;
      } else {
        nextInChain[static_cast<size_t>(chain.tail)] = position;
      }
      chain.tail = position;
      if (list) listPositions[listAt] = {list, position};
    }
    kept.push_back(k.index);
  }
  // Written back in the records' order, which is near the coverages' own. A coverage shared
  // by two joined records is told the same position by both.
  for (int32_t i = 0; i < classCount; ++i) {
    const int32_t j = joined[static_cast<size_t>(i)];
    if (j < 0) continue;
    records[i].coverage->classIndex = j;
    ++records[kept[static_cast<size_t>(j)]].useCount;
  }
  std::vector<const char*> keptFirstGlyph;
  keptFirstGlyph.reserve(kept.size());
  for (int32_t index : kept) {
    const uint32_t offset = firstGlyph[static_cast<size_t>(index)];
    keptFirstGlyph.push_back(offset == kNoGlyph ? nullptr : firstGlyphs.data() + offset);
  }
  // The kept records move once, straight into their new places.
  GROWARRAY<OT_CLASSRECORD> unsorted(std::move(classes));
  classes.Reserve(static_cast<int32_t>(kept.size()));
  for (int32_t index : kept) classes.Append(&unsorted.Data()[index], 1);
  unsorted.Clear();

  NameRegistry names(classes);
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const char* first = keptFirstGlyph[static_cast<size_t>(i)];
    if (!first || !*first) continue;
    OT_CLASSRECORD& r = classes.Data()[i];
    if (StartsWith(r.name, "_kern")) names.Rename(r, names.FirstFree(std::string("_") + first, true));
  }

  for (int32_t i = 0; i < classes.Count(); ++i) {
    OT_CLASSRECORD& r = classes.Data()[i];
    if (r.useCount > 0 && r.coverage && r.coverage->classIndex < 0) r.coverage->classIndex = i;
  }

  // A class takes the first feature that reaches it, so a subtable met again marks nothing:
  // each is marked once, though features by the hundred may list a lookup of thousands.
  try {
    WALK paid(*this);
    NAMINGWALK walk(*this);
    for (int32_t f = 0; f < features.Count(); ++f) {
      const OT_FEATURE* feature = FeatureAt(f);
      if (!feature) continue;
      EachLookupOf(*feature, [&](const OT_LOOKUP& lookup) {
        walk.EachFirst(lookup, [&](OT_LOOKUP_SUBTABLE* subtable) {
          SpendOnWalk(1);
          subtable->MarkClasses(this, f);
        });
      });
    }
  } catch (const OT_EXCEPTION& e) {
    return e.Code();
  }

  for (int32_t i = 0; i < classes.Count(); ++i) {
    OT_CLASSRECORD& r = classes.Data()[i];
    if (r.featureIndex < 0 || !StartsWith(r.name, "class")) continue;
    const OT_FEATURE* feature = FeatureAt(r.featureIndex);
    if (!feature || !feature->tag.bytes[0]) continue;
    names.Rename(r, names.FirstFree(OT_TAG::ToString(feature->tag), false));
  }
  return 0;
}

OT_DATA::NAMINGWALK::NAMINGWALK(OT_DATA& data) : data_(data) { ++data_.namingWalks_; }

OT_DATA::NAMINGWALK::~NAMINGWALK() {
  if (--data_.namingWalks_ == 0) {
    data_.namedSubtables_.clear();
    data_.namedLookups_.clear();
  }
}

void OT_DATA::MakeGlyphNames(FONT* font) {
  NAMINGWALK walk(*this);
  for (int32_t f = 0; f < features.Count(); ++f) {
    const OT_FEATURE* feature = FeatureAt(f);
    if (!feature || !feature->tag.TextEquals("aalt") || feature->languages.Count() == 0) continue;
    const std::string tag = OT_TAG::ToString(feature->tag);
    for (int32_t k = 0; k < feature->lookups.Count(); ++k) {
      OT_LOOKUP* lookup = LookupAt(feature->lookups.Data()[k]);
      if (!lookup || lookup->tableKind != OT_LOOKUP::kSubstitution) continue;
      walk.EachFirst(*lookup, [&](OT_LOOKUP_SUBTABLE* subtable) { subtable->MakeNames(this, tag.c_str(), font); });
    }
  }
  for (int32_t l = 0; l < lookups.Count(); ++l) {
    OT_LOOKUP* lookup = LookupAt(l);
    if (!lookup) continue;
    for (int32_t s = 0; s < lookup->subtables.Count(); ++s)
      if (OT_LOOKUP_SUBTABLE* subtable = lookup->SubtableAt(s)) subtable->ResolveGlyphs(font);
  }
}

// Deletes the feature and keeps the languages' indices pointing at the same features.
void OT_DATA::RemoveFeature(int32_t index) {
  delete FeatureAt(index);
  features.RemoveRange(index, 1, 0);
  auto renumber = [index](OT_LANGUAGE* language) {
    if (!language) return;
    for (int32_t k = language->features.Count() - 1; k >= 0; --k) {
      int32_t& f = language->features.Data()[k];
      if (f == index) language->features.RemoveRange(k, 1, 0);
      else if (f > index) --f;
    }
    if (language->requiredFeature == index) language->requiredFeature = -1;
    else if (language->requiredFeature > index) --language->requiredFeature;
  };
  for (int32_t s = 0; s < scripts.Count(); ++s) {
    OT_SCRIPT* script = ScriptAt(s);
    if (!script) continue;
    renumber(script->defaultLanguage);
    for (int32_t l = 0; l < script->languages.Count(); ++l) renumber(script->languages.Data()[l]);
  }
}

void OT_DATA::MakeAaltFeature() {
  if (features.Count() == 0) return;
  std::vector<const OT_FEATURE*> kept;
  // By tag: a search of kept would cost features by the thousand their square.
  std::unordered_set<uint32_t> keptTags;
  for (int32_t f = 0; f < features.Count(); ++f) {
    const OT_FEATURE* feature = FeatureAt(f);
    if (!feature || feature->tag.TextEquals("aalt") || feature->languages.Count() == 0 ||
        feature->lookups.Count() == 0)
      continue;
    bool alternates = true;
    for (int32_t k = 0; k < feature->lookups.Count() && alternates; ++k) {
      const OT_LOOKUP* lookup = LookupAt(feature->lookups.Data()[k]);
      alternates = lookup && lookup->tableKind == OT_LOOKUP::kSubstitution && lookup->lookupType != 2 &&
                   lookup->lookupType != 4;
    }
    if (!alternates) continue;
    if (keptTags.insert(feature->tag.Value()).second) kept.push_back(feature);
  }
  if (kept.empty()) {
    if (const int32_t info = FindFeatureInfo("aalt"); info >= 0) {
      delete FeatureInfoAt(info);
      featureInfos.RemoveRange(info, 1, 0);
    }
    if (const int32_t feature = FindFeature("aalt"); feature >= 0) RemoveFeature(feature);
    return;
  }
  int32_t at = FindFeatureInfo("aalt");
  if (at < 0) at = AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("aalt")));
  std::string text = "feature aalt{\n";
  for (const OT_FEATURE* feature : kept) text += std::string("  feature ") + OT_TAG::ToString(feature->tag) + ";\n";
  text += "} aalt;\n";
  OT_FEATURE_INFO* info = FeatureInfoAt(at);
  info->SetName(text.c_str());
  OT_FEATURE_INFO** list = featureInfos.Data();
  std::rotate(list, list + at, list + at + 1);
}

void OT_DATA::MakeVertFeature(FONT* glyphFont, GROWARRAY<OT_GLYPHPAIR>* pairs) {
  if (!pairs || pairs->Count() == 0 || FindFeatureInfo("vert") >= 0) return;
  std::string text = "feature vert {\n # vertical substitutions\n";
  for (int32_t i = 0; i < pairs->Count(); ++i) {
    const OT_GLYPHPAIR& p = pairs->Data()[i];
    if (p.horizontal == 0xFFFF || p.vertical == 0xFFFF || p.horizontal == p.vertical) continue;
    OT_GLYPH h, v;
    h.FromFont(glyphFont, p.horizontal);
    v.FromFont(glyphFont, p.vertical);
    text += std::string("    sub ") + h.name + " by " + v.name + ";\n";
  }
  text += "} vert;\n";
  AddFeatureInfo(new OT_FEATURE_INFO(OT_TAG("vert"), text.c_str()));
}
