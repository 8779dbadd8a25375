// Embedded bitmap strikes and their tables. The data tables ('EBDT', 'bdat') decode their
// images into strikes of bitmap glyphs when read and encode them again when written,
// rebuilding their location table ('EBLC', 'bloc') through the strike compiler; 'EBSC'
// keeps its scale records. Rows are padded to 16-bit words, most significant bit first.
#pragma once

#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class TTF_FILE_RAM;

class TTBitglyphTable : public TTObject {
public:
  explicit TTBitglyphTable(uint8_t depthShift = 0) : depthShift(depthShift) {}
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;

  // 5 bytes: height, width, bearingX, bearingY, advance (big metrics use their first 5).
  void SetSmallMetrics(const uint8_t* metrics);
  void SetBigMetrics(const uint8_t* metrics) { SetSmallMetrics(metrics); }
  // Rows of ((width << shift) + 7) / 8 bytes one after the other.
  void SetBitmapByteAligned(const uint8_t* source, uint8_t shift);
  // Rows following one another bit by bit.
  void SetBitmapBitAligned(const uint8_t* source, uint8_t shift);
  uint32_t GetImageSize(bool byteAligned) const;
  bool IsEmpty() const { return rowBytes == 0 || height == 0 || width == 0 || !bitmap; }
  // The packed bytes of one row (rowBytes of them).
  const uint8_t* Row(int32_t r) const { return bitmap.get() + size_t(r) * rowBytes; }

  uint16_t glyphIndex = 0;
  uint16_t rowBytes = 0;
  uint16_t height = 0, width = 0;
  int16_t advance = 0, bearingX = 0, bottom = 0;
  std::unique_ptr<uint8_t[]> bitmap;
  uint8_t depthShift = 0;

private:
  // Zeroed padded rows for the current size; false without pixels or memory.
  bool AllocateRows(uint8_t shift);
};

// One pixel size and bit depth; its children are its glyphs, sorted by index.
class TTBitmapTable : public TTObject {
public:
  // A glyph of an index already held gives its fields and bitmap to that one.
  void AddGlyph(TTBitglyphTable* glyph);
  TTBitglyphTable* FindGlyph(uint16_t index) const;
  TTBitglyphTable* GetGlyph(int32_t i) const { return static_cast<TTBitglyphTable*>(GetChild(i)); }
  void SortGlyphs();
  void TrimEmptySlots();
  // Makes room for count more glyphs without moving them again.
  void ReserveGlyphs(size_t count) { children_.reserve(children_.size() + count); }

  uint8_t ppem = 0, bitDepth = 1;
  int8_t ascender = 0, descender = 0;
  // The size table's horizontal and vertical line metrics; ascender and descender above
  // stand for the first two bytes of the horizontal ones.
  uint8_t lineMetrics[12] = {};
  uint8_t vertLineMetrics[12] = {};
};

class IndexSubTableArray : public TTObject {
public:
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  uint32_t GetSize() const;
  uint32_t RangeCount() const { return lastGlyphIndex >= firstGlyphIndex ? lastGlyphIndex - firstGlyphIndex + 1u : 0u; }

  uint16_t firstGlyphIndex = 0, lastGlyphIndex = 0;
  uint32_t additionalOffsetToIndexSubtable = 0;
  uint16_t indexFormat = 0, imageFormat = 0;
  uint32_t imageDataOffset = 0;
  std::vector<uint32_t> offsets;              // formats 1 and 3: count + 1
  uint32_t imageSize = 0;                     // formats 2 and 5
  uint8_t bigMetrics[8] = {};                 // formats 2 and 5
  uint32_t glyphCount = 0;
  std::vector<std::pair<uint16_t, uint32_t>> glyphPairs;  // format 4: count + 1
  std::vector<uint16_t> glyphIndices;         // format 5
};

class TTbitmapSizeTable : public TTObject {
public:
  IndexSubTableArray* GetSubtable(int32_t i) const { return static_cast<IndexSubTableArray*>(GetChild(i)); }

  uint32_t indexSubTableArrayOffset = 0, indexTablesSize = 0, numberOfIndexSubTables = 0, colorRef = 0;
  uint8_t hori[12] = {}, vert[12] = {};
  uint16_t startGlyphIndex = 0, endGlyphIndex = 0;
  uint8_t ppemX = 0, ppemY = 0, bitDepth = 1, flags = 0;
};

class TTbitmapScaleTable : public TTObject {
public:
  uint8_t hori[12] = {}, vert[12] = {};
  uint8_t ppemX = 0, ppemY = 0, substitutePpemX = 0, substitutePpemY = 0;
};

// 'bloc' and 'EBLC': the size tables with their index subtables.
class BitmapLocationTable : public TTF_TABLE {
public:
  BitmapLocationTable(const TTTAG& tag, int32_t dataTag, TTF* owner, uint32_t length, uint32_t checksum,
                      uint32_t offset)
      : TTF_TABLE(tag, owner, length, checksum, offset), dataTag_(dataTag) {}
  void Update() override;
  TTbitmapSizeTable* GetSizeTable(int32_t i) const { return static_cast<TTbitmapSizeTable*>(GetChild(i)); }
  int32_t GetGlyphCount(int32_t sizeIndex) const;
  void SortSizeTables();
  // What reading this table and its data table may build and visit together, in bytes of
  // memory: a share of the two tables' bytes. A read past it refuses the table with error 3.
  uint64_t ReadAllowance() const;
  // What the last read of this table took of that allowance.
  uint64_t ReadSpent() const { return readSpent_; }

  uint32_t version = 0x00020000;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  int32_t dataTag_;
  uint64_t readSpent_ = 0;
};

class blocTABLE : public BitmapLocationTable {
public:
  blocTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_blocTABLE"; }
};

class eblcTABLE : public BitmapLocationTable {
public:
  eblcTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_eblcTABLE"; }
};

// 'bdat' and 'EBDT': the strikes, sorted by ppem then bit depth.
class BitmapDataTable : public TTF_TABLE {
public:
  BitmapDataTable(const TTTAG& tag, int32_t locationTag, uint16_t compileOptions, TTF* owner, uint32_t length,
                  uint32_t checksum, uint32_t offset);
  ~BitmapDataTable() override;
  void Update() override;
  TTBitmapTable* GetStrike(int32_t i) const { return static_cast<TTBitmapTable*>(GetChild(i)); }
  TTBitmapTable* FindStrike(uint8_t ppem, uint8_t bitDepth) const;
  // Takes the glyph over; the strike is made when missing.
  void AddGlyph(TTBitglyphTable* glyph, uint8_t ppem, uint8_t bitDepth);
  void SortStrikes();
  // Encodes the strikes into the memory file and rebuilds the location table.
  void Compile();
  BitmapLocationTable* GetLocation() const;
  const TTF_FILE_RAM* GetCompiled() const { return compiled_.get(); }
  // What the last read of this table and its index took of the index's allowance.
  uint64_t ReadSpent() const { return readSpent_; }

  uint32_t version = 0x00020000;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  int32_t locationTag_;
  uint16_t compileOptions_;
  std::unique_ptr<TTF_FILE_RAM> compiled_;
  uint64_t readSpent_ = 0;
};

class bdatTABLE : public BitmapDataTable {
public:
  bdatTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_bdatTABLE"; }
};

class ebdtTABLE : public BitmapDataTable {
public:
  ebdtTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_ebdtTABLE"; }
};

class ebscTABLE : public TTF_TABLE {
public:
  ebscTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_ebscTABLE"; }
  void Update() override;
  TTbitmapScaleTable* GetRecord(int32_t i) const { return static_cast<TTbitmapScaleTable*>(GetChild(i)); }

  uint32_t version = 0x00020000;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

// The header of bitmap-only fonts: head's fields with its own defaults; its box counts
// empty glyphs too.
class bhedTABLE : public headTABLE {
public:
  bhedTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_bhedTABLE"; }
  void Update() override;
  void ComputeFromGlyphs() override;

protected:
  int32_t DoWrite() override;
};
