/*
 * Turns a decoded strike into image bytes in a memory file and into index subtables under a size
 * table. BuildSizeTable marks in marks_ which glyph indices the strike holds, SplitRanges cuts the
 * chosen index range into runs, and a run becomes a subtable with offsets or a filled one without
 * images. Images are appended as the subtables are made, so a subtable must take its image offset
 * before its first glyph is written. marks_ and strike_ are set anew for each strike, while error
 * stays set and makes later calls return at once.
 */
#include "truetype/sfnt/bitmap_compiler.h"

#include "foundation/ttf_file.h"
#include "truetype/sfnt/bitmap_tables.h"

#include <algorithm>
#include <memory>
#include <new>

BitmapStrikeCompiler::BitmapStrikeCompiler(TTF_FILE_RAM* out, uint16_t numGlyphs, uint16_t options)
    : out_(out), numGlyphs_(numGlyphs), options_(options) {
  try {
    marks_.assign(numGlyphs, -1);
  } catch (const std::bad_alloc&) {
    // Running out of memory is kept in error and does not leave the constructor, so the caller has
    // to test error before it compiles a strike.
    error = kErrMarks;
  }
}

uint32_t BitmapStrikeCompiler::ImageOffset() const {
  // The table's 4-byte version precedes the images.
  return static_cast<uint32_t>(out_->Tell()) + 4;
}

void BitmapStrikeCompiler::BuildSizeTable(TTbitmapSizeTable* size, const TTBitmapTable* strike) {
  if (error) return;
  strike_ = strike;
  size->Clear();
  size->indexSubTableArrayOffset = size->indexTablesSize = size->numberOfIndexSubTables = size->colorRef = 0;
  std::copy(std::begin(strike->lineMetrics), std::end(strike->lineMetrics), size->hori);
  // The strike's own ascender and descender replace the first two copied bytes, so they win over
  // what the line metrics held.
  size->hori[0] = static_cast<uint8_t>(strike->ascender);
  size->hori[1] = static_cast<uint8_t>(strike->descender);
  std::copy(std::begin(strike->vertLineMetrics), std::end(strike->vertLineMetrics), size->vert);
  size->ppemX = size->ppemY = strike->ppem;
  size->bitDepth = strike->bitDepth;
  size->flags = 1;
  uint16_t low = 0xFFFF, high = 0;

  std::fill(marks_.begin(), marks_.end(), -1);
  bool skipped = false;
  for (int32_t i = 0; i < strike->GetChildCount(); ++i) {
    const TTBitglyphTable* g = strike->GetGlyph(i);
    if (!g || g->glyphIndex >= numGlyphs_) {
      skipped = true;
      continue;
    }
    int32_t& mark = marks_[g->glyphIndex];
    // A mark of 0 or more means the index is already taken: a strike may name a glyph only once.
    if (mark >= 0) {
      error = kErrStrike;
      return;
    }
    // Width 8 and advance 9 give 0x80009. A width below 0x8000 keeps the mark non-negative, and
    // the sign is what the presence tests look at.
    mark = (int32_t{g->width} << 16) | static_cast<uint16_t>(g->advance);
    low = std::min(low, g->glyphIndex);
    high = std::max(high, g->glyphIndex);
  }
  size->startGlyphIndex = low;
  size->endGlyphIndex = high;
  // A strike without a usable glyph leaves low at 0xFFFF and high at 0, which this test catches
  // too.
  if (skipped || low > high) {
    error = kErrStrike;
    return;
  }
  uint16_t first = low, last = high;
  // Without kPresentRange the index starts at glyph 0 and ends at the last glyph; unless
  // kWholeRange allows gaps, a single absent glyph is then an error.
  if (!(options_ & kPresentRange)) {
    first = 0;
    last = static_cast<uint16_t>(numGlyphs_ - 1);
    if (!(options_ & kWholeRange) && std::any_of(marks_.begin(), marks_.end(), [](int32_t m) { return m < 0; })) {
      error = kErrStrike;
      return;
    }
  }
  for (const Run& run : SplitRanges(first, last)) {
    IndexSubTableArray* sub = nullptr;
    if (run.present) sub = AddOffsetsFormat1or3(run.first, run.last);
    else if (options_ & kWholeRange) sub = AddFilledFormat2(run.first, run.last, 0);
    else continue;
    // Tested before the null check below, which would otherwise turn a strike error into a memory
    // error.
    if (error) return;
    // AddChild gives 0 when the list did not take the subtable, which is then still owned here.
    if (!sub || size->AddChild(sub) == 0) {
      delete sub;
      error = kErrMarks;
      return;
    }
    size->SetState(kTTStateChanged);
  }
}

std::vector<BitmapStrikeCompiler::Run> BitmapStrikeCompiler::SplitRanges(uint16_t first, uint16_t last) const {
  std::vector<Run> runs;
  // Kept in 32 bits: with last at 0xFFFF a 16-bit counter would wrap to 0 and the loop would not
  // end. Glyphs 3, 4 and 7 over the range 3 to 7 give the runs 3-4 present, 5-6 absent and 7
  // present.
  uint32_t at = first;
  while (at <= last) {
    const bool present = marks_[at] >= 0;
    uint32_t end = at;
    while (end < last && (marks_[end + 1] >= 0) == present) ++end;
    runs.push_back({static_cast<uint16_t>(at), static_cast<uint16_t>(end), present});
    at = end + 1;
  }
  return runs;
}

uint32_t BitmapStrikeCompiler::WriteGlyph(uint16_t index) {
  const TTBitglyphTable* g = strike_->FindGlyph(index);
  if (!g) {
    const uint8_t zeros[5] = {};
    out_->Write(zeros, 5);
    return 5;
  }
  const bool empty = g->IsEmpty();
  // The fourth byte is the top bearing, got back from bottom and height: bottom -2 and height 9
  // give 7, the reverse of SetSmallMetrics.
  const uint8_t metrics[5] = {
      static_cast<uint8_t>(empty ? 0 : g->height), static_cast<uint8_t>(empty ? 0 : g->width),
      static_cast<uint8_t>(empty ? 0 : g->bearingX), static_cast<uint8_t>(empty ? 0 : g->bottom + g->height),
      static_cast<uint8_t>(g->advance)};
  out_->Write(metrics, 5);
  uint32_t written = 5;
  if (!empty) {
    // Rows are written to whole bytes, without the padding to 16 bits they have in memory: a row 5
    // pixels wide at 1 bit takes 1 byte here and 2 there.
    const int32_t stride = static_cast<int32_t>(((uint32_t{g->width} << g->depthShift) + 7) / 8);
    for (int32_t r = 0; r < g->height; ++r) out_->Write(g->Row(r), stride);
    written += static_cast<uint32_t>(stride) * g->height;
  }
  return written;
}

IndexSubTableArray* BitmapStrikeCompiler::AddOffsetsFormat1or3(uint16_t first, uint16_t last) {
  auto sub = std::make_unique<IndexSubTableArray>();
  sub->firstGlyphIndex = first;
  sub->lastGlyphIndex = last;
  sub->imageFormat = 1;
  sub->imageDataOffset = ImageOffset();
  sub->glyphCount = sub->RangeCount();
  // One offset more than there are glyphs: the last marks the end, so an image's length is the
  // next offset minus its own.
  sub->offsets.resize(sub->glyphCount + 1);
  uint32_t total = 0;
  for (uint32_t k = 0; k < sub->glyphCount; ++k) {
    sub->offsets[k] = total;
    const auto index = static_cast<uint16_t>(first + k);
    // The marks accept glyphs in any order but FindGlyph needs them sorted, so a marked glyph can
    // still be missed here.
    if (!strike_->FindGlyph(index) && !(options_ & kWholeRange)) {
      error = kErrStrike;
      return nullptr;
    }
    total += WriteGlyph(index);
  }
  sub->offsets[sub->glyphCount] = total;
  // Format 3 stores 16-bit offsets and total is the largest of them, so 0xFFFF still fits and
  // 0x10000 needs the 32-bit format 1.
  sub->indexFormat = total < 0x10000 ? 3 : 1;
  return sub.release();
}

// Describes a run of absent glyphs with an image size of 0, so nothing goes to the image file. The
// metrics are shared by the whole run, and fill is split over their last two bytes.
IndexSubTableArray* BitmapStrikeCompiler::AddFilledFormat2(uint16_t first, uint16_t last, uint16_t fill) {
  auto* sub = new (std::nothrow) IndexSubTableArray;
  if (!sub) return nullptr;
  sub->firstGlyphIndex = first;
  sub->lastGlyphIndex = last;
  sub->indexFormat = 2;
  sub->imageFormat = 5;
  sub->imageDataOffset = ImageOffset();
  sub->glyphCount = sub->RangeCount();
  sub->imageSize = 0;
  sub->bigMetrics[6] = static_cast<uint8_t>(fill >> 8);
  sub->bigMetrics[7] = static_cast<uint8_t>(fill);
  return sub;
}

IndexSubTableArray* BitmapStrikeCompiler::AddSparseFormat4(uint16_t first, uint16_t last) {
  auto sub = std::make_unique<IndexSubTableArray>();
  sub->firstGlyphIndex = first;
  sub->lastGlyphIndex = last;
  sub->indexFormat = 4;
  sub->imageFormat = 1;
  sub->imageDataOffset = ImageOffset();
  uint32_t total = 0;
  for (int32_t i = 0; i < strike_->GetChildCount(); ++i) {
    const TTBitglyphTable* g = strike_->GetGlyph(i);
    if (!g || g->glyphIndex < first || g->glyphIndex > last) continue;
    sub->glyphPairs.emplace_back(g->glyphIndex, total);
    total += WriteGlyph(g->glyphIndex);
  }
  sub->glyphCount = static_cast<uint32_t>(sub->glyphPairs.size());
  sub->glyphPairs.emplace_back(0, total);
  return sub.release();
}
