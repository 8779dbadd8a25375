/*
 * Reads, holds and writes embedded bitmap strikes, with the index in a location table and the
 * images in a data table, plus a scale table and a header computed from glyph boxes. Reading goes
 * index first: the data table has the location table loaded, follows its subtables to the image
 * bytes and decodes them into strikes of glyphs. Both reads walk their records twice, once to pay
 * from an allowance and once to build, and the images get what the index left of it. Writing goes
 * the other way: compiling the strikes clears and refills the location table, so the data table
 * must be written before it. Strikes and their glyphs stay sorted because lookups are binary
 * searches.
 */
#include "truetype/sfnt/bitmap_tables.h"

#include "foundation/ttf_file.h"
#include "outlinefont/records/tt_info.h"
#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/bitmap_compiler.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/read_allowance.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace {

// Rows in memory are rounded up to whole 16-bit words: 17 pixels at 1 bit make (17 + 15) / 16 = 2
// words, so 4 bytes.
uint16_t RowBytesFor(uint16_t width, uint8_t shift) {
  return static_cast<uint16_t>((((uint32_t{width} << shift) + 15) / 16) * 2);
}

// Pixels past the width belong to nobody: cleared so rows compare by their pixels.
void ClearTail(uint8_t* row, uint32_t bits) {
  // For 10 bits the second byte is masked with the low byte of 0xFF00 >> 2, which is 0xC0, and
  // keeps its top two bits. A multiple of 8 has no tail, and 0 bits leave the row untouched.
  const uint32_t bytes = (bits + 7) / 8;
  if (bits % 8) row[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (bits % 8));
}

// The shift turns pixels into bits, so a pixel takes 1 << shift of them. A depth that is not
// listed is handled as 1 bit.
uint8_t DepthShift(uint8_t bitDepth) {
  switch (bitDepth) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
  }
}

// A table's version and its record count, cut to the records that fit; false when the
// table is too short for both (a damaged bitmap table costs its records, not the font).
bool VersionAndCount(const std::vector<uint8_t>& b, uint32_t recordSize, uint32_t& version, uint32_t& count) {
  // For a table of 104 bytes with records of 48, a claimed count of 5 is cut to (104 - 8) / 48 =
  // 2. Callers rely on that cut when they read records without testing for the end.
  BEReader r(b.data(), b.size());
  version = r.U32();
  count = r.U32();
  if (!r.Ok()) return false;
  count = std::min<uint32_t>(count, static_cast<uint32_t>((b.size() - 8) / recordSize));
  return true;
}

bool HasData(const TTF_TABLE* t) { return t && t->GetState() != kTTStateEmpty; }

// The heap's share of a block, and a child's slot in its parent's list with room to grow.
constexpr uint64_t kBlockCost = 16;
constexpr uint64_t kSlotCost = 2 * sizeof(void*);
// An index entry or subtable header looked at, whether it makes anything or not.
constexpr uint64_t kVisitCost = 8;

template <typename T>
constexpr uint64_t ObjectCost() {
  return sizeof(T) + kBlockCost + kSlotCost;
}

// A glyph read is gathered first, then placed in its strike.
constexpr uint64_t kGlyphCost = ObjectCost<TTBitglyphTable>() + kSlotCost;

// Records of the bitmap tables may name the same bytes any number of times (every size table
// one subtable array, every entry one image), so what a read builds is paid from an allowance
// that grows with the tables' bytes, not counted by what they name. The installed strike
// fonts build 11 to 16 times their bytes, fonts of eight strikes over 65,000 glyphs 5 to 13.
// Absent glyphs cost nothing; the margin holds one strike over every glyph index of glyphs
// without images, which a fixed-size range that only advances asks for.
constexpr uint64_t kAllowancePerByte = 32;
constexpr uint64_t kAllowanceMargin = 0x10000 * (kGlyphCost + kVisitCost) + (uint64_t{1} << 20);

// Gives 0 without maxp data, so the compiler then rejects any strike that holds a glyph. Reading
// takes 0x10000 as its limit in that case.
uint16_t FontGlyphLimit(const TTF* font) {
  const maxpTABLE* maxp = font ? font->GetMaxp() : nullptr;
  return HasData(maxp) ? maxp->numGlyphs : 0;
}

}  // namespace

// Glyphs

TTObject* TTBitglyphTable::Clone() const { return FinishClone(new (std::nothrow) TTBitglyphTable(depthShift)); }

void TTBitglyphTable::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* s = dynamic_cast<const TTBitglyphTable*>(&source);
  // A source of another class gives only its base part. Copying onto itself must stop here, since
  // the reset below would free the very pixels to be copied.
  if (!s || s == this) return;
  glyphIndex = s->glyphIndex;
  rowBytes = s->rowBytes;
  height = s->height;
  width = s->width;
  advance = s->advance;
  bearingX = s->bearingX;
  bottom = s->bottom;
  depthShift = s->depthShift;
  bitmap.reset();
  if (s->bitmap) {
    const size_t n = size_t{s->rowBytes} * s->height;
    bitmap.reset(new (std::nothrow) uint8_t[n]);
    // When memory runs out the metrics are already copied but the pixels are null, so error_ is
    // what tells such a copy from a glyph without an image.
    if (bitmap) std::memcpy(bitmap.get(), s->bitmap.get(), n);
    else error_ = kTTErrMemory;
  }
}

// Takes height, width, left bearing, top bearing and advance. Big metrics begin with the same five
// values, so they can be passed as well. depthShift has to be set first because rowBytes is
// derived from it. A top bearing of 7 with height 9 gives bottom -2.
void TTBitglyphTable::SetSmallMetrics(const uint8_t* m) {
  height = m[0];
  width = m[1];
  rowBytes = RowBytesFor(width, depthShift);
  bearingX = static_cast<int8_t>(m[2]);
  bottom = static_cast<int16_t>(static_cast<int8_t>(m[3]) - height);
  advance = m[4];
}

// True only when there are rows to fill. A glyph without area gets no buffer and no error. The
// buffer starts zeroed because the setters copy only the used bytes of a row and leave the padding
// as it is.
bool TTBitglyphTable::AllocateRows(uint8_t shift) {
  bitmap.reset();
  if (width == 0 || height == 0) return false;
  rowBytes = RowBytesFor(width, shift);
  bitmap.reset(new (std::nothrow) uint8_t[size_t{rowBytes} * height]());
  if (!bitmap) error_ = kTTErrMemory;
  return bitmap != nullptr;
}

// Needs width and height set, and height times stride readable bytes at source: no length is
// passed, so the caller checks that first.
void TTBitglyphTable::SetBitmapByteAligned(const uint8_t* source, uint8_t shift) {
  if (!AllocateRows(shift)) return;
  const uint32_t bits = uint32_t{width} << shift, stride = (bits + 7) / 8;
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* row = bitmap.get() + size_t{r} * rowBytes;
    std::memcpy(row, source + size_t{r} * stride, stride);
    ClearTail(row, bits);
  }
}

// Rows follow each other without padding, so most start inside a byte. At 10 pixels of 1 bit, row
// 1 starts at bit 10: byte 1 with k = 2, and its first output byte joins the low 6 bits of
// source[1] with the top 2 of source[2].
void TTBitglyphTable::SetBitmapBitAligned(const uint8_t* source, uint8_t shift) {
  if (!AllocateRows(shift)) return;
  const uint32_t bits = uint32_t{width} << shift, stride = (bits + 7) / 8;
  const size_t total = (size_t{height} * bits + 7) / 8;
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* row = bitmap.get() + size_t{r} * rowBytes;
    const size_t start = size_t{r} * bits;
    const uint32_t k = start % 8;
    for (uint32_t j = 0; j < stride; ++j) {
      const size_t b = start / 8 + j;
      // The last row may end in the image's last byte, where a look at the next one would read
      // past the source; zeros come in instead. Three rows of 10 bits take total = 4 bytes.
      const uint32_t next = k && b + 1 < total ? source[b + 1] >> (8 - k) : 0;
      row[j] = static_cast<uint8_t>((source[b] << k) | next);
    }
    ClearTail(row, bits);
  }
}

// Counts the bytes in the file, not the padded rows in memory. At 10 by 3 pixels of 1 bit,
// byte-aligned rows take 3 * 2 = 6 bytes and bit-aligned ones (30 + 7) / 8 = 4.
uint32_t TTBitglyphTable::GetImageSize(bool byteAligned) const {
  if (IsEmpty()) return 0;
  const uint32_t bits = uint32_t{width} << depthShift;
  return byteAligned ? height * ((bits + 7) / 8) : (height * bits + 7) / 8;
}

// Strikes

void TTBitmapTable::AddGlyph(TTBitglyphTable* glyph) {
  // The glyph is taken over on every path: it joins the list, gives its content to the glyph
  // already held, or is deleted when the list refuses it. The caller must not use it afterwards.
  if (!glyph) return;
  state_ = kTTStateChanged;
  const auto before = [](const TTObject* o, uint16_t index) {
    return o && static_cast<const TTBitglyphTable*>(o)->glyphIndex < index;
  };
  // Glyphs that come in rising order are appended without a search. An empty last slot fails this
  // test and leads to the search, where empty slots count as larger than any index.
  if (children_.empty() || before(children_.back(), glyph->glyphIndex)) {
    if (AddChild(glyph) == 0) delete glyph;
    return;
  }
  auto at = std::lower_bound(children_.begin(), children_.end(), glyph->glyphIndex, before);
  if (at != children_.end() && *at && static_cast<TTBitglyphTable*>(*at)->glyphIndex == glyph->glyphIndex) {
    // The held object stays and only its content is replaced, so pointers to it remain good and
    // the list keeps one glyph per index.
    auto* held = static_cast<TTBitglyphTable*>(*at);
    held->rowBytes = glyph->rowBytes;
    held->height = glyph->height;
    held->width = glyph->width;
    held->advance = glyph->advance;
    held->bearingX = glyph->bearingX;
    held->bottom = glyph->bottom;
    held->depthShift = glyph->depthShift;
    held->bitmap = std::move(glyph->bitmap);
    delete glyph;
    return;
  }
  if (InsertChild(glyph, static_cast<int32_t>(at - children_.begin())) == 0) delete glyph;
}

// Needs the list sorted by glyph index with empty slots at the end: a null is treated as larger
// than any index and sends the search to the lower half.
TTBitglyphTable* TTBitmapTable::FindGlyph(uint16_t index) const {
  size_t lo = 0, hi = children_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const auto* g = static_cast<const TTBitglyphTable*>(children_[mid]);
    if (!g || g->glyphIndex > index) hi = mid;
    else if (g->glyphIndex < index) lo = mid + 1;
    else return const_cast<TTBitglyphTable*>(g);
  }
  return nullptr;
}

// Empty slots go last, where FindGlyph and AddGlyph expect them. Glyphs of equal index keep their
// order.
void TTBitmapTable::SortGlyphs() {
  std::stable_sort(children_.begin(), children_.end(), [](const TTObject* a, const TTObject* b) {
    if (!a || !b) return a && !b;
    return static_cast<const TTBitglyphTable*>(a)->glyphIndex < static_cast<const TTBitglyphTable*>(b)->glyphIndex;
  });
}

// Only trailing slots go, so the positions of the glyphs do not change. After SortGlyphs that is
// where every empty slot lies.
void TTBitmapTable::TrimEmptySlots() {
  while (!children_.empty() && !children_.back()) children_.pop_back();
}

// Index subtables

TTObject* IndexSubTableArray::Clone() const { return FinishClone(new (std::nothrow) IndexSubTableArray); }

void IndexSubTableArray::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* s = dynamic_cast<const IndexSubTableArray*>(&source);
  if (!s || s == this) return;
  firstGlyphIndex = s->firstGlyphIndex;
  lastGlyphIndex = s->lastGlyphIndex;
  additionalOffsetToIndexSubtable = s->additionalOffsetToIndexSubtable;
  indexFormat = s->indexFormat;
  imageFormat = s->imageFormat;
  imageDataOffset = s->imageDataOffset;
  imageSize = s->imageSize;
  std::memcpy(bigMetrics, s->bigMetrics, sizeof bigMetrics);
  glyphCount = s->glyphCount;
  // The arrays can be large, so a failed allocation is turned into error_; the arrays may then be
  // copied only in part.
  try {
    offsets = s->offsets;
    glyphPairs = s->glyphPairs;
    glyphIndices = s->glyphIndices;
  } catch (const std::bad_alloc&) {
    error_ = kTTErrMemory;
  }
}

// Bytes the subtable takes in the file, its 8-byte header included and padded to 4. Format 3 over
// 2 glyphs has 3 offsets: 8 + 6 = 14 becomes 16. Format 5 with 3 glyphs takes 24 + 6 + 2 = 32.
// DoWrite lays out its offsets by this size and then fills each subtable up to it.
uint32_t IndexSubTableArray::GetSize() const {
  const uint32_t n = RangeCount(), c = glyphCount;
  switch (indexFormat) {
    case 1: return 12 + 4 * n;
    case 2: return 20;
    case 3: return (8 + 2 * (n + 1) + 3) & ~3u;
    case 4: return 16 + 4 * c;
    case 5: return 24 + 2 * c + (c % 2 ? 2 : 0);
    default: return 8;
  }
}

// Location tables

blocTABLE::blocTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : BitmapLocationTable(kKnownTags[kTagbloc].tag, kTagbdat, owner, length, checksum, offset) {}

eblcTABLE::eblcTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : BitmapLocationTable(kKnownTags[kTagEBLC].tag, kTagEBDT, owner, length, checksum, offset) {}

void BitmapLocationTable::Update() {
  Clear();
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00020000;
}

// Counts index entries, not images: absent glyphs inside a subtable's range are included, and a
// glyph named twice counts twice.
int32_t BitmapLocationTable::GetGlyphCount(int32_t sizeIndex) const {
  const TTbitmapSizeTable* size = GetSizeTable(sizeIndex);
  if (!size) return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < size->GetChildCount(); ++i)
    if (const IndexSubTableArray* sub = size->GetSubtable(i)) total += static_cast<int32_t>(sub->glyphCount);
  return total;
}

// The same order as the strikes of the data table, ppem first and then depth. The comparison reads
// both children, so the list must hold no empty slot.
void BitmapLocationTable::SortSizeTables() {
  std::stable_sort(children_.begin(), children_.end(), [](const TTObject* a, const TTObject* b) {
    const auto* x = static_cast<const TTbitmapSizeTable*>(a);
    const auto* y = static_cast<const TTbitmapSizeTable*>(b);
    return x->ppemY != y->ppemY ? x->ppemY < y->ppemY : x->bitDepth < y->bitDepth;
  });
}

namespace {

// One index subtable at `at` into sub, its arrays filled when `build` is set; false when its
// header or arrays lie outside the table or the allowance cannot pay for it.
bool ReadIndexSubtable(const std::vector<uint8_t>& b, uint64_t at, uint16_t first, uint16_t last,
                       TTReadAllowance& allowance, IndexSubTableArray* sub, bool build) {
  // Tested first, so the subtraction below cannot wrap. The position comes from two offsets in the
  // file and may lie far past the end.
  if (at >= b.size()) return false;
  BEReader r(b.data() + at, b.size() - at);
  // sub may hold what a subtable that failed left.
  sub->offsets.clear();
  sub->glyphIndices.clear();
  sub->glyphPairs.clear();
  sub->imageSize = 0;
  std::memset(sub->bigMetrics, 0, sizeof sub->bigMetrics);
  sub->firstGlyphIndex = first;
  sub->lastGlyphIndex = last;
  sub->indexFormat = r.U16();
  sub->imageFormat = r.U16();
  sub->imageDataOffset = r.U32();
  // Paid before the arrays are looked at, so a subtable that is refused further down has still
  // cost its share.
  if (!allowance.Spend(ObjectCost<IndexSubTableArray>())) return false;
  const uint32_t n = sub->RangeCount();
  auto spend = [&](uint64_t entries, uint64_t entrySize) { return allowance.Spend(entries * entrySize + kBlockCost); };
  switch (sub->indexFormat) {
    case 1:
    case 3: {
      const uint32_t width = sub->indexFormat == 1 ? 4 : 2;
      // The table must hold all n + 1 offsets before anything is resized to that count. In format
      // 3 a range of 10 to 12 needs 4 offsets, so 8 bytes.
      if (!r.Has(size_t{width} * (n + 1)) || !spend(n + 1, sizeof(uint32_t))) return false;
      sub->glyphCount = n;
      // The paying walk ends here with the cost booked and the array left empty.
      if (!build) break;
      sub->offsets.resize(n + 1);
      for (uint32_t& o : sub->offsets) o = width == 4 ? r.U32() : r.U16();
      break;
    }
    case 2:
    case 5: {
      sub->imageSize = r.U32();
      const uint8_t* m = r.Take(8);
      if (!m) return false;
      std::memcpy(sub->bigMetrics, m, 8);
      if (sub->indexFormat == 2) {
        sub->glyphCount = n;
        break;
      }
      const uint32_t count = r.U32();
      if (!r.Has(size_t{count} * 2) || !spend(count, sizeof(uint16_t))) return false;
      sub->glyphCount = count;
      if (!build) break;
      sub->glyphIndices.resize(count);
      for (uint16_t& g : sub->glyphIndices) g = r.U16();
      break;
    }
    case 4: {
      const uint32_t count = r.U32();
      // One pair more than the count: the closing pair's offset ends the last image.
      if (!r.Has((size_t{count} + 1) * 4) || !spend(uint64_t{count} + 1, sizeof sub->glyphPairs[0])) return false;
      sub->glyphCount = count;
      if (!build) break;
      sub->glyphPairs.resize(size_t{count} + 1);
      for (auto& [glyph, offset] : sub->glyphPairs) {
        glyph = r.U16();
        offset = r.U16();
      }
      break;
    }
    // An unknown format keeps its header and counts its whole range, but has no arrays to read.
    default: sub->glyphCount = n; break;
  }
  return r.Ok();
}

// Entries of a fixed-size subtable that hold no bytes, sharing metrics that draw and advance
// nothing, are glyphs the strike lacks: the whole-range index writes absent runs so. Such a
// subtable makes no glyph and is not walked entry by entry.
bool NamesNoGlyph(const IndexSubTableArray& sub) {
  if ((sub.indexFormat != 2 && sub.indexFormat != 5) || sub.imageSize != 0) return false;
  const uint8_t* m = sub.bigMetrics;  // height, width, bearings, advance
  // The advance matters as well: a glyph 0 wide with advance 6 draws nothing but still moves the
  // pen, so it is kept like a space.
  return sub.imageFormat != 5 || ((m[0] == 0 || m[1] == 0) && m[4] == 0);
}

}  // namespace

// One budget for both tables, counted from their lengths. 1,000 bytes of index and 9,000 of images
// give 32 * 10,000 = 320,000 on top of the margin.
uint64_t BitmapLocationTable::ReadAllowance() const {
  uint64_t bytes = length;
  if (const TTF* font = GetFont())
    if (const TTF_TABLE* data = font->GetTable(dataTag_)) bytes += data->length;
  return kAllowanceMargin + kAllowancePerByte * bytes;
}

int32_t BitmapLocationTable::DoRead() {
  readSpent_ = 0;
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> b;
  if (!ReadWholeTable(b)) return error_;
  Clear();
  uint32_t numSizes = 0;
  // A table too short for its header leaves the list empty and sets no error here.
  if (!VersionAndCount(b, 48, version, numSizes)) return error_;
  // A first walk only pays, so that a table past its allowance is refused before it takes the
  // memory; the second builds what the first paid for.
  const auto walk = [&](bool build) {
    // Each walk starts with a full allowance of the same size and spends it in the same order.
    TTReadAllowance allowance(ReadAllowance());
    // Headers that name nothing readable cost a visit only: the object made for them waits
    // for the next one rather than be made again.
    IndexSubTableArray probe;
    std::unique_ptr<IndexSubTableArray> spare;
    for (uint32_t s = 0; s < numSizes && allowance.Spend(ObjectCost<TTbitmapSizeTable>()); ++s) {
      BEReader r(b.data() + 8 + size_t{s} * 48, 48);
      auto size = std::make_unique<TTbitmapSizeTable>();
      size->indexSubTableArrayOffset = r.U32();
      size->indexTablesSize = r.U32();
      size->numberOfIndexSubTables = r.U32();
      size->colorRef = r.U32();
      // Take cannot give null here: numSizes was cut to the records that fit, and the reader spans
      // exactly one of them.
      std::memcpy(size->hori, r.Take(12), 12);
      std::memcpy(size->vert, r.Take(12), 12);
      size->startGlyphIndex = r.U16();
      size->endGlyphIndex = r.U16();
      size->ppemX = r.U8();
      size->ppemY = r.U8();
      size->bitDepth = r.U8();
      size->flags = r.U8();
      // Widened to 64 bits so that adding the subtable's own 32-bit offset cannot wrap round to a
      // place inside the table.
      const uint64_t array = size->indexSubTableArrayOffset;
      // Each subtable's header takes 8 bytes of the table: no more of them than fit.
      const uint64_t fit = array < b.size() ? (b.size() - array) / 8 : 0;
      const uint64_t count = std::min<uint64_t>(size->numberOfIndexSubTables, fit);
      for (uint64_t k = 0; k < count && allowance.Spend(kVisitCost); ++k) {
        BEReader h(b.data() + array + k * 8, 8);
        const uint16_t first = h.U16(), last = h.U16();
        const uint32_t extra = h.U32();
        // A reversed range would make a wrong entry count, so it is skipped before a subtable is
        // read for it.
        if (last < first) continue;
        if (build && !spare) spare = std::make_unique<IndexSubTableArray>();
        // On the paying walk the call is made for what it spends, and nothing is added. A subtable
        // that fails is left out while its neighbours are still read.
        if (!ReadIndexSubtable(b, array + extra, first, last, allowance, build ? spare.get() : &probe, build) || !build)
          continue;
        spare->additionalOffsetToIndexSubtable = extra;
        // Released only once the list has taken it. A refused object stays in spare and serves the
        // next header.
        if (size->AddChild(spare.get()) != 0) spare.release();
      }
      if (build && AddChild(size.get()) != 0) size.release();
    }
    return allowance;
  };
  // The paying walk added no children, so a refused table stays empty. The data table's read looks
  // for this error before it asks for the index again.
  if (walk(false).Over()) return error_ = kTTErrValue;
  const TTReadAllowance built = walk(true);
  SortSizeTables();
  readSpent_ = built.Spent();
  return error_;
}

// Works in two passes because the size records come first and must already name the places of the
// arrays behind them. The first computes the offsets from GetSize, the second writes the arrays
// and subtables in the same order.
int32_t BitmapLocationTable::DoWrite() {
  if (!PrepareWrite()) return error_;
  std::vector<uint8_t> out;
  PutU32(out, version);
  PutU32(out, static_cast<uint32_t>(GetChildCount()));
  // With one size table the first array starts at 8 + 48 = 56. If it holds a single format 3
  // subtable of 2 glyphs, it takes 16 + 8 = 24 bytes, and the next array would start at 80.
  uint32_t running = 8 + 48 * static_cast<uint32_t>(GetChildCount());
  for (int32_t s = 0; s < GetChildCount(); ++s) {
    TTbitmapSizeTable* size = GetSizeTable(s);
    size->numberOfIndexSubTables = static_cast<uint32_t>(size->GetChildCount());
    size->indexSubTableArrayOffset = running;
    size->indexTablesSize = 0;
    for (int32_t k = 0; k < size->GetChildCount(); ++k) size->indexTablesSize += size->GetSubtable(k)->GetSize() + 8;
    PutU32(out, size->indexSubTableArrayOffset);
    PutU32(out, size->indexTablesSize);
    PutU32(out, size->numberOfIndexSubTables);
    PutU32(out, size->colorRef);
    out.insert(out.end(), size->hori, size->hori + 12);
    out.insert(out.end(), size->vert, size->vert + 12);
    PutU16(out, size->startGlyphIndex);
    PutU16(out, size->endGlyphIndex);
    out.insert(out.end(), {size->ppemX, size->ppemY, size->bitDepth, size->flags});
    running += size->indexTablesSize;
  }
  for (int32_t s = 0; s < GetChildCount(); ++s) {
    TTbitmapSizeTable* size = GetSizeTable(s);
    // Subtable offsets count from the start of this strike's array, so the first one lies just
    // behind the 8-byte headers.
    uint32_t extra = 8 * static_cast<uint32_t>(size->GetChildCount());
    for (int32_t k = 0; k < size->GetChildCount(); ++k) {
      IndexSubTableArray* sub = size->GetSubtable(k);
      sub->additionalOffsetToIndexSubtable = extra;
      PutU16(out, sub->firstGlyphIndex);
      PutU16(out, sub->lastGlyphIndex);
      PutU32(out, extra);
      extra += sub->GetSize();
    }
    for (int32_t k = 0; k < size->GetChildCount(); ++k) {
      const IndexSubTableArray* sub = size->GetSubtable(k);
      const size_t start = out.size();
      PutU16(out, sub->indexFormat);
      PutU16(out, sub->imageFormat);
      PutU32(out, sub->imageDataOffset);
      const uint32_t n = sub->RangeCount();
      // An array shorter than the range is filled up with zeros, so n + 1 entries go out whatever
      // it holds.
      auto offsetAt = [&](uint32_t i) { return i < sub->offsets.size() ? sub->offsets[i] : 0u; };
      switch (sub->indexFormat) {
        case 1:
          for (uint32_t i = 0; i <= n; ++i) PutU32(out, offsetAt(i));
          break;
        case 3:
          for (uint32_t i = 0; i <= n; ++i) PutU16(out, offsetAt(i));
          break;
        case 2:
        case 5:
          PutU32(out, sub->imageSize);
          out.insert(out.end(), sub->bigMetrics, sub->bigMetrics + 8);
          if (sub->indexFormat == 5) {
            PutU32(out, sub->glyphCount);
            for (uint32_t i = 0; i < sub->glyphCount; ++i)
              PutU16(out, i < sub->glyphIndices.size() ? sub->glyphIndices[i] : 0);
          }
          break;
        case 4:
          PutU32(out, sub->glyphCount);
          for (uint32_t i = 0; i <= sub->glyphCount; ++i) {
            const auto pair = i < sub->glyphPairs.size() ? sub->glyphPairs[i] : std::pair<uint16_t, uint32_t>{};
            PutU16(out, pair.first);
            PutU16(out, pair.second);
          }
          break;
        default: break;
      }
      // Brings the subtable to the size the offsets were computed from. Without this padding
      // everything behind it would lie before the place its header names.
      out.resize(start + sub->GetSize(), 0);
    }
  }
  WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
  return error_;
}

// Data tables

bdatTABLE::bdatTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : BitmapDataTable(kKnownTags[kTagbdat].tag, kTagbloc,
                      BitmapStrikeCompiler::kWholeRange | BitmapStrikeCompiler::kKeep, owner, length, checksum,
                      offset) {}

// Unlike bdat, which covers all glyph indices and fills the gaps, this index runs from the lowest
// to the highest present glyph, and absent runs get no subtable.
ebdtTABLE::ebdtTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : BitmapDataTable(kKnownTags[kTagEBDT].tag, kTagEBLC, BitmapStrikeCompiler::kPresentRange, owner, length,
                      checksum, offset) {}

BitmapDataTable::BitmapDataTable(const TTTAG& tag, int32_t locationTag, uint16_t compileOptions, TTF* owner,
                                 uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(tag, owner, length, checksum, offset), locationTag_(locationTag), compileOptions_(compileOptions) {}

// Defined here, where TTF_FILE_RAM is a complete type, as the deletion of compiled_ needs.
BitmapDataTable::~BitmapDataTable() = default;

void BitmapDataTable::Update() {
  Clear();
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00020000;
}

BitmapLocationTable* BitmapDataTable::GetLocation() const {
  const TTF* font = GetFont();
  return font ? dynamic_cast<BitmapLocationTable*>(font->GetTable(locationTag_)) : nullptr;
}

// Ppem and depth make one number that sorts as SortStrikes does: ppem 12 at depth 1 is 12 * 256 +
// 1 = 3073. The strikes must be in that order and hold no empty slot.
TTBitmapTable* BitmapDataTable::FindStrike(uint8_t ppem, uint8_t bitDepth) const {
  const auto key = [](const TTObject* o) {
    const auto* s = static_cast<const TTBitmapTable*>(o);
    return (s->ppem << 8) | s->bitDepth;
  };
  const int32_t want = (ppem << 8) | bitDepth;
  auto at = std::lower_bound(children_.begin(), children_.end(), want,
                             [&](const TTObject* o, int32_t k) { return key(o) < k; });
  return at != children_.end() && key(*at) == want ? static_cast<TTBitmapTable*>(*at) : nullptr;
}

void BitmapDataTable::SortStrikes() {
  std::stable_sort(children_.begin(), children_.end(), [](const TTObject* a, const TTObject* b) {
    const auto* x = static_cast<const TTBitmapTable*>(a);
    const auto* y = static_cast<const TTBitmapTable*>(b);
    return x->ppem != y->ppem ? x->ppem < y->ppem : x->bitDepth < y->bitDepth;
  });
}

// Takes the glyph over in every case, deleting it when no strike can be made for it. The strike is
// found by ppem and depth or made on first use.
void BitmapDataTable::AddGlyph(TTBitglyphTable* glyph, uint8_t ppem, uint8_t bitDepth) {
  if (!glyph) return;
  // Written strikes need an index: the location table comes with the first glyph.
  if (TTF* font = GetFont(); font && !GetLocation()) font->NewTable(kKnownTags[locationTag_].tag);
  TTBitmapTable* strike = FindStrike(ppem, bitDepth);
  if (!strike) {
    strike = new (std::nothrow) TTBitmapTable;
    if (!strike || AddChild(strike) == 0) {
      delete strike;
      delete glyph;
      error_ = kTTErrMemory;
      return;
    }
    strike->ppem = ppem;
    strike->bitDepth = bitDepth;
    // The new strike was appended at the end, so it has to be moved into place before the next
    // FindStrike.
    SortStrikes();
  }
  strike->AddGlyph(glyph);
  state_ = kTTStateChanged;
}

int32_t BitmapDataTable::DoRead() {
  readSpent_ = 0;
  TTF* font = GetFont();
  const BitmapLocationTable* location = GetLocation();
  // A refused index is not read again: that would pay its work twice.
  const auto refused = [](const BitmapLocationTable* t) { return t && !t->loaded && t->GetError(); };
  if (font && !refused(location)) font->LoadTable(locationTag_);
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> b;
  if (!ReadWholeTable(b)) return error_;
  Clear();
  BEReader head(b.data(), b.size());
  version = head.U32();
  location = GetLocation();
  if (!location) return error_;
  // Without its index no image can be found.
  if (refused(location)) return error_ = location->GetError();
  // Without maxp nothing bounds the glyph indices but their width.
  const uint32_t glyphLimit = HasData(font ? font->GetMaxp() : nullptr) ? font->GetMaxp()->numGlyphs : 0x10000;
  // Two size tables of one ppem and depth fill one strike, or a write would keep both. Its
  // glyphs are gathered as read and sorted once: entries come in any order, and putting each
  // in its place would move all after it.
  struct Gathered {
    std::unique_ptr<TTBitmapTable> strike;
    std::vector<std::unique_ptr<TTBitglyphTable>> glyphs;
  };
  std::map<int32_t, Gathered> strikes;
  // As for the index, a first walk only pays and the second builds. What the index built
  // stays while the images are read: both come from one allowance.
  const uint64_t indexSpent = std::min(location->ReadSpent(), location->ReadAllowance());
  const auto walk = [&](bool build) {
    // The paying walk makes the strike objects too, so the second one starts from an empty map.
    strikes.clear();
    // indexSpent was limited to the whole allowance, so this difference cannot fall below zero.
    TTReadAllowance allowance(location->ReadAllowance() - indexSpent);
    TTBitglyphTable probe;
    for (int32_t s = 0; s < location->GetChildCount() && !allowance.Over(); ++s) {
      const TTbitmapSizeTable* size = location->GetSizeTable(s);
      // ppemX takes no part, so size tables that differ in it alone fill one strike, and the first
      // of them gives the line metrics.
      const int32_t key = (size->ppemY << 8) | size->bitDepth;
      Gathered& gathered = strikes[key];
      if (!gathered.strike) {
        if (!allowance.Spend(ObjectCost<TTBitmapTable>())) break;
        gathered.strike = std::make_unique<TTBitmapTable>();
        TTBitmapTable* strike = gathered.strike.get();
        strike->ppem = size->ppemY;
        strike->bitDepth = size->bitDepth;
        strike->ascender = static_cast<int8_t>(size->hori[0]);
        strike->descender = static_cast<int8_t>(size->hori[1]);
        // Other readers take the strike's widest advance and its bearings from these.
        std::memcpy(strike->lineMetrics, size->hori, sizeof strike->lineMetrics);
        std::memcpy(strike->vertLineMetrics, size->vert, sizeof strike->vertLineMetrics);
      }
      const uint8_t shift = DepthShift(size->bitDepth);
      for (int32_t k = 0; k < size->GetChildCount() && !allowance.Over(); ++k) {
        const IndexSubTableArray* sub = size->GetSubtable(k);
        if (NamesNoGlyph(*sub)) continue;
        // Held in 64 bits, as is the position below, so offsets added to it cannot wrap before
        // they are tested against the table's size.
        const uint64_t base = sub->imageDataOffset;
        const bool fixed = sub->indexFormat == 2 || sub->indexFormat == 5;
        const uint32_t entries = sub->indexFormat == 4 ? sub->glyphCount
                                 : sub->indexFormat == 5 ? static_cast<uint32_t>(sub->glyphIndices.size())
                                                         : sub->RangeCount();
        // Running out of allowance ends this loop, and the outer loops then stop through Over.
        for (uint32_t e = 0; e < entries && allowance.Spend(kVisitCost); ++e) {
          uint32_t index = 0;
          uint64_t at = 0;
          switch (sub->indexFormat) {
            case 1:
            case 3:
              index = sub->firstGlyphIndex + e;
              // Offsets 0, 25, 25, 60 give images to entries 0 and 2, while entry 1 has no bytes
              // and is passed over.
              at = base + sub->offsets[e];
              // An entry of no bytes is a glyph the strike lacks, not the next one's image.
              if (sub->offsets[e + 1] <= sub->offsets[e]) continue;
              break;
            case 2:
              index = sub->firstGlyphIndex + e;
              // Images of a fixed size need no offsets: with base 4 and size 20, entry 3 lies at 4
              // + 3 * 20 = 64.
              at = base + uint64_t{e} * sub->imageSize;
              break;
            case 4:
              index = sub->glyphPairs[e].first;
              at = base + sub->glyphPairs[e].second;
              if (sub->glyphPairs[e + 1].second <= sub->glyphPairs[e].second) continue;
              break;
            case 5:
              index = sub->glyphIndices[e];
              at = base + uint64_t{e} * sub->imageSize;
              break;
            default: index = sub->firstGlyphIndex + e; break;
          }
          if (index >= glyphLimit) continue;
          const uint8_t* metrics = nullptr;
          bool bitAligned = false;
          uint32_t metricBytes = 0;
          if (fixed) {
            // Image format 5 has no metrics beside the image, so the subtable's shared ones serve
            // every entry. With another image format metrics stays null and the glyph is made with
            // its index alone.
            if (sub->imageFormat == 5) metrics = sub->bigMetrics, bitAligned = true;
          } else if (sub->indexFormat >= 1 && sub->indexFormat <= 4) {
            // Formats 1 and 2 put 5 bytes of small metrics before the image, 6 and 7 put 8 bytes
            // of big ones. Only the first five bytes are used in either case.
            switch (sub->imageFormat) {
              case 1: metricBytes = 5; break;
              case 2: metricBytes = 5, bitAligned = true; break;
              case 6: metricBytes = 8; break;
              case 7: metricBytes = 8, bitAligned = true; break;
              default: break;
            }
            if (metricBytes) {
              if (at + metricBytes > b.size()) continue;
              metrics = b.data() + at;
              at += metricBytes;
            }
          }
          uint64_t imageCost = 0;
          if (metrics) {
            // The depth goes in before the metrics, which derive the row size from it. The probe
            // gives the image's size before a glyph is made.
            probe.depthShift = shift;
            probe.SetSmallMetrics(metrics);
            const uint32_t bits = uint32_t{probe.width} << shift;
            // The size comes from the metrics, not from the index entry's length, because the
            // decoders read by the metrics and do no bounds test of their own.
            const uint64_t bytes = bitAligned ? (uint64_t{probe.height} * bits + 7) / 8
                                              : uint64_t{probe.height} * ((bits + 7) / 8);
            if (at + bytes > b.size()) continue;
            // Entries may name the same image bytes, each decoding its own copy.
            if (bytes) imageCost = uint64_t{probe.rowBytes} * probe.height + kBlockCost;
          }
          if (!allowance.Spend(kGlyphCost + imageCost)) break;
          // The paying walk stops here, having spent exactly what the building walk will spend on
          // this glyph.
          if (!build) continue;
          auto glyph = std::make_unique<TTBitglyphTable>(shift);
          glyph->glyphIndex = static_cast<uint16_t>(index);
          if (metrics) {
            // Metrics come first: the bitmap setters take width and height from the glyph to size
            // their rows.
            glyph->SetSmallMetrics(metrics);
            if (bitAligned) glyph->SetBitmapBitAligned(b.data() + at, shift);
            else glyph->SetBitmapByteAligned(b.data() + at, shift);
            if (glyph->GetError()) return false;
          }
          gathered.glyphs.push_back(std::move(glyph));
        }
      }
    }
    readSpent_ = indexSpent + allowance.Spent();
    return !allowance.Over();
  };
  if (!walk(false)) return error_ = kTTErrValue;
  // The same amount was already found to fit the allowance, so a failure now means that memory ran
  // out for a bitmap.
  if (!walk(true)) return error_ = kTTErrMemory;
  // The map runs through its keys in rising order, ppem above depth, so the strikes are added in
  // the order FindStrike needs without a sort.
  for (auto& [key, gathered] : strikes) {
    TTBitmapTable* strike = gathered.strike.get();
    auto& glyphs = gathered.glyphs;
    // The sort has to be stable: entries that name the same glyph stay in the order read, which
    // decides which one is the last.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const auto& a, const auto& c) { return a->glyphIndex < c->glyphIndex; });
    strike->ReserveGlyphs(glyphs.size());
    // A strike holds each glyph once; of entries that name one glyph the last is kept.
    for (size_t i = 0; i < glyphs.size(); ++i) {
      if (i + 1 < glyphs.size() && glyphs[i + 1]->glyphIndex == glyphs[i]->glyphIndex) continue;
      if (strike->AddChild(glyphs[i].get()) != 0) glyphs[i].release();
    }
    strike->SetState(kTTStateRead);
    // A strike the list refuses stays with the map and is freed along with it.
    if (AddChild(strike) != 0) gathered.strike.release();
  }
  return error_;
}

// Encodes the strikes into compiled_ and rebuilds the location table to match, so whatever index
// that table held before is lost. DoWrite then sends out the bytes gathered here.
void BitmapDataTable::Compile() {
  BitmapLocationTable* location = GetLocation();
  if (!location) {
    // Images nobody could find: the table goes out empty.
    compiled_ = std::make_unique<TTF_FILE_RAM>(0);
    return;
  }
  compiled_ = std::make_unique<TTF_FILE_RAM>(0x10000);
  location->Clear();
  location->SetState(kTTStateChanged);
  // One compiler serves all strikes, so their images follow each other in one file and the offsets
  // run on from strike to strike.
  BitmapStrikeCompiler compiler(compiled_.get(), FontGlyphLimit(GetFont()), compileOptions_);
  if (compiler.error || compiled_->GetData() == nullptr) {
    error_ = kTTErrMemory;
    return;
  }
  for (int32_t s = 0; s < GetChildCount(); ++s) {
    const TTBitmapTable* strike = GetStrike(s);
    // An empty strike would make the compiler report an error and stop the whole write, so it is
    // left out.
    if (!strike || strike->GetChildCount() == 0) continue;
    auto size = std::make_unique<TTbitmapSizeTable>();
    compiler.BuildSizeTable(size.get(), strike);
    if (compiler.error) {
      // One bad strike ends the compile. The location table then holds only the size tables made
      // before it.
      error_ = compiler.error == BitmapStrikeCompiler::kErrMarks ? kTTErrMemory : kTTErrValue;
      return;
    }
    if (location->AddChild(size.get()) != 0) size.release();
  }
}

int32_t BitmapDataTable::DoWrite() {
  if (!PrepareWrite()) return error_;
  // Clears the error of an earlier attempt, so the test after Compile sees only what this one met.
  error_ = kTTErrNone;
  Compile();
  if (error_) return error_;
  // Without image bytes not even the version goes out. Otherwise the version comes first, since
  // the image offsets already count its 4 bytes.
  if (compiled_->Length() > 0) {
    WriteU32(version);
    WriteData(compiled_->GetData(), 1, compiled_->Length());
  }
  return error_;
}

// Scale table

ebscTABLE::ebscTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTagEBSC].tag, owner, length, checksum, offset) {}

void ebscTABLE::Update() {
  Clear();
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00020000;
}

int32_t ebscTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> b;
  if (!ReadWholeTable(b)) return error_;
  Clear();
  uint32_t count = 0;
  if (!VersionAndCount(b, 28, version, count)) return error_;
  // VersionAndCount returned true, so at least 8 bytes exist. It also cut the count to whole
  // records of 12 + 12 + 4 = 28 bytes, so Take gives no null in the loop.
  BEReader r(b.data() + 8, b.size() - 8);
  for (uint32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<TTbitmapScaleTable>();
    std::memcpy(record->hori, r.Take(12), 12);
    std::memcpy(record->vert, r.Take(12), 12);
    record->ppemX = r.U8();
    record->ppemY = r.U8();
    record->substitutePpemX = r.U8();
    record->substitutePpemY = r.U8();
    if (AddChild(record.get()) != 0) record.release();
  }
  state_ = kTTStateChanged;
  return error_;
}

int32_t ebscTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  std::vector<uint8_t> out;
  PutU32(out, version);
  PutU32(out, static_cast<uint32_t>(GetChildCount()));
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    const TTbitmapScaleTable* s = GetRecord(i);
    out.insert(out.end(), s->hori, s->hori + 12);
    out.insert(out.end(), s->vert, s->vert + 12);
    out.insert(out.end(), {s->ppemX, s->ppemY, s->substitutePpemX, s->substitutePpemY});
  }
  WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
  return error_;
}

// Bitmap-only header

bhedTABLE::bhedTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : headTABLE(kKnownTags[kTagbhed].tag, owner, length, checksum, offset) {}

void bhedTABLE::Update() {
  headTABLE::Update();
  lowestRecPPEM = 0;
  fontDirectionHint = 0;
}

// Takes the font's bounding box from the outline glyphs and sets the dates. Without glyf data the
// fields stay as they were read or set.
void bhedTABLE::ComputeFromGlyphs() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!HasData(glyf)) return;
  state_ = kTTStateChanged;
  // Dates are UTC like head's, so both headers of a font agree.
  TrueTypeNow(modified);
  // A creation date already present is kept; only one of zero takes the time just set as modified.
  if (created[0] == 0 && created[1] == 0) {
    created[0] = modified[0];
    created[1] = modified[1];
  }
  int32_t x0 = 0x7FFF, y0 = 0x7FFF, x1 = 0, y1 = 0;
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    if (!g) continue;
    x0 = std::min<int32_t>(x0, g->xMin);
    y0 = std::min<int32_t>(y0, g->yMin);
    x1 = std::max<int32_t>(x1, g->xMax);
    y1 = std::max<int32_t>(y1, g->yMax);
  }
  // The box is widened on all four sides: with a margin of 10 an xMin of -20 becomes -30.
  const int32_t margin = font->bboxMargin;
  xMin = static_cast<int16_t>(x0 - margin);
  yMin = static_cast<int16_t>(y0 - margin);
  xMax = static_cast<int16_t>(x1 + margin);
  yMax = static_cast<int16_t>(y1 + margin);
}

// The box and dates have to be brought up to date before the base class writes the fields out.
int32_t bhedTABLE::DoWrite() {
  ComputeFromGlyphs();
  return headTABLE::DoWrite();
}
