/*
 * Reads a font file's table directory and writes the font out again with a fresh directory and
 * checksum adjustment. ReadDirectory makes a raw table object for each entry and then parses
 * 'head'. Write has the tables put themselves out, raw ones by copying their bytes from the input,
 * so the input must stay usable until then. On the way 'head' records in its font's
 * adjustmentPosition where the whole font's checksum adjustment goes. The directory and that field
 * are filled in last, once offsets and checksums are known.
 */
#include "opentype/sfnt/otf_font.h"

#include "foundation/ttf_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr uint32_t kVersionCff = 0x4F54544F;  // 'OTTO'
constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr int32_t kCopyChunk = 4096;

// The order of the tables' data in a written file; the directory itself is sorted by tag. Short
// tags need their space, since tags compare by four bytes.
constexpr const char* kTableOrder[] = {
    "head", "hhea", "vhea", "maxp", "OS/2", "gasp", "name", "cmap", "loca", "LTSH",
    "VDMX", "prep", "fpgm", "cvt ", "hmtx", "vmtx", "hdmx", "glyf", "post", "kern",
    "PCLT", "EBLC", "EBSC", "EBDT", "GDEF", "GPOS", "GSUB", "JSTF", "BASE", "DSIG"};

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void WriteU16(TTF_FILE& f, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  f.Write(b, 2);
}
void WriteU32(TTF_FILE& f, uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  f.Write(b, 4);
}

// Writes all bytes or throws: a short write would leave a half-written font behind.
void WriteAll(TTF_FILE& f, const void* bytes, int32_t n) {
  if (n > 0 && f.Write(bytes, n) != n) throw OT_EXCEPTION(OtError::kNoOutput);
}

// From position 5 it writes 3 zeros, up to 8; at a multiple of four it writes none.
void PadToFour(TTF_FILE& f) {
  static const uint8_t zeros[3] = {0, 0, 0};
  const int32_t over = f.Tell() & 3;
  if (over) WriteAll(f, zeros, 4 - over);
}

uint32_t SumWords(const uint8_t* data, uint32_t length) {
  // Wraps at 32 bits, as the font checksum is defined. One to three bytes after the last whole
  // word are not counted, so callers pad first.
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 4 <= length; i += 4) sum += GetU32(data + i);
  return sum;
}

}  // namespace

// Leaves the table raw, so Write can copy its bytes as they are.
int32_t OTF_TABLE::Read(TTF_FILE*) { return 0; }

int32_t OTF_TABLE::Write(TTF_FILE* destination) {
  if (!font) throw OT_EXCEPTION(OtError::kNoFont);
  // A parsed table's fields may differ from the input, so the plain copy is for raw tables only
  // and a parsing class needs its own Write.
  if (state != kRaw) throw OT_EXCEPTION(OtError::kNotRaw);
  TTF_FILE* input = font->input;
  if (!input) throw OT_EXCEPTION(OtError::kNoInput);
  TTF_FILE* out = destination ? destination : font->output;
  if (!out) throw OT_EXCEPTION(OtError::kNoOutput);
  if (length == 0) return 0;
  // From where the directory put it: after a first write offset names the output.
  if (uint64_t{inputOffset} + length > static_cast<uint64_t>(std::max(input->Length(), 0)))
    throw OT_EXCEPTION(OtError::kBadDirectory);
  if (input->Seek(static_cast<int32_t>(inputOffset), TTF_FILE::kSeekSet) != static_cast<int32_t>(inputOffset))
    throw OT_EXCEPTION(OtError::kBadDirectory);
  const int32_t chunk = static_cast<int32_t>(std::min<uint32_t>(length, kCopyChunk));
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  for (uint32_t left = length; left > 0;) {
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(chunk)));
    // A short read would copy stale bytes into the new font.
    if (input->Read(buffer.data(), n) != n) throw OT_EXCEPTION(OtError::kBadDirectory);
    WriteAll(*out, buffer.data(), n);
    left -= static_cast<uint32_t>(n);
  }
  return 0;
}

// The sum takes the padding in, but only length bytes go out: for 10 bytes, 12 are summed, and
// OTF_FONT::Write adds the 2 zeros to the file. length has to be set before the call.
int32_t OTF_TABLE::WriteBuffer(TTF_FILE_RAM* buffer, TTF_FILE* destination) {
  TTF_FILE* out = destination ? destination : (font ? font->output : nullptr);
  buffer->Seek(0, TTF_FILE::kSeekEnd);
  PadToFour(*buffer);
  const uint32_t padded = static_cast<uint32_t>(buffer->Length());
  checksum = SumWords(buffer->GetData(), padded);
  if (!out) throw OT_EXCEPTION(OtError::kNoOutput);
  if (length > padded) throw OT_EXCEPTION(OtError::kNoOutput);
  WriteAll(*out, buffer->GetData(), static_cast<int32_t>(length));
  return 0;
}

int32_t TABLE_HEAD::Read(TTF_FILE* source) {
  if (!font) throw OT_EXCEPTION(OtError::kNoFont);
  TTF_FILE* in = source ? source : font->input;
  if (!in) throw OT_EXCEPTION(OtError::kNoInput);
  uint8_t b[kSize];
  if (in->Seek(static_cast<int32_t>(offset), TTF_FILE::kSeekSet) != static_cast<int32_t>(offset) ||
      in->Read(b, kSize) != static_cast<int32_t>(kSize))
    throw OT_EXCEPTION(OtError::kBadDirectory);
  version = GetU32(b);
  fontRevision = GetU32(b + 4);
  checkSumAdjustment = GetU32(b + 8);
  magicNumber = GetU32(b + 12);
  flags = GetU16(b + 16);
  unitsPerEm = GetU16(b + 18);
  created = static_cast<int64_t>(uint64_t{GetU32(b + 20)} << 32 | GetU32(b + 24));
  modified = static_cast<int64_t>(uint64_t{GetU32(b + 28)} << 32 | GetU32(b + 32));
  xMin = static_cast<int16_t>(GetU16(b + 36));
  yMin = static_cast<int16_t>(GetU16(b + 38));
  xMax = static_cast<int16_t>(GetU16(b + 40));
  yMax = static_cast<int16_t>(GetU16(b + 42));
  macStyle = GetU16(b + 44);
  lowestRecPPEM = GetU16(b + 46);
  fontDirectionHint = GetU16(b + 48);
  indexToLocFormat = GetU16(b + 50);
  glyphDataFormat = GetU16(b + 52);
  state = kParsed;
  return 0;
}

int32_t TABLE_HEAD::Write(TTF_FILE* destination) {
  if (!font) throw OT_EXCEPTION(OtError::kNoFont);
  TTF_FILE_RAM buffer(static_cast<int32_t>(ComputeSize()));
  // The table's checksum is taken with this field at 0; OTF_FONT::Write puts the real value into
  // the file, not into this member.
  checkSumAdjustment = 0;
  WriteU32(buffer, version);
  WriteU32(buffer, fontRevision);
  WriteU32(buffer, checkSumAdjustment);
  WriteU32(buffer, magicNumber);
  WriteU16(buffer, flags);
  WriteU16(buffer, unitsPerEm);
  WriteU32(buffer, static_cast<uint32_t>(static_cast<uint64_t>(created) >> 32));
  WriteU32(buffer, static_cast<uint32_t>(created));
  WriteU32(buffer, static_cast<uint32_t>(static_cast<uint64_t>(modified) >> 32));
  WriteU32(buffer, static_cast<uint32_t>(modified));
  for (int16_t v : {xMin, yMin, xMax, yMax}) WriteU16(buffer, static_cast<uint16_t>(v));
  for (uint16_t v : {macStyle, lowestRecPPEM, fontDirectionHint, indexToLocFormat, glyphDataFormat})
    WriteU16(buffer, v);
  // Catches a field added or dropped above without a change of kSize.
  if (buffer.Length() != static_cast<int32_t>(kSize)) throw OT_EXCEPTION(OtError::kNoOutput);
  PadToFour(buffer);
  checksum = SumWords(buffer.GetData(), static_cast<uint32_t>(buffer.Length()));
  TTF_FILE* out = destination ? destination : font->output;
  if (!out) throw OT_EXCEPTION(OtError::kNoOutput);
  // The field follows two four-byte ones, hence 8. Tell has to be asked before the bytes go out.
  font->adjustmentPosition = out->Tell() + 8;
  WriteAll(*out, buffer.GetData(), static_cast<int32_t>(length));
  return 0;
}

OTF_FONT::OTF_FONT() = default;

OTF_FONT::~OTF_FONT() {
  for (int32_t i = 0; i < tables.Count(); ++i) delete tables.Data()[i];
  tables.Clear();
}

OTF_TABLE* OTF_FONT::CreateTable(OT_TAG tag) {
  // Only 'head' gets a parsing class here; the other tags become plain tables that are copied raw.
  // The caller owns the result.
  if (tag == OT_TAG("head")) return new TABLE_HEAD(tag, this);
  return new OTF_TABLE(tag, this);
}

int32_t OTF_FONT::TableOrderRank(OT_TAG tag) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTableOrder)); ++i)
    if (tag == OT_TAG(kTableOrder[i])) return i;
  return -1;
}

int32_t OTF_FONT::ReadDirectory() {
  if (!input) throw OT_EXCEPTION(OtError::kNoInput);
  const int64_t inputLength = std::max(input->Length(), 0);
  uint8_t header[12];
  // Table offsets count from the start of the input, not from fontOffset, which places only the
  // directory.
  if (input->Seek(fontOffset, TTF_FILE::kSeekSet) != fontOffset || input->Read(header, 12) != 12)
    throw OT_EXCEPTION(OtError::kBadDirectory);
  const int32_t count = GetU16(header + 4);
  if (count == 0 || count > kMaxTables) throw OT_EXCEPTION(OtError::kBadDirectory);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t entry[16];
    if (input->Read(entry, 16) != 16) throw OT_EXCEPTION(OtError::kBadDirectory);
    OT_TAG tag;
    std::memcpy(tag.bytes, entry, 4);
    // Held by the unique_ptr until it is ready for the list, so a throw in between frees it.
    std::unique_ptr<OTF_TABLE> table(CreateTable(tag));
    if (!table) throw OT_EXCEPTION(OtError::kBadDirectory);
    table->checksum = GetU32(entry + 4);
    table->offset = GetU32(entry + 8);
    table->inputOffset = table->offset;
    table->length = GetU32(entry + 12);
    // The end, not only offset and length apart, must lie in the input.
    if (int64_t{table->offset} + table->length > inputLength) throw OT_EXCEPTION(OtError::kBadDirectory);
    table->state = OTF_TABLE::kRaw;
    OTF_TABLE* raw = table.release();
    tables.Append(&raw, 1);
  }
  // Waits for the loop to end: it seeks in the input, which would upset the reading of the next
  // entry.
  if (OTF_TABLE* head = GetTable("head")) head->Read(nullptr);
  return tables.Count();
}

int32_t OTF_FONT::FindTable(uint32_t tag) const {
  // The first of several tables with the same tag wins, and null entries are passed over.
  for (int32_t i = 0; i < tables.Count(); ++i) {
    const OTF_TABLE* t = TableAt(i);
    if (t && t->TagValue() == tag) return i;
  }
  return -1;
}

int32_t OTF_FONT::FindTable(const char* tag) const {
  if (!tag) return -1;
  OT_TAG t;
  // The text's zero is copied but no space is added, so "CFF" does not find "CFF ".
  std::memcpy(t.bytes, tag, std::min<size_t>(4, std::strlen(tag) + 1));
  return FindTable(t.Value());
}

OTF_TABLE* OTF_FONT::GetTable(const char* tag) const { return TableAt(FindTable(tag)); }

bool OTF_FONT::RemoveTable(int32_t index) {
  OTF_TABLE* t = TableAt(index);
  if (index < 0 || index >= tables.Count()) return false;
  delete t;
  tables.RemoveRange(index, 1, 1);
  return true;
}

int32_t OTF_FONT::Write(int32_t forceCff) {
  // Null entries a caller left behind have nothing to write.
  for (int32_t i = tables.Count() - 1; i >= 0; --i)
    if (!TableAt(i)) tables.RemoveRange(i, 1, 0);
  OTF_TABLE** list = tables.Data();
  const int32_t n = tables.Count();
  // The directory has to be in tag order for a binary search. This sorts the font's own list, so
  // table indexes held from before may no longer fit.
  std::stable_sort(list, list + n,
                   [](const OTF_TABLE* a, const OTF_TABLE* b) { return a->TagValue() < b->TagValue(); });
  if (!output) throw OT_EXCEPTION(OtError::kNoOutput);

  int32_t entrySelector = 0;
  while (n >= 2 && (2 << entrySelector) <= n) ++entrySelector;
  // For 10 tables entrySelector is 3, searchRange 128 and rangeShift 160 - 128 = 32.
  const int32_t searchRange = 16 << entrySelector;
  const int32_t rangeShift = std::max(16 * n - searchRange, 0);
  const bool cff = forceCff != 0 || FindTable("CFF ") >= 0;

  const int32_t headerSize = 12 + 16 * n;
  std::vector<uint8_t> header(static_cast<size_t>(headerSize), 0);
  PutU32(header.data(), cff ? kVersionCff : kVersionTrueType);
  const uint16_t words[4] = {static_cast<uint16_t>(n), static_cast<uint16_t>(searchRange),
                             static_cast<uint16_t>(entrySelector), static_cast<uint16_t>(rangeShift)};
  for (int i = 0; i < 4; ++i) {
    header[4 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    header[5 + 2 * i] = static_cast<uint8_t>(words[i]);
  }
  output->Seek(0, TTF_FILE::kSeekSet);
  // Holds the room for now: the entries are still zero, as offsets and checksums are known only
  // after the tables are written.
  WriteAll(*output, header.data(), headerSize);

  // Listed tags in the order of the list, the others after them in directory order.
  std::vector<OTF_TABLE*> order(list, list + n);
  auto rank = [](const OTF_TABLE* t) {
    const int32_t r = TableOrderRank(t->tag);
    return r < 0 ? static_cast<int32_t>(std::size(kTableOrder)) : r;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](const OTF_TABLE* a, const OTF_TABLE* b) { return rank(a) < rank(b); });
  bool wroteHead = false;
  for (OTF_TABLE* t : order) {
    const int32_t at = output->Tell();
    t->Write(output);
    // inputOffset stays, so a raw table can be copied again by a later Write.
    t->offset = static_cast<uint32_t>(at);
    if (t->tag == OT_TAG("head")) {
      wroteHead = true;
      // A 'head' that belongs to another font has noted the position in that font.
      if (t->font && t->font != this) adjustmentPosition = t->font->adjustmentPosition;
    }
    // The next table starts on a multiple of four; the padding is not part of the length.
    PadToFour(*output);
  }

  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const OTF_TABLE* t = list[i];
    uint8_t* e = header.data() + 12 + 16 * i;
    std::memcpy(e, t->tag.bytes, 4);
    PutU32(e + 4, t->checksum);
    PutU32(e + 8, t->offset);
    PutU32(e + 12, t->length);
    sum += t->checksum;
  }
  // The table checksums plus the header's words stand for the sum of the whole file, so it need
  // not be read back. Taken only after the entries are filled in.
  sum += SumWords(header.data(), static_cast<uint32_t>(headerSize));
  // Added to the sum in 32 bits, this value brings it to kChecksumMagic; 'head' went into the sum
  // with the field at 0.
  const uint32_t adjustment = kChecksumMagic - sum;

  const int32_t end = output->Tell();
  output->Seek(0, TTF_FILE::kSeekSet);
  WriteAll(*output, header.data(), headerSize);
  if (wroteHead) {
    uint8_t b[4];
    PutU32(b, adjustment);
    output->Seek(adjustmentPosition, TTF_FILE::kSeekSet);
    WriteAll(*output, b, 4);
  }
  output->Seek(end, TTF_FILE::kSeekSet);
  return 0;
}
