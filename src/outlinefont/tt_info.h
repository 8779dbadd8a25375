// What a font keeps for producing TrueType fonts beyond its outlines: font-level stems and
// zones, name records and name entries, OS/2-style and header values, ppem lists and raw
// instruction blocks; with the small records of its lists.
#pragma once

#include "engine/grow_array.h"

#include <cstdint>
#include <vector>

// A font-level stem: the sizes (ppem) from which it is 2, 3, 4, 5 and 6 pixels wide.
struct FONTSTEM {
  uint16_t thresholds[5];
  int16_t value;
  char name[64];
  uint16_t width;

  FONTSTEM() { Clear(); }
  // Thresholds ceil(upm (2n - 1) / (2 width)) for n = 2..6; all 0 for width 0.
  FONTSTEM(int32_t stemWidth, int32_t upm);
  void Clear();
  // Stores the width and computes the thresholds that are still 0.
  void SetWidth(int32_t stemWidth, int32_t upm);
  void Assign(const FONTSTEM& other) { *this = other; }
  bool Equals(const FONTSTEM& other) const;
  bool Differs(const FONTSTEM& other) const { return !Equals(other); }
};

// A named alignment zone.
struct NAMEDSPAN {
  int16_t position;
  int16_t width;
  char name[64];

  NAMEDSPAN() { Clear(); }
  void Clear();
  // Position a, width b - a, no name.
  void Set(int32_t a, int32_t b);
  // The same span, also when written from its far end.
  bool SameSpan(const NAMEDSPAN& other) const;
  bool Equals(const NAMEDSPAN& other) const;
  bool Differs(const NAMEDSPAN& other) const { return !Equals(other); }
};

// A TrueType name record with its UTF-16 text.
class NAMERECORD {
public:
  NAMERECORD() = default;
  ~NAMERECORD() { FreeText(); }
  NAMERECORD(const NAMERECORD&) = delete;
  NAMERECORD& operator=(const NAMERECORD&) = delete;

  // The defaults, then a copy of other.
  void Init(const NAMERECORD& other);
  void Assign(const NAMERECORD& other);
  bool Equals(const NAMERECORD& other) const;
  // The name id equal, and the other three equal or -1.
  bool Matches(int32_t platform, int32_t encoding, int32_t language, int32_t id) const;
  // min(length, size - 1) units and a terminator.
  void GetText(uint16_t* out, int32_t size) const;
  // From escaped 8-bit text: a backslash and two (platform 1) or four hexadecimal digits
  // give one unit, two backslashes one backslash.
  void SetText(const char* text);
  void SetUnits(const uint16_t* units, int32_t count);
  void FreeText();

  uint16_t nameId = 0;
  uint16_t platformId = 3;
  uint16_t encodingId = 1;
  uint16_t languageId = 1033;
  uint16_t* text = nullptr;
  uint16_t length = 0;
};

// A name entry with an 8-bit text and the source of its text.
struct PLATFORMNAME {
  uint16_t nameId = 0;
  uint16_t platformId = 3;
  uint16_t encodingId = 1;
  uint16_t languageId = 1033;
  uint16_t kind = 4;
  int32_t key = 0;  // 0 the Unicode name records, 1 its own text, 2 the font's information
  char text[64] = {};

  bool Equals(const PLATFORMNAME& other) const;
};

// A zone delta: zone index, ppem, delta; ordered by (first, second).
struct PPEMENTRY {
  int16_t first = -1;
  int16_t second = 0;
  int16_t third = 0;

  void Set(int16_t a, int16_t b, int16_t c) {
    first = a;
    second = b;
    third = c;
  }
  bool operator<(const PPEMENTRY& o) const { return first != o.first ? first < o.first : second < o.second; }
  bool operator>(const PPEMENTRY& o) const { return o < *this; }
  bool operator==(const PPEMENTRY& o) const { return first == o.first && second == o.second; }
  bool operator!=(const PPEMENTRY& o) const { return !(*this == o); }
};

// One record of the triple list.
struct TRIPLE {
  uint16_t a;
  int16_t b;
  int16_t c;
};

// An owned byte block.
struct OWNEDBLOCK {
  std::vector<uint8_t> bytes;
  bool present = false;

  int32_t Length() const { return static_cast<int32_t>(bytes.size()); }
  void Free() {
    bytes.clear();
    bytes.shrink_to_fit();
    present = false;
  }
  bool operator==(const OWNEDBLOCK& o) const { return present == o.present && bytes == o.bytes; }
};

class TTFONTINFO {
public:
  // AssignParts bits.
  static constexpr int32_t kPartStemsAndZones = 1;
  static constexpr int32_t kPartHintingBlocks = 2;
  static constexpr int32_t kPartNameRecords = 4;
  static constexpr int32_t kPartPlatformNames = 8;
  static constexpr int32_t kPartPpemLists = 0x10;
  static constexpr int32_t kPartTriples = 0x20;
  static constexpr int32_t kPartInt32List = 0x40;
  static constexpr int32_t kPartOs2Values = 0x80;
  static constexpr int32_t kPartOtherValues = 0x100;

  TTFONTINFO();
  ~TTFONTINFO();
  TTFONTINFO(const TTFONTINFO&) = delete;
  TTFONTINFO& operator=(const TTFONTINFO&) = delete;

  // Empties the stem, zone and delta lists and sets every value for upm units per em; the
  // ppem lists get the 23 standard sizes. Frees nothing else: FreeData comes first.
  void SetDefaults(int32_t upm);
  // Frees the name records and entries, the blocks and the lists.
  void FreeData();
  // Drops the hinting blocks and rescales the font-unit values to u units per em.
  void ResetHints(int32_t u);
  int32_t FindNameRecord(int32_t platform, int32_t encoding, int32_t language, int32_t nameId) const;
  // Adds or replaces the record with the four ids; returns its index.
  int32_t SetNameRecord(int32_t platform, int32_t encoding, int32_t language, int32_t nameId, const char* text);
  void SortPpemEntries();
  // The defaults for 2048 units per em, then copies of the selected parts of other.
  void AssignParts(const TTFONTINFO& other, int32_t parts);
  // Every part equal, name records and entries by content.
  bool Equals(const TTFONTINFO& other) const;

  GROWARRAY<FONTSTEM> hStems{1, 1};
  GROWARRAY<FONTSTEM> vStems{1, 1};
  GROWARRAY<NAMEDSPAN> topZones{1, 1};
  GROWARRAY<NAMEDSPAN> bottomZones{1, 1};
  GROWARRAY<NAMERECORD*> nameRecords{1, 1};
  GROWARRAY<PLATFORMNAME*> platformNames{1, 1};
  GROWARRAY<PPEMENTRY> zoneDeltas{1, 1};
  OWNEDBLOCK hintingBlocks[3];  // the prep, fpgm and cvt programs
  int32_t maxValues[6];
  int32_t headerWord;
  uint16_t unitsPerEm;
  uint16_t macStyle;
  uint16_t value1272, value1274, value1275, value1604;
  uint16_t lineGap;
  int16_t ascenderCopy, descenderCopy;
  int32_t lowestPpem;
  int32_t directionHint;
  uint32_t creationTime[2];
  uint16_t weightClass;
  uint16_t widthClass;
  int32_t embeddingType;
  int32_t subscript[4];    // x size, y size, x offset, y offset
  int32_t superscript[4];  // the same
  int32_t strikeoutSize, strikeoutPosition;
  int32_t familyClass;
  int32_t codePageRanges[2];
  uint8_t unicodeRanges[16];
  uint8_t panose[10];
  int32_t typoAscender, typoDescender, typoLineGap;
  int32_t negatedAverageWidth;
  uint16_t fsSelection, winAscent, winDescent;
  std::vector<int32_t> int32List;
  bool hasInt32List = false;
  OWNEDBLOCK ppemListA, ppemListB;  // one byte per size
  std::vector<TRIPLE> triples;
  bool hasTriples = false;
};

// The TrueType date of now: seconds since 1904 in local time, in the low word.
void TrueTypeNow(uint32_t date[2]);
