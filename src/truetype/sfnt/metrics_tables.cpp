/*
 * Reads, recomputes and writes the tables that describe a font's size, glyph count, metrics and
 * glyph positions. Much of the data lives in the glyph records of glyf, not in the tables
 * themselves. On reading, head must come before maxp and loca, maxp creates the glyph records, and
 * loca, hmtx and vmtx fill them using counts from hhea and vhea. On writing, the glyph offsets
 * must be settled before loca, and loca picks the offset format that head stores. The file
 * checksum goes in last, once all other bytes are in place.
 */
#include "truetype/sfnt/metrics_tables.h"

#include "outlinefont/records/tt_info.h"
#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <vector>

namespace {

// A table's fields, collected for one write.
class FieldWriter {
public:
  void U16(uint32_t v) { PutU16(bytes, v); }
  // The cast keeps the two's complement bits: -2 becomes 0xFFFFFFFE, whose low half 0xFFFE is the
  // 16-bit form.
  void I16(int32_t v) { PutU16(bytes, static_cast<uint32_t>(v)); }
  void U32(uint32_t v) { PutU32(bytes, v); }
  std::vector<uint8_t> bytes;
};

// The table's bytes from the read file, at most `limit`; false (error set) when they
// cannot be read.
bool ReadTableBytes(TTStreamed& table, uint32_t length, uint32_t limit, std::vector<uint8_t>& out) {
  out.resize(std::min(length, limit));
  // An empty table counts as read, without a call to the file.
  if (out.empty()) return true;
  return table.ReadData(out.data(), 1, static_cast<int32_t>(out.size())) == static_cast<int32_t>(out.size());
}

void Emit(TTStreamed& table, const FieldWriter& w) {
  if (!w.bytes.empty()) table.WriteData(w.bytes.data(), 1, static_cast<int32_t>(w.bytes.size()));
}

// Accepts null, so a table looked up in the font can be passed straight in.
bool HasData(const TTF_TABLE* t) { return t && t->GetState() != kTTStateEmpty; }

// The most glyphs the font's tables can describe: an entry of loca each (a loca one entry
// short still describes its last glyph, as empty), else, where loca is missing or cannot be
// read for want of head, a side bearing of hmtx each.
uint32_t GlyphsDescribed(const TTF& font) {
  const locaTABLE* loca = font.GetLoca();
  if (const headTABLE* head = font.GetHead(); loca && head) {
    // Before head is read its format is not known; the short form bounds the most glyphs.
    const bool longForm = head->GetState() == kTTStateRead && head->indexToLocFormat != 0;
    // A loca of 400 bytes gives 100 glyphs in the long form and 200 in the short one. The result
    // is an upper bound, not an exact count.
    return loca->fileLength / (longForm ? 4 : 2);
  }
  // A glyph takes at least a 2-byte bearing in hmtx, and those with their own advance take 4, so
  // dividing by 2 cannot give too few.
  if (const hmtxTABLE* hmtx = font.GetHmtx()) return hmtx->fileLength / 2;
  return 0;
}

}  // namespace

// head

headTABLE::headTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTaghead].tag, owner, length, checksum, offset) {}

void headTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00010000;
  fontRevision = 0;
  magicNumber = 0x5F0F3CF5;
  flags = 0;
  // hheaTABLE::Update scales its default line metrics from this value.
  unitsPerEm = 2048;
  created[0] = created[1] = modified[0] = modified[1] = 0;
  xMin = yMin = xMax = yMax = 0;
  macStyle = 0;
  lowestRecPPEM = 9;
  fontDirectionHint = 2;
  // A starting value; locaTABLE::DoWrite sets it again from the real offsets.
  indexToLocFormat = 1;
  glyphDataFormat = 0;
}

int32_t headTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  // The fields it lacks would be read from the bytes after it.
  if (length < 54) return error_ = kTTErrData;
  std::vector<uint8_t> bytes;
  if (!ReadTableBytes(*this, 54, 54, bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U32();
  fontRevision = r.U32();
  checkSumAdjustment = r.U32();
  magicNumber = r.U32();
  flags = r.U16();
  unitsPerEm = r.U16();
  // The high word of a date comes first in the file but sits at index 1 in memory, the same order
  // SetMacDateNow uses.
  created[1] = r.U32();
  created[0] = r.U32();
  modified[1] = r.U32();
  modified[0] = r.U32();
  xMin = r.I16();
  yMin = r.I16();
  xMax = r.I16();
  yMax = r.I16();
  macStyle = r.U16();
  lowestRecPPEM = r.U16();
  fontDirectionHint = r.I16();
  indexToLocFormat = r.I16();
  glyphDataFormat = r.I16();
  return error_;
}

// Stamps the current time as the modification date on every write, even if nothing else has
// changed.
int32_t headTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  checkSumAdjustment = 0;
  TrueTypeNow(modified);
  FieldWriter w;
  w.U32(version);
  w.U32(fontRevision);
  // The adjustment must be 0 while the file is summed. UpdateChecksumAdjustment puts the real
  // value here afterwards.
  w.U32(0);
  w.U32(magicNumber);
  w.U16(flags);
  w.U16(unitsPerEm);
  w.U32(created[1]);
  w.U32(created[0]);
  w.U32(modified[1]);
  w.U32(modified[0]);
  w.I16(xMin);
  w.I16(yMin);
  w.I16(xMax);
  w.I16(yMax);
  w.U16(macStyle);
  w.U16(lowestRecPPEM);
  w.I16(fontDirectionHint);
  // locaTABLE::DoWrite decides this, so head has to be written after loca or readers would misread
  // the offsets.
  w.I16(indexToLocFormat);
  w.I16(glyphDataFormat);
  Emit(*this, w);
  return error_;
}

void headTABLE::ComputeFromGlyphs() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  // Without glyph data the bounding box that was read or set stays as it is.
  if (!HasData(glyf)) return;
  TrueTypeNow(modified);
  // A creation date that is already set is kept; only one with both words zero takes the current
  // time.
  if (created[0] == 0 && created[1] == 0) {
    created[0] = modified[0];
    created[1] = modified[1];
  }
  int32_t x0 = 0x7FFF, y0 = 0x7FFF, x1 = 0, y1 = 0;
  bool outlined = false;
  const int32_t count = glyf->GetGlyphCount();
  for (int32_t i = 0; i < count; ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    // Glyphs of kind 0 have no outline, and their box must not pull the font's box towards it.
    if (!g || g->kind == 0) continue;
    outlined = true;
    x0 = std::min<int32_t>(x0, g->xMin);
    y0 = std::min<int32_t>(y0, g->yMin);
    x1 = std::max<int32_t>(x1, g->xMax);
    y1 = std::max<int32_t>(y1, g->yMax);
  }
  // Without outlines the start values would make an inverted box, which sanitizers refuse.
  if (!outlined) x0 = y0 = x1 = y1 = 0;
  // The margin widens the box on each side: bounds of -50 and 1200 with a margin of 10 become -60
  // and 1210.
  const int32_t margin = font->bboxMargin;
  xMin = static_cast<int16_t>(x0 - margin);
  yMin = static_cast<int16_t>(y0 - margin);
  xMax = static_cast<int16_t>(x1 + margin);
  yMax = static_cast<int16_t>(y1 + margin);
  state_ = kTTStateChanged;
}

// Call this after every table is in the file, with the adjustment field still 0. A later change to
// any byte makes the stored value wrong.
void headTABLE::UpdateChecksumAdjustment() {
  TTF_FILE* file = FindWriteFile();
  if (!file) return;
  const int32_t words = file->Length() / 4;
  if (file->Seek(0, TTF_FILE::kSeekSet) != 0) return;
  // Unsigned, so the sum wraps modulo 2^32, as the checksum is defined.
  uint32_t sum = 0;
  uint8_t buffer[4096];
  for (int32_t done = 0; done < words;) {
    // Takes up to 1024 words a round, and fewer in the last one.
    const int32_t n = std::min<int32_t>(words - done, static_cast<int32_t>(sizeof buffer / 4));
    if (file->Read(buffer, n * 4) != n * 4) {
      error_ = kTTErrData;
      return;
    }
    for (int32_t i = 0; i < n * 4; i += 4)
      sum += BEWord(buffer + i);
    done += n;
  }
  // Chosen so that the sum of the whole file, this field included, comes to 0xB1B0AFBA.
  checkSumAdjustment = 0xB1B0AFBAu - sum;
  // The field lies 8 bytes into head, after the two 32-bit version fields.
  if (file->Seek(static_cast<int32_t>(offset + 8), TTF_FILE::kSeekSet) == static_cast<int32_t>(offset + 8)) {
    FieldWriter w;
    w.U32(checkSumAdjustment);
    Emit(*this, w);
  }
}

const char* GetFontDirectionHintName(int32_t hint) {
  switch (hint) {
    case -2: return "Right to left and neutrals";
    case -1: return "Right to left only";
    case 0: return "Mixed";
    case 1: return "Left to right only";
    case 2: return "Left to right and neutrals";
    // Unknown hints give an empty string, never null, so the result can be printed directly.
    default: return "";
  }
}

int64_t GetMacDateOffset() { return TrueTypeEpochOffset(); }

time_t MacDateToTime(const uint32_t date[2]) { return static_cast<time_t>(TrueTypeToLocal(date)); }

void SetMacDateNow(uint32_t date[2], time_t now) {
  // Adds in 64 bits, so the shift to the earlier epoch cannot overflow a 32-bit time.
  const uint64_t seconds = static_cast<uint64_t>(int64_t{now} + GetMacDateOffset());
  date[0] = static_cast<uint32_t>(seconds);
  date[1] = static_cast<uint32_t>(seconds >> 32);
}

// What is left of the advance after the left bearing and the outline's width. Advance 600, left
// bearing 50 and an outline from 50 to 500 leave 600 - (500 + 50 - 50) = 100.
int16_t GetRightSideBearing(const TTGLYPH& g) {
  return static_cast<int16_t>(g.advanceWidth - (g.xMax + g.leftSideBearing - g.xMin));
}

// The vertical counterpart: advance height 1000, top bearing 60 and an outline from -200 to 700
// leave 1000 - 960 = 40.
int16_t GetBottomSideBearing(const TTGLYPH& g) {
  return static_cast<int16_t>(g.advanceHeight - (g.yMax + g.topSideBearing - g.yMin));
}

// hhea

hheaTABLE::hheaTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTaghhea].tag, owner, length, checksum, offset) {}

void hheaTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00010000;
  const TTF* font = GetFont();
  const headTABLE* head = font ? font->GetHead() : nullptr;
  // head should hold its final unitsPerEm before this runs. An em of 2048 gives ascender 1536,
  // descender -348 and line gap 61, as the casts cut towards zero.
  const int32_t em = head ? head->unitsPerEm : 2048;
  ascender = static_cast<int16_t>(em * 0.75);
  descender = static_cast<int16_t>(em * -0.17);
  lineGap = static_cast<int16_t>(em * 0.03);
  advanceWidthMax = 0;
  minLeftSideBearing = minRightSideBearing = xMaxExtent = 0;
  // Rise 1 with run 0 describes an upright caret.
  caretSlopeRise = 1;
  caretSlopeRun = 0;
  std::fill(std::begin(reserved), std::end(reserved), int16_t{0});
  metricDataFormat = 0;
  numberOfHMetrics = 0;
}

int32_t hheaTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadTableBytes(*this, 36, 36, bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U32();
  ascender = r.I16();
  descender = r.I16();
  lineGap = r.I16();
  advanceWidthMax = r.U16();
  minLeftSideBearing = r.I16();
  minRightSideBearing = r.I16();
  xMaxExtent = r.I16();
  caretSlopeRise = r.I16();
  caretSlopeRun = r.I16();
  for (int16_t& v : reserved) v = r.I16();
  metricDataFormat = r.I16();
  // hmtxTABLE::DoRead needs this count to tell full metrics from lone bearings, so hhea must be
  // read first.
  numberOfHMetrics = r.U16();
  return error_;
}

int32_t hheaTABLE::DoWrite() {
  TTF* font = GetFont();
  if (!font || !PrepareWrite()) return error_;
  // The metrics follow in hmtx, written as this computation says. Without glyf (other
  // outlines) hmtx goes out as it was read, and so do these fields.
  if (HasData(font->GetGlyf())) ComputeFromGlyphs();
  FieldWriter w;
  w.U32(version);
  w.I16(ascender);
  w.I16(descender);
  w.I16(lineGap);
  w.U16(advanceWidthMax);
  w.I16(minLeftSideBearing);
  w.I16(minRightSideBearing);
  w.I16(xMaxExtent);
  w.I16(caretSlopeRise);
  w.I16(caretSlopeRun);
  for (int16_t v : reserved) w.I16(v);
  w.I16(metricDataFormat);
  w.U16(numberOfHMetrics);
  Emit(*this, w);
  return error_;
}

// Both hhea and hmtx call this when they are written. Glyph metrics and the glyph count must not
// change between the two writes, or the header would no longer describe hmtx.
void hheaTABLE::ComputeFromGlyphs() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!glyf) return;
  uint16_t widthMax = 0;
  int32_t minLsb = 0x7FFF, minRsb = 0x7FFF, maxExtent = 0;
  const int32_t count = glyf->GetGlyphCount();
  for (int32_t i = 0; i < count; ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    if (!g) continue;
    const uint16_t advance = static_cast<uint16_t>(g->advanceWidth);
    // A glyph with a negative advance does not take part in the maximum.
    if (g->advanceWidth > 0 && advance > widthMax) widthMax = advance;
    // Blank glyphs count for the widest advance above but have no outline from which to take
    // bearings or extent.
    if (g->kind == 0) continue;
    const int32_t width = g->xMax - g->xMin;
    minLsb = std::min<int32_t>(minLsb, g->leftSideBearing);
    // Advance 600, left bearing 50 and width 450 give a right bearing of 100 and, below, an extent
    // of 500.
    minRsb = std::min<int32_t>(minRsb, static_cast<int16_t>(g->advanceWidth - g->leftSideBearing - width));
    maxExtent = std::max<int32_t>(maxExtent, static_cast<int16_t>(g->leftSideBearing + width));
  }
  advanceWidthMax = widthMax;
  minLeftSideBearing = static_cast<int16_t>(minLsb);
  minRightSideBearing = static_cast<int16_t>(minRsb);
  xMaxExtent = static_cast<int16_t>(maxExtent);
  // Every glyph gets a full metric, so hmtx repeats equal advances and takes 4 bytes a glyph.
  numberOfHMetrics = static_cast<uint16_t>(count);
  state_ = kTTStateChanged;
}

// maxp

maxpTABLE::maxpTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTagmaxp].tag, owner, length, checksum, offset) {}

void maxpTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00010000;
  numGlyphs = maxPoints = maxContours = maxCompositePoints = maxCompositeContours = 0;
  maxZones = 1;
  maxTwilightPoints = maxStorage = maxFunctionDefs = maxInstructionDefs = maxStackElements = 0;
  maxSizeOfInstructions = maxComponentElements = maxComponentDepth = 0;
}

int32_t maxpTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  // A short (version 0.5) table reads what it holds; the rest stays 0.
  if (!ReadTableBytes(*this, length, 32, bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U32();
  // The order of this list is the order in the file, and DoWrite must list the fields the same
  // way. Fourteen fields after the 4-byte version make the 32 bytes asked for above.
  uint16_t* fields[] = {&numGlyphs, &maxPoints, &maxContours, &maxCompositePoints, &maxCompositeContours,
                        &maxZones, &maxTwilightPoints, &maxStorage, &maxFunctionDefs, &maxInstructionDefs,
                        &maxStackElements, &maxSizeOfInstructions, &maxComponentElements, &maxComponentDepth};
  for (uint16_t* f : fields) *f = r.U16();
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  // Once glyf has been read, its glyph records stand and this count no longer resizes them.
  if (glyf && glyf->GetState() != kTTStateRead) {
    // Every later pass walks the glyph records: a small file claiming 65535 glyphs gets no
    // more of them than it holds.
    numGlyphs = static_cast<uint16_t>(std::min<uint32_t>(numGlyphs, GlyphsDescribed(*font)));
    // Creates the records that loca, hmtx and vmtx fill, so maxp has to be read before them.
    if (!glyf->SetGlyphCount(numGlyphs)) error_ = kTTErrMemory;
  }
  return error_;
}

int32_t maxpTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  TTF* font = GetFont();
  // The glyph records decide the count. A font without glyf keeps the number that was read or set.
  if (glyfTABLE* glyf = font ? font->GetGlyf() : nullptr) numGlyphs = static_cast<uint16_t>(glyf->GetGlyphCount());
  FieldWriter w;
  w.U32(version);
  w.U16(numGlyphs);
  // Version 0.5 ends after the glyph count, 6 bytes in all.
  if (version != 0x00005000) {
    const uint16_t fields[] = {maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones,
                               maxTwilightPoints, maxStorage, maxFunctionDefs, maxInstructionDefs,
                               maxStackElements, maxSizeOfInstructions, maxComponentElements, maxComponentDepth};
    for (uint16_t f : fields) w.U16(f);
  }
  Emit(*this, w);
  return error_;
}

void maxpTABLE::ComputeFromGlyphs() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!HasData(glyf)) return;
  // Clears just the maxima that are worked out below. Zones, storage, function definitions and
  // stack depth keep their values, as nothing here measures them.
  maxPoints = maxContours = maxCompositePoints = maxCompositeContours = 0;
  maxSizeOfInstructions = maxComponentElements = maxComponentDepth = 0;
  // The instruction maximum starts from the lengths of the two font-wide programs; glyph programs
  // can then only raise it.
  if (const TTF_TABLE* fpgm = font->GetTable(kTagfpgm)) maxSizeOfInstructions = static_cast<uint16_t>(fpgm->length);
  if (const TTF_TABLE* prep = font->GetTable(kTagprep))
    maxSizeOfInstructions = std::max(maxSizeOfInstructions, static_cast<uint16_t>(prep->length));
  // A figure past 16 bits is held at the largest the field takes.
  auto raise = [](uint16_t& field, int32_t v) { field = std::max(field, static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF))); };
  std::vector<TTGLYPHFIGURES> figures;
  glyf->GetGlyphFigures(figures);
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    // Figures are matched to glyphs by index, so both must come from the same glyph list.
    const TTGLYPHFIGURES& f = figures[static_cast<size_t>(i)];
    if (g->kind == 1) {
      raise(maxContours, f.contours);
      raise(maxPoints, f.points);
      raise(maxSizeOfInstructions, f.instructions);
    } else if (g->kind == 2) {
      raise(maxComponentElements, f.components);
      raise(maxComponentDepth, f.depth);
      raise(maxCompositePoints, f.points);
      raise(maxCompositeContours, f.contours);
      raise(maxSizeOfInstructions, f.instructions);
    }
  }
  state_ = kTTStateChanged;
}

// vhea

vheaTABLE::vheaTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTagvhea].tag, owner, length, checksum, offset) {}

void vheaTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0x00010000;
  // The line metrics start at 0 and are not scaled from the em, unlike those of hhea.
  vertTypoAscender = vertTypoDescender = vertTypoLineGap = 0;
  advanceHeightMax = 0;
  minTopSideBearing = minBottomSideBearing = yMaxExtent = 0;
  caretSlopeRise = caretSlopeRun = caretOffset = 0;
  std::fill(std::begin(reserved), std::end(reserved), int16_t{0});
  metricDataFormat = 0;
  numOfLongVerMetrics = 0;
}

int32_t vheaTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadTableBytes(*this, 36, 36, bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U32();
  vertTypoAscender = r.I16();
  vertTypoDescender = r.I16();
  vertTypoLineGap = r.I16();
  advanceHeightMax = r.U16();
  minTopSideBearing = r.I16();
  minBottomSideBearing = r.I16();
  yMaxExtent = r.I16();
  caretSlopeRise = r.I16();
  caretSlopeRun = r.I16();
  caretOffset = r.I16();
  for (int16_t& v : reserved) v = r.I16();
  metricDataFormat = r.I16();
  // vmtxTABLE::DoRead relies on this count, so vhea must be read before vmtx.
  numOfLongVerMetrics = r.U16();
  return error_;
}

int32_t vheaTABLE::DoWrite() {
  TTF* font = GetFont();
  if (!font || !PrepareWrite()) return error_;
  // The same arrangement as in hhea: with glyph data the header is worked out afresh, otherwise
  // the fields go out as they are.
  if (HasData(font->GetGlyf())) ComputeFromGlyphs();
  FieldWriter w;
  w.U32(version);
  w.I16(vertTypoAscender);
  w.I16(vertTypoDescender);
  w.I16(vertTypoLineGap);
  w.U16(advanceHeightMax);
  w.I16(minTopSideBearing);
  w.I16(minBottomSideBearing);
  w.I16(yMaxExtent);
  w.I16(caretSlopeRise);
  w.I16(caretSlopeRun);
  w.I16(caretOffset);
  for (int16_t v : reserved) w.I16(v);
  w.I16(metricDataFormat);
  w.U16(numOfLongVerMetrics);
  Emit(*this, w);
  return error_;
}

void vheaTABLE::ComputeFromGlyphs() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!glyf) return;
  // A table read with another version goes out as 1.0.
  version = 0x00010000;
  int32_t heightMax = 0, minTsb = 0x7FFF, minBsb = 0x7FFF, maxExtent = 0;
  const int32_t count = glyf->GetGlyphCount();
  for (int32_t i = 0; i < count; ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    if (!g) continue;
    const int32_t height = g->yMax - g->yMin;
    heightMax = std::max<int32_t>(heightMax, g->advanceHeight);
    minTsb = std::min<int32_t>(minTsb, g->topSideBearing);
    // Advance height 1000, top bearing 60 and height 900 give a bottom bearing of 40 and an extent
    // of 960.
    minBsb = std::min<int32_t>(minBsb, static_cast<int16_t>(g->advanceHeight - g->topSideBearing - height));
    maxExtent = std::max<int32_t>(maxExtent, static_cast<int16_t>(g->topSideBearing + height));
  }
  advanceHeightMax = static_cast<uint16_t>(heightMax);
  minTopSideBearing = static_cast<int16_t>(minTsb);
  minBottomSideBearing = static_cast<int16_t>(minBsb);
  yMaxExtent = static_cast<int16_t>(maxExtent);
  // The first glyph of the trailing run of equal advances keeps a full metric.
  int32_t k = count;
  if (count > 0) {
    const TTGLYPH* last = glyf->GetGlyph(count - 1);
    const int16_t a = last ? last->advanceHeight : 0;
    // Walks back from the end while the glyph before has the same advance. Heights 1000, 900, 800,
    // 800, 800 take k from 5 to 3: glyphs 0 to 2 keep full metrics and the last two store a
    // bearing alone. At least one full metric remains if there are glyphs at all.
    while (k > 1) {
      const TTGLYPH* g = glyf->GetGlyph(k - 2);
      if (!g || g->advanceHeight != a) break;
      --k;
    }
  }
  numOfLongVerMetrics = static_cast<uint16_t>(k);
  state_ = kTTStateChanged;
}

// hmtx and vmtx

namespace {

// Reads long metrics (advance, side bearing) while below longCount, then side bearings.
void ReadMetrics(TTF_TABLE& table, glyfTABLE& glyf, uint16_t longCount, bool vertical) {
  std::vector<uint8_t> bytes;
  // The failure is already recorded in the table, and the caller returns that error.
  if (!ReadTableBytes(table, table.length, table.length, bytes)) return;
  BEReader r(bytes.data(), bytes.size());
  // Lives outside the loop so that glyphs from longCount on inherit the last advance read. With
  // longCount 3, glyphs 3 and 4 take the advance of glyph 2.
  int16_t advance = 0;
  for (int32_t i = 0; i < glyf.GetGlyphCount(); ++i) {
    if (i < longCount) advance = r.I16();
    // Read even when there is no glyph record to hold it, so that later glyphs stay in step with
    // the bytes.
    const int16_t bearing = r.I16();
    if (TTGLYPH* g = glyf.GetGlyph(i)) {
      (vertical ? g->advanceHeight : g->advanceWidth) = advance;
      (vertical ? g->topSideBearing : g->leftSideBearing) = bearing;
    }
  }
}

// The mirror of ReadMetrics. longCount must come from a header just computed from the same glyphs,
// since advances past it are not stored. Five glyphs with longCount 3 take 3 * 4 + 2 * 2 = 16
// bytes.
void WriteMetrics(TTF_TABLE& table, glyfTABLE& glyf, uint16_t longCount, bool vertical) {
  FieldWriter w;
  for (int32_t i = 0; i < glyf.GetGlyphCount(); ++i) {
    const TTGLYPH* g = glyf.GetGlyph(i);
    // A missing glyph writes zeros, which keeps the glyphs after it at their places.
    if (i < longCount) w.I16(g ? (vertical ? g->advanceHeight : g->advanceWidth) : 0);
    w.I16(g ? (vertical ? g->topSideBearing : g->leftSideBearing) : 0);
  }
  Emit(table, w);
}

}  // namespace

hmtxTABLE::hmtxTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTaghmtx].tag, owner, length, checksum, offset) {}

int32_t hmtxTABLE::DoRead() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  hheaTABLE* hhea = font ? font->GetHhea() : nullptr;
  // Without glyphs to hold them, the metrics are kept as bytes.
  if (!HasData(glyf) || !HasData(hhea)) return TTF_TABLE::DoRead();
  if (!PrepareRead()) return error_;
  // The metrics go into the glyph records, so maxp must have created these by now.
  ReadMetrics(*this, *glyf, hhea->numberOfHMetrics, false);
  return error_;
}

int32_t hmtxTABLE::DoWrite() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  hheaTABLE* hhea = font ? font->GetHhea() : nullptr;
  // The test DoRead makes: without glyphs and a header, the base class handles the table as plain
  // bytes.
  if (!HasData(glyf) || !HasData(hhea)) return TTF_TABLE::DoWrite();
  if (!PrepareWrite()) return error_;
  // Sets numberOfHMetrics to the present glyph count. The value read from the file may be smaller
  // and would leave out advances that now differ.
  hhea->ComputeFromGlyphs();
  WriteMetrics(*this, *glyf, hhea->numberOfHMetrics, false);
  return error_;
}

vmtxTABLE::vmtxTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTagvmtx].tag, owner, length, checksum, offset) {}

int32_t vmtxTABLE::DoRead() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  vheaTABLE* vhea = font ? font->GetVerticalHeader() : nullptr;
  // Both the glyph records and the vertical header are needed to split the bytes into metrics;
  // lacking either, the base class reads the table.
  if (!HasData(glyf) || !HasData(vhea)) return TTF_TABLE::DoRead();
  if (!PrepareRead()) return error_;
  ReadMetrics(*this, *glyf, vhea->numOfLongVerMetrics, true);
  return error_;
}

int32_t vmtxTABLE::DoWrite() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  vheaTABLE* vhea = font ? font->GetVerticalHeader() : nullptr;
  if (!HasData(glyf) || !HasData(vhea)) return TTF_TABLE::DoWrite();
  if (!PrepareWrite()) return error_;
  // Finds the trailing run of equal advance heights again, so the count passed on fits the glyphs
  // about to be written.
  vhea->ComputeFromGlyphs();
  WriteMetrics(*this, *glyf, vhea->numOfLongVerMetrics, true);
  return error_;
}

// loca

locaTABLE::locaTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTagloca].tag, owner, length, checksum, offset) {}

int32_t locaTABLE::DoRead() {
  TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  headTABLE* head = font ? font->GetHead() : nullptr;
  if (!glyf || !head || !PrepareRead()) return error_;
  glyf->loaded = 0;
  std::vector<uint8_t> bytes;
  if (!ReadTableBytes(*this, length, length, bytes)) return error_;
  // head must have been read already, or the entries would be split at the wrong size.
  const bool shortForm = head->indexToLocFormat == 0;
  const size_t entrySize = shortForm ? 2 : 4;
  // A partial entry at the end is dropped by the division.
  const size_t entries = bytes.size() / entrySize;
  auto entry = [&](size_t i) -> uint32_t {
    const uint8_t* b = bytes.data() + i * entrySize;
    // The short form stores half the offset: bytes 0x01 0x2C make 300, which stands for offset
    // 600.
    return shortForm ? ((uint32_t{b[0]} << 8) | b[1]) * 2 : BEWord(b);
  };
  if (entries == 0) return error_;
  // Glyph data ends with the glyf table.
  const uint32_t glyfEnd = glyf->length;
  uint32_t previous = entry(0);
  // A glyph runs from its own entry to the next, so n entries describe n - 1 glyphs. Glyphs beyond
  // that are left untouched.
  for (int32_t i = 0; i < glyf->GetGlyphCount() && static_cast<size_t>(i) + 1 < entries; ++i) {
    TTGLYPH* g = glyf->GetGlyph(i);
    const uint32_t next = entry(static_cast<size_t>(i) + 1);
    if (g) {
      // A next entry below this one gives size 0 instead of a wrapped difference.
      uint32_t start = previous, size = next > previous ? next - previous : 0;
      // Tested before the subtraction in the other branch, which would wrap for a start past the
      // end. With glyf 1000 bytes long, a glyph from 900 to 1200 is cut to 100 bytes.
      if (start >= glyfEnd) size = 0;
      else size = std::min(size, glyfEnd - start);
      g->offset = g->readOffset = static_cast<int32_t>(std::min<uint32_t>(start, INT32_MAX));
      g->length = g->readLength = static_cast<int32_t>(size);
    }
    // Offsets must not go down. At the first that does, reading stops, with this glyph set to
    // empty and the later ones untouched.
    if (next < previous || (previous != 0 && next == 0)) break;
    previous = next;
  }
  return error_;
}

int32_t locaTABLE::DoWrite() {
  TTF* font = GetFont();
  headTABLE* head = font ? font->GetHead() : nullptr;
  if (!head || !PrepareWrite()) return error_;
  glyfTABLE* glyf = font->GetGlyf();
  const int32_t count = glyf ? glyf->GetGlyphCount() : 0;
  // The entry after a glyph is that glyph's end, taken from the offset and length set when glyf
  // was laid out. With no glyf the count is 0 and this is not called.
  auto end = [&](int32_t i) -> uint32_t {
    const TTGLYPH* g = glyf->GetGlyph(i);
    return g ? static_cast<uint32_t>(g->offset) + static_cast<uint32_t>(g->length) : 0;
  };
  uint32_t last = 0;
  // Searches from the back for the last glyph with a nonzero end. As glyphs lie in ascending
  // order, that is the largest offset to store.
  for (int32_t i = count - 1; i >= 0; --i)
    if ((last = end(i)) != 0) break;
  // Half of 0x1FFFE is 0xFFFF, the most a 16-bit entry holds, so anything above 0x1FFFF needs the
  // long form.
  const bool longForm = last > 0x1FFFF;
  head->indexToLocFormat = longForm ? 1 : 0;
  FieldWriter w;
  // The first glyph starts at 0, which makes one entry more than there are glyphs.
  if (longForm) w.U32(0);
  else w.U16(0);
  // Ends of 100 and 260 in the short form give the entries 0, 50 and 130. Halving drops the lowest
  // bit, so short-form offsets have to be even.
  for (int32_t i = 0; i < count; ++i) {
    if (longForm) w.U32(end(i));
    else w.U16(static_cast<uint16_t>(end(i) >> 1));
  }
  Emit(*this, w);
  return error_;
}
