#include "truetype/sfnt/device_tables.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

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
fpgmTABLE::fpgmTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagfpgm].tag, owner, l, c, o) {}
prepTABLE::prepTABLE(TTF* owner, uint32_t l, uint32_t c, uint32_t o) : TTF_TABLE(kKnownTags[kTagprep].tag, owner, l, c, o) {}

int32_t cvtTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  BEReader r(bytes.data(), bytes.size());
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
  widths.resize(n + 1, 0);
  widths[n] = w == 255 ? maxWidth : w;
  error = 0;
  return error;
}

void HdmxDeviceRecord::MoveWidths(uint32_t c, uint32_t t, uint32_t s) {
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
  const uint32_t n = GlyphCount(*this);
  if (n == 0) return;
  for (HdmxDeviceRecord& record : records) {
    // Without a glyph or an em to measure with, or past a byte, the record's widest.
    uint32_t width = 255;
    if (glyph && head && head->unitsPerEm != 0)
      width = std::min<uint32_t>(255, uint32_t{record.pixelSize} * static_cast<uint16_t>(glyph->advanceWidth) / head->unitsPerEm);
    record.InsertWidth(n - 1, static_cast<uint8_t>(width));
  }
  error_ = kTTErrNone;
  state_ = kTTStateChanged;
}

void hdmxTABLE::MoveGlyphs(uint16_t first, uint16_t end) {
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
  if (!r.Ok() || version > 256 || count < 0 || count > 2048) return error_;
  if (sizeDeviceRecord > 64 && sizeDeviceRecord > 2 * n) return error_;
  // Records and widths are read only as far as the table holds them.
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = 8 + size_t{sizeDeviceRecord} * static_cast<size_t>(i);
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
  sizeDeviceRecord = (n + 5) & ~3u;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(records.size()));
  PutU32(out, sizeDeviceRecord);
  for (const HdmxDeviceRecord& record : records) {
    out.push_back(record.pixelSize);
    out.push_back(record.maxWidth);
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
  const uint32_t listed = r.U16();
  const TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!glyf) return error_;
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i)
    if (TTGLYPH* g = glyf->GetGlyph(i)) g->yPels = static_cast<uint32_t>(i) < listed && r.Has(1) ? r.U8() : 1;
  return error_;
}

int32_t ltshTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  const TTF* font = GetFont();
  glyfTABLE* glyf = font ? font->GetGlyf() : nullptr;
  if (!glyf || glyf->GetState() == kTTStateEmpty) return error_;
  std::vector<uint8_t> out;
  PutU16(out, version);
  PutU16(out, static_cast<uint32_t>(glyf->GetGlyphCount()));
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
    const TTGLYPH* g = glyf->GetGlyph(i);
    out.push_back(static_cast<uint8_t>(g ? g->yPels : 1));
  }
  WriteAll(*this, out);
  return error_;
}
