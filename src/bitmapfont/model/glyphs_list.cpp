/*
 * Owns the glyphs of a font and keeps three things in step with their order: the Unicode index,
 * the kerning and the cached bounds. Adding a glyph binds it to the index and makes the list its
 * owner; detaching undoes both and hands the glyph back to the caller. Lookups by value go through
 * the index, while lookups by name walk the list. Bounds are computed on request and kept until
 * MarkStale flags them. Streams hold most glyph data in length-prefixed chunks, which the writer
 * and the reader must split into records in the same order.
 */
#include "bitmapfont/model/glyphs_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/stream_checks.h"
#include "foundation/bit_array.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

// ---- CNamesComparator ----

int32_t CNamesComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
  // The array's items are pointers to text, so a and b point to pointers. In CompareToKey the key
  // is the text itself.
  return std::strcmp(LoadUnaligned<const char*>(a), LoadUnaligned<const char*>(b));
}

int32_t CNamesComparator::CompareToKey(const void* item, uint32_t, const void* key) const {
  return std::strcmp(LoadUnaligned<const char*>(item), static_cast<const char*>(key));
}

bool CNamesComparator::IsEqualToKey(const void* item, uint32_t size, const void* key) const {
  return CompareToKey(item, size, key) == 0;
}

// ---- chunks ----

CChunkWriter::CChunkWriter(LStream& out) : out_(out), chunk_(std::make_unique<LHandleStream>()) {}

CChunkWriter::~CChunkWriter() = default;

LStream& CChunkWriter::Chunk() { return *chunk_; }

namespace {

// The number of bytes comes from the position, not the stream's length: the buffer is reused from
// its start, so older bytes may lie behind the position.
void FlushChunk(LStream& out, LHandleStream& chunk) {
  const int32_t n = chunk.GetPosition();
  out.WriteInt32(n);
  if (out.WriteRaw(chunk.GetDataHandle()->data, n) != 0) throw LException(ErrCode::kWriteError);
  chunk.SetPosition(0, kStreamFromStart);
}

}  // namespace

// Chunks are cut between records, never inside one, so a chunk can exceed kChunkBytes by up to a
// record.
void CChunkWriter::RecordDone() {
  if (chunk_->GetPosition() > CGlyphsList::kChunkBytes) FlushChunk(out_, *chunk_);
}

// Has to be called after the last record, since the destructor writes nothing. An empty buffer
// adds no chunk.
void CChunkWriter::Finish() {
  if (chunk_->GetPosition() > 0) FlushChunk(out_, *chunk_);
}

CChunkReader::CChunkReader(LStream& in) : in_(in), chunk_(std::make_unique<LHandleStream>()) {}

CChunkReader::~CChunkReader() = default;

// Loads the next chunk once the current one is used up. Callers ask again before each record and
// must read records completely, or the following one starts at the wrong byte.
LStream& CChunkReader::Next() {
  if (!loaded_ || chunk_->GetPosition() >= chunk_->GetLength()) {
    int32_t n;
    in_.ReadInt32(n);
    RequireItems(in_, n, 1);
    MemHandle* h = NewMemHandleOrThrow(static_cast<uint32_t>(n));
    chunk_->AdoptHandle(h);
    in_.ReadRaw(h->data, n);
    loaded_ = true;
  }
  return *chunk_;
}

// ---- membership ----

CGlyphsList::CGlyphsList() = default;

CGlyphsList::~CGlyphsList() { DeleteGlyphObjects(); }

// Glyphs are unbound and lose their owner before they are deleted, so their destructors no longer
// reach the index or this list. The index and the kerning are left for the caller to clear, as
// RemoveAll does.
void CGlyphsList::DeleteGlyphObjects() {
  for (int32_t i = glyphs_.Count() - 1; i >= 0; --i) {
    CGlyph* g = glyphs_[i];
    g->UnbindUnicodeIndex(&index_);
    g->SetOwner(nullptr);
    delete g;
  }
  glyphs_.RemoveAll();
}

// Refills the index in list order, where positions serve as the glyph numbers.
void CGlyphsList::ForEachGlyph(CGlyphUnicodeIndex& index) const {
  index.Clear();
  for (int32_t i = 0; i < glyphs_.Count(); ++i) index.AddGlyph(i, glyphs_[i]);
}

// Flags are only raised here; GetBitmapBounds and GetOutlineBounds lower them after computing
// anew.
void CGlyphsList::MarkStale(int32_t flags) {
  if (flags & kStaleBitmap) bitmapStale_ = true;
  if (flags & kStaleOutline) outlineStale_ = true;
}

void CGlyphsList::Attach(CGlyph* glyph) {
  glyph->BindUnicodeIndex(&index_);
  glyph->SetOwner(this);
}

// The list takes ownership. Appending moves no other glyph, so the kerning needs no change.
int32_t CGlyphsList::AddGlyph(CGlyph* glyph) {
  if (!glyph) return -1;
  glyphs_.Append(glyph);
  Attach(glyph);
  const int32_t at = glyphs_.Count() - 1;
  index_.AddGlyph(at, glyph);
  return at;
}

// A negative index inserts at the front and one past the end appends.
void CGlyphsList::InsertGlyph(int32_t index, CGlyph* glyph) {
  if (!glyph) return;
  if (index < 0) index = 0;
  if (index >= glyphs_.Count()) {
    AddGlyph(glyph);
    return;
  }
  glyphs_.InsertAt(index, 1, &glyph);
  Attach(glyph);
  // Later glyphs must move up in the index before the new one is entered at their old position.
  index_.Shift(index, 1);
  index_.AddGlyph(index, glyph);
  kerning_.InsertGlyph(index);
}

// 0x7FFFFFFF stands for the last glyph; in an empty list that becomes -1 and gives null. The
// caller owns the returned glyph.
CGlyph* CGlyphsList::DetachGlyph(int32_t index) {
  if (index == 0x7FFFFFFF) index = glyphs_.Count() - 1;
  if (index < 0 || index >= glyphs_.Count()) return nullptr;
  CGlyph* g = glyphs_[index];
  // The entry goes while its number is still right, then the glyphs behind it move down by one.
  index_.RemoveGlyph(index, g);
  index_.Shift(index + 1, -1);
  glyphs_.RemoveAt(index);
  kerning_.RemoveGlyph(index);
  g->UnbindUnicodeIndex(&index_);
  g->SetOwner(nullptr);
  MarkStale(kStaleBitmap | kStaleOutline);
  return g;
}

void CGlyphsList::DeleteGlyph(int32_t index) { delete DetachGlyph(index); }

// The indexes mean positions before any deletion, so the highest must go first: deleting 2 before
// 5 would move glyph 5 to position 4. The caller's array is left sorted.
void CGlyphsList::DeleteGlyphs(ARRAY<int32_t>& indexes) {
  SortIndexes(indexes, false);
  for (int32_t i = indexes.Count() - 1; i >= 0; --i) DeleteGlyph(indexes[i]);
}

void CGlyphsList::RemoveAll() {
  DeleteGlyphObjects();
  index_.Clear();
  kerning_.Clear();
  MarkStale(kStaleBitmap | kStaleOutline);
}

void CGlyphsList::CopyFrom(const CGlyphsList& other) {
  // Copying a list onto itself has to stop here, because RemoveAll would delete the source.
  if (&other == this) return;
  RemoveAll();
  glyphs_.Grow(other.Count());
  for (const CGlyph* g : other.glyphs_) {
    auto copy = std::make_unique<CGlyph>(g, nullptr, nullptr);
    AddGlyph(copy.release());
  }
  kerning_.CopyFrom(other.kerning_);
}

// The copies keep their order behind the target's glyphs, so kerning indexes rise by the former
// count: with 10 glyphs there, glyph 3 becomes 13.
void CGlyphsList::AppendTo(CGlyphsList& target, CPixMap* sourceWork, CPixMap* targetWork) const {
  const int32_t former = target.Count();
  target.glyphs_.Grow(former + Count());
  for (const CGlyph* g : glyphs_) {
    auto copy = std::make_unique<CGlyph>(g, sourceWork, targetWork);
    target.AddGlyph(copy.release());
  }
  kerning_.AppendShifted(target.kerning_, former);
}

// newIndexOf[i] is the new position of glyph i: {2, 0, 1} puts the old glyphs 1, 2, 0 in that
// order. Since the count matches, values in range without duplicates prove a full permutation.
// That is checked on a side array, so a false result leaves the list as it was.
bool CGlyphsList::Reorder(const ARRAY<int32_t>& newIndexOf) {
  const int32_t n = glyphs_.Count();
  if (newIndexOf.Count() != n) return false;
  std::vector<CGlyph*> moved(static_cast<size_t>(n), nullptr);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t to = newIndexOf[i];
    if (to < 0 || to >= n || moved[static_cast<size_t>(to)]) return false;
    moved[static_cast<size_t>(to)] = glyphs_[i];
  }
  std::copy(moved.begin(), moved.end(), glyphs_.begin());
  index_.Remap(newIndexOf);
  kerning_.RemapGlyphs(newIndexOf);
  return true;
}

CGlyph* CGlyphsList::GetGlyph(int32_t index) const {
  if (index == 0x7FFFFFFF) index = glyphs_.Count() - 1;
  return index >= 0 && index < glyphs_.Count() ? glyphs_[index] : nullptr;
}

// ---- lookups ----

SGlyphLookup CGlyphsList::FindGlyphByName(const char* name) const {
  const char* n = name ? name : "";
  for (int32_t i = 0; i < glyphs_.Count(); ++i)
    if (std::strcmp(glyphs_[i]->GetName(), n) == 0) return {i, 0};
  return {};
}

int32_t CGlyphsList::IndexOfGlyph(const CGlyph* glyph) const {
  for (int32_t i = 0; i < glyphs_.Count(); ++i)
    if (glyphs_[i] == glyph) return i;
  return -1;
}

// The code in the result is the position of u among the glyph's own values, not the value itself.
SGlyphLookup CGlyphsList::FindGlyphByUnicode(uint16_t u) const {
  if (u == 0xFFFF) return {};
  const int32_t i = index_.Lookup(u);
  const CGlyph* g = GetGlyph(i);
  if (!g) return {};
  return {i, static_cast<int16_t>(std::max(g->Codes().IndexOf(u), 0))};
}

// Takes keys as CGlyphData::GetKey writes them: "U0041" searches by value, "Na%20b" for the name
// "a b". "XUnknown" finds nothing.
SGlyphLookup CGlyphsList::FindGlyphByReference(const char* key) const {
  std::string name;
  int16_t code = -1;
  switch (ParseGlyphKey(key, name, code)) {
    case 1:
      return FindGlyphByUnicode(static_cast<uint16_t>(code));
    case 2:
      return FindGlyphByName(name.c_str());
    default:
      return {};
  }
}

// An exact match wins at once. Otherwise the shortest name that starts with the text is taken, the
// earlier one on a tie: "A" picks "AE" over "Aacute".
int32_t CGlyphsList::FindGlyphByNamePrefix(const char* text) const {
  const char* t = text ? text : "";
  const size_t n = std::strlen(t);
  int32_t best = -1;
  size_t bestLength = 0;
  for (int32_t i = 0; i < glyphs_.Count(); ++i) {
    const char* name = glyphs_[i]->GetName();
    const size_t len = std::strlen(name);
    if (len == n && std::strcmp(name, t) == 0) return i;
    if (len > n && len <= 32766 && std::strncmp(name, t, n) == 0 && (best == -1 || len < bestLength)) {
      best = i;
      bestLength = len;
    }
  }
  return best;
}

// Falls back to the first glyph that has no values and is not marked in used; u == -1 goes
// straight to that step. The bit of the returned glyph is not set here, so a caller that assigns
// several glyphs marks each one itself.
SGlyphLookup CGlyphsList::FindGlyphOrFree(int32_t u, const CBitArray& used) const {
  if (u != -1) {
    const SGlyphLookup found = FindGlyphByUnicode(static_cast<uint16_t>(u));
    if (found.index != -1) return found;
  }
  for (int32_t i = 0; i < glyphs_.Count(); ++i)
    if (!glyphs_[i]->HasCodes() && !used.Test(i)) return {i, 0};
  return {};
}

bool CGlyphsList::HasUnicodes() const {
  return std::any_of(glyphs_.begin(), glyphs_.end(), [](const CGlyph* g) { return g->HasCodes(); });
}

bool CGlyphsList::HasNames() const {
  return std::any_of(glyphs_.begin(), glyphs_.end(), [](const CGlyph* g) { return g->HasName(); });
}

bool CGlyphsList::HasOutlines() const {
  return std::any_of(glyphs_.begin(), glyphs_.end(), [](const CGlyph* g) { return g->HasOutline(); });
}

// The caller owns the array, but the texts belong to the glyphs and last only until a glyph is
// renamed or deleted. Index 0 means not found, so duplicate names enter once.
TArray<const char*>* CGlyphsList::GetSortedNames() const {
  auto names = std::make_unique<TArray<const char*>>(new CNamesComparator, true);
  names->Reserve(static_cast<uint32_t>(glyphs_.Count()));
  for (const CGlyph* g : glyphs_) {
    if (!g->HasName()) continue;
    const char* name = g->GetName();
    if (names->FindIndexOfKey(name) == 0) names->Append(name);
  }
  return names.release();
}

void CGlyphsList::GetUsedUnicodes(CUnicodeMap& map) const { index_.MarkCodes(map); }

void CGlyphsList::MarkGlyphsWithUnicode(CBitArray& bits) const {
  bits.SetSize(glyphs_.Count(), true);
  index_.MarkGlyphs(bits);
}

// Glyphs lacking either a name or a value are left out, since the table pairs the two.
void CGlyphsList::CollectNamedUnicodeGlyphs(CSortedGlyphDataArray& table) const {
  for (const CGlyph* g : glyphs_)
    if (g->HasCodes() && g->HasName()) table.Add(*g);
}

namespace {

int32_t MetricOf(const CGlyph& g, GlyphField field) {
  switch (field) {
    case GlyphField::advance:
      return g.Advance();
    case GlyphField::top:
      return g.Top();
    case GlyphField::xOffset:
      return g.XOffset();
    default:
      return g.YOffset();
  }
}

// c carries just the sign of a comparison. Codes other than 0, 1 and 2 match nothing.
bool CompareOrdered(int32_t comparison, int c) {
  switch (comparison) {
    case 0:
      return c == 0;
    case 1:
      return c < 0;
    case 2:
      return c > 0;
    default:
      return false;
  }
}

}  // namespace

// Appends the matches to out without clearing it. For names and values, comparison 0 tests a
// prefix and 1 to 3 mean equal, less and greater; for metrics 0 to 2 mean equal, less and greater.
bool CGlyphsList::FindGlyphs(GlyphField field, int32_t comparison, const char* text, ARRAY<int32_t>& out) const {
  const char* t = text ? text : "";
  bool any = false;
  auto add = [&](int32_t i) {
    out.Append(i);
    any = true;
  };
  if (field == GlyphField::name) {
    const size_t n = std::strlen(t);
    for (int32_t i = 0; i < glyphs_.Count(); ++i) {
      const char* name = glyphs_[i]->GetName();
      const int c = std::strcmp(name, t);
      const bool match = comparison == 0   ? std::strncmp(name, t, n) == 0
                         : comparison == 1 ? c == 0
                         : comparison == 2 ? c < 0
                         : comparison == 3 ? c > 0
                                           : false;
      if (match) add(i);
    }
    return any;
  }
  if (field == GlyphField::unicode) {
    std::string upper(t);
    // The digits below are printed in capitals, so the searched text has to be as well.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    char* end = nullptr;
    unsigned long parsed = std::strtoul(t, &end, 16);
    const uint32_t number = end != t ? static_cast<uint32_t>(parsed) : 0xFFFF;
    for (int32_t i = 0; i < glyphs_.Count(); ++i) {
      const CUnicodeValues& codes = glyphs_[i]->Codes();
      bool match = false;
      // Stops at the first value that matches, which keeps a glyph with several values from being
      // added twice.
      for (int32_t k = 0; k < codes.Count() && !match; ++k) {
        const uint16_t v = codes.At(k);
        if (comparison == 0) {
          char digits[8];
          std::snprintf(digits, sizeof digits, "%.4X", v);
          // "004" finds 0040 to 004F, as the four-digit form is compared from its left end.
          match = std::strncmp(digits, upper.c_str(), upper.size()) == 0;
        } else {
          // The numbering here is one higher than CompareOrdered expects, because 0 is taken by
          // the prefix test.
          match = CompareOrdered(comparison - 1, v < number ? -1 : v > number ? 1 : 0);
        }
      }
      if (match) add(i);
    }
    return any;
  }
  char* end = nullptr;
  const long number = std::strtol(t, &end, 10);
  if (end == t || number == -1) return false;
  for (int32_t i = 0; i < glyphs_.Count(); ++i) {
    const long v = MetricOf(*glyphs_[i], field);
    if (CompareOrdered(comparison, v < number ? -1 : v > number ? 1 : 0)) add(i);
  }
  return any;
}

// ---- measurements ----

int64_t CGlyphsList::GetTotalArea() const {
  // Summed in 64 bits, since the areas of many large glyphs can exceed 32.
  int64_t area = 0;
  for (const CGlyph* g : glyphs_) area += int64_t{g->Width()} * g->Height();
  return area;
}

// The two minimums may come from different glyphs. An advance of 10, a width of 7 and an offset of
// 1 give 1 on the left and 10 - 7 - 1 = 2 on the right. Both stay 0 when no glyph counts; the
// result is the number of all glyphs, including those skipped.
int32_t CGlyphsList::GetMinSideBearings(int32_t& left, int32_t& right) {
  bool any = false;
  left = right = 0;
  for (CGlyph* g : glyphs_) {
    if (g->PruneEmpty()) continue;
    const int32_t l = g->XOffset();
    const int32_t r = g->Advance() - g->Width() - g->XOffset();
    if (!any || l < left) left = l;
    if (!any || r < right) right = r;
    any = true;
  }
  return glyphs_.Count();
}

// The box holds width, height, least x and least y. Glyphs at offset -1 with width 8 and at 0 with
// width 10 span -1 to 10, a width of 11. Without any image it is all zeros.
void CGlyphsList::ComputeBitmapBounds(int16_t box[4]) const {
  int32_t minX = 0x7FFF, minY = 0x7FFF, maxX = -0x7FFF, maxY = -0x7FFF;
  bool any = false;
  for (const CGlyph* g : glyphs_) {
    if (g->HasNoImage() || g->Width() == 0 || g->Height() == 0) continue;
    any = true;
    minX = std::min<int32_t>(minX, g->XOffset());
    minY = std::min<int32_t>(minY, g->YOffset());
    maxX = std::max<int32_t>(maxX, g->XOffset() + g->Width());
    maxY = std::max<int32_t>(maxY, g->YOffset() + g->Height());
  }
  if (!any) {
    box[0] = box[1] = box[2] = box[3] = 0;
    return;
  }
  box[0] = static_cast<int16_t>(maxX - minX);
  box[1] = static_cast<int16_t>(maxY - minY);
  box[2] = static_cast<int16_t>(minX);
  box[3] = static_cast<int16_t>(minY);
}

// Returns the list's own array, whose contents change when the bounds are next computed.
const int16_t* CGlyphsList::GetBitmapBounds() {
  if (bitmapStale_) {
    ComputeBitmapBounds(bitmapBounds_);
    bitmapStale_ = false;
  }
  return bitmapBounds_;
}

// Unlike the bitmap box this one holds left, top, right and bottom. If no glyph has outline bounds
// the start values remain, with left greater than right.
int32_t CGlyphsList::ComputeOutlineBounds(int32_t box[4]) const {
  box[0] = box[1] = 0x7FFFFFFF;
  box[2] = box[3] = -0x7FFFFFFF;
  for (const CGlyph* g : glyphs_) {
    SPixelBox b;
    if (!g->HasOutline() || !g->Outline()->GetBounds(b)) continue;
    box[0] = std::min(box[0], b.left);
    box[1] = std::min(box[1], b.top);
    box[2] = std::max(box[2], b.right);
    box[3] = std::max(box[3], b.bottom);
  }
  return glyphs_.Count();
}

const int32_t* CGlyphsList::GetOutlineBounds() {
  if (outlineStale_) {
    ComputeOutlineBounds(outlineBounds_);
    outlineStale_ = false;
  }
  return outlineBounds_;
}

// The average is in tenths of a pixel: advances of 7 and 8 give 150 / 2 = 75. Multiplying before
// the division keeps that digit.
int32_t CGlyphsList::GetAverageWidth() const {
  if (glyphs_.Count() == 0) return 0;
  int64_t sum = 0;
  for (const CGlyph* g : glyphs_) sum += g->Advance();
  return static_cast<int32_t>(sum * 10 / glyphs_.Count());
}

int32_t CGlyphsList::GetAverageScalableWidth() const {
  if (glyphs_.Count() == 0) return 0;
  int64_t sum = 0;
  for (const CGlyph* g : glyphs_) sum += g->ScalableWidth();
  return static_cast<int32_t>(sum * 10 / glyphs_.Count());
}

// Starts from 0, so an empty list, or one with only negative advances, gives 0.
int16_t CGlyphsList::GetMaxWidth(bool onlyWithUnicode) const {
  int16_t m = 0;
  for (const CGlyph* g : glyphs_)
    if (!onlyWithUnicode || g->HasCodes()) m = std::max(m, g->Advance());
  return m;
}

bool CGlyphsList::AnyGlyphHasVaryingAlpha(CPixMap* work) const {
  bool varying = false;
  for (CGlyph* g : glyphs_) {
    g->ToPixMap(work, false);
    varying = work->HasVaryingAlpha();
    // Leaves the loop rather than the method, so that work is still detached from its pixels
    // below.
    if (varying) break;
  }
  work->Attach(nullptr, 0, 0, 0, 0, 0, false);
  return varying;
}

// ---- changes to every glyph ----

void CGlyphsList::ShiftGlyphsVertically(int32_t dy) {
  if (dy == 0) return;
  for (CGlyph* g : glyphs_) g->ShiftUp(dy);
}

// ---- stream forms ----

namespace {

// Every glyph's part through one chunk writer.
template <class WritePart>
void WriteChunked(LStream& stream, const ARRAY<CGlyph*>& glyphs, WritePart write) {
  CChunkWriter chunks(stream);
  for (const CGlyph* g : glyphs) {
    write(*g, chunks.Chunk());
    chunks.RecordDone();
  }
  chunks.Finish();
}

}  // namespace

// The count and the kerning stand directly in the stream, with the chunked glyph records between
// them. Read relies on this order.
void CGlyphsList::Write(LStream& stream) const {
  stream.WriteInt32(glyphs_.Count());
  WriteChunked(stream, glyphs_, [](const CGlyph& g, LStream& out) { g.WriteRecord(out); });
  kerning_.Write(stream);
}

namespace {
// The least bytes a glyph record takes: a name length, a first value, the image header and the
// outline flag.
constexpr int64_t kMinRecordBytes = 2 + 2 + 24 + 1;
}  // namespace

void CGlyphsList::Read(LStream& stream) {
  int32_t count;
  stream.ReadInt32(count);
  RemoveAll();
  // Checked before any memory is reserved: a count of 100 needs at least 100 x 29 = 2900 bytes
  // left in the stream.
  if (count > 0) RequireItems(stream, count, kMinRecordBytes);
  // Reserving is just a saving; larger counts are still read and the array grows as glyphs arrive.
  if (count > 0 && count < 65536) glyphs_.Grow(count);
  CChunkReader chunks(stream);
  for (int32_t i = 0; i < count; ++i) {
    auto g = std::make_unique<CGlyph>(chunks.Next());
    AddGlyph(g.release());
  }
  kerning_.Read(stream);
}

// Stores no count, so ReadGlyphInfos has to run on a list with the same number of glyphs in the
// same order.
void CGlyphsList::WriteGlyphInfos(LStream& stream) const {
  WriteChunked(stream, glyphs_, [](const CGlyph& g, LStream& out) { g.WriteInfo(out); });
}

void CGlyphsList::ReadGlyphInfos(LStream& stream) {
  CChunkReader chunks(stream);
  for (CGlyph* g : glyphs_) g->ReadInfo(chunks.Next());
}

void CGlyphsList::WriteGlyphImages(LStream& stream) const {
  stream.WriteInt32(glyphs_.Count());
  WriteChunked(stream, glyphs_, [](const CGlyph& g, LStream& out) { g.WriteImage(out); });
}

void CGlyphsList::ReadGlyphImages(LStream& stream) {
  int32_t count;
  stream.ReadInt32(count);
  // Reads as many images as both sides have; glyphs beyond the stored count keep theirs.
  const int32_t n = std::min(count, glyphs_.Count());
  CChunkReader chunks(stream);
  for (int32_t i = 0; i < n; ++i) glyphs_[i]->ReadImage(chunks.Next());
}

void CGlyphsList::WriteGlyphMetrics(LStream& stream) const {
  stream.WriteInt32(glyphs_.Count());
  for (const CGlyph* g : glyphs_) g->WriteMetrics(stream);
}

// Metrics are stored without chunks, and the count has to match exactly before a glyph is changed.
void CGlyphsList::ReadGlyphMetrics(LStream& stream) {
  int32_t count;
  stream.ReadInt32(count);
  if (count != glyphs_.Count()) ThrowFontCheck("stored glyph count differs from the font's");
  RequireItems(stream, count, 8);
  for (CGlyph* g : glyphs_) g->ReadMetrics(stream);
}

// A null selection means all glyphs. The parts mask and the count open the first chunk, and each
// record starts with its glyph's index so that the reader can place it.
int32_t CGlyphsList::WriteSelectedGlyphs(LStream& stream, int32_t parts, CBitArray* selection) const {
  CChunkWriter chunks(stream);
  const int32_t n = selection ? selection->CountBits(true) : glyphs_.Count();
  chunks.Chunk().WriteInt32(parts).WriteInt32(n);
  int32_t written = 0;
  // The search for set bits continues after the given index, so -1 starts it at bit 0.
  int32_t index = -1;
  for (int32_t k = 0; k < n; ++k) {
    index = selection ? selection->FindNextSet(index) : k;
    const CGlyph* g = GetGlyph(index);
    if (!g) continue;
    LStream& out = chunks.Chunk();
    out.WriteInt32(index);
    if (parts & kPartInfo) g->WriteInfo(out);
    if (parts & kPartMetrics) g->WriteMetrics(out);
    if (parts & kPartImage) g->WriteImage(out);
    ++written;
    chunks.RecordDone();
  }
  chunks.Finish();
  return written;
}

// The parts are read in the order they were written: info, metrics, image. The result and marks
// cover only glyphs that the list has.
int32_t CGlyphsList::ReadSelectedGlyphs(LStream& stream, CBitArray* marks) {
  CChunkReader chunks(stream);
  int32_t parts, n;
  chunks.Next().ReadInt32(parts).ReadInt32(n);
  if (marks) marks->SetSize(glyphs_.Count(), true);
  int32_t read = 0;
  for (int32_t k = 0; k < n; ++k) {
    LStream& in = chunks.Next();
    int32_t index;
    in.ReadInt32(index);
    // 0x7FFFFFFF would mean the last glyph to GetGlyph, so as a stored index it is turned into a
    // miss.
    CGlyph* g = GetGlyph(index == 0x7FFFFFFF ? -1 : index);
    // An entry for a glyph the list lacks is read into a scratch glyph, so that the parts
    // after it stay in step.
    CGlyph scratch;
    CGlyph* target = g ? g : &scratch;
    if (parts & kPartInfo) target->ReadInfo(in);
    if (parts & kPartMetrics) target->ReadMetrics(in);
    if (parts & kPartImage) target->ReadImage(in);
    if (!g) continue;
    if (marks) marks->SetBit(index, true);
    ++read;
  }
  return read;
}
