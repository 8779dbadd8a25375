// The OS/2 and Windows metrics table: its fields by version (78, 86, 96 or 100 bytes), the
// Unicode-range and code-page bits, and the computations callers run from the character map
// and the glyphs.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <string>

class OS2TABLE : public TTF_TABLE {
public:
  OS2TABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_OS2TABLE"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;
  // Defaults scaled from head's em.
  void Update() override;

  bool GetUnicodeRangeBit(int32_t bit) const;
  void SetUnicodeRangeBit(int32_t bit, bool on);
  bool GetCodePageBit(int32_t bit) const;
  void SetCodePageBit(int32_t bit, bool on);
  // The Unicode-range bits of the (3, 1) map, a bit set when at least threshold percent of
  // its block is mapped (any mapped code with 0); then ComputeMetrics.
  void ComputeUnicodeRanges(int32_t threshold);
  // xAvgCharWidth, usWinAscent and usWinDescent (when both are 0) and the first and last
  // character index, from the character map and the glyphs.
  void ComputeMetrics();
  // The byte length the version is written with.
  uint32_t WrittenLength() const;

  uint16_t version = 0;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 400, usWidthClass = 5;
  uint16_t fsType = 1;
  int16_t ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0;
  int16_t ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0, ySuperscriptYOffset = 0;
  int16_t yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
  uint8_t panose[10] = {};
  uint32_t ulUnicodeRange[4] = {};
  char achVendID[4] = {'S', 'W', 'A', 'P'};
  uint16_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
  int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  uint16_t usWinAscent = 0, usWinDescent = 0;
  uint32_t ulCodePageRange[2] = {};
  int16_t sxHeight = 0, sCapHeight = 0;
  uint16_t usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
  uint16_t usLowerOpticalPointSize = 0, usUpperOpticalPointSize = 0;  // version 5

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};

const char* GetWeightClassEntry(int32_t index, int32_t* weight);
const char* GetWeightClassName(int32_t value);
int32_t FindWeightClass(int32_t value);
const char* GetWidthClassEntry(int32_t index, int32_t* width);
const char* GetWidthClassName(int32_t value);
int32_t FindWidthClass(int32_t value);
const char* GetFamilyClassEntry(int32_t index, int32_t* family);
const char* GetFamilyClassName(int32_t value);
int32_t FindFamilyClass(int32_t value);
const char* GetPanoseCategoryName(int32_t digit);
const char* GetPanoseValueName(int32_t digit, int32_t value);
const char* GetUnicodeRangeName(int32_t index);
const char* GetCodePageName(int32_t bit);
// The 4-character ID of a vendor entry ("" outside), its name through `name`.
std::string GetVendorEntry(int32_t index, const char** name);
int32_t FindVendor(const char* id);
