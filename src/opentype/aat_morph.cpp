/*
 * Reads the AAT 'mort' and 'morx' tables, reports the substitutions and ligatures they describe
 * through replaceable hooks, and writes such tables back to bytes. CMORPH owns chains, a chain
 * owns its feature entries and subtables, and Read, Process, HasContent and Compile go down that
 * tree. Process lists a type 4 subtable with WalkLookup, while for type 2 it searches the
 * subtable's state machine for glyph strings that end in a ligature. The hooks, the dump file and
 * the dump font are shared by all CMORPH objects. Constructing a CMORPH resets the hooks to the
 * printing ones, so a caller's own hooks must be set after construction and before Process.
 */
#include "opentype/aat_morph.h"

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstring>

namespace {

// Null means stdout. The FILE is borrowed: nothing here closes it.
FILE* dumpFile = nullptr;
MORPH_HOOKS hooks{};

FILE* DumpOut() { return dumpFile ? dumpFile : stdout; }

// Big-endian reads that answer false outside the block instead of reading there.
class ByteSpan {
public:
  ByteSpan() = default;
  ByteSpan(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  bool U8(uint64_t at, uint8_t& v) const {
    if (at >= size_) return false;
    v = data_[at];
    return true;
  }
  // v is left untouched on failure, which is what lets U16Or0 answer 0. Offsets are 64-bit so that
  // sums of 32-bit table fields do not wrap before the check.
  bool U16(uint64_t at, uint16_t& v) const {
    if (at + 2 > size_) return false;
    v = static_cast<uint16_t>((data_[at] << 8) | data_[at + 1]);
    return true;
  }
  bool U32(uint64_t at, uint32_t& v) const {
    if (at + 4 > size_) return false;
    v = (uint32_t{data_[at]} << 24) | (uint32_t{data_[at + 1]} << 16) | (uint32_t{data_[at + 2]} << 8) | data_[at + 3];
    return true;
  }
  uint16_t U16Or0(uint64_t at) const {
    uint16_t v = 0;
    U16(at, v);
    return v;
  }
  uint32_t U32Or0(uint64_t at) const {
    uint32_t v = 0;
    U32(at, v);
    return v;
  }
  // An offset past the end gives an empty span, so each later read through it fails instead of
  // needing its own check.
  ByteSpan From(uint64_t offset) const {
    return offset <= size_ ? ByteSpan(data_ + offset, size_ - offset) : ByteSpan();
  }
  uint64_t Size() const { return size_; }

private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Both writers keep the low bits only, so a caller must check beforehand that a length or count
// fits its field.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v);
}

// --- the printing hooks ---

const FONT* dumpFont = nullptr;

void PrintSubstitution(uint16_t glyph, uint16_t substitute, void*) {
  std::fprintf(DumpOut(), " %i(%s) => %i(%s)\n", glyph, MorphGlyphName(dumpFont, glyph), substitute,
               MorphGlyphName(dumpFont, substitute));
}

// The component list ends at the first 0, so glyph 0 can never be one of its members. The walks
// keep it out of their candidates for this reason.
void PrintLigature(const uint16_t* components, uint16_t ligature, void*) {
  for (const uint16_t* c = components; *c; ++c) std::fprintf(DumpOut(), "%i(%s) ", *c, MorphGlyphName(dumpFont, *c));
  std::fprintf(DumpOut(), "=> %i(%s)\n", ligature, MorphGlyphName(dumpFont, ligature));
}

// marks runs parallel to components. A glyph that the ligature actions consumed is printed with an
// apostrophe, the others are context only.
void PrintMarkedLigature(const uint16_t* components, const char* marks, uint16_t ligature, void*) {
  for (int32_t i = 0; components[i]; ++i)
    std::fprintf(DumpOut(), "%i(%s%s) ", components[i], MorphGlyphName(dumpFont, components[i]), marks[i] ? "'" : "");
  std::fprintf(DumpOut(), "=> %i(%s)\n", ligature, MorphGlyphName(dumpFont, ligature));
}

// A result of 0 lets the chain process the subtable; anything else makes it skip the subtable and
// its end hook.
int32_t DefaultBegin(uint16_t, uint16_t, uint32_t, int32_t, void*) { return 0; }
void DefaultEnd(void*) {}

// Printing of headers and features hangs on this one hook: a caller that installs its own
// OnSubstitution silences them. Ligatures still print until OnLigature and OnMarkedLigature are
// replaced too.
bool DumpMode() { return hooks.OnSubstitution == PrintSubstitution; }

// --- the feature map ---

constexpr AatFeatureMap Entry(uint16_t type, uint16_t setting, const char* tag) {
  return {type, setting, {tag[0], tag[1], tag[2], tag[3], 0}, 0, 0};
}

struct FeatureTable {
  // Sized exactly: 16 entries before the loop, 2 x 21 in it and 18 after it make 76, and the empty
  // entry that ends the list is the 77th. A new add call needs a larger array.
  AatFeatureMap entries[77];
  int32_t count = 0;

  // Order matters, because the searches take the first match. Type 1 setting 4 answers "dlig" and
  // never "hlig" or "alig", and the tag "fwid" answers type 22 setting 3 rather than 25 or 103.
  FeatureTable() {
    auto add = [&](uint16_t type, uint16_t setting, const char* tag) { entries[count++] = Entry(type, setting, tag); };
    add(1, 0, "rlig");
    add(1, 2, "liga");
    add(1, 4, "dlig");
    add(1, 4, "hlig");
    add(1, 4, "alig");
    add(2, 2, "isol");
    add(3, 4, "smcp");
    add(4, 0, "vrt2");
    add(4, 0, "vkna");
    add(6, 0, "tnum");
    add(10, 1, "sups");
    add(10, 3, "sups");
    add(10, 2, "subs");
    add(11, 1, "frac");
    add(14, 4, "zero");
    add(16, 1, "ornm");
    for (uint16_t type : {17, 18})
      for (uint16_t s = 0; s <= 20; ++s) {
        add(type, s, "ss  ");
        // The last two characters of the tag stay blank for these entries; numbered sets them
        // apart from the entries with a complete tag.
        entries[count - 1].numbered = 1;
      }
    add(20, 0, "trad");
    add(20, 0, "tnam");
    add(20, 1, "smpl");
    add(20, 2, "jp78");
    add(20, 3, "jp83");
    add(20, 4, "jp90");
    add(21, 0, "onum");
    add(22, 0, "pwid");
    add(22, 2, "hwid");
    add(22, 3, "fwid");
    add(25, 0, "fwid");
    add(25, 1, "pwid");
    add(26, 0, "fwid");
    add(26, 1, "pwid");
    add(27, 0, "ccmp");
    add(103, 0, "hwid");
    add(103, 1, "pwid");
    add(103, 3, "fwid");
    entries[count] = AatFeatureMap{};
  }
};

const FeatureTable& Features() {
  // Built on first use and shared from then on, so the pointers that Entries and FindTag hand out
  // stay valid until the program ends.
  static const FeatureTable table;
  return table;
}

}  // namespace

MORPH_HOOKS& MorphHooks() { return hooks; }

// Leaves morphFlags alone; CMORPH::Read sets those.
void ResetMorphHooks(void* user) {
  hooks.user = user;
  hooks.OnSubstitution = PrintSubstitution;
  hooks.OnLigature = PrintLigature;
  hooks.OnMarkedLigature = PrintMarkedLigature;
  hooks.OnFeatureBegin = DefaultBegin;
  hooks.OnFeatureEnd = DefaultEnd;
}

void SetMorphDumpFile(FILE* file) { dumpFile = file; }

const AatFeatureMap* AatFeatureMap::Entries() { return Features().entries; }
int32_t AatFeatureMap::Count() { return Features().count; }

int32_t AatFeatureMap::FindIndex(uint16_t type, uint16_t setting) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Entries()[i].featureType == type && Entries()[i].featureSetting == setting) return i;
  return -1;
}

const char* AatFeatureMap::FindTag(uint16_t type, uint16_t setting) {
  const int32_t i = FindIndex(type, setting);
  return i < 0 ? nullptr : Entries()[i].tag;
}

// Compares four characters, so tag must hold at least that many or end earlier with a 0. Both
// results are 0 when the tag is null or not in the map.
bool AatFeatureMap::FindSetting(const char* tag, uint16_t* type, uint16_t* setting) {
  *type = *setting = 0;
  for (int32_t i = 0; tag && i < Count(); ++i)
    if (std::strncmp(Entries()[i].tag, tag, 4) == 0) {
      *type = Entries()[i].featureType;
      *setting = Entries()[i].featureSetting;
      return true;
    }
  return false;
}

// Never answers null, so the result can go straight to a %s: a missing font, a missing glyph and a
// glyph without a name each have their own text.
const char* MorphGlyphName(const FONT* font, int32_t glyph) {
  if (!font) return "???NO FONT???";
  const GLYPH* g = font->GetGlyph(glyph);
  if (!g) return "???ORPHAN???";
  return g->Name() ? g->Name() : "";
}

const char* MorphGlyphName(const CMORPH* morph, int32_t glyph) { return MorphGlyphName(morph ? morph->font : nullptr, glyph); }

// Tells whether the state path S[0..n] has begun to repeat itself. It compares the last L states
// with every earlier run of L states that does not overlap them, for L from 2 up to half the path.
// With n = 3 and states 0 5 0 5, L = 2 and s = 2 match 5 with 5 and 0 with 0, so it is a cycle.
// Paths with n below 3 are too short to hold two such runs.
bool MorphIsCycle(const uint16_t* S, int32_t n) {
  const int32_t half = (n + 1) / 2;
  if (half < 2) return false;
  // From the seventh step on, coming back to state 0 counts as a cycle even without a repeated
  // run.
  if (n >= 7 && S[n] == 0) return true;
  for (int32_t L = 2; L <= half; ++L)
    for (int32_t s = L; n - L - s + 1 >= 0; ++s) {
      bool same = true;
      for (int32_t j = 0; j < L && same; ++j) same = S[n - j] == S[n - j - s];
      if (same) return true;
    }
  return false;
}

// --- feature entries ---

int32_t CMORPH_CHAIN_FEATURE::Read(const uint8_t* data, int64_t size) {
  if (size < 12) return -1;
  ByteSpan b(data, static_cast<uint64_t>(size));
  featureType = b.U16Or0(0);
  featureSetting = b.U16Or0(2);
  enableFlags = b.U32Or0(4);
  disableFlags = b.U32Or0(8);
  return 12;
}

void CMORPH_CHAIN_FEATURE::Dump(FILE* out, int32_t index) const {
  if (!DumpMode()) return;
  std::fprintf(out, "%2d ", index);
  std::fprintf(out, "type: %.8X, select: %.8X, enable: %.8X, disable: %.8X\n", featureType, featureSetting,
               enableFlags, disableFlags);
}

// --- subtables ---

CMORPH_CHAIN_SUBTABLE::~CMORPH_CHAIN_SUBTABLE() {
  for (stPair* p : pairs) delete p;
  for (stLigature* l : ligatures) delete l;
}

// Returns the subtable's whole length so that the chain can step to the next one, while data gets
// only the body after the header. A cut header reads as length 0 and is refused by the same test
// as a length without a body.
int32_t CMORPH_CHAIN_SUBTABLE::Read(const uint8_t* bytes, int64_t size) {
  ByteSpan b(bytes, static_cast<uint64_t>(std::max<int64_t>(size, 0)));
  const uint32_t header = isMorx ? 12 : 8;
  const uint32_t length = isMorx ? b.U32Or0(0) : b.U16Or0(0);
  rawCoverage = isMorx ? b.U32Or0(4) : b.U16Or0(2);
  const uint32_t flags = b.U32Or0(isMorx ? 8 : 4);
  if (static_cast<int64_t>(length) > size || length <= header) return -1;
  subFeatureFlags = flags;
  // Both forms end up with the 'morx' layout: the three top bits of the 16-bit coverage move to
  // bits 29-31 and the type stays at the bottom. A 'mort' value of 0x4004 becomes 0x40000004, so
  // the direction test in the chain works for either form.
  coverage = isMorx ? rawCoverage : ((rawCoverage & 0xE000) << 16) | (rawCoverage & 0xF);
  data.assign(bytes + header, bytes + length);
  return static_cast<int32_t>(length);
}

// Looks at the lists that AddPair and AddLigature fill. Read fills data but neither list, so
// reading a subtable does not give it content in this sense.
bool CMORPH_CHAIN_SUBTABLE::HasContent() const {
  switch (coverage & 0xFF) {
    case 2: return ligatures.Count() > 0;
    case 4: return pairs.Count() > 0;
    default: return false;
  }
}

// The inverse of the mapping in Read: 0x40000004 is stored as 0x4004 for 'mort'. The type must be
// set before AddPair or AddLigature, which ignore calls that do not match it.
void CMORPH_CHAIN_SUBTABLE::SetCoverage(uint32_t value) {
  coverage = value;
  rawCoverage = isMorx ? value : ((value >> 16) & 0xE000) | (value & 0xF);
}

void CMORPH_CHAIN_SUBTABLE::AddPair(uint16_t glyph, uint16_t substitute) {
  if ((coverage & 0xFF) != 4) return;
  pairs.Append(new stPair{glyph, substitute});
}

// components ends with a 0, which is counted off but not copied; from then on componentCount is
// the only record of the length. The caller keeps its own array.
void CMORPH_CHAIN_SUBTABLE::AddLigature(const uint16_t* components, uint16_t ligature) {
  if ((coverage & 0xFF) != 2 || !components) return;
  auto* l = new stLigature{};
  while (components[l->componentCount]) ++l->componentCount;
  l->components.reset(new uint16_t[l->componentCount]);
  std::copy(components, components + l->componentCount, l->components.get());
  l->ligature = ligature;
  ligatures.Append(l);
}

// Returns -1 for any type but 2 and 4; the chain does not look at the result and goes on with the
// next subtable.
int32_t CMORPH_CHAIN_SUBTABLE::Process() {
  FILE* out = DumpOut();
  if (DumpMode()) {
    if (isMorx) std::fprintf(out, "Coverage: %.8X, flags: %.8X\n", coverage, subFeatureFlags);
    else std::fprintf(out, "Coverage: %i, flags: %.8X\n", coverage & 0xFF, subFeatureFlags);
  }
  int32_t result = 0;
  if (Type() == 2) {
    result = WalkLigatures();
  } else if (Type() == 4) {
    if (DumpMode()) std::fprintf(out, "Format: %i\n", ByteSpan(data.data(), data.size()).U16Or0(0));
    result = WalkLookup(0, hooks.OnSubstitution, hooks.user);
  } else {
    result = -1;
  }
  if (DumpMode()) std::fprintf(out, "\n");
  return result;
}

// Reports each glyph and value of an AAT lookup table at offset in data. It serves both the type 4
// substitutions and the class table of a 'morx' ligature subtable, which is why the callback is a
// parameter. A table that is cut short reports what came before the cut, and the result is 0 in
// every case.
int32_t CMORPH_CHAIN_SUBTABLE::WalkLookup(uint32_t offset, MORPH_LOOKUP_CALLBACK callback, void* user) const {
  const ByteSpan t = ByteSpan(data.data(), data.size()).From(offset);
  uint16_t format;
  if (!callback || !t.U16(0, format)) return 0;
  // Segments may overlap; a hostile table could otherwise report billions of glyphs.
  int64_t budget = 2 * 65536;
  auto report = [&](uint32_t glyph, uint16_t value) {
    if (--budget < 0) return false;
    callback(static_cast<uint16_t>(glyph), value, user);
    return true;
  };
  // Meaningful for formats 2, 4 and 6, whose units start at byte 12, after the format and the five
  // 16-bit fields of the search header. Format 8 reads the same position as its glyph count.
  const uint16_t nUnits = t.U16Or0(4);
  switch (format) {
    case 0: {
      // Format 0 has one value per glyph and no count of its own, so the font supplies it; without
      // a font nothing is reported.
      const int32_t n = font ? font->GlyphCount() : 0;
      for (int32_t g = 0; g < n && g < 65536; ++g) {
        uint16_t v;
        if (!t.U16(2 + 2 * uint64_t(g), v)) break;
        if (v != 0 && !report(static_cast<uint32_t>(g), v)) break;
      }
      break;
    }
    case 2:
    case 4:
      for (uint32_t u = 0; u < nUnits; ++u) {
        uint16_t last, first, value;
        const uint64_t at = 12 + 6 * uint64_t{u};
        if (!t.U16(at, last) || !t.U16(at + 2, first) || !t.U16(at + 4, value)) break;
        bool go = true;
        // g is wider than the 16-bit last, so a segment that ends at 0xFFFF still ends the loop
        // instead of wrapping to 0.
        for (uint32_t g = first; g <= last && go; ++g) {
          uint16_t v = value;
          // In format 4 the unit's value is an offset from the start of the lookup to the
          // segment's own array. With first = 10 and an offset of 40, glyph 12 has its value at
          // byte 44. An array that runs out ends this segment only, while a spent budget ends the
          // whole walk.
          if (format == 4 && !t.U16(uint64_t{value} + 2 * uint64_t{g - first}, v)) break;
          go = report(g, v);
        }
        if (!go) break;
      }
      break;
    case 6:
      for (uint32_t u = 0; u < nUnits; ++u) {
        uint16_t glyph, value;
        if (!t.U16(12 + 4 * uint64_t{u}, glyph) || !t.U16(14 + 4 * uint64_t{u}, value) || !report(glyph, value)) break;
      }
      break;
    case 8: {
      // Format 8 is a trimmed array: value i belongs to glyph first + i. As in format 0, a value
      // of 0 reports nothing.
      const uint16_t first = t.U16Or0(2);
      const uint16_t count = t.U16Or0(4);
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t v;
        if (!t.U16(6 + 2 * uint64_t{i}, v)) break;
        if (v != 0 && !report(first + i, v)) break;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// Writes a format 6 lookup, one glyph and substitute per unit. The stable sort keeps pairs for the
// same glyph in the order they were added. Compile calls this only when there is at least one
// pair.
std::vector<uint8_t> CMORPH_CHAIN_SUBTABLE::CompileLookup() const {
  std::vector<stPair> sorted;
  for (const stPair* p : pairs) sorted.push_back(*p);
  // A bisected table: units out of order would hide glyphs from the search.
  std::stable_sort(sorted.begin(), sorted.end(), [](const stPair& a, const stPair& b) { return a.glyph < b.glyph; });
  const uint32_t n = static_cast<uint32_t>(sorted.size());
  uint32_t searchRange = 4, entrySelector = 0;
  // Ends with searchRange at 4 bytes times the largest power of two not above n. For 5 pairs it
  // goes 4, 8, 16 and stops as 32 exceeds 20, giving entrySelector 2 and a range shift of 20 - 16
  // = 4.
  while (searchRange * 2 <= 4 * n) {
    searchRange *= 2;
    ++entrySelector;
  }
  std::vector<uint8_t> out;
  out.reserve(4 * n + 16);
  for (uint32_t v : {6u, 4u, n, searchRange, entrySelector, (4 * n - searchRange) & 0xFFFF}) Put16(out, v);
  for (const stPair& p : sorted) {
    Put16(out, p.glyph);
    Put16(out, p.substitute);
  }
  // The closing unit with glyph 0xFFFF is not counted in n.
  Put16(out, 0xFFFF);
  Put16(out, 0);
  return out;
}

// Rebuilds data from the list of pairs and returns its length. The result includes the subtable
// header, whereas Read leaves only the body in data; the chain copies it whole into its image. A
// return of 0 makes the chain's Compile give up as well.
int32_t CMORPH_CHAIN_SUBTABLE::Compile() {
  std::vector<uint8_t> body;
  if (Type() == 4 && pairs.Count() > 0) body = CompileLookup();
  else if (Type() == 2) CompileLigatures();
  data.clear();
  if (body.empty()) return 0;
  const uint32_t length = static_cast<uint32_t>(body.size()) + (isMorx ? 12 : 8);
  if (isMorx) {
    Put32(data, length);
    Put32(data, rawCoverage);
  } else {
    // The 'mort' length field has 16 bits, so a longer subtable cannot be written in that form.
    if (length > 0xFFFF) return 0;
    Put16(data, length);
    Put16(data, rawCoverage);
  }
  Put32(data, subFeatureFlags);
  data.insert(data.end(), body.begin(), body.end());
  return static_cast<int32_t>(data.size());
}

// --- the ligature walks ---

namespace {

struct MorphEntry {
  // The 'mort' form stores a byte offset here; CollectRows converts it, so the search treats both
  // forms alike.
  uint16_t newState;  // a state number
  uint16_t flags;
  uint16_t action;    // 'morx': ligActionIndex; 'mort': the action list's offset
};

// What both forms share once their tables are parsed into host order.
class LigatureWalk {
public:
  LigatureWalk(CMORPH_CHAIN_SUBTABLE& subtable, int32_t depthLimit) : subtable_(subtable), depthLimit_(depthLimit) {
    // Points into the subtable's own bytes, so data must not change while a walk runs, not even
    // from a hook.
    body_ = ByteSpan(subtable.data.data(), subtable.data.size());
  }
  virtual ~LigatureWalk() = default;

  // Starts in state 0 with an empty path. Prepare must have run first: without candidates the
  // search ends at once.
  void Run() {
    subtable_.walkSteps = 0;
    uint16_t glyphs[16] = {};
    uint16_t states[16] = {0, 0xFFFF};
    Explore(glyphs, states, 1);
  }

protected:
  // The entry for a state and a glyph, null for none.
  const MorphEntry* EntryFor(int32_t state, uint16_t glyph) const {
    const int32_t cls = ClassOf(glyph);
    // Classes 0 to 3 are the predefined ones of AAT state tables, such as end of text and out of
    // bounds, and stand for no particular glyph of a ligature.
    if (cls < 4 || cls >= nClasses_ || state < 0 || state >= static_cast<int32_t>(rows_.size())) return nullptr;
    const int32_t index = rows_[static_cast<size_t>(state)][static_cast<size_t>(cls)];
    return index >= 0 && index < static_cast<int32_t>(entries_.size()) ? &entries_[static_cast<size_t>(index)] : nullptr;
  }
  virtual int32_t ClassOf(uint16_t glyph) const = 0;
  virtual bool Follows(const MorphEntry& e) const = 0;
  virtual bool Acts(const MorphEntry& e) const = 0;
  // The ligature of the k glyphs of the path; false when the tables do not hold it.
  virtual bool ComputeLigature(const MorphEntry& e, const uint16_t* glyphs, int32_t k, char* marks, uint16_t* ligature) const = 0;

  // One row per state: entry indices by class, -1 where the row runs out.
  void CollectRows(uint64_t stateArrayOffset, uint64_t rowBytes, bool byteIndices,
                   int32_t (*stateOf)(const LigatureWalk&, uint16_t), uint64_t entryTableOffset, uint64_t entrySize) {
    // The table does not say how many states it has, so the bound grows as entries are found. If
    // the row of state 0 leads to an entry with newState 5, the loop goes on at least to row 5. It
    // stops at the first row that does not fit the body, and EntryFor answers null for states
    // beyond it.
    int32_t maxState = 0;
    for (int32_t s = 0; s <= maxState; ++s) {
      const uint64_t at = stateArrayOffset + uint64_t(s) * rowBytes;
      if (at + rowBytes > body_.Size()) break;
      std::vector<int32_t> row(static_cast<size_t>(nClasses_));
      for (int32_t c = 0; c < nClasses_; ++c) {
        uint8_t b8 = 0;
        uint16_t b16 = 0;
        const int32_t index = byteIndices ? (body_.U8(at + uint64_t(c), b8), b8) : (body_.U16(at + 2 * uint64_t(c), b16), b16);
        row[static_cast<size_t>(c)] = index;
        // Entries are parsed in order up to the highest index seen, each once however many cells
        // name it. One past the end of the body stops the parsing, and cells that name it or later
        // ones lead nowhere.
        while (static_cast<int32_t>(entries_.size()) <= index) {
          const uint64_t e = entryTableOffset + entries_.size() * entrySize;
          MorphEntry entry{};
          uint16_t raw = 0;
          if (!body_.U16(e, raw) || !body_.U16(e + 2, entry.flags)) break;
          entry.newState = static_cast<uint16_t>(stateOf(*this, raw));
          // A 'morx' entry has a third field for its action index; a 'mort' entry packs the offset
          // of its action list into the low 14 bits of the flags.
          if (entrySize >= 6) body_.U16(e + 4, entry.action);
          else entry.action = entry.flags & 0x3FFF;
          entries_.push_back(entry);
          maxState = std::max<int32_t>(maxState, entry.newState);
        }
      }
      rows_.push_back(std::move(row));
    }
  }

  // Depth-first search for glyph strings that lead to a ligature. k is the position being filled,
  // counted from 1: G[k - 1] gets the glyph and S[k] the state after it. Every level works on its
  // own copies, so trying one glyph does not disturb the path of its caller.
  void Explore(const uint16_t* path, const uint16_t* stateList, int32_t k) {
    if (k > depthLimit_) return;
    uint16_t G[16];
    uint16_t S[16];
    std::memcpy(G, path, sizeof G);
    std::memcpy(S, stateList, sizeof S);
    for (uint16_t g : candidates_) {
      // The count is shared by all levels of one Run, so once it passes the limit each level
      // returns at its next glyph and the search unwinds.
      if (++subtable_.walkSteps > CMORPH_CHAIN_SUBTABLE::kMaxWalkSteps) return;
      const MorphEntry* e = EntryFor(S[k - 1], g);
      if (!e) continue;
      S[k] = e->newState;
      if (MorphIsCycle(S, k)) return;
      if (!Follows(*e)) continue;
      G[k - 1] = g;
      // Keeps the path 0-terminated at its present length, as ComputeLigature's result goes to
      // hooks that rely on the terminator.
      G[k] = 0;
      // An acting entry ends its path: longer strings through it are not tried. Entries that only
      // push a glyph lead one level deeper.
      if (Acts(*e)) {
        char marks[16] = {};
        uint16_t ligature;
        if (ComputeLigature(*e, G, k, marks, &ligature)) Report(G, marks, ligature);
      } else {
        if (k + 1 < 16) S[k + 1] = 0xFFFF;
        Explore(G, S, k + 1);
      }
    }
  }

  void Report(const uint16_t* G, const char* marks, uint16_t ligature) {
    // Actions consume glyphs from the last to the first, so a mark on the first means the whole
    // path went into the ligature. Otherwise the leading glyphs are only context, and the marked
    // form is reported unless morphFlags has 0x20000.
    if (marks[0]) hooks.OnLigature(G, ligature, hooks.user);
    else if (!(hooks.morphFlags & 0x20000)) hooks.OnMarkedLigature(G, marks, ligature, hooks.user);
  }

  CMORPH_CHAIN_SUBTABLE& subtable_;
  ByteSpan body_;
  int32_t depthLimit_;
  int32_t nClasses_ = 0;
  std::vector<std::vector<int32_t>> rows_;
  std::vector<MorphEntry> entries_;
  std::vector<uint16_t> candidates_;
};

// Ligature actions: bit 31 last, bits 0-29 a signed offset.
int32_t ActionOffset(uint32_t action) {
  const int32_t v = static_cast<int32_t>(action & 0x3FFFFFFF);
  // Extends the sign of the 30-bit value: 0x3FFFFFFF becomes -1 and 0x1FFFFFFF stays positive.
  return v > 0x1FFFFFFF ? v - 0x40000000 : v;
}

class MorxWalk : public LigatureWalk {
public:
  // The limit of 15 leaves room for the closing 0 in the 16-element path arrays.
  explicit MorxWalk(CMORPH_CHAIN_SUBTABLE& s) : LigatureWalk(s, 15) {}

  // Reads the seven 32-bit header fields, then the classes, then the state rows. The offsets count
  // from the start of the body. A header that does not fit leaves the candidates empty, so Run
  // reports nothing.
  void Prepare() {
    const uint32_t n = body_.U32Or0(0);
    // Class values are 16 bits wide, so a larger count could never be used.
    nClasses_ = static_cast<int32_t>(std::min<uint32_t>(n, 0x10000));
    const uint32_t classTable = body_.U32Or0(4);
    ligActionOffset_ = body_.U32Or0(16);
    componentOffset_ = body_.U32Or0(20);
    ligatureOffset_ = body_.U32Or0(24);
    if (body_.Size() < 28 || nClasses_ == 0) return;
    subtable_.WalkLookup(classTable, StoreClass, this);
    CollectRows(body_.U32Or0(8), 2 * uint64_t(nClasses_), false,
                [](const LigatureWalk&, uint16_t s) { return int32_t{s}; }, body_.U32Or0(12), 6);
    // Glyph 0 cannot stand in a 0-terminated component list.
    for (size_t g = 1; g < glyphClass_.size(); ++g)
      if (glyphClass_[g] >= 4) candidates_.push_back(static_cast<uint16_t>(g));
  }

private:
  static void StoreClass(uint16_t glyph, uint16_t value, void* user) {
    auto* w = static_cast<MorxWalk*>(user);
    if (w->glyphClass_.size() <= glyph) w->glyphClass_.resize(size_t{glyph} + 1, 0);
    w->glyphClass_[glyph] = value;
  }
  int32_t ClassOf(uint16_t glyph) const override { return glyph < glyphClass_.size() ? glyphClass_[glyph] : -1; }
  // 0x8000 pushes the glyph as a component and 0x2000 performs the ligature action; an entry with
  // neither adds nothing to the path.
  bool Follows(const MorphEntry& e) const override { return (e.flags & 0xA000) != 0; }
  bool Acts(const MorphEntry& e) const override { return (e.flags & 0x2000) != 0; }
  // Takes one action per glyph, from the last glyph backwards, and adds up the component values
  // found on the way; the sum is an index into the ligature list. For glyph 20 and an action
  // offset of -15 the component is number 5, ten bytes into the component table. It ends at the
  // action with bit 31 set or when the path is used up.
  bool ComputeLigature(const MorphEntry& e, const uint16_t* G, int32_t k, char* marks, uint16_t* ligature) const override {
    uint64_t index = e.action;
    int64_t sum = 0;
    while (k > 0) {
      uint32_t action;
      if (!body_.U32(uint64_t{ligActionOffset_} + 4 * index++, action)) return false;
      marks[--k] = 1;
      uint16_t component;
      const int64_t at = int64_t{componentOffset_} + 2 * (int64_t{G[k]} + ActionOffset(action));
      if (at < 0 || !body_.U16(static_cast<uint64_t>(at), component)) return false;
      sum += component;
      if (action & 0x80000000u) break;
    }
    return body_.U16(uint64_t{ligatureOffset_} + 2 * static_cast<uint64_t>(sum), *ligature);
  }

  std::vector<uint16_t> glyphClass_;
  uint32_t ligActionOffset_ = 0, componentOffset_ = 0, ligatureOffset_ = 0;
};

class MortWalk : public LigatureWalk {
public:
  // Paths in this form stop at four glyphs.
  explicit MortWalk(CMORPH_CHAIN_SUBTABLE& s) : LigatureWalk(s, 4) {}

  void Prepare() {
    // From here on nClasses_ must not be 0, because StateOf divides by it; the size and count
    // check below returns before any row is read.
    nClasses_ = body_.U16Or0(0) & 0xFF;
    const uint16_t classTable = body_.U16Or0(2);
    stateArrayOffset_ = body_.U16Or0(4);
    if (body_.Size() < 14 || nClasses_ == 0) return;
    firstGlyph_ = body_.U16Or0(classTable);
    const uint16_t nGlyphs = body_.U16Or0(uint64_t{classTable} + 2);
    // One class byte per glyph, counted from firstGlyph_. A glyph becomes a candidate only with a
    // class of its own, and glyph 0 is left out because it would end the component list.
    for (uint32_t i = 0; i < nGlyphs; ++i) {
      uint8_t c;
      if (!body_.U8(uint64_t{classTable} + 4 + i, c)) break;
      classes_.push_back(c);
      if (c >= 4 && firstGlyph_ + i > 0 && firstGlyph_ + i < 0x10000) candidates_.push_back(static_cast<uint16_t>(firstGlyph_ + i));
    }
    CollectRows(stateArrayOffset_, uint64_t(nClasses_), true,
                [](const LigatureWalk& w, uint16_t s) { return static_cast<const MortWalk&>(w).StateOf(s); },
                body_.U16Or0(6), 4);
  }

  // newState is the byte offset of a row from the start of the body. With the state array at 20
  // and 6 classes, offset 32 is state 2.
  int32_t StateOf(uint16_t newState) const { return ((int32_t{newState} - stateArrayOffset_) / nClasses_) & 0xFF; }

private:
  static constexpr int32_t kMaxActions = 63;

  int32_t ClassOf(uint16_t glyph) const override {
    const int64_t i = int64_t{glyph} - firstGlyph_;
    return i >= 0 && i < static_cast<int64_t>(classes_.size()) ? classes_[static_cast<size_t>(i)] : -1;
  }
  bool Follows(const MorphEntry& e) const override { return (e.flags & 0x8000) != 0; }
  bool Acts(const MorphEntry& e) const override { return e.action != 0; }
  // Differs from the 'morx' form in its offsets: the action list, the components and the ligature
  // are all found from the start of the body. The component sum is therefore a byte offset used as
  // it stands, not an index to be doubled.
  bool ComputeLigature(const MorphEntry& e, const uint16_t* G, int32_t k, char* marks, uint16_t* ligature) const override {
    int64_t sum = 0;
    for (int32_t n = 0; n < kMaxActions && k > 0; ++n) {
      uint32_t action;
      if (!body_.U32(uint64_t{e.action} + 4 * uint64_t(n), action)) return false;
      marks[--k] = 1;
      uint16_t component;
      const int64_t at = 2 * (int64_t{G[k]} + ActionOffset(action));
      if (at < 0 || !body_.U16(static_cast<uint64_t>(at), component)) return false;
      sum += component;
      if (action & 0x80000000u) break;
    }
    return body_.U16(static_cast<uint64_t>(sum), *ligature);
  }

  int32_t stateArrayOffset_ = 0;
  uint32_t firstGlyph_ = 0;
  std::vector<uint8_t> classes_;
};

}  // namespace

int32_t CMORX_CHAIN_SUBTABLE::WalkLigatures() {
  if (Type() != 2) return -1;
  MorxWalk walk(*this);
  walk.Prepare();
  walk.Run();
  return 0;
}

int32_t CMORT_CHAIN_SUBTABLE::WalkLigatures() {
  if (Type() != 2) return -1;
  MortWalk walk(*this);
  walk.Prepare();
  walk.Run();
  return 0;
}

// --- chains ---

CMORPH_CHAIN::~CMORPH_CHAIN() {
  for (CMORPH_CHAIN_FEATURE* f : features) delete f;
  for (CMORPH_CHAIN_SUBTABLE* s : subtables) delete s;
}

// Returns chainLength rather than the bytes consumed, so anything after the last subtable is
// skipped. Entries and subtables must end within both the data and chainLength. Whether the whole
// chain fits the data is checked by the caller, CMORPH::Read.
int32_t CMORPH_CHAIN::Read(const uint8_t* data, int64_t size, uint8_t form) {
  isMorx = form;
  ByteSpan b(data, static_cast<uint64_t>(std::max<int64_t>(size, 0)));
  const uint32_t header = isMorx ? 16 : 12;
  if (static_cast<int64_t>(header) > size) return -1;
  defaultFlags = b.U32Or0(0);
  chainLength = b.U32Or0(4);
  featureCount = isMorx ? b.U32Or0(8) : b.U16Or0(8);
  subtableCount = isMorx ? b.U32Or0(12) : b.U16Or0(10);
  // A chain shorter than its header would leave the table's walk where it was.
  if (chainLength < header) return -1;
  int64_t offset = header;
  for (uint32_t i = 0; i < featureCount; ++i) {
    auto f = std::make_unique<CMORPH_CHAIN_FEATURE>(font);
    if (f->Read(data + offset, size - offset) < 0) return -1;
    offset += 12;
    if (offset > size || offset > int64_t{chainLength}) return -1;
    AddFeature(f.release());
  }
  for (uint32_t i = 0; i < subtableCount; ++i) {
    std::unique_ptr<CMORPH_CHAIN_SUBTABLE> s;
    if (isMorx) s = std::make_unique<CMORX_CHAIN_SUBTABLE>(font);
    else s = std::make_unique<CMORT_CHAIN_SUBTABLE>(font);
    const int32_t n = s->Read(data + offset, size - offset);
    if (n < 0) return -1;
    offset += n;
    if (offset > size || offset > int64_t{chainLength}) return -1;
    AddSubtable(s.release());
  }
  // The result is an int32_t with -1 for failure, so a length above 0x7FFFFFFF would come out
  // negative.
  return chainLength > 0x7FFFFFFF ? -1 : static_cast<int32_t>(chainLength);
}

void CMORPH_CHAIN::Process() {
  FILE* out = DumpOut();
  if (DumpMode()) {
    for (int32_t i = 0; i < features.Count(); ++i) features[i]->Dump(out, i);
    std::fprintf(out, "\n");
  }
  for (CMORPH_CHAIN_SUBTABLE* s : subtables) {
    uint16_t type = 0, setting = 0;
    for (const CMORPH_CHAIN_FEATURE* f : features)
      if (f->enableFlags & s->subFeatureFlags) {
        type = f->featureType;
        setting = f->featureSetting;
        break;
      }
    const int32_t rtl = (s->coverage >> 30) & 1;
    if (DumpMode()) {
      // When printing, the begin hook is not asked and no subtable is skipped. Otherwise a nonzero
      // answer from the hook skips the subtable.
      if (const char* tag = AatFeatureMap::FindTag(type, setting))
        std::fprintf(out, "%.8X (%s) as '%c%c%c%c'\n", s->subFeatureFlags, rtl ? "RTL" : "LTR", tag[0], tag[1], tag[2], tag[3]);
      else
        std::fprintf(out, "No definition found for %.8X (%s)\n", s->subFeatureFlags, rtl ? "RTL" : "LTR");
    } else if (hooks.OnFeatureBegin(type, setting, s->coverage, rtl, hooks.user) != 0) {
      continue;
    }
    s->Process();
    hooks.OnFeatureEnd(hooks.user);
  }
}

// One empty subtable is enough to answer false.
bool CMORPH_CHAIN::HasContent() const {
  if (features.Count() == 0 || subtables.Count() == 0) return false;
  for (const CMORPH_CHAIN_SUBTABLE* s : subtables)
    if (!s->HasContent()) return false;
  return true;
}

int32_t CMORPH_CHAIN::Compile() {
  image.clear();
  std::vector<uint8_t> body;
  for (const CMORPH_CHAIN_FEATURE* f : features) {
    Put16(body, f->featureType);
    Put16(body, f->featureSetting);
    Put32(body, f->enableFlags);
    Put32(body, f->disableFlags);
  }
  for (CMORPH_CHAIN_SUBTABLE* s : subtables) {
    // Without every subtable the chain is not written: its image stays empty and 0 goes up to
    // CMORPH::Compile.
    if (s->Compile() == 0) return 0;
    body.insert(body.end(), s->data.begin(), s->data.end());
  }
  const uint32_t header = isMorx ? 16 : 12;
  // The length covers the header too, as Read expects. The counts written below come from the
  // lists, not from the featureCount and subtableCount fields that were read.
  chainLength = header + static_cast<uint32_t>(body.size());
  Put32(image, defaultFlags);
  Put32(image, chainLength);
  if (isMorx) {
    Put32(image, static_cast<uint32_t>(features.Count()));
    Put32(image, static_cast<uint32_t>(subtables.Count()));
  } else {
    Put16(image, static_cast<uint32_t>(features.Count()));
    Put16(image, static_cast<uint32_t>(subtables.Count()));
  }
  image.insert(image.end(), body.begin(), body.end());
  return static_cast<int32_t>(image.size());
}

// --- the table ---

CMORPH::CMORPH(FONT* font, uint8_t isMorx) : font(font), isMorx(isMorx) {
  // Replaces any hooks set for an earlier CMORPH, and passes this object to them as user.
  ResetMorphHooks(this);
  dumpFont = font;
}

CMORPH::~CMORPH() {
  for (CMORPH_CHAIN* c : chains) delete c;
}

// Returns 0 on success and -1 for damaged data. Chains read before the damage stay in the object,
// while the damaged one is dropped whole.
int32_t CMORPH::Read(const uint8_t* data, int64_t size, uint8_t form, uint32_t flags) {
  isMorx = form;
  hooks.morphFlags = flags;
  dumpFont = font;
  if (!data || size < 8) return -1;
  ByteSpan b(data, static_cast<uint64_t>(size));
  version = b.U32Or0(0);
  chainCount = b.U32Or0(4);
  int64_t offset = 8;
  for (uint32_t i = 0; i < chainCount; ++i) {
    auto chain = std::make_unique<CMORPH_CHAIN>(font, isMorx);
    const int32_t n = chain->Read(data + offset, size - offset, isMorx);
    if (n < 0) return -1;
    offset += n;
    if (offset > size) return -1;
    AddChain(chain.release());
  }
  return offset <= size ? 0 : -1;
}

void CMORPH::Process() {
  for (CMORPH_CHAIN* c : chains) c->Process();
}

bool CMORPH::HasContent() const {
  if (chains.Count() == 0) return false;
  for (const CMORPH_CHAIN* c : chains)
    if (!c->HasContent()) return false;
  return true;
}

// The version comes from the form, not from the version field that was read. If any chain fails, 0
// is returned and image stays empty, since out replaces it only at the end.
int32_t CMORPH::Compile() {
  image.clear();
  std::vector<uint8_t> out;
  Put32(out, isMorx ? 0x00020000 : 0x00010000);
  Put32(out, static_cast<uint32_t>(chains.Count()));
  for (CMORPH_CHAIN* c : chains) {
    if (c->Compile() == 0) return 0;
    out.insert(out.end(), c->image.begin(), c->image.end());
  }
  image = std::move(out);
  return static_cast<int32_t>(image.size());
}
