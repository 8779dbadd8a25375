/*
 * Reads kerning subtables into memory, edits their pairs and writes them back. Reading accepts two
 * header layouts and keeps horizontal format-0 subtables, dropping the others. Edits work on the
 * pair vectors directly and mark the table changed, leaving lengths, search fields and sorting to
 * the write. The write builds the whole table in a buffer, so an error met on the way leaves the
 * file without a partial table.
 */
#include "truetype/sfnt/kern_table.h"

#include "truetype/sfnt/be_bytes.h"

#include <algorithm>
#include <new>

namespace {

// The most pairs a format-0 subtable's 16-bit length holds.
constexpr size_t kMaxPairs = (0xFFFF - 14) / 6;

}  // namespace

// The two layouts place the same facts in different bits. Coverage 0x0001 in the short layout
// gives format 0 and horizontal -1; coverage 0x0000 in the long one gives format 0 and horizontal
// 1, since there bit 15 marks vertical.
TTkernSubtable::TTkernSubtable(uint16_t versionIn, uint16_t lengthIn, uint16_t coverageIn, uint16_t longLayoutIn)
    : version(versionIn), length(lengthIn), longLayout(longLayoutIn), coverage(coverageIn) {
  if (longLayout) {
    format = coverage & 0xFF;
    horizontal = (coverage & 0x8000) ? 0 : 1;
  } else {
    format = coverage >> 8;
    horizontal = (coverage & 1) ? -1 : 0;
  }
}

TTObject* TTkernSubtable::Clone() const { return FinishClone(new (std::nothrow) TTkernSubtable); }

void TTkernSubtable::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const TTkernSubtable*>(&source);
  // A source of another type has passed on its base part by now and leaves these fields alone.
  if (!src || src == this) return;
  version = src->version;
  length = src->length;
  pairs = src->pairs;
  longLayout = src->longLayout;
  format = src->format;
  horizontal = src->horizontal;
  coverage = src->coverage;
  searchRange = src->searchRange, entrySelector = src->entrySelector, rangeShift = src->rangeShift;
}

// A linear scan, because pairs are unsorted between edits. With duplicates the first one wins. The
// pointer goes into the vector, so adding, erasing or sorting pairs makes it stale.
TTKernPair* TTkernSubtable::FindPair(uint16_t left, uint16_t right) {
  for (TTKernPair& p : pairs)
    if (p.left == left && p.right == right) return &p;
  return nullptr;
}

TTKernPair* TTkernSubtable::GetPair(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < pairs.size() ? &pairs[static_cast<size_t>(index)] : nullptr;
}

void TTkernSubtable::SortPairs() {
  // Stable, so duplicates of a pair keep their order and FindPair finds the same one after
  // sorting.
  std::stable_sort(pairs.begin(), pairs.end(), [](const TTKernPair& a, const TTKernPair& b) {
    return a.left != b.left ? a.left < b.left : a.right < b.right;
  });
}

uint16_t TTkernSubtable::ComputeLength() {
  // 14 is the 6-byte header plus four 16-bit search fields, so three pairs give 32. The cast needs
  // the pair count already held to kMaxPairs, as DoWrite does.
  length = format != 0 ? 6 : static_cast<uint16_t>(pairs.size() * 6 + 14);
  return length;
}

void TTkernSubtable::ComputeSearchFields() {
  const uint32_t n = static_cast<uint32_t>(pairs.size());
  // Finds the largest power of two not above n. Ten pairs give power 8 and log 3, hence
  // searchRange 48, entrySelector 3 and rangeShift 60 - 48 = 12.
  uint32_t power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  searchRange = static_cast<uint16_t>(6 * power);
  entrySelector = static_cast<uint16_t>(log);
  // With no pairs power is still 1; the last factor then keeps the subtraction from wrapping below
  // zero.
  rangeShift = static_cast<uint16_t>(n * 6 - 6 * power * (n > 0));
}

kernTABLE::kernTABLE(TTF* owner, uint32_t lengthIn, uint32_t checksumIn, uint32_t offsetIn)
    : TTF_TABLE(kKnownTags[kTagkern].tag, owner, lengthIn, checksumIn, offsetIn) {}

void kernTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0;
}

TTkernSubtable* kernTABLE::AddSubtable(uint16_t v, uint16_t l, uint16_t coverage, uint16_t longLayout) {
  return AddSubtable(new (std::nothrow) TTkernSubtable(v, l, coverage, longLayout));
}

// Takes ownership at once: on failure the subtable is deleted here, so the caller must not touch
// it after a null return.
TTkernSubtable* kernTABLE::AddSubtable(TTkernSubtable* subtable) {
  if (!subtable || AddChild(subtable) == 0) {
    delete subtable;
    error_ = kTTErrMemory;
    return nullptr;
  }
  state_ = kTTStateChanged;
  return subtable;
}

// The index says where to look for an existing pair; a new pair goes into subtable 0, which is
// created if needed.
void kernTABLE::SetPair(int32_t index, uint16_t left, uint16_t right, int16_t value) {
  state_ = kTTStateChanged;
  if (TTkernSubtable* s = GetSubtable(index))
    if (TTKernPair* p = s->FindPair(left, right)) {
      p->value = value;
      return;
    }
  TTkernSubtable* first = GetSubtable(0);
  if (!first) first = AddSubtable(0, 0, 0, 0);
  if (!first) return;
  // These four fields must agree, as the constructor would set them for short-layout coverage
  // 0x0001. With longLayout 0 the write emits coverage as it stands.
  first->coverage = 0x0001;
  first->longLayout = 0;
  first->format = 0;
  first->horizontal = -1;
  first->pairs.push_back({left, right, value});
}

void kernTABLE::RemovePair(uint16_t left, uint16_t right) {
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (TTkernSubtable* s = GetSubtable(i))
      std::erase_if(s->pairs, [&](const TTKernPair& p) { return p.left == left && p.right == right; });
  state_ = kTTStateChanged;
}

void kernTABLE::RemoveGlyph(uint16_t glyph) { RemoveGlyphs(glyph, static_cast<uint16_t>(glyph + 1)); }

// Works on the half-open range from first to end. Removing 5 to 8 drops pair (6, 20) and turns
// (10, 4) into (7, 4).
void kernTABLE::RemoveGlyphs(uint16_t first, uint16_t end) {
  state_ = kTTStateChanged;
  if (end <= first) return;
  const auto removed = static_cast<uint16_t>(end - first);
  auto inRange = [&](uint16_t g) { return g >= first && g < end; };
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TTkernSubtable* s = GetSubtable(i);
    if (!s) continue;
    // Erasing comes before renumbering; otherwise glyph 8, moved down to 5, would look like a
    // removed one.
    std::erase_if(s->pairs, [&](const TTKernPair& p) { return inRange(p.left) || inRange(p.right); });
    for (TTKernPair& p : s->pairs) {
      if (p.left >= end) p.left = static_cast<uint16_t>(p.left - removed);
      if (p.right >= end) p.right = static_cast<uint16_t>(p.right - removed);
    }
  }
}

int32_t kernTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  uint32_t count = r.U16();
  // A long header starts with a 32-bit version, 0x00010000, so its second 16-bit word is 0 where
  // the short layout has its count.
  const bool longLayout = r.Ok() && count == 0;
  if (longLayout) count = r.U32();
  size_t at = longLayout ? 8 : 4;
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    if (at > bytes.size()) break;
    // Each subtable gets its own reader, so stepping by its stated length works however much of it
    // was parsed.
    BEReader h(bytes.data() + at, bytes.size() - at);
    uint32_t subLength = 0;
    uint16_t subVersion = version, coverage = 0;
    size_t header = 0;
    if (longLayout) {
      subLength = h.U32();
      coverage = h.U16();
      h.U16();
      header = 8;
    } else {
      subVersion = h.U16();
      version = subVersion;
      subLength = h.U16();
      coverage = h.U16();
      header = 6;
    }
    // A subtable shorter than its header or past the table's end ends the table.
    if (!h.Ok() || subLength < header || subLength > bytes.size() - at) break;
    // The stored length keeps the low 16 bits, while the step to the next subtable uses the full
    // value.
    auto* s = new (std::nothrow) TTkernSubtable(subVersion, static_cast<uint16_t>(subLength), coverage, longLayout);
    if (!s) return error_ = kTTErrMemory;
    if (!s->horizontal || s->format != 0) {
      delete s;
    } else if (AddSubtable(s)) {
      const uint32_t nPairs = h.U16();
      s->searchRange = h.U16();
      s->entrySelector = h.U16();
      s->rangeShift = h.U16();
      // The reader runs to the end of the table, so this bound keeps pairs out of the next
      // subtable. A short-layout length of 32 fits (32 - 6 - 8) / 6 = 3 pairs, whatever nPairs
      // claims.
      const size_t fits = subLength >= header + 8 ? (subLength - header - 8) / 6 : 0;
      s->pairs.resize(std::min<size_t>(nPairs, fits));
      for (TTKernPair& p : s->pairs) {
        p.left = h.U16();
        p.right = h.U16();
        p.value = h.I16();
      }
    }
    at += subLength;
  }
  // AddSubtable has marked the table changed, so the read state is set last.
  state_ = kTTStateRead;
  return error_;
}

int32_t kernTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  std::vector<uint8_t> out;
  // Always the version-0 layout: a table read in the other one is given its meaning here, as
  // other readers take version 1 for the other layout and coverage 0 for vertical.
  if (version == 1) version = 0;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(GetChildCount()));
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TTkernSubtable* s = GetSubtable(i);
    if (!s) continue;
    // Coverage is rebuilt in short-layout bits: format 0 with horizontal 1 becomes 0x0001.
    // Clearing longLayout stops a second write from converting again.
    if (s->longLayout) {
      s->version = 0;
      s->coverage = static_cast<uint16_t>((s->format << 8) | (s->horizontal ? 1 : 0));
      s->longLayout = 0;
      if (s->horizontal) s->horizontal = -1;
    }
    // 10920 pairs take 65534 bytes; one more would overflow the 16-bit length, so this test
    // precedes ComputeLength.
    if (s->format == 0 && s->pairs.size() > kMaxPairs) return error_ = kTTErrValue;
    PutU16(out, s->version);
    PutU16(out, s->ComputeLength());
    PutU16(out, s->coverage);
    if (s->format != 0) continue;
    s->ComputeSearchFields();
    // Readers binary-search the pairs, which needs ascending left, then right. The search fields
    // depend on the count alone, so they may be computed first.
    s->SortPairs();
    PutU16(out, static_cast<uint32_t>(s->pairs.size()));
    PutU16(out, s->searchRange);
    PutU16(out, s->entrySelector);
    PutU16(out, s->rangeShift);
    for (const TTKernPair& p : s->pairs) {
      PutU16(out, p.left);
      PutU16(out, p.right);
      PutU16(out, static_cast<uint16_t>(p.value));
    }
  }
  WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
  return error_;
}
