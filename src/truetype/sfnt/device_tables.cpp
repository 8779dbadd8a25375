/*
 * Turns the hinting and device tables of a font into fields and back into big-endian bytes. A
 * DoRead here loads the whole table into a byte vector and walks it with a BEReader; a DoWrite
 * builds its output in a local vector and sends it in one WriteAll, so an error return on the way
 * leaves nothing half written. The tables depend on the owning font: hdmx sizes its records by the
 * font's glyph count, LTSH keeps its values in glyf's glyphs, and PCLT takes defaults from head
 * and hhea. Those must be in place before the dependent table is read, updated or written.
 */
#include "truetype/sfnt/device_tables.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A table without a font counts zero glyphs, which makes AddGlyph a no-op and hdmx records carry
// no widths.
uint32_t GlyphCount(const TTF_TABLE& table) {
  const TTF* font = table.GetFont();
  return font ? font->GetNumGlyphs() : 0;
}

void WriteAll(TTStreamed& table, const std::vector<uint8_t>& out) {
  if (!out.empty()) table.WriteData(out.data(), 1, static_cast<int32_t>(out.size()));
}

}  // namespace

// cvt, fpgm, prep

cvtTABLE::cvtTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagcvt].tag, owner, l, c, o) {}
// fpgm and prep set nothing but their tag; reading and writing stay with TTF_TABLE.
fpgmTABLE::fpgmTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagfpgm].tag, owner, l, c, o) {}
prepTABLE::prepTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagprep].tag, owner, l, c, o) {}

int32_t cvtTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  // An odd last byte is dropped: 7 bytes give 3 values, and DoWrite then puts out 6 bytes.
  values.resize(bytes.size() / 2);
  for (int16_t& v : values) v = r.I16();
  return error_;
}

int32_t cvtTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  std::vector<uint8_t> out;
  for (int16_t v : values) PutU16(out, static_cast<uint16_t>(v));
  WriteAll(*this, out);
  return error_;
}

// gasp

gaspTABLE::gaspTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTaggasp].tag, owner, l, c, o) {}

TTObject* gaspTABLE::Clone() const { return FinishClone(new (std::nothrow) gaspTABLE(nullptr, 0, 0, 0)); }

void gaspTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const gaspTABLE*>(&source);
  // A source of another type stops here with just the base part copied, and a table copied onto
  // itself keeps its ranges.
  if (!src || src == this) return;
  CopyTableFields(*src);
  version = src->version;
  ranges = src->ranges;
}

void gaspTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0;
  ranges.clear();
}

int32_t gaspTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  // The stated count is not kept. With 5 stated and 12 bytes left, 3 ranges are read and DoWrite
  // will state 3.
  const uint32_t count = r.U16();
  ranges.clear();
  // The count is bounded by what the table holds.
  for (uint32_t i = 0; i < count && r.Has(4); ++i) {
    const uint16_t ppem = r.U16();
    ranges.push_back({ppem, r.U16()});
  }
  return error_;
}

int32_t gaspTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  // The count field has 16 bits, so a longer list would be written with a wrapped count.
  if (ranges.size() > 0xFFFF) return error_ = kTTErrValue;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(ranges.size()));
  for (const GaspRange& g : ranges) {
    PutU16(out, g.rangeMaxPPEM);
    PutU16(out, g.rangeGaspBehavior);
  }
  WriteAll(*this, out);
  return error_;
}

// hdmx

int32_t HdmxDeviceRecord::InsertWidth(uint32_t n, uint8_t w) {
  // The resize cuts as well as grows: with n = 4 an array of 10 ends up with 5 widths. So n has to
  // be the last glyph's index, as AddGlyph passes it; a gap before n is filled with 0.
  widths.resize(n + 1, 0);
  widths[n] = w == 255 ? maxWidth : w;
  error = 0;
  return error;
}

void HdmxDeviceRecord::MoveWidths(uint32_t c, uint32_t t, uint32_t s) {
  // Clamped so that the move does not read past widths the record never had. With c = 10, t = 3
  // and s = 5, five widths go to 3..7 while 8 and 9 keep their old values; DoWrite stops at the
  // new glyph count and leaves those out. The target stays inside the array as long as t is not
  // above s.
  c = std::min<uint32_t>(c, static_cast<uint32_t>(widths.size()));
  if (s >= c || t >= widths.size()) return;
  std::memmove(widths.data() + t, widths.data() + s, c - s);
}

hdmxTABLE::hdmxTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTaghdmx].tag, owner, l, c, o) {}

TTObject* hdmxTABLE::Clone() const { return FinishClone(new (std::nothrow) hdmxTABLE(nullptr, 0, 0, 0)); }

void hdmxTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const hdmxTABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
  version = src->version;
  sizeDeviceRecord = src->sizeDeviceRecord;
  records = src->records;
}

void hdmxTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0;
  sizeDeviceRecord = 0;
  records.clear();
}

void hdmxTABLE::AddGlyph(const TTGLYPH* glyph) {
  const TTF* font = GetFont();
  const headTABLE* head = font ? font->GetHead() : nullptr;
  // The font has already counted the new glyph, so its index is n - 1; at zero that would wrap
  // around, hence the return.
  const uint32_t n = GlyphCount(*this);
  if (n == 0) return;
  for (HdmxDeviceRecord& record : records) {
    // Without a glyph or an em to measure with, or past a byte, the record's widest.
    uint32_t width = 255;
    // The advance is stored signed but is an unsigned quantity, hence the cast. Multiplying first
    // keeps the precision, and 255 * 65535 still fits 32 bits. The result is rounded down: 12
    // pixels, advance 1229 and em 2048 give 14748 / 2048 = 7.
    if (glyph && head && head->unitsPerEm != 0)
      width = std::min<uint32_t>(255, uint32_t{record.pixelSize} * static_cast<uint16_t>(glyph->advanceWidth) / head->unitsPerEm);
    record.InsertWidth(n - 1, static_cast<uint8_t>(width));
  }
  error_ = kTTErrNone;
  state_ = kTTStateChanged;
}

void hdmxTABLE::MoveGlyphs(uint16_t first, uint16_t end) {
  // The count must still include the glyphs about to go. Removing 3 and 4 of 10 moves the widths
  // 5..9; with a count of 8 the last two would stay behind.
  const uint32_t count = GlyphCount(*this);
  for (HdmxDeviceRecord& record : records) record.MoveWidths(count, first, end);
  state_ = kTTStateChanged;
}

int32_t hdmxTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  records.clear();
  const uint32_t n = GlyphCount(*this);
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  const int32_t count = r.I16();
  sizeDeviceRecord = r.U32();
  // A header that is cut short or out of range leaves the table without records but sets no error,
  // so the font can still load.
  if (!r.Ok() || version > 256 || count < 0 || count > 2048) return error_;
  // The stride may be up to 64 bytes or two per glyph, whichever is larger: 64 for 20 glyphs, 200
  // for 100.
  if (sizeDeviceRecord > 64 && sizeDeviceRecord > 2 * n) return error_;
  // A record holds its size, its widest and a width per glyph: records closer together would
  // read the same bytes as many records, and write them as many times.
  if (count > 0 && sizeDeviceRecord < 2 + n) return error_ = kTTErrValue;
  // Records and widths are read only as far as the table holds them.
  for (int32_t i = 0; i < count; ++i) {
    // Eight header bytes come first, then records one stride apart.
    const size_t at = 8 + size_t{sizeDeviceRecord} * static_cast<size_t>(i);
    // The padding of the last record may be missing. For 5 glyphs and a stride of 8, two records
    // need 8 + 8 + 7 = 23 bytes.
    if (at + 2 + n > bytes.size()) break;
    HdmxDeviceRecord record;
    record.pixelSize = bytes[at];
    record.maxWidth = bytes[at + 1];
    record.widths.assign(bytes.begin() + static_cast<ptrdiff_t>(at + 2), bytes.begin() + static_cast<ptrdiff_t>(at + 2 + n));
    records.push_back(std::move(record));
  }
  return error_;
}

int32_t hdmxTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  const uint32_t n = GlyphCount(*this);
  // The two leading bytes plus a width per glyph, rounded up to a multiple of four: 5 or 6 glyphs
  // give 8, 7 give 12. The stride as read is overwritten.
  sizeDeviceRecord = (n + 5) & ~3u;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(records.size()));
  PutU32(out, sizeDeviceRecord);
  for (const HdmxDeviceRecord& record : records) {
    out.push_back(record.pixelSize);
    out.push_back(record.maxWidth);
    // Glyphs the record has no width for get its widest, so all records come out equally long.
    for (uint32_t g = 0; g < n; ++g) out.push_back(g < record.widths.size() ? record.widths[g] : record.maxWidth);
    out.resize(out.size() + (sizeDeviceRecord - 2 - n), 0);
  }
  WriteAll(*this, out);
  return error_;
}

// LTSH

ltshTABLE::ltshTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagLTSH].tag, owner, l, c, o) {}

void ltshTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0;
}

int32_t ltshTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  // The values go straight into the glyphs, so without a glyf table nothing but the version is
  // taken over.
  const uint32_t listed = r.U16();
  const TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!glyf) return error_;
  // A glyph past the listed count, or past the end of the data, gets 1, the value a new TTGLYPH
  // starts with: with 3 listed and 5 glyphs, glyphs 3 and 4 get it.
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i)
    if (TTGLYPH* g = glyf->GetGlyph(i)) g->yPels = static_cast<uint32_t>(i) < listed && r.Has(1) ? r.U8() : 1;
  return error_;
}

int32_t ltshTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  const TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  // Without glyphs there is nothing to list, and the table goes out with no bytes and no error.
  if (!glyf || glyf->GetState() == kTTStateEmpty) return error_;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(glyf->GetGlyphCount()));
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    // An empty slot still takes a byte, since a value is found by its glyph index.
    out.push_back(static_cast<uint8_t>(g ? g->yPels : 1));
  }
  WriteAll(*this, out);
  return error_;
}

// VDMX

vdmxTABLE::vdmxTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagVDMX].tag, owner, l, c, o) {}

TTObject* vdmxTABLE::Clone() const { return FinishClone(new (std::nothrow) vdmxTABLE(nullptr, 0, 0, 0)); }

void vdmxTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const vdmxTABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
  version = src->version;
  ratios = src->ratios;
  groups = src->groups;
}

void vdmxTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  version = 0;
  ratios.clear();
  groups.clear();
}

int32_t vdmxTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  ratios.clear();
  groups.clear();
  BEReader r(bytes.data(), bytes.size());
  version = r.U16();
  const uint32_t numRecs = r.U16(), numRatios = r.U16();
  // Counts are bounded by what the table holds.
  for (uint32_t i = 0; i < numRatios && r.Has(4); ++i) {
    VdmxRatio ratio;
    ratio.bCharSet = r.U8();
    ratio.xRatio = r.U8();
    ratio.yStartRatio = r.U8();
    ratio.yEndRatio = r.U8();
    ratios.push_back(ratio);
  }
  // The offsets form an array of their own after all the ratios, so they need a second pass.
  for (VdmxRatio& ratio : ratios) ratio.offset = r.U16();
  // Position of the first group: 6 header bytes, then 4 for the ratio and 2 for the offset of
  // each. Two ratios put it at 18; a group of 3 entries takes 22 bytes, so the next starts at 40.
  size_t at = 6 + 6 * ratios.size();
  for (uint32_t i = 0; i < numRecs && r.Has(4); ++i) {
    // Groups are read one after another and tied to the ratios whose offset is the group's start.
    // Several ratios may share a group; an offset that hits no start leaves group at -1.
    for (VdmxRatio& ratio : ratios)
      if (ratio.offset == at) ratio.group = static_cast<int16_t>(i);
    VdmxGroup group;
    const uint32_t recs = r.U16();
    group.startsz = r.U8();
    group.endsz = r.U8();
    for (uint32_t k = 0; k < recs && r.Has(6); ++k) {
      VdmxEntry e;
      e.yPelHeight = r.U16();
      e.yMax = r.I16();
      e.yMin = r.I16();
      group.entries.push_back(e);
    }
    at += group.Size();
    groups.push_back(std::move(group));
  }
  // A ratio without a group is dropped; the last one takes its place.
  for (size_t i = 0; i < ratios.size();) {
    if (ratios[i].group >= 0) {
      ++i;
      continue;
    }
    // The index stays put, because the ratio moved in has not been tested yet.
    ratios[i] = ratios.back();
    ratios.pop_back();
  }
  return error_;
}

int32_t vdmxTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(groups.size()));
  PutU16(out, static_cast<uint32_t>(ratios.size()));
  for (const VdmxRatio& ratio : ratios) out.insert(out.end(), {ratio.bCharSet, ratio.xRatio, ratio.yStartRatio, ratio.yEndRatio});
  // Offsets are worked out anew from the group sizes, first for the groups and then for the ratios
  // that refer to them; whatever was read or set before is replaced.
  uint32_t at = 6 + 6 * static_cast<uint32_t>(ratios.size());
  for (VdmxGroup& group : groups) {
    // A group must start within reach of a 16-bit offset, though the last one may run beyond it.
    if (at > 0xFFFF) return error_ = kTTErrValue;
    group.offset = static_cast<uint16_t>(at);
    at += group.Size();
  }
  for (VdmxRatio& ratio : ratios) {
    // Code that removes or reorders groups has to adjust the ratios' indices, or the table is
    // refused here.
    if (ratio.group < 0 || static_cast<size_t>(ratio.group) >= groups.size()) return error_ = kTTErrValue;
    ratio.offset = groups[static_cast<size_t>(ratio.group)].offset;
    PutU16(out, ratio.offset);
  }
  for (const VdmxGroup& group : groups) {
    PutU16(out, static_cast<uint32_t>(group.entries.size()));
    out.push_back(group.startsz);
    out.push_back(group.endsz);
    for (const VdmxEntry& e : group.entries) {
      PutU16(out, e.yPelHeight);
      PutU16(out, static_cast<uint16_t>(e.yMax));
      PutU16(out, static_cast<uint16_t>(e.yMin));
    }
  }
  WriteAll(*this, out);
  return error_;
}

// PCLT

pcltTABLE::pcltTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagPCLT].tag, owner, l, c, o) {}

void pcltTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  const TTF* font = GetFont();
  const headTABLE* head = font ? font->GetHead() : nullptr;
  const hheaTABLE* hhea = font ? font->GetHhea() : nullptr;
  // Without head an em of 2048 is assumed, which gives a pitch of 1372 and an xHeight of 1024.
  const uint16_t em = head ? head->unitsPerEm : 2048;
  version = 0x00010000;
  fontNumber = 0;
  pitch = static_cast<uint16_t>(em * 0.67);
  xHeight = static_cast<uint16_t>(em >> 1);
  style = typeFamily = 0;
  capHeight = static_cast<uint16_t>(hhea ? hhea->ascender : 0);
  symbolSet = 926;
  std::fill(std::begin(typeface), std::end(typeface), ' ');
  std::fill(std::begin(characterComplement), std::end(characterComplement), 0xFF);
  characterComplement[0] = 0xFE;
  // The six characters fill the array, leaving no room for a terminator.
  std::memcpy(fileName, "   R00", 6);
  strokeWeight = widthType = serifStyle = reserved = 0;
}

int32_t pcltTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
  version = r.U32();
  fontNumber = r.U32();
  // The list order is the file order and has to match the one in DoWrite; all fields together take
  // 54 bytes.
  for (uint16_t* f : {&pitch, &xHeight, &style, &typeFamily, &capHeight, &symbolSet}) *f = r.U16();
  for (uint8_t& b : typeface) b = r.U8();
  for (uint8_t& b : characterComplement) b = r.U8();
  for (uint8_t& b : fileName) b = r.U8();
  for (uint8_t* b : {&strokeWeight, &widthType, &serifStyle, &reserved}) *b = r.U8();
  return error_;
}

int32_t pcltTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  std::vector<uint8_t> out;
  PutU32(out, version);
  PutU32(out, fontNumber);
  for (uint16_t f : {pitch, xHeight, style, typeFamily, capHeight, symbolSet}) PutU16(out, f);
  out.insert(out.end(), std::begin(typeface), std::end(typeface));
  out.insert(out.end(), std::begin(characterComplement), std::end(characterComplement));
  out.insert(out.end(), std::begin(fileName), std::end(fileName));
  out.insert(out.end(), {strokeWeight, widthType, serifStyle, reserved});
  WriteAll(*this, out);
  return error_;
}
