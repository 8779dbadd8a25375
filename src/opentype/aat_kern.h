// The AAT and old-style 'kern' table: its subtables kept as tables that answer the value of
// a glyph pair, and its class kerning (formats 2 and 3) turned into "kern" pair lookups of the
// layout data.
//
//   AATKerningReader reader;
//   reader.buffer.Init(bytes, size);          // the bytes must outlive the reader
//   int converted;
//   reader.ConvertKern(font, &data, 0, &converted);
//   int v = reader.GetKerning(left, right, 0);
#pragma once

#include "foundation/array.h"
#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <vector>

class FONT;
class OT_DATA;

class CAATKerningTable {
public:
  virtual ~CAATKerningTable() = default;
  // In the file's units; a pair the table does not hold answers 0.
  virtual int32_t GetKerning(int32_t left, int32_t right) const = 0;

  int32_t key = 0;  // the subtable's tupleIndex
};

struct AAT_KERNPAIR {
  uint16_t left;
  uint16_t right;
  int16_t value;
};

class CAATKerningTableFmt0 : public CAATKerningTable {
public:
  int32_t GetKerning(int32_t left, int32_t right) const override;

  uint16_t nPairs = 0;
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
  std::vector<AAT_KERNPAIR> pairs;  // ascending by left, then right
  std::vector<uint32_t> keys;       // left x 65536 + right of each pair, searched
};

class CAATKerningTableFmt2 : public CAATKerningTable {
public:
  int32_t GetKerning(int32_t left, int32_t right) const override;
  // The big-endian value at a byte offset of the copy; 0 outside it.
  int16_t ValueAt(uint32_t offset) const;

  uint16_t rowWidth = 0;
  uint16_t leftClassTable = 0;
  uint16_t rightClassTable = 0;
  uint16_t array = 0;
  uint16_t leftFirstGlyph = 0;
  std::vector<uint16_t> leftValues;  // byte offsets of the rows, from the subtable's start
  uint16_t rightFirstGlyph = 0;
  std::vector<uint16_t> rightValues;  // byte offsets within a row
  std::vector<uint8_t> copy;          // the whole subtable, header included
};

class CAATKerningTableFmt3 : public CAATKerningTable {
public:
  int32_t GetKerning(int32_t left, int32_t right) const override;
  int16_t Value(int32_t leftClassIndex, int32_t rightClassIndex) const;

  uint16_t glyphCount = 0;
  uint8_t kernValueCount = 0;
  uint8_t leftClassCount = 0;
  uint8_t rightClassCount = 0;
  std::vector<int16_t> kernValue;
  std::vector<uint8_t> leftClass;
  std::vector<uint8_t> rightClass;
  std::vector<uint8_t> kernIndex;  // row by row per left class
};

class AATKerningReader {
public:
  AATKerningReader() = default;
  virtual ~AATKerningReader();
  AATKerningReader(const AATKerningReader&) = delete;
  AATKerningReader& operator=(const AATKerningReader&) = delete;

  // Keeps the horizontal subtables of formats 0, 2 and 3 whose variation flag equals
  // fontHasVariations and turns formats 2 and 3 into lookups of data (converted 1 when one
  // was). Returns the subtable count; a damaged table throws -100 and keeps what came before.
  int32_t ConvertKern(FONT* font, OT_DATA* data, int32_t fontHasVariations, int32_t* converted);
  // The sum over the kept tables of that key: one key's subtables add up.
  int32_t GetKerning(int32_t left, int32_t right, int32_t key) const;
  int32_t TableCount() const { return tables.Count(); }
  const CAATKerningTable* TableAt(int32_t i) const { return tables[i]; }

  OT_BUFFER buffer;

private:
  ARRAY<CAATKerningTable*> tables{0, 10};  // owned
};

// Format 2 and 3 subtables as lookups, shared by the reader and OT_DATA::ConvertKern. What they
// make is paid from the allowance of the buffer over the table's bytes (OT_BUFFER::Spend).
void AAT_ConvertFmt2(const CAATKerningTableFmt2& table, FONT* font, OT_DATA* data, OT_BUFFER& allowance);
void AAT_ConvertFmt3(const CAATKerningTableFmt3& table, FONT* font, OT_DATA* data, OT_BUFFER& allowance);
// Reads the subtable at the buffer's position (after its header of headerSize bytes, the
// subtable starting at start and length bytes long); arrays running past end throw -100.
CAATKerningTableFmt2* AAT_ReadFmt2(OT_BUFFER& buffer, uint32_t start, uint32_t length);
CAATKerningTableFmt3* AAT_ReadFmt3(OT_BUFFER& buffer, uint32_t end);
// The scale from the file's units to the font's: a file units per em of 0 scales by 1.
double AAT_FileScale(const FONT* font);
