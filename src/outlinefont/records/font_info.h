// The naming and font-wide metric record of an outline font: Type 1 names, other platforms'
// names, the copyright with its year and owner, weight, pitch, italic angle, underline,
// units per em, the counts of the per-master zone and stem arrays, vendor and
// classification; with the ".inf" reader and the metrics-file keywords.
#pragma once

#include "engine/outline/master_weights.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

struct FONTINFO {
  // The per-master arrays the counts describe hold at most these many values.
  static constexpr int32_t kMaxBlueValues = 14;
  static constexpr int32_t kMaxOtherBlues = 10;
  static constexpr int32_t kMaxFamilyBlues = 14;
  static constexpr int32_t kMaxFamilyOtherBlues = 10;
  static constexpr int32_t kMaxStemSnaps = 12;
  static constexpr int32_t kExtraNames = 12;

  FONTINFO();
  ~FONTINFO() { FreeStrings(); }
  FONTINFO(const FONTINFO& other) : FONTINFO() { Assign(other); }
  FONTINFO& operator=(const FONTINFO& other) {
    Assign(other);
    return *this;
  }

  void ParseCopyright();
  // 1 when the file cannot be read (the record unchanged), else 0.
  int32_t ReadInfFile(const std::string& path);
  void ReadInfText(std::string_view text);
  void FreeStrings();
  // Every field; the style name is derived and does not count.
  bool Equals(const FONTINFO& other) const;
  bool Differs(const FONTINFO& other) const { return !Equals(other); }
  void Assign(const FONTINFO& other);
  // The units per em with the underline scaled to them from -100 and 50 per 1000.
  void SetUnitsPerEm(int32_t upm);
  // Regular (0x40) up to weight class 500, else bold (0x20); with an italic angle italic (1)
  // or bold italic (33).
  void UpdateStyleFlags();

  // The counts as the arrays can hold them: they come from files.
  int32_t BlueValuesCount() const { return std::clamp(blueValuesCount, 0, kMaxBlueValues); }
  int32_t OtherBluesCount() const { return std::clamp(otherBluesCount, 0, kMaxOtherBlues); }
  int32_t FamilyBluesCount() const { return std::clamp(familyBluesCount, 0, kMaxFamilyBlues); }
  int32_t FamilyOtherBluesCount() const { return std::clamp(familyOtherBluesCount, 0, kMaxFamilyOtherBlues); }
  int32_t StemSnapHCount() const { return std::clamp(stemSnapHCount, 0, kMaxStemSnaps); }
  int32_t StemSnapVCount() const { return std::clamp(stemSnapVCount, 0, kMaxStemSnaps); }

  MASTERWEIGHTS weights;
  uint16_t unitsPerEm;
  int32_t uniqueId;
  uint8_t reservedBlock[80];
  int16_t infoWord;
  uint16_t versionMajor;
  uint16_t versionMinor;
  char* version;
  char* notice;
  char* fontName;
  char* fullName;
  char* menuName;
  char* appleName;
  char* familyName;
  char* styleName;
  char* weightName;
  char* widthName;
  char* copyright;
  char* copyrightOwner;
  char* extraNames[kExtraNames];
  char vendorId[4];
  uint16_t styleFlags;
  uint16_t copyrightYear;
  int32_t weightClass;
  int32_t isFixedPitch;
  double italicAngle;
  double slantValue;
  int16_t underlinePosition;
  int16_t underlineThickness;
  int32_t infoValue;
  uint16_t appleFondId;
  int32_t blueValuesCount;
  int32_t otherBluesCount;
  int32_t familyBluesCount;
  int32_t familyOtherBluesCount;
  int32_t stemSnapHCount;
  int32_t stemSnapVCount;
  uint16_t windowsCharSet;
  int32_t infoIndex1;
  int32_t infoIndex2;
  int32_t infoIndex3;
  char* infoText;
  uint8_t classification[10];

private:
  template <typename F>
  void ForEachString(F f);
};

// The index of a metrics-file keyword (any case) among the 54, or -1.
int32_t MetricsKeywordIndex(const char* keyword);
