/*
 * Reads a font's character-to-glyph map into editable subtables, lets callers look up, share, copy
 * and renumber mappings, and encodes them again. A subtable is a child of the table and carries
 * one record for each platform and encoding pair that uses it. Formats 0, 2, 4 and 6 are unpacked
 * into a flat glyph array indexed by code, format 12 is kept as groups, and other formats as raw
 * bytes. Reading takes the encoding records one by one, all drawing on a single allowance that
 * bounds repeated work. Writing sorts the records, builds the table in memory and fills in the
 * record offsets once the subtables are placed.
 */
#include "truetype/sfnt/cmap_table.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/read_allowance.h"
#include "truetype/sfnt/tt_tables.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

namespace {

constexpr uint32_t kCodes = 65536;

// A pair without an entry among the known platform encodings gets format 6.
uint16_t DefaultFormat(uint16_t platform, uint16_t encoding) {
  const TTPLATFORMENCODING* e =
      GetPlatformEncoding(FindPlatformEncoding(static_cast<int16_t>(platform), static_cast<int16_t>(encoding)));
  return e ? static_cast<uint16_t>(e->defaultFormat) : 6;
}

// The length field of a subtable of a format without a class: 32 bits for the formats
// from 8 on (format 14 has no reserved word before it), 16 bits below.
uint32_t RawLength(const uint8_t* at, size_t available, uint16_t format) {
  BEReader r(at, available);
  r.U16();
  if (format == 14) return r.U32();
  if (format >= 8) {
    r.U16();
    return r.U32();
  }
  return r.U16();
}

// Overwrites two bytes already in the buffer with the low 16 bits of v. A 32-bit offset therefore
// takes two calls, the first with the value shifted right by 16.
void PutAt16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

// Reads the entry after code, so code must lie below the last index of the array. A missing glyph
// (0) does not start a run.
bool Consecutive(const uint16_t* glyphs, uint32_t code) {
  return glyphs[code] != 0 && glyphs[code + 1] == static_cast<uint16_t>(glyphs[code] + 1);
}

// Codes from `start` on (at most `limit`) whose glyphs follow one another.
uint32_t RunFrom(const uint16_t* glyphs, uint32_t start, uint32_t limit) {
  // The code at start counts without a test, so the result is at least 1.
  uint32_t n = 1;
  while (n < limit && Consecutive(glyphs, start + n - 1)) ++n;
  return n;
}

}  // namespace

// TTcmapTable

TTcmapTable::TTcmapTable(uint16_t platform, uint16_t encoding)
    : knownPair(FindPlatformEncoding(static_cast<int16_t>(platform), static_cast<int16_t>(encoding))),
      platformID(platform),
      encodingID(encoding) {}

TTObject* TTcmapTable::Clone() const {
  return FinishClone(new (std::nothrow) TTcmapTable);
}

void TTcmapTable::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const TTcmapTable*>(&source);
  if (!src || src == this) return;
  knownPair = src->knownPair;
  platformID = src->platformID;
  encodingID = src->encodingID;
}

// TTcmapSubtable

TTcmapSubtable::TTcmapSubtable(uint16_t formatIn) { SetFormat(formatIn); }

TTObject* TTcmapSubtable::Clone() const {
  return FinishClone(new (std::nothrow) TTcmapSubtable);
}

// A source of another type gets only the base copy. The glyph array is duplicated, so later edits
// of either subtable leave the other alone.
void TTcmapSubtable::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const TTcmapSubtable*>(&source);
  if (!src || src == this) return;
  format = src->format;
  length = src->length;
  language = src->language;
  offset = src->offset;
  entryCount = src->entryCount;
  groups = src->groups;
  raw = src->raw;
  std::memcpy(leadByte, src->leadByte, sizeof leadByte);
  glyphs.reset();
  if (src->glyphs) {
    glyphs.reset(new (std::nothrow) uint16_t[src->entryCount]);
    if (!glyphs) {
      // Without the array, a count left standing would claim codes that are not there.
      entryCount = 0;
      error_ = kTTErrMemory;
      return;
    }
    std::copy_n(src->glyphs.get(), src->entryCount, glyphs.get());
  }
}

// Drops the old contents and sets up storage for the new format: 256 zeroed slots for format 0,
// 65536 for 2, 4 and 6. Other formats get no array and an entry count of 0; format 12 raises that
// count later, as its groups are filled in. Length and language stay as they were.
void TTcmapSubtable::SetFormat(uint16_t formatIn) {
  glyphs.reset();
  groups.clear();
  raw.clear();
  entryCount = 0;
  format = formatIn;
  uint32_t count = 0;
  if (format == 0) count = 256;
  else if (format == 2 || format == 4 || format == 6) count = kCodes;
  if (format == 2) std::fill(std::begin(leadByte), std::end(leadByte), 0);
  if (count == 0) return;
  glyphs.reset(new (std::nothrow) uint16_t[count]());
  if (!glyphs) {
    error_ = kTTErrMemory;
    return;
  }
  entryCount = count;
}

TTcmapTable* TTcmapSubtable::AddRecord(uint16_t platform, uint16_t encoding) {
  auto* record = new (std::nothrow) TTcmapTable(platform, encoding);
  // A return of 0 from AddChild means the record was not taken over, so it is still this method's
  // to delete.
  if (!record || AddChild(record) == 0) {
    delete record;
    error_ = kTTErrMemory;
    return nullptr;
  }
  state_ = kTTStateChanged;
  return record;
}

// Returns a reference the caller may read or assign. Format 12 and codes out of range get a
// scratch slot that is zeroed at each such call, so reading gives glyph 0 and an assignment is not
// kept in the map.
uint16_t& TTcmapSubtable::GlyphSlot(uint32_t code) {
  if (format == 12 || !glyphs || code >= entryCount) {
    scratch_ = 0;
    return scratch_;
  }
  return glyphs[code];
}

// Follows the deletion of glyphs first to end - 1: codes that named one lose their mapping, and
// glyphs from end on move down by end - first. An empty or reversed range changes nothing.
void TTcmapSubtable::RemoveGlyphRange(uint16_t first, uint16_t end) {
  if (end <= first) return;
  if (format == 12) {
    // Left alone, the groups would name the wrong glyphs or ones past the font's end.
    std::vector<TTcmapGroup> kept;
    for (const TTcmapGroup& g : groups) {
      // A reversed group is kept as it is, because the subtraction for its span would wrap.
      if (g.endCharCode < g.startCharCode) {
        kept.push_back(g);
        continue;
      }
      // 64 bits, since a high start glyph plus a long span can pass 32 bits. With codes 100-109 on
      // glyphs 20-29 and glyphs 23-25 removed, the group splits in two: codes 100-102 keep glyphs
      // 20-22, and codes 106-109, once on 26-29, now start at glyph 23.
      const uint64_t from = g.startGlyphID, to = from + (g.endCharCode - g.startCharCode);
      if (from < first)
        kept.push_back({g.startCharCode, g.startCharCode + static_cast<uint32_t>(std::min<uint64_t>(to, first - 1u) - from), g.startGlyphID});
      if (to >= end) {
        const uint64_t kept0 = std::max<uint64_t>(from, end);
        kept.push_back({g.startCharCode + static_cast<uint32_t>(kept0 - from), g.endCharCode,
                        static_cast<uint32_t>(kept0 - (end - first))});
      }
    }
    groups = std::move(kept);
    // For format 12 the entry count is the number of groups, and a split or a dropped group
    // changes it.
    entryCount = static_cast<uint32_t>(groups.size());
    return;
  }
  if (!glyphs) return;
  const auto removed = static_cast<uint16_t>(end - first);
  for (uint32_t c = 0; c < entryCount; ++c) {
    uint16_t& g = glyphs[c];
    if (g >= first && g < end) g = 0;
    else if (g >= end) g = static_cast<uint16_t>(g - removed);
  }
}

// Format 12 has no array but counts as mapped while it holds groups. Subtables kept as raw bytes
// have an entry count of 0 and so count as unmapped.
bool TTcmapSubtable::HasNoMappings() const {
  if (entryCount == 0) return true;
  if (!glyphs) return format != 12;
  return std::all_of(glyphs.get(), glyphs.get() + entryCount, [](uint16_t g) { return g == 0; });
}

// cmapTABLE

cmapTABLE::cmapTABLE(TTF* owner, uint32_t lengthIn, uint32_t checksumIn, uint32_t offsetIn)
    : TTF_TABLE(kKnownTags[kTagcmap].tag, owner, lengthIn, checksumIn, offsetIn) {}

TTObject* cmapTABLE::Clone() const {
  return FinishClone(new (std::nothrow) cmapTABLE(nullptr, 0, 0, 0));
}

void cmapTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const cmapTABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
  version = src->version;
}

void cmapTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0;
}

// Linear search over the records of each subtable; the first match wins. A shared subtable is
// found through any of its pairs.
TTcmapSubtable* cmapTABLE::FindSubtable(uint16_t platform, uint16_t encoding) const {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TTcmapSubtable* s = GetSubtable(i);
    if (!s) continue;
    for (int32_t j = 0; j < s->GetChildCount(); ++j) {
      const TTcmapTable* r = s->GetRecord(j);
      if (r && r->platformID == platform && r->encodingID == encoding) return s;
    }
  }
  return nullptr;
}

// An existing subtable is returned whatever its format; the default format matters only when one
// is made.
TTcmapSubtable* cmapTABLE::GetOrCreateSubtable(uint16_t platform, uint16_t encoding) {
  if (TTcmapSubtable* s = FindSubtable(platform, encoding)) return s;
  return GetOrCreateSubtable(platform, encoding, DefaultFormat(platform, encoding));
}

// A pair that already has a subtable of another format gives null, and that subtable is left
// unconverted.
TTcmapSubtable* cmapTABLE::GetOrCreateSubtable(uint16_t platform, uint16_t encoding, uint16_t format) {
  if (TTcmapSubtable* s = FindSubtable(platform, encoding)) return s->format == format ? s : nullptr;
  auto* s = new (std::nothrow) TTcmapSubtable(format);
  if (!s || AddChild(s) == 0) {
    delete s;
    error_ = kTTErrMemory;
    return nullptr;
  }
  s->AddRecord(platform, encoding);
  state_ = kTTStateChanged;
  return s;
}

// Adds a second record to the same child, so both pairs see one glyph array and an edit through
// either shows in the other.
TTcmapSubtable* cmapTABLE::ShareSubtable(uint16_t platform, uint16_t encoding, uint16_t existingPlatform,
                                         uint16_t existingEncoding) {
  TTcmapSubtable* s = FindSubtable(existingPlatform, existingEncoding);
  if (!s) return nullptr;
  s->AddRecord(platform, encoding);
  state_ = kTTStateChanged;
  return s;
}

TTcmapSubtable* cmapTABLE::CopyToMacRoman(uint16_t platform, uint16_t encoding) {
  uint16_t identity[256];
  for (uint32_t i = 0; i < 256; ++i) identity[i] = static_cast<uint16_t>(i);
  return CopyToMacRoman(platform, encoding, identity);
}

// Fills the format 0 subtable of platform 1, encoding 0: slot i receives the glyph the source has
// for sourceCodes[i], or 0 where it has none. Gives null when that pair already holds another
// format or the source is missing. On success the source is returned, not the new subtable.
TTcmapSubtable* cmapTABLE::CopyToMacRoman(uint16_t platform, uint16_t encoding, const uint16_t sourceCodes[256]) {
  TTcmapSubtable* mac = GetOrCreateSubtable(1, 0, 0);
  TTcmapSubtable* source = FindSubtable(platform, encoding);
  if (!mac || !source) return nullptr;
  for (uint32_t i = 0; i < 256; ++i) mac->GlyphSlot(i) = source->GlyphSlot(sourceCodes[i]);
  state_ = kTTStateChanged;
  return source;
}

uint16_t& cmapTABLE::GlyphSlot(uint32_t code, uint16_t platform, uint16_t encoding) {
  if (TTcmapSubtable* s = FindSubtable(platform, encoding)) return s->GlyphSlot(code);
  scratch_ = 0;
  return scratch_;
}

void cmapTABLE::RemoveGlyphs(uint16_t first, uint16_t end) {
  state_ = kTTStateChanged;
  // Going from the last index down, a removal cannot shift the children still to be visited.
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    TTcmapSubtable* s = GetSubtable(i);
    if (!s) continue;
    s->RemoveGlyphRange(first, end);
    // A subtable left without mappings goes, together with its records. Format 12 stays even when
    // its groups are all gone.
    if (s->format != 12 && s->HasNoMappings()) RemoveChild(i);
  }
}

int32_t cmapTABLE::AddSubtable(TTcmapSubtable* subtable) {
  const int32_t n = AddChild(subtable);
  if (n) state_ = kTTStateChanged;
  return n;
}

void cmapTABLE::RemoveSubtable(uint16_t index) {
  if (RemoveChild(index)) state_ = kTTStateChanged;
}

// Reading: the whole table is taken into memory and every count and offset is checked
// against it. Encoding records may all name one subtable, and format-2 subheaders and
// format-4 segments may all cover the same codes. A subtable's array and a first setting of
// each of its codes come with the subtable (at most 256 of them, as many as a write gives
// the records); codes set again, groups held and bytes kept are paid from the table's bytes.
// A write never costs its read-back more: it sets each code once and writes what is held.

namespace {

constexpr uint64_t kCodeCost = 2;

// The codes a subtable sets, its first setting of each one free.
class CodeSettings {
public:
  explicit CodeSettings(TTReadAllowance& pay) : pay_(pay) {}
  // Counts codes without noting which ones. Past 65536 settings some code must have been set
  // before, so only the excess is charged. Two format 4 segments that each cover all 65536 codes
  // cost nothing for the first and 131072 for the second.
  bool Spend(uint64_t codes) {
    const uint64_t free = std::min(codes, free_);
    free_ -= free;
    return pay_.Spend((codes - free) * kCodeCost);
  }

private:
  TTReadAllowance& pay_;
  uint64_t free_ = kCodes;
};

// Bytes kept of a subtable that claims more than the table holds say what they hold, so that
// they read back as they were read.
void SetRawLength(std::vector<uint8_t>& raw, uint16_t format) {
  // The length field sits where RawLength reads it: 16 bits at byte 2 below format 8, 32 bits at
  // byte 2 for format 14, 32 bits at byte 4 for the rest.
  const size_t at = format == 14 || format < 8 ? 2 : 4, width = format < 8 ? 2 : 4;
  if (raw.size() < at + width) return;
  uint64_t claimed = 0;
  for (size_t i = 0; i < width; ++i) claimed = claimed << 8 | raw[at + i];
  // The field is only ever lowered. A claim of 300 with 100 bytes held becomes 100, while a claim
  // that fits stays.
  if (claimed <= raw.size()) return;
  for (size_t i = 0; i < width; ++i) raw[at + i] = static_cast<uint8_t>(raw.size() >> (8 * (width - 1 - i)));
}

// A high byte's key is 8 times the index of its subHeader; high byte 0 has the single-byte
// codes' subHeader.
bool ReadFormat2(TTcmapSubtable& s, const uint8_t* at, size_t size, CodeSettings& pay) {
  BEReader keys(at + 6, size >= 6 ? size - 6 : 0);
  uint16_t key[256];
  for (uint16_t& k : key) k = keys.U16();
  // A subtable cut off within its keys stays empty; returning true lets the rest of the table be
  // read.
  if (!keys.Ok()) return true;
  for (uint32_t h = 0; h < 256; ++h) {
    // Key 0 on a nonzero high byte means that byte is a single-byte code, which high byte 0
    // already covers.
    if (h != 0 && key[h] == 0) continue;
    // The subheaders follow the 6-byte header and the 512 bytes of keys. Key 16 is subheader 2, at
    // 6 + 512 + 16 = 534.
    const size_t header = 6 + 512 + size_t{key[h] / 8u} * 8;
    if (header + 8 > size) continue;
    BEReader r(at + header, 8);
    const uint16_t firstCode = r.U16(), count = r.U16();
    const uint16_t delta = r.U16(), rangeOffset = r.U16();
    // Written back, the map holds the flagged high bytes only; a lead byte without codes
    // needs none.
    if (h == 0 || count != 0) s.leadByte[h] = 1;
    // The range offset counts from its own field, which lies 6 bytes into the subheader.
    const size_t from = header + 6 + rangeOffset;
    if (from > size) continue;
    // Pays before the loop, and only for glyphs the remaining bytes can supply, so a large count
    // over little data is charged for the data.
    if (!pay.Spend(std::min<uint64_t>(count, (size - from) / 2))) return false;
    BEReader g(at + from, size - from);
    for (uint32_t j = 0; j < count && g.Has(2); ++j) {
      const uint16_t glyph = g.U16();
      const uint32_t code = h * 256 + firstCode + j;
      if (code >= kCodes) break;
      // Glyph 0 means missing and must not be shifted by the delta. Other sums wrap at 16 bits,
      // which is how a delta can lower a glyph number.
      s.glyphs[code] = glyph ? static_cast<uint16_t>(glyph + delta) : 0;
    }
  }
  return true;
}

bool ReadFormat4(TTcmapSubtable& s, const uint8_t* at, size_t size, CodeSettings& pay) {
  BEReader r(at + 6, size >= 6 ? size - 6 : 0);
  const uint32_t segCount = r.U16() / 2u;
  r.U16(), r.U16(), r.U16();
  // Four parallel arrays, with two reserved bytes after the first. For 3 segments the ends start
  // at 14, the starts at 22, the deltas at 28 and the range offsets at 34, so 40 bytes are needed;
  // with fewer, nothing is read.
  const size_t ends = 14, starts = ends + 2 * size_t{segCount} + 2, deltas = starts + 2 * size_t{segCount},
               ranges = deltas + 2 * size_t{segCount};
  if (!r.Ok() || ranges + 2 * size_t{segCount} > size) return true;
  for (uint32_t i = 0; i < segCount; ++i) {
    BEReader e(at + ends + 2 * i, 2), st(at + starts + 2 * i, 2), d(at + deltas + 2 * i, 2),
        ro(at + ranges + 2 * i, 2);
    const uint32_t end = e.U16(), start = st.U16();
    const uint16_t delta = d.U16(), rangeOffset = ro.U16();
    if (rangeOffset != 0xFFFF && end >= start) {
      if (rangeOffset == 0) {
        if (!pay.Spend(end - start + 1)) return false;
        // The delta works modulo 65536: code 65 with delta 65507 gives 65572, which is glyph 36.
        for (uint32_t c = start; c <= end; ++c) s.glyphs[c] = static_cast<uint16_t>(c + delta);
      } else {
        // The offset counts from this segment's own range offset word. With the words starting at
        // 34, an offset of 6 in segment 0 leads to byte 40, just past the words of 3 segments.
        const size_t from = ranges + 2 * size_t{i} + rangeOffset;
        const size_t held = from < size ? (size - from) / 2 : 0;
        if (!pay.Spend(std::min<uint64_t>(end - start + 1, held))) return false;
        // Clamped so that the pointer stays within the subtable when the offset leads past its
        // end.
        BEReader g(at + std::min(from, size), from < size ? size - from : 0);
        for (uint32_t c = start; c <= end && g.Has(2); ++c) {
          const uint16_t glyph = g.U16();
          s.glyphs[c] = glyph ? static_cast<uint16_t>(glyph + delta) : 0;
        }
      }
    }
    // A segment ending at 0xFFFF closes the list; segments after it are ignored.
    if (end == 0xFFFF) break;
  }
  return true;
}

// False when the allowance cannot pay for the subtable.
bool ReadSubtable(TTcmapSubtable& s, const uint8_t* table, size_t tableSize, uint32_t offset, TTReadAllowance& pay) {
  s.offset = offset;
  const uint8_t* at = table + offset;
  const size_t available = tableSize - offset;
  BEReader r(at, available);
  const uint16_t format = r.U16();
  if (!r.Ok()) return true;
  CodeSettings codes(pay);
  if (format < 8) {
    const uint16_t length = r.U16(), language = r.U16();
    s.SetFormat(format);
    s.length = length;
    s.language = language;
    if (s.GetError()) return true;
    // A length past the table's end is cut to it.
    const size_t size = std::min<size_t>(std::max<size_t>(length, 6), available);
    switch (format) {
      case 0: {
        BEReader b(at + std::min<size_t>(6, size), size >= 6 ? size - 6 : 0);
        for (uint32_t c = 0; c < 256 && b.Has(1); ++c) s.glyphs[c] = b.U8();
        return true;
      }
      case 2: return ReadFormat2(s, at, size, codes);
      case 4: return ReadFormat4(s, at, size, codes);
      case 6: {
        // At most one setting of each code.
        BEReader b(at + std::min<size_t>(6, size), size >= 6 ? size - 6 : 0);
        const uint32_t first = b.U16(), count = b.U16();
        for (uint32_t j = 0; j < count && b.Has(2); ++j) {
          const uint16_t glyph = b.U16();
          if (first + j >= kCodes) break;
          s.glyphs[first + j] = glyph;
        }
        return true;
      }
      default: break;
    }
    // Formats below 8 without a parser are kept as bytes, paid for before they are copied.
    if (!pay.Spend(size)) return false;
    s.raw.assign(at, at + size);
    SetRawLength(s.raw, format);
    return true;
  }
  if (format == 12) {
    r.U16();
    const uint32_t length = r.U32(), language = r.U32(), nGroups = r.U32();
    s.SetFormat(12);
    // Only the low 16 bits of length and language are kept; group reading uses the full 32-bit
    // length.
    s.length = static_cast<uint16_t>(length);
    s.language = static_cast<uint16_t>(language);
    if (!r.Ok()) return true;
    // Whole 12-byte groups that fit after the 16-byte header. A length of 40 allows (40 - 16) / 12
    // = 2 groups whatever nGroups claims, and a length under 16 allows none. The header was read
    // in full, so at least 16 bytes are available and the subtraction cannot wrap.
    const size_t fit = (std::min<size_t>(length, available) - std::min<size_t>(length, 16)) / 12;
    const size_t groups = std::min<size_t>(nGroups, fit);
    // Paid before the resize, so a refused count allocates nothing.
    if (!pay.Spend(groups * sizeof(TTcmapGroup))) return false;
    s.groups.resize(groups);
    for (TTcmapGroup& g : s.groups) {
      g.startCharCode = r.U32();
      g.endCharCode = r.U32();
      g.startGlyphID = r.U32();
    }
    s.entryCount = static_cast<uint32_t>(s.groups.size());
    return true;
  }
  s.SetFormat(format);
  const uint32_t length = RawLength(at, available, format);
  s.length = static_cast<uint16_t>(length);
  if (!pay.Spend(std::min<size_t>(length, available))) return false;
  s.raw.assign(at, at + std::min<size_t>(length, available));
  SetRawLength(s.raw, format);
  return true;
}

}  // namespace

// Grows linearly with the table's size, with a fixed margin that gives small tables some room.
uint64_t cmapTABLE::ReadAllowance(uint64_t tableBytes) { return kReadMargin + kReadPerByte * tableBytes; }

int32_t cmapTABLE::DoRead() {
  // Cleared first so that an early return does not report the previous read's cost.
  readSpent_ = 0;
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  const uint32_t numTables = r.U16();
  if (!r.Ok() || numTables == 0 || numTables > 256) return error_;
  TTReadAllowance pay(ReadAllowance(bytes.size()));
  for (uint32_t i = 0; i < numTables && r.Has(8); ++i) {
    const uint16_t platform = r.U16(), encoding = r.U16();
    const uint32_t subOffset = r.U32();
    // A record pointing past the table is skipped and the others are still read.
    if (subOffset >= bytes.size()) continue;
    // Subtables are matched by pair, not by offset. Two pairs naming the same offset get separate
    // copies, and a repeated pair is read again into the subtable it already has.
    TTcmapSubtable* s = GetOrCreateSubtable(platform, encoding);
    if (!s) s = FindSubtable(platform, encoding);
    if (!s) return error_;
    if (!ReadSubtable(*s, bytes.data(), bytes.size(), subOffset, pay)) {
      // Refused whole: what was read so far goes with it.
      readSpent_ = pay.Spent();
      Clear();
      return error_ = kTTErrValue;
    }
    if (s->GetError()) return error_ = s->GetError();
  }
  readSpent_ = pay.Spent();
  state_ = kTTStateRead;
  return error_;
}

// Writing

std::vector<TTcmapSegment> BuildFormat4Segments(const uint16_t* glyphs) {
  // Splits the mapped codes into segments in ascending order. In the result, delta is a flag: 1
  // means the glyphs follow one another and a single delta describes them, 0 means they go into
  // the glyph array. A segment costs 8 bytes and an array entry 2, so cutting off a run at an edge
  // breaks even at 4 codes, and an inner run, which adds two segments, at 8.
  std::vector<TTcmapSegment> segs;
  // Code 0xFFFF belongs to the final segment; a mapping of it would make a second one.
  constexpr uint32_t kLast = 0xFFFF;
  for (uint32_t c = 0; c < kLast;) {
    if (glyphs[c] == 0) {
      ++c;
      continue;
    }
    uint32_t e = c;
    while (e < kLast && glyphs[e] != 0) ++e;
    segs.push_back({c, e - c, 0, 0, 0});
    c = e;
  }
  // Leading runs.
  for (size_t i = 0; i < segs.size(); ++i) {
    TTcmapSegment& s = segs[i];
    if (s.count == 1) {
      s.delta = 1;
      continue;
    }
    const uint32_t l = RunFrom(glyphs, s.start, s.count);
    if (l == s.count) s.delta = 1;
    else if (l >= 4) {
      const TTcmapSegment lead{s.start, l, 0, 0, 1};
      // The segment shrinks before the insertion, which may invalidate s. The remainder moves to i
      // + 1 and is examined next, so several runs in a row are each cut off.
      s.start += l;
      s.count -= l;
      segs.insert(segs.begin() + static_cast<ptrdiff_t>(i), lead);
    } else s.leadRun = l >= 2 ? l : 0;
  }
  // Trailing runs.
  for (size_t i = segs.size(); i-- > 0;) {
    TTcmapSegment& s = segs[i];
    if (s.delta || s.count <= 1) continue;
    const uint32_t last = s.start + s.count - 1;
    // Counts back from the last code and stops short of the leading run, so the two cannot
    // overlap.
    uint32_t t = 1;
    while (t < s.count - s.leadRun && Consecutive(glyphs, last - t)) ++t;
    if (t == s.count) s.delta = 1;
    else if (s.leadRun + t == s.count && s.count > 3) {
      const TTcmapSegment tail{last - t + 1, t, 0, 0, 1};
      s.count = s.leadRun;
      s.delta = 1;
      segs.insert(segs.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
    } else if (t >= 4) {
      const TTcmapSegment tail{last - t + 1, t, 0, 0, 1};
      s.count -= t;
      segs.insert(segs.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
    }
  }
  // Inner runs.
  for (size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].delta) continue;
    const uint32_t start = segs[i].start, end = start + segs[i].count;
    // Runs reaching the segment's end were cut off as tails above, so the last 8 codes need no
    // search.
    for (uint32_t c = start; c + 8 < end;) {
      const uint32_t run = RunFrom(glyphs, c, end - c);
      if (run < 8) {
        c += run;
        continue;
      }
      TTcmapSegment before{start, c - start, 0, segs[i].leadRun, 0}, middle{c, run, 0, 0, 1},
          after{c + run, end - c - run, 0, 0, 0};
      segs[i] = before;
      segs.insert(segs.begin() + static_cast<ptrdiff_t>(i) + 1, {middle, after});
      ++i;  // the part after the run is examined next
      break;
    }
  }
  // Cleanup.
  std::vector<TTcmapSegment> out;
  // A run right at the start of a part under examination leaves an empty piece before it. Written
  // out, that piece would end below its own start, so it is dropped here.
  for (TTcmapSegment s : segs) {
    while (s.count && glyphs[s.start] == 0) ++s.start, --s.count;
    while (s.count && glyphs[s.start + s.count - 1] == 0) --s.count;
    if (s.count) out.push_back(s);
  }
  return out;
}

namespace {

// The body of a subtable after its format, length and language; false when it cannot be
// written within the 16-bit fields.
bool WriteBody(const TTcmapSubtable& s, std::vector<uint8_t>& out) {
  const uint16_t* g = s.glyphs.get();
  switch (s.format) {
    case 0:
      // Entries are single bytes here, so a glyph above 255 is written as missing.
      for (uint32_t c = 0; c < 256; ++c) out.push_back(static_cast<uint8_t>(g && g[c] < 256 ? g[c] : 0));
      return true;
    case 2: {
      uint32_t n = 0;
      uint32_t below[256];
      for (uint32_t h = 0; h < 256; ++h) below[h] = s.leadByte[h] ? n++ : 0;
      // Each flagged high byte takes 8 bytes of subheader and 512 of glyphs. 125 of them need
      // 65518 bytes and fit; 126 do not.
      if (6 + 512 + 8 * n + 512 * n > 0xFFFF) return false;
      for (uint32_t h = 0; h < 256; ++h) PutU16(out, s.leadByte[h] ? 8 * below[h] : 0);
      for (uint32_t k = 0; k < n; ++k) {
        PutU16(out, 0);
        PutU16(out, 256);
        PutU16(out, 0);
        // Counted from this field: 2 bytes to the end of its subheader, the subheaders still to
        // come, then the 512-byte blocks of earlier ones. For n = 3 and k = 1 that is 8 + 2 + 512
        // = 522.
        PutU16(out, 8 * (n - 1 - k) + 2 + 512 * k);
      }
      for (uint32_t h = 0; h < 256; ++h) {
        if (!s.leadByte[h]) continue;
        for (uint32_t c = h * 256; c < h * 256 + 256; ++c) PutU16(out, g && g[c] != 0xFFFF ? g[c] : 0);
      }
      return true;
    }
    case 4: {
      if (!g) return false;
      const std::vector<TTcmapSegment> segs = BuildFormat4Segments(g);
      // One more for the closing segment at 0xFFFF, which is not in segs.
      const uint32_t segCount = static_cast<uint32_t>(segs.size()) + 1;
      // Largest power of two within segCount, for the binary search fields. 5 segments give power
      // 4 and log 2, written as 10, 8, 2, 2.
      uint32_t power = 1, log = 0;
      while (power * 2 <= segCount) power *= 2, ++log;
      uint32_t arrayCodes = 0;
      for (const TTcmapSegment& seg : segs)
        if (!seg.delta) arrayCodes += seg.count;
      // 16 is the 6-byte header, the four search fields and the reserved word.
      if (16 + 8 * size_t{segCount} + 2 * size_t{arrayCodes} > 0xFFFF) return false;
      PutU16(out, 2 * segCount);
      PutU16(out, 2 * power);
      PutU16(out, log);
      PutU16(out, 2 * segCount - 2 * power);
      for (const TTcmapSegment& seg : segs) PutU16(out, seg.start + seg.count - 1);
      PutU16(out, 0xFFFF);
      PutU16(out, 0);
      for (const TTcmapSegment& seg : segs) PutU16(out, seg.start);
      PutU16(out, 0xFFFF);
      // The inverse of the reader's sum, modulo 65536: start 65 with glyph 36 gives 65507.
      for (const TTcmapSegment& seg : segs) PutU16(out, seg.delta ? static_cast<uint16_t>(g[seg.start] - seg.start) : 0);
      // The closing segment maps 0xFFFF + 1, which wraps to glyph 0.
      PutU16(out, 1);
      uint32_t before = 0;
      for (uint32_t i = 0; i < segs.size(); ++i) {
        if (segs[i].delta) {
          PutU16(out, 0);
          continue;
        }
        // From word i there are segCount - i words to the end of this array, then the codes
        // already placed. With 3 segments, i = 1 and 4 codes before, the offset is 4 + 8 = 12.
        PutU16(out, 2 * (segCount - i) + 2 * before);
        before += segs[i].count;
      }
      PutU16(out, 0);
      // Must follow the same order as the loop above, whose offsets count on it.
      for (const TTcmapSegment& seg : segs)
        if (!seg.delta)
          for (uint32_t c = seg.start; c < seg.start + seg.count; ++c) PutU16(out, g[c]);
      return true;
    }
    case 6: {
      // With nothing mapped these stand, and the body is a single entry of glyph 0 at code 0xFFFF.
      uint32_t first = 0xFFFF, last = 0xFFFF;
      if (g) {
        for (uint32_t c = 0; c < kCodes; ++c)
          if (g[c]) {
            first = c;
            break;
          }
        if (first != 0xFFFF || g[0xFFFF])
          while (last > first && g[last] == 0) --last;
      }
      const uint32_t count = last - first + 1;
      // The array spans everything from the first to the last mapped code, gaps included; a span
      // above 32762 codes is refused.
      if (10 + 2 * size_t{count} > 0xFFFF) return false;
      PutU16(out, first);
      PutU16(out, count);
      for (uint32_t c = first; c <= last; ++c) PutU16(out, g ? g[c] : 0);
      return true;
    }
    default: return true;
  }
}

}  // namespace

int32_t cmapTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  struct Entry {
    const TTcmapTable* record;
    TTcmapSubtable* subtable;
  };
  std::vector<Entry> entries;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TTcmapSubtable* s = GetSubtable(i);
    if (!s) continue;
    for (int32_t j = 0; j < s->GetChildCount(); ++j)
      if (const TTcmapTable* r = s->GetRecord(j)) entries.push_back({r, s});
  }
  if (entries.size() > 0xFFFF) return error_ = kTTErrValue;
  // Readers search the records by binary search: they go out sorted by platform, encoding
  // and language.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tuple(a.record->platformID, a.record->encodingID, a.subtable->language) <
           std::tuple(b.record->platformID, b.record->encodingID, b.subtable->language);
  });

  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(entries.size()));
  // Leaves zeroed room for the records, whose offsets are known only after the subtables are
  // placed.
  out.resize(4 + 8 * entries.size());
  const TTF* font = GetFont();
  // At least 1, because the padding loop divides by it.
  const uint32_t alignment = std::max<uint32_t>(1, font ? font->cmapAlignment : 4);
  // Subtables go out in the order of their records, so a font read back writes the same bytes.
  std::vector<TTcmapSubtable*> order;
  for (const Entry& e : entries)
    if (std::find(order.begin(), order.end(), e.subtable) == order.end()) order.push_back(e.subtable);
  for (TTcmapSubtable* s : order) {
    const size_t start = out.size();
    // Counted from the start of the table, as the records need it. A shared subtable is written
    // once, and its records all take this offset.
    s->offset = static_cast<uint32_t>(start);
    const bool classed = s->format == 0 || s->format == 2 || s->format == 4 || s->format == 6 || s->format == 12;
    if (!classed) {
      out.insert(out.end(), s->raw.begin(), s->raw.end());
    } else if (s->format == 12) {
      PutU16(out, 12);
      PutU16(out, 0);
      PutU32(out, 16 + 12 * static_cast<uint32_t>(s->groups.size()));
      PutU32(out, s->language);
      PutU32(out, static_cast<uint32_t>(s->groups.size()));
      for (const TTcmapGroup& g : s->groups) {
        PutU32(out, g.startCharCode);
        PutU32(out, g.endCharCode);
        PutU32(out, g.startGlyphID);
      }
      s->length = static_cast<uint16_t>(out.size() - start);
    } else {
      PutU16(out, s->format);
      // Placeholder for the length, patched once the body is complete.
      PutU16(out, 0);
      PutU16(out, s->language);
      // Refused rather than written with a wrapped length or offset.
      if (!WriteBody(*s, out)) return error_ = kTTErrValue;
      s->length = static_cast<uint16_t>(out.size() - start);
      PutAt16(out, start + 2, s->length);
    }
    while ((out.size()) % alignment) out.push_back(0);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = 4 + 8 * i;
    PutAt16(out, at, entries[i].record->platformID);
    PutAt16(out, at + 2, entries[i].record->encodingID);
    PutAt16(out, at + 4, entries[i].subtable->offset >> 16);
    PutAt16(out, at + 6, entries[i].subtable->offset);
  }
  // The only write to the output, so a subtable refused above leaves nothing half written.
  WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
  return error_;
}
