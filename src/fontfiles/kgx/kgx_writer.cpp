/*
 * Serialises a font, and optionally a second one, as a stream of records, each a little-endian key
 * and length followed by its payload. Records go either straight to the file or into a staging
 * vector that is flushed with one write. Numbers in coded form are first built in one shared
 * buffer, which every Rewound() call restarts, so its content must be written or staged before the
 * next call. A writer opened on a path collects the output in memory and replaces the target only
 * in Commit, the last step of WriteFont; a writer given a TTF_FILE writes to it directly. A failed
 * write sets error, which blocks later direct writes.
 */
#include "fontfiles/kgx/kgx_writer.h"

#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/own_outline.h"
#include "foundation/errors.h"
#include "foundation/ttf_file.h"
#include "fontfiles/kgx/kgx_format.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace kgx;

namespace {

// Bytes of one record assembled little-endian, whatever the host.
class RAWBYTES {
public:
  // Keeps the low 16 bits, so callers cast signed values first: -20 becomes 0xFFEC and is stored
  // as EC FF.
  void U16(uint32_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void F64(double v) { Put(DoubleBits(v), 8); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  // The pointer holds only until the next append, and may be null when nothing was added; Put does
  // not read it for a zero length.
  const uint8_t* Data() const { return bytes_.data(); }
  int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }

private:
  // n may be at most 8, the size of the scratch array.
  void Put(uint64_t v, int32_t n) {
    uint8_t b[8];
    PutLE(b, v, n);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<uint8_t> bytes_;
};

// The file starts this large, which holds most fonts without growing.
constexpr int32_t kInitialFileBytes = 1 << 20;

// A head: key and u16 length, or key with bit 15 and u32 length.
int32_t EncodeHead(uint8_t out[6], uint16_t key, int32_t length) {
  // The return value is the number of bytes of out in use. Key 1026 (0x0402) with length 5 gives
  // 02 04 05 00; with length 70000 it gives 02 84 70 11 01 00. Keys must leave bit 15 clear, since
  // that bit is what tells the two forms apart.
  if (length <= kShortLengthMax) {
    PutLE(out, key, 2);
    PutLE(out + 2, static_cast<uint32_t>(length), 2);
    return 4;
  }
  PutLE(out, key | kLongHead, 2);
  PutLE(out + 2, static_cast<uint32_t>(length), 4);
  return 6;
}

// A null and an empty string both give 0, so in the file they look alike: a head with no payload.
// The terminator is not counted or stored.
int32_t TextLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

}  // namespace

// Here file_ points at the memory file held by owned_, so nothing reaches path until Commit.
KGX_WRITER::KGX_WRITER(const std::string& path) : path_(path) {
  owned_ = std::make_unique<TTF_FILE_RAM>(kInitialFileBytes);
  file_ = owned_.get();
  coded_.Allocate(kBufferSize);
  // Outlines and lists have no fixed upper size, so kBufferSize is a starting size and not a
  // limit.
  coded_.SetGrowable(1);
  staged_.reserve(kBufferSize);
}

// The caller keeps ownership and must keep the file alive while this object writes to it. path_
// and owned_ stay empty, which is how Commit knows there is nothing to replace.
KGX_WRITER::KGX_WRITER(TTF_FILE* file) : file_(file) {
  coded_.Allocate(kBufferSize);
  coded_.SetGrowable(1);
  staged_.reserve(kBufferSize);
}

// Does not commit: a path writer destroyed before WriteFont finishes leaves the target as it was.
KGX_WRITER::~KGX_WRITER() = default;

// A null file counts as failure, so the direct writers return false instead of dereferencing it.
bool KGX_WRITER::Ok() const { return file_ && file_->Ok() && error == 0; }

// The status is read after closing, so a failure that the file reports during Close is part of the
// result.
bool KGX_WRITER::Close() {
  if (file_) file_->Close();
  return Ok();
}

bool KGX_WRITER::WriteHeader() {
  // Zero-filled, so bytes not assigned below, such as byte 7, are written as 0.
  uint8_t header[kHeaderSize] = {};
  PutLE(header, kMagic, 4);
  header[4] = '1';
  header[5] = '0';
  header[6] = kVersion;
  // The header states its own size at offset 8, as four bytes.
  PutLE(header + 8, kHeaderSize, 4);
  return WriteRaw(header, kHeaderSize);
}

// The single exit for all record bytes. Staged bytes are accepted without looking at the file, so
// an earlier file error shows up only at StageFlush. A direct call checks Ok first and treats n of
// zero or less as nothing to do.
bool KGX_WRITER::Put(bool staged, const void* data, int32_t n) {
  if (staged) {
    if (n > 0) staged_.insert(staged_.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    return true;
  }
  if (!Ok()) return false;
  if (n <= 0) return true;
  // A short write counts as a failure. Once error is set, Ok stays false and later direct calls
  // return before touching the file, so no records follow a damaged one.
  if (file_->Write(data, n) != n) error = ErrCode::kWriteError;
  return Ok();
}

// The length must equal the payload bytes that follow, because nothing else marks where a record
// ends. Zero is used for the open and close markers. A negative length is refused before any byte
// goes out.
bool KGX_WRITER::PutKey(bool staged, uint16_t key, int32_t length) {
  if (length < 0) return false;
  uint8_t head[6];
  return Put(staged, head, EncodeHead(head, key, length));
}

// The payload is skipped if the head fails. If the payload itself fails, the head is already in
// the file, so the caller must give up on the whole output.
bool KGX_WRITER::PutRecord(bool staged, uint16_t key, const void* data, int32_t n) {
  return PutKey(staged, key, n) && Put(staged, data, n);
}

bool KGX_WRITER::PutShort(bool staged, uint16_t key, uint16_t value) {
  uint8_t b[2];
  PutLE(b, value, 2);
  return PutRecord(staged, key, b, 2);
}

bool KGX_WRITER::WriteKey(uint16_t key, int32_t length) { return PutKey(false, key, length); }
bool KGX_WRITER::WriteRaw(const void* data, int32_t n) { return Put(false, data, n); }
bool KGX_WRITER::WriteRecord(uint16_t key, const void* data, int32_t n) { return PutRecord(false, key, data, n); }
bool KGX_WRITER::WriteShort(uint16_t key, uint16_t value) { return PutShort(false, key, value); }
bool KGX_WRITER::WriteString(uint16_t key, const char* text) { return PutRecord(false, key, text, TextLength(text)); }

// Clearing a vector keeps its capacity, so the space reserved in the constructor serves one glyph
// after another.
void KGX_WRITER::StageReset() { staged_.clear(); }
bool KGX_WRITER::StageKey(uint16_t key, int32_t length) { return PutKey(true, key, length); }
bool KGX_WRITER::StageRaw(const void* data, int32_t n) { return Put(true, data, n); }
bool KGX_WRITER::StageRecord(uint16_t key, const void* data, int32_t n) { return PutRecord(true, key, data, n); }
bool KGX_WRITER::StageShort(uint16_t key, uint16_t value) { return PutShort(true, key, value); }
bool KGX_WRITER::StageString(uint16_t key, const char* text) { return PutRecord(true, key, text, TextLength(text)); }
// Leaves the staged bytes in place; a second flush without StageReset would write them again.
bool KGX_WRITER::StageFlush() { return WriteRaw(staged_.data(), static_cast<int32_t>(staged_.size())); }

// Returns the same object each time. A reference taken earlier, such as values in WriteFont, sees
// the new content after the next call, so finish one record before starting another.
CODEDBUFFER& KGX_WRITER::Rewound() {
  coded_.Rewind();
  return coded_;
}

// Writes what has been put into the shared buffer since the last Rewound().
bool KGX_WRITER::WriteCoded(uint16_t key) { return WriteRecord(key, coded_.Start(), coded_.Size()); }

// With a caller's file this only reports the status. The path branch does not test Ok itself, so
// it must be reached only after every record succeeded, as in WriteFont.
bool KGX_WRITER::Commit() {
  if (path_.empty() || !owned_) return Ok();
  auto* memory = static_cast<TTF_FILE_RAM*>(owned_.get());
  try {
    // The complete image is handed over in one call, so the target is never built up record by
    // record.
    plat::ReplaceFileAtomically(
        path_, std::string_view(reinterpret_cast<const char*>(memory->GetData()), static_cast<size_t>(memory->Length())));
  } catch (const plat::FileError&) {
    // Only FileError is turned into a status; other exceptions pass through. Setting error makes
    // Ok and Close report the failure too.
    error = ErrCode::kWriteError;
    return false;
  }
  return true;
}

// Writes the records in a fixed order: header, file values, font data, glyphs, then the second
// font if there is one, then the closing records. Any failure returns before Commit, so a file
// already at the path stays unchanged.
bool KGX_WRITER::WriteFont(FONT* font, FONT* second) {
  if (!font) return false;
  if (!WriteHeader() || !WriteKey(kFileOpen, 0) || !WriteKey(kFontOpen, 0)) return false;

  // A list of tagged values: a tag byte from 1 to 3, each followed by its number, ended by a tag
  // of 0 that has no number.
  CODEDBUFFER& values = Rewound();
  values.PutByte(1);
  values.PutNumber(0);
  values.PutByte(2);
  values.PutNumber(0x05000001);
  values.PutByte(3);
  values.PutNumber(programValue);
  values.PutByte(0);
  if (!WriteCoded(kFileValues)) return false;

  // Bit 0 of flags governs the main font's encoding only; the second font's encoding is written
  // regardless.
  if ((flags & 1) && !WriteEncoding(font, false)) return false;
  if (!WriteFontInfo(font) || !WriteDesign(font)) return false;
  if (font->guides) {
    font->guides->SavePositions(Rewound());
    if (!WriteCoded(kFontGuides)) return false;
    font->guides->SaveNames(Rewound());
    if (!WriteCoded(kFontGuideNames)) return false;
  }
  if (font->fontContour) {
    font->fontContour->SaveNodes(Rewound());
    if (!WriteCoded(kFontContour)) return false;
  }
  if (font->referenceGlyphName && !WriteString(kReferenceGlyphName, font->referenceGlyphName)) return false;
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    GLYPH* g = font->GetGlyph(i);
    // A null slot still gets a zero-length record, so the n-th glyph entry in the file matches
    // glyph index n. Without it, later glyphs would move down and component references, which are
    // indexes, would point at the wrong glyph.
    if (!(g ? WriteGlyph(g, false) : WriteKey(kEmptySlot, 0))) return false;
  }
  if (second) {
    if (!WriteEncoding(second, true)) return false;
    // Null glyphs of the second font are passed over with no marker, so position in this part of
    // the file does not give the glyph index.
    for (int32_t i = 0; i < second->GlyphCount(); ++i)
      if (GLYPH* g = second->GetGlyph(i); g && !WriteGlyph(g, true)) return false;
  }
  if (font->paramRecord) {
    font->paramRecord->Save(Rewound());
    if (!WriteCoded(kParamRecord) || !WriteShort(kParamWord, font->paramWord)) return false;
  }
  ENCODINGSTAMP stamp;
  stamp.Set(*font, fontState);
  stamp.Save(Rewound());
  if (!WriteCoded(kEncodingStamp)) return false;
  // Closes the markers in the reverse of the order in which they were opened.
  if (!WriteKey(kFontClose, 0) || !WriteKey(kFileClose, 0)) return false;
  return Commit();
}

// Writes one record per named slot between an open and a close marker. The saved encoding is
// written only for the main font, ahead of the current one and under a different key.
bool KGX_WRITER::WriteEncoding(FONT* font, bool second) {
  if (!WriteKey(second ? kSecondEncodingOpen : kEncodingOpen, 0)) return false;
  auto names = [this](const ENCODING* e, uint16_t key) {
    // The slot is stored in 16 bits, so the loop stops at 0xFFFF; a higher slot would wrap round
    // to a low number.
    for (int32_t i = 0; i < e->Count() && i <= 0xFFFF; ++i) {
      const char* name = e->NameAt(i);
      // Unnamed slots are left out, which loses nothing because each record carries its own slot
      // number.
      if (!name) continue;
      RAWBYTES r;
      // Slot 65 named "A" gives the three bytes 41 00 41. The name has no terminator; its length
      // is the record length minus 2.
      r.U16(static_cast<uint32_t>(i));
      r.Bytes(name, std::strlen(name));
      if (!WriteRecord(key, r.Data(), r.Size())) return false;
    }
    return true;
  };
  if (!second && font->savedEncoding && !names(font->savedEncoding.get(), kSavedEncodingName)) return false;
  if (font->encoding && !names(font->encoding.get(), kEncodingName)) return false;
  return WriteShort(kEncodingMode, static_cast<uint16_t>(font->encodingMode)) && WriteKey(kEncodingClose, 0);
}

// Writes the font-wide values between kInfoOpen and kInfoClose. Bit 2 of flags adds the large
// first group; without it that group is reduced to text 1026, while everything from 1530 onwards
// is written either way.
bool KGX_WRITER::WriteFontInfo(FONT* font) {
  FONTINFO& info = font->info;
  TTFONTINFO& tt = font->ttInfo;
  const bool full = flags & 4;
  // The key both selects the field through InfoText and labels the record, so the two cannot drift
  // apart. A null text becomes an empty record.
  auto text = [&](uint16_t key) { return WriteString(key, *InfoText(info, key)); };
  auto raw = [&](uint16_t key, const RAWBYTES& r) { return WriteRecord(key, r.Data(), r.Size()); };
  auto u32 = [&](uint16_t key, uint32_t v) {
    RAWBYTES r;
    r.U32(v);
    return raw(key, r);
  };
  auto f64 = [&](uint16_t key, double v) {
    RAWBYTES r;
    r.F64(v);
    return raw(key, r);
  };
  // An empty block produces no record and still counts as success, so it does not break the &&
  // chains below.
  auto block = [&](uint16_t key, const OWNEDBLOCK& b) {
    return b.Length() <= 0 || WriteRecord(key, b.bytes.data(), b.Length());
  };
  // Rewinds, fills and writes in one step. The && chains evaluate left to right, so each table is
  // written before the next one reuses the shared buffer.
  auto coded = [&](uint16_t key, bool (TTFONTINFO::*save)(CODEDBUFFER&) const) {
    (tt.*save)(Rewound());
    return WriteCoded(key);
  };

  if (!WriteKey(kInfoOpen, 0) || !text(1026)) return false;
  if (full) {
    // The master count goes out before the weights, which are plain doubles: two masters give a
    // 16-byte record. info.weights.x must hold at least that many entries.
    const int32_t masters = font->design->MasterCount();
    RAWBYTES weights;
    for (int32_t i = 0; i < masters; ++i) weights.F64(info.weights.x[i]);
    bool ok = WriteShort(1503, static_cast<uint16_t>(masters)) && raw(1517, weights) &&
              u32(1044, static_cast<uint32_t>(info.uniqueId));
    for (uint16_t key : {1046, 1038, 1025, 1027, 1024, 1056, 1092, 1028, 1065, 1069, 1070, 1037, 1061, 1062, 1063,
                         1064, 1039})
      ok = ok && text(key);
    ok = ok && WriteShort(1034, static_cast<uint16_t>(info.isFixedPitch)) &&
         WriteShort(1048, static_cast<uint16_t>(info.weightClass)) && f64(1029, info.italicAngle) &&
         f64(1047, info.slantValue) && WriteShort(1030, static_cast<uint16_t>(info.underlinePosition)) &&
         WriteShort(1031, static_cast<uint16_t>(info.underlineThickness)) && WriteShort(1054, info.windowsCharSet) &&
         WriteRecord(1118, info.classification, sizeof info.classification);
    for (uint16_t key : {1128, 1129, 1127, 1137, 1139, 1140}) ok = ok && text(key);
    ok = ok && WriteRecord(1121, info.vendorId, sizeof info.vendorId) &&
         WriteRecord(1133, info.reservedBlock, sizeof info.reservedBlock) &&
         WriteShort(1134, static_cast<uint16_t>(info.infoWord)) && WriteShort(1132, info.copyrightYear) &&
         WriteShort(1130, info.versionMajor) && WriteShort(1131, info.versionMinor) &&
         WriteShort(1135, info.unitsPerEm) && WriteShort(1090, info.appleFondId) &&
         WriteShort(1093, static_cast<uint16_t>(info.infoValue));
    if (!ok) return false;
    // The count comes first because the numbers that follow carry no end mark.
    CODEDBUFFER& list = Rewound();
    list.PutNumber(font->glyphIndexList.Count());
    for (int32_t i = 0; i < font->glyphIndexList.Count(); ++i) list.PutNumber(font->glyphIndexList.Data()[i]);
    if (!WriteCoded(1068)) return false;
  }
  bool ok = WriteShort(1530, static_cast<uint16_t>(info.blueValuesCount)) &&
            WriteShort(1531, static_cast<uint16_t>(info.otherBluesCount)) &&
            WriteShort(1532, static_cast<uint16_t>(info.familyBluesCount)) &&
            WriteShort(1533, static_cast<uint16_t>(info.familyOtherBluesCount)) &&
            WriteShort(1534, static_cast<uint16_t>(info.stemSnapHCount)) &&
            WriteShort(1535, static_cast<uint16_t>(info.stemSnapVCount)) && WriteShort(1267, info.styleFlags);
  // A negative index leaves its record out. Record 1060 below has no such test and is written
  // whatever its value.
  if (ok && info.infoIndex1 >= 0) ok = WriteShort(1057, static_cast<uint16_t>(info.infoIndex1));
  if (ok && info.infoIndex2 >= 0) ok = WriteShort(1058, static_cast<uint16_t>(info.infoIndex2));
  ok = ok && WriteShort(1060, static_cast<uint16_t>(info.infoIndex3));
  // Tested here because text() would write an empty record for a null string.
  if (ok && info.infoText) ok = text(1059);
  // The programs: C (cvt), A (prep), B (fpgm).
  ok = ok && block(1261, tt.hintingBlocks[2]) && block(1262, tt.hintingBlocks[0]) && block(1263, tt.hintingBlocks[1]);
  // Needs both the flag and at least one entry. Each entry takes four bytes, so the count is the
  // record length divided by 4.
  if (ok && tt.hasInt32List && !tt.int32List.empty()) {
    RAWBYTES r;
    for (int32_t v : tt.int32List) r.U32(static_cast<uint32_t>(v));
    ok = raw(1265, r);
  }
  ok = ok && coded(1264, &TTFONTINFO::SaveHeaderValues) && coded(1271, &TTFONTINFO::SaveTriples) &&
       WriteShort(1270, tt.lineGap) && WriteShort(1278, static_cast<uint16_t>(tt.ascenderCopy)) &&
       WriteShort(1279, static_cast<uint16_t>(tt.descenderCopy)) &&
       coded(1268, &TTFONTINFO::SaveStemThresholds) && coded(1269, &TTFONTINFO::SaveStemNames) &&
       coded(1524, &TTFONTINFO::SaveStemValues) && coded(1255, &TTFONTINFO::SaveZones) &&
       WriteRecord(2021, tt.unicodeRanges, sizeof tt.unicodeRanges) && WriteShort(1272, tt.value1272) &&
       WriteShort(1274, tt.value1274) && WriteShort(1275, tt.value1275) && WriteShort(1604, tt.value1604) &&
       WriteShort(2032, static_cast<uint16_t>(font->editorValue)) && coded(1273, &TTFONTINFO::SaveZoneDeltas) &&
       coded(1138, &TTFONTINFO::SaveNameRecords) && coded(1141, &TTFONTINFO::SaveNameEntries);
  if (!ok) return false;
  font->sfntInfo.Save(Rewound());
  if (!WriteCoded(1136) || !WriteShort(2022, static_cast<uint16_t>(font->sfntInfo.present))) return false;
  // Null leaves the record out, but an empty string still writes one with length 0, so the two
  // remain distinct for these texts.
  if (font->text1 && !WriteString(2025, font->text1)) return false;
  if (font->text2 && !WriteString(2033, font->text2)) return false;
  if (!u32(2030, static_cast<uint32_t>(font->GetFlag2030()))) return false;
  // The size test keeps empty records out, and a negative size would make PutKey fail and stop the
  // whole save.
  if (font->blockSize > 0 && !WriteRecord(2016, font->block, font->blockSize)) return false;
  if (font->metricsAssistSize > 0 && !WriteRecord(2024, font->metricsAssist, font->metricsAssistSize)) return false;
  if (font->kerningAssistSize > 0 && !WriteRecord(2026, font->kerningAssist, font->kerningAssistSize)) return false;
  for (int32_t i = 0; i < font->dataBlocks.Count(); ++i) {
    const DATABLOCK* b = font->dataBlocks.Data()[i];
    if (!b) continue;
    RAWBYTES r;
    r.U32(b->tag);
    // A negative size is clamped to 0; cast directly to size_t it would become a huge length. A
    // block of 10 data bytes makes a 14-byte record, the tag taking the first four.
    r.Bytes(b->data, static_cast<size_t>(std::max(b->size, 0)));
    if (!raw(2014, r)) return false;
  }
  for (int32_t i = 0; i < font->classes.Count(); ++i)
    if (!WriteString(1277, font->classes.Data()[i])) return false;
  return WriteKey(kInfoClose, 0);
}

// Writes axes, maps, masters, instances and per-master blocks. font->design is dereferenced
// without a test, so it must be set.
bool KGX_WRITER::WriteDesign(FONT* font) {
  const MMDESIGN& d = *font->design;
  if (!WriteKey(kDesignOpen, 0) || !WriteShort(kAxisCount, static_cast<uint16_t>(d.AxisCount()))) return false;
  // Names sit in fixed arrays and may fill them with no terminator, hence strnlen bounded by the
  // array size.
  for (int32_t a = 0; a < d.AxisCount(); ++a)
    if (!WriteRecord(kAxisName, d.Axis(a)->name, static_cast<int32_t>(strnlen(d.Axis(a)->name, sizeof d.Axis(a)->name))))
      return false;
  // All axes share one record: for each axis its pair count, then the pairs. An axis with 2 pairs
  // puts five numbers: 2 and then four values.
  CODEDBUFFER& maps = Rewound();
  for (int32_t a = 0; a < d.AxisCount(); ++a) {
    const MMAXIS& axis = *d.Axis(a);
    maps.PutNumber(axis.MapCount());
    for (int32_t i = 0; i < axis.MapCount(); ++i) {
      maps.PutNumber(axis.map.Data()[2 * i]);
      maps.PutNumber(axis.map.Data()[2 * i + 1]);
    }
  }
  if (!WriteCoded(kAxisMaps)) return false;
  // The points of all axes run on without a break, 16 bytes each, and only the counts tell where
  // an axis ends. Counts of 2 and 3 therefore go with five points, or 80 bytes; designMapCounts
  // must agree with designMaps.
  RAWBYTES counts, points;
  for (int32_t c : d.designMapCounts) counts.U32(static_cast<uint32_t>(c));
  for (const auto& axis : d.designMaps)
    for (const DESIGNPOINT& p : axis) {
      points.F64(p.design);
      points.F64(p.normal);
    }
  if (!WriteRecord(kDesignMapCounts, counts.Data(), counts.Size()) ||
      !WriteRecord(kDesignMaps, points.Data(), points.Size()))
    return false;
  // Name and row records alternate, so a row belongs to the name just before it. A row is the
  // 4-byte number followed by the coordinates as doubles.
  for (int32_t j = 0; j < d.MasterCount(); ++j) {
    const MMMASTER& m = d.masters[j];
    RAWBYTES row;
    row.U32(static_cast<uint32_t>(m.number));
    for (double c : m.coordinates) row.F64(c);
    if (!WriteRecord(kMasterName, m.name, static_cast<int32_t>(strnlen(m.name, sizeof m.name))) ||
        !WriteRecord(kMasterRow, row.Data(), row.Size()))
      return false;
  }
  if (font->instances.Count() > 0) {
    RAWBYTES coordinates;
    for (int32_t i = 0; i < font->instances.Count(); ++i)
      for (double c : font->instances.Data()[i].coordinates) coordinates.F64(c);
    if (!WriteRecord(kInstanceCoordinates, coordinates.Data(), coordinates.Size())) return false;
    font->SaveInstances(Rewound());
    if (!WriteCoded(kInstances)) return false;
  }
  if (font->extraRecords.Count() > 0) {
    RAWBYTES r;
    // Fixed entries of 18 bytes with no count: three of them make a 54-byte record.
    for (int32_t i = 0; i < font->extraRecords.Count(); ++i) r.Bytes(font->extraRecords.Data()[i].bytes, 18);
    if (!WriteRecord(kExtraRecords, r.Data(), r.Size())) return false;
  }
  // One block of fixed size per master, in master order; the block holds no number we add here, so
  // its position identifies the master.
  for (int32_t k = 0; k < d.MasterCount(); ++k) {
    uint8_t bytes[MASTERINFO::kStoredBytes];
    font->masterInfo[k].ToBytes(bytes);
    if (!WriteRecord(kPrivateBlock, bytes, sizeof bytes)) return false;
  }
  return WriteKey(kDesignClose, 0);
}

// A main-font glyph with codedGlyphs set goes out directly as one record followed by its extras.
// In the other cases the glyph is staged as a group of small records between an open and a close
// marker, then flushed in one write.
bool KGX_WRITER::WriteGlyph(GLYPH* glyph, bool ofSecond) {
  if (!glyph) return false;
  // The file keeps a glyph's own outline: a second layer swapped in goes back for the write.
  OWNOUTLINE own(glyph);
  // Needed because StageFlush leaves the previous glyph's bytes behind.
  StageReset();
  if (!ofSecond && codedGlyphs) {
    if (!glyph->Save(Rewound()) || !WriteCoded(kGlyphRecord)) return false;
    return WriteGlyphExtras(glyph);
  }
  const int32_t masters = glyph->Masters();
  StageKey(ofSecond ? kSecondStagedGlyph : kStagedGlyph, 0);
  // Copies the shared buffer into the stage, so the buffer can be rewound for the next record at
  // once.
  auto stageCoded = [this](uint16_t key) { return StageRecord(key, coded_.Start(), coded_.Size()); };
  if (codedGlyphs) {
    glyph->SaveNodes(Rewound());
    stageCoded(kGlyphNodes);
    CODEDBUFFER& advances = Rewound();
    for (int32_t m = 0; m < masters; ++m) {
      advances.PutNumber(glyph->metrics[m].x);
      advances.PutNumber(glyph->metrics[m].y);
    }
    stageCoded(kGlyphAdvances);
    if (!ofSecond && glyph->hints) {
      CODEDBUFFER& stems = Rewound();
      for (int32_t type : {kHorizontal, kVertical}) {
        const int32_t n = glyph->hints->Stems(type).Count();
        stems.PutNumber(n);
        for (int32_t i = 0; i < n; ++i)
          for (int32_t m = 0; m < masters; ++m) {
            stems.PutNumber(glyph->hints->Stem(type, i)[m].position);
            stems.PutNumber(glyph->hints->Stem(type, i)[m].width);
          }
      }
      stageCoded(kGlyphStems);
    }
    if (!ofSecond && glyph->guides) {
      glyph->guides->SavePositions(Rewound());
      stageCoded(kGlyphGuides);
    }
  } else {
    // The master count precedes the per-master lists, which carry no counts of their own and
    // cannot be divided up without it.
    StageShort(kStagedMasters, static_cast<uint16_t>(masters));
    StageShort(kStagedNodeCount, static_cast<uint16_t>(glyph->NodeCount()));
    RAWBYTES advances;
    for (int32_t m = 0; m < masters; ++m) {
      advances.U16(static_cast<uint16_t>(glyph->metrics[m].x));
      advances.U16(static_cast<uint16_t>(glyph->metrics[m].y));
    }
    StageRecord(kStagedAdvances, advances.Data(), advances.Size());
    // The node buffer is copied exactly as it lies in memory, unlike the neighbouring records,
    // whose fields are put in byte order one by one.
    StageRecord(kStagedNodeBuffer, glyph->Nodes(), glyph->UsedBytes());
    if (!ofSecond && glyph->hints) {
      // Each stem takes four bytes per master, so three stems with two masters give 24 bytes. Both
      // directions get a record even when they have no stems.
      for (int32_t type : {kHorizontal, kVertical}) {
        RAWBYTES stems;
        for (int32_t i = 0; i < glyph->hints->Stems(type).Count(); ++i)
          for (int32_t m = 0; m < masters; ++m) {
            stems.U16(static_cast<uint16_t>(glyph->hints->Stem(type, i)[m].position));
            stems.U16(static_cast<uint16_t>(glyph->hints->Stem(type, i)[m].width));
          }
        StageRecord(type == kHorizontal ? kStagedHStems : kStagedVStems, stems.Data(), stems.Size());
      }
      if (glyph->hints->replacement.Count() > 0) {
        RAWBYTES r;
        // Six bytes per entry: a 16-bit kind and a 32-bit value.
        for (int32_t i = 0; i < glyph->hints->replacement.Count(); ++i) {
          r.U16(glyph->hints->replacement.Data()[i].replaceKind);
          r.U32(static_cast<uint32_t>(glyph->hints->replacement.Data()[i].replaceValue));
        }
        StageRecord(kStagedReplacements, r.Data(), r.Size());
      }
    }
    if (!ofSecond && glyph->guides) {
      for (int32_t type : {1, 2}) {
        const int32_t n = glyph->guides->Guides(type).Count();
        // Unlike stems, a direction without guides gets no record.
        if (n == 0) continue;
        RAWBYTES g;
        for (int32_t i = 0; i < n; ++i)
          for (int32_t m = 0; m < masters; ++m) g.U16(static_cast<uint16_t>(glyph->guides->Guide(type, i)[m].position));
        StageRecord(type == 1 ? kStagedHGuides : kStagedVGuides, g.Data(), g.Size());
      }
    }
  }
  StageString(kStagedName, glyph->Name());
  if (glyph->components) {
    // Each component takes 24 bytes: two 16-bit offsets, two doubles and a 32-bit glyph index.
    // Offsets and scales come from master 0 only.
    RAWBYTES c;
    for (int32_t i = 0; i < glyph->ComponentCount(); ++i) {
      const COMPONENT& k = glyph->components->Data()[i];
      c.U16(static_cast<uint16_t>(k.perMaster[0].dx));
      c.U16(static_cast<uint16_t>(k.perMaster[0].dy));
      c.F64(k.perMaster[0].xScale);
      c.F64(k.perMaster[0].yScale);
      c.U32(static_cast<uint32_t>(k.glyphIndex));
    }
    StageRecord(kStagedComponents, c.Data(), c.Size());
  }
  StageKey(kStagedGlyphClose, 0);
  // The first point at which this glyph meets the file, so an earlier write error surfaces here.
  return StageFlush();
}

// Must directly follow the glyph's kGlyphRecord, because none of these records names the glyph it
// belongs to. Most are left out when there is nothing to store.
bool KGX_WRITER::WriteGlyphExtras(GLYPH* g) {
  const int32_t masters = g->Masters();
  if (g->hints) {
    g->hints->SaveLinks(Rewound());
    if (!WriteCoded(kGlyphLinks)) return false;
  }
  // A false result from SaveImage means no record here and is not treated as an error.
  if (g->SaveImage(Rewound()) && !WriteCoded(kGlyphPicture)) return false;
  if (g->imagePieces.Count() > 0) {
    g->imagePieces.Save(Rewound());
    if (!WriteCoded(kGlyphPieces)) return false;
  }
  CODEDBUFFER& vertical = Rewound();
  for (int32_t m = 0; m < masters; ++m) vertical.PutNumber(g->vertical[m]);
  if (!WriteCoded(kGlyphVertical)) return false;
  if (g->tripleListLength > 0 && !WriteRecord(kGlyphTripleList, g->tripleList, g->tripleListLength)) return false;
  RAWBYTES flags;
  flags.U32(g->flags);
  // Zero flags are not stored, so a missing record stands for 0.
  if (g->flags != 0 && !WriteRecord(kGlyphFlags, flags.Data(), flags.Size())) return false;
  if (g->layer) {
    // The weights and the layer's nodes share one coded record, in that order.
    CODEDBUFFER& layer = Rewound();
    g->layerWeights.Save(layer);
    g->layer->SaveNodes(layer);
    // Master 0's metrics get a raw 16-bit record of their own; the remaining masters follow in
    // coded form only if there are any.
    RAWBYTES first;
    first.U16(static_cast<uint16_t>(g->layerMetrics[0].x));
    first.U16(static_cast<uint16_t>(g->layerMetrics[0].y));
    if (!WriteCoded(kGlyphLayer) || !WriteRecord(kGlyphLayerAdvance, first.Data(), first.Size())) return false;
    if (masters > 1) {
      // This is the same buffer as layer above, which has already been written by now.
      CODEDBUFFER& others = Rewound();
      for (int32_t m = 1; m < masters; ++m) {
        others.PutNumber(g->layerMetrics[m].x);
        others.PutNumber(g->layerMetrics[m].y);
      }
      if (!WriteCoded(kGlyphLayerAdvances)) return false;
    }
  }
  RAWBYTES reference;
  reference.U16(static_cast<uint16_t>(g->referencePoint.x));
  reference.U16(static_cast<uint16_t>(g->referencePoint.y));
  if (!WriteRecord(kGlyphReferencePoint, reference.Data(), reference.Size())) return false;
  // Code points are split by size: 0x41 goes to the 16-bit record as two bytes, 0x1F600 to the
  // 32-bit one as four. Order is kept within each record but not between them.
  RAWBYTES bmp, astral;
  for (int32_t i = 0; i < g->UnicodeCount(); ++i) {
    const uint32_t u = static_cast<uint32_t>(g->GetUnicode(i));
    if (u <= 0xFFFF) bmp.U16(u);
    else astral.U32(u);
  }
  if (bmp.Size() > 0 && !WriteRecord(kGlyphUnicodes16, bmp.Data(), bmp.Size())) return false;
  if (astral.Size() > 0 && !WriteRecord(kGlyphUnicodes32, astral.Data(), astral.Size())) return false;
  if (g->tag != 0 && !WriteShort(kGlyphTag, g->tag)) return false;
  if (g->block1Length > 0 && !WriteRecord(kGlyphBlock, g->block1, g->block1Length)) return false;
  if (g->text1 && !WriteString(kGlyphText1, g->text1)) return false;
  if (g->text2 && !WriteString(kGlyphText2, g->text2)) return false;
  if (g->namedPoints) {
    g->namedPoints->SaveEntries(Rewound());
    if (!WriteCoded(kGlyphNamedPoints)) return false;
    g->namedPoints->SaveFlags(Rewound());
    if (!WriteCoded(kGlyphNamedPointFlags)) return false;
    if (masters > 1) {
      g->namedPoints->SavePositions(Rewound(), masters);
      if (!WriteCoded(kGlyphNamedPointPositions)) return false;
    }
  }
  if (g->guides) {
    g->guides->SaveNames(Rewound());
    if (!WriteCoded(kGlyphGuideNames)) return false;
  }
  return Ok();
}

// Writes the pairs between two markers, which appear even when there are no pairs. font must not
// be null.
bool KGX_WRITER::WriteKerning(FONT* font) {
  if (!WriteKey(kKerningOpen, 0)) return false;
  for (int32_t i = 0; i < font->GlyphCount(); ++i) {
    const GLYPH* g = font->GetGlyph(i);
    if (!g || !g->kernValues) continue;
    for (int32_t j = 0; j < g->KerningCount(); ++j) {
      // First glyph index, then the pair's key, then one 16-bit value per master. With two masters
      // this makes 12 bytes, and a value of -40 is stored as D8 FF.
      RAWBYTES r;
      r.U32(static_cast<uint32_t>(i));
      r.U32(static_cast<uint32_t>(g->kernKeys.Data()[j]));
      for (int32_t m = 0; m < g->Masters(); ++m) r.U16(static_cast<uint16_t>(g->KerningRow(j)[m]));
      if (!WriteRecord(kKerningPair, r.Data(), r.Size())) return false;
    }
  }
  return WriteKey(kKerningClose, 0);
}
