// The hinting programs and device tables: cvt, fpgm and prep carried as they are; gasp ranges;
// hdmx widths per pixel size, following the glyphs the font adds and removes; LTSH thresholds
// kept in the glyphs; VDMX ratios and their groups; the PCL 5 fields.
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

struct VdmxRatio {
  uint8_t bCharSet = 0, xRatio = 0, yStartRatio = 0, yEndRatio = 0;
  uint16_t offset = 0;
  int16_t group = -1;
};

struct VdmxEntry {
  uint16_t yPelHeight = 0;
  int16_t yMax = 0, yMin = 0;
};

struct VdmxGroup {
  uint8_t startsz = 0, endsz = 0;
  std::vector<VdmxEntry> entries;
  uint16_t offset = 0;
  uint32_t Size() const { return 4 + 6 * static_cast<uint32_t>(entries.size()); }
};

class vdmxTABLE : public TTF_TABLE {
public:
  vdmxTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_vdmxTABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  void Update() override;

  uint16_t version = 0;
  std::vector<VdmxRatio> ratios;
  std::vector<VdmxGroup> groups;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class pcltTABLE : public TTF_TABLE {
public:
  pcltTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_pcltTABLE"; }
  // Defaults from head's em and hhea's ascender.
  void Update() override;

  uint32_t version = 0x00010000, fontNumber = 0;
  uint16_t pitch = 0, xHeight = 0, style = 0, typeFamily = 0, capHeight = 0, symbolSet = 926;
  uint8_t typeface[16] = {}, characterComplement[8] = {}, fileName[6] = {};
  uint8_t strokeWeight = 0, widthType = 0, serifStyle = 0, reserved = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};
