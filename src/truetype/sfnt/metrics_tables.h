// The font header and the metrics tables: head, hhea, maxp and vhea keep their fields;
// hmtx, vmtx and loca read into and write from the glyphs of the 'glyf' table.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <ctime>

class TTGLYPH;

class headTABLE : public TTF_TABLE {
public:
  headTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_headTABLE"; }
  void Update() override;
  // Modification date now, a missing creation date filled, the font box from the glyphs.
  virtual void ComputeFromGlyphs();
  // Stores 0xB1B0AFBA minus the word sum of the whole write file in the written head.
  void UpdateChecksumAdjustment();

  uint32_t version = 0x00010000;
  uint32_t fontRevision = 0;
  uint32_t checkSumAdjustment = 0;
  uint32_t magicNumber = 0x5F0F3CF5;
  uint16_t flags = 0;
  uint16_t unitsPerEm = 2048;
  uint32_t created[2] = {0, 0};   // seconds since 1904: low, high
  uint32_t modified[2] = {0, 0};
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0;
  uint16_t lowestRecPPEM = 9;
  int16_t fontDirectionHint = 2;
  int16_t indexToLocFormat = 1;
  int16_t glyphDataFormat = 0;

protected:
  headTABLE(const TTTAG& tag, TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
      : TTF_TABLE(tag, owner, length, checksum, offset) {}
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class hheaTABLE : public TTF_TABLE {
public:
  hheaTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_hheaTABLE"; }
  void Update() override;
  void ComputeFromGlyphs();

  uint32_t version = 0x00010000;
  int16_t ascender = 0, descender = 0, lineGap = 0;
  uint16_t advanceWidthMax = 0;
  int16_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
  int16_t caretSlopeRise = 0, caretSlopeRun = 0;
  int16_t reserved[5] = {};  // caretOffset and four reserved words
  int16_t metricDataFormat = 0;
  uint16_t numberOfHMetrics = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class maxpTABLE : public TTF_TABLE {
public:
  maxpTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_maxpTABLE"; }
  void Update() override;
  void ComputeFromGlyphs();

  uint32_t version = 0x00010000;
  uint16_t numGlyphs = 0, maxPoints = 0, maxContours = 0, maxCompositePoints = 0,
           maxCompositeContours = 0, maxZones = 1, maxTwilightPoints = 0, maxStorage = 0,
           maxFunctionDefs = 0, maxInstructionDefs = 0, maxStackElements = 0,
           maxSizeOfInstructions = 0, maxComponentElements = 0, maxComponentDepth = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class vheaTABLE : public TTF_TABLE {
public:
  vheaTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_vheaTABLE"; }
  void Update() override;
  void ComputeFromGlyphs();

  uint32_t version = 0x00010000;
  int16_t vertTypoAscender = 0, vertTypoDescender = 0, vertTypoLineGap = 0;
  uint16_t advanceHeightMax = 0;
  int16_t minTopSideBearing = 0, minBottomSideBearing = 0, yMaxExtent = 0;
  int16_t caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0;
  int16_t reserved[4] = {};
  int16_t metricDataFormat = 0;
  uint16_t numOfLongVerMetrics = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class hmtxTABLE : public TTF_TABLE {
public:
  hmtxTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_hmtxTABLE"; }

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class vmtxTABLE : public TTF_TABLE {
public:
  vmtxTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_vmtxTABLE"; }

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

class locaTABLE : public TTF_TABLE {
public:
  locaTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_locaTABLE"; }

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

const char* GetFontDirectionHintName(int32_t hint);
// Seconds from 1904 to 1970.
int64_t GetMacDateOffset();
// The calendar time (seconds since 1970, UTC) of a date; 0 for a zero date.
time_t MacDateToTime(const uint32_t date[2]);
// date = now as seconds since 1904, both halves.
void SetMacDateNow(uint32_t date[2], time_t now);
int16_t GetRightSideBearing(const TTGLYPH& glyph);
int16_t GetBottomSideBearing(const TTGLYPH& glyph);
