// The hinting programs and device tables: cvt, fpgm and prep carried as they are; gasp ranges;
// hdmx widths per pixel size, following the glyphs the font adds and removes; LTSH thresholds
// kept in the glyphs.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <vector>

class TTGLYPH;

class cvtTABLE : public TTF_TABLE {
public:
  cvtTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_cvtTABLE"; }
  std::vector<int16_t> values;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

// The programs: the raw table's bytes.
class fpgmTABLE : public TTF_TABLE {
public:
  fpgmTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_fpgmTABLE"; }
};

class prepTABLE : public TTF_TABLE {
public:
  prepTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_prepTABLE"; }
};

struct GaspRange {
  uint16_t rangeMaxPPEM = 0;
  uint16_t rangeGaspBehavior = 0;
};

class gaspTABLE : public TTF_TABLE {
public:
  gaspTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_gaspTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  uint16_t version = 0;
  std::vector<GaspRange> ranges;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

struct HdmxDeviceRecord {
  int32_t error = 0;
  uint8_t pixelSize = 0;
  uint8_t maxWidth = 0;
  std::vector<uint8_t> widths;

  // Stores w at glyph index n (maxWidth for 255); the error flag.
  int32_t InsertWidth(uint32_t n, uint8_t w);
  // Moves the widths from s up to the glyph count c down to t; the array keeps its length.
  void MoveWidths(uint32_t c, uint32_t t, uint32_t s);
};

class hdmxTABLE : public TTF_TABLE {
public:
  hdmxTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_hdmxTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  // After the font appended a glyph (null: no glyph to measure).
  void AddGlyph(const TTGLYPH* glyph);
  // Before the font removes the glyphs first to end - 1.
  void MoveGlyphs(uint16_t first, uint16_t end);

  uint16_t version = 0;
  uint32_t sizeDeviceRecord = 0;
  std::vector<HdmxDeviceRecord> records;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class ltshTABLE : public TTF_TABLE {
public:
  ltshTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_ltshTABLE"; }
  void Update() override;
  uint16_t version = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};
