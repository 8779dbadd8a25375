// What a font keeps for producing TrueType fonts beyond its outlines: font-level stems and
// zones, name records and name entries, OS/2-style and header values, ppem lists and raw
// instruction blocks; with the small records of its lists.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>
#include <string>
#include <vector>

class CODEDBUFFER;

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
  // The text as 8-bit characters: units below 128 as themselves, others (and the backslash)
  // as a backslash and four hexadecimal digits, or on platform 1 two digits of the low byte.
  // Stops at a zero unit, or after the unit that brings the output to size - 5 or more; a
  // size below 6 gives "".
  void GetEscapedText(char* out, int32_t size) const;
  // Appends one unit's escaped form to a terminated text (only with write) and returns its
  // length: 1, 3 or 5.
  int32_t AppendEscapedUnit(char* text, uint16_t unit, bool write) const;
  // From escaped text: a backslash and two (platform 1) or four hexadecimal digits give one
  // unit, two backslashes one backslash, a backslash without its digits nothing.
  void SetEscapedText(const char* text);
  void SetEscapedTextW(const uint16_t* text);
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

// The source equal, and each id equal or -1.
bool NameEntryMatches(const PLATFORMNAME& entry, int32_t platform, int32_t encoding, int32_t language,
                      int32_t source);
// At most n characters of "[Unicode]", the entry's own text or "[Font window]" by its source.
std::string NameEntrySourceText(const PLATFORMNAME& entry, int32_t n);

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
  // Drops the hinting blocks and the limits and rescales the font-unit values (the
  // ascender and descender copies too) to upm units per em.
  void ResetToUnitsPerEm(int32_t upm);
  // Rescales the font-unit values to upm (nothing when it is already the units per em) and
  // drops the hinting blocks and the triple list, which no longer fit.
  void ScaleToUnitsPerEm(int32_t upm);
  // Hinting programs, limits or a triple list.
  bool HasTrueTypeData() const;
  // Takes the other's programs when this record has none; with its own they must agree. False
  // for no other, other units per em, or programs that disagree.
  bool MergeTrueTypeData(const TTFONTINFO* other);
  // The delta of the zone at the ppem: its index, or -1.
  int32_t FindZoneDelta(int32_t zone, int32_t ppem) const;
  // A delta of 0 removes the entry.
  void SetZoneDelta(int32_t zone, int32_t ppem, int32_t delta);
  int32_t FindNameRecord(int32_t platform, int32_t encoding, int32_t language, int32_t nameId) const;
  // Adds or replaces the record with the four ids; returns its index.
  int32_t SetNameRecord(int32_t platform, int32_t encoding, int32_t language, int32_t nameId, const char* text);
  void SortPpemEntries();
  // The defaults for 2048 units per em, then copies of the selected parts of other.
  void AssignParts(const TTFONTINFO& other, int32_t parts);
  // Every part equal, name records and entries by content.
  bool Equals(const TTFONTINFO& other) const;

  // Coded forms of the native font file (tt_info_coded.cpp). Each save answers whether the
  // buffer took everything; each load refuses (false) counts that the rest of the buffer
  // cannot hold, before allocating.
  // Header values: (tag byte, number) pairs closed by tag 50.
  bool SaveHeaderValues(CODEDBUFFER& buffer) const;
  bool LoadHeaderValues(CODEDBUFFER& buffer);
  bool SaveTriples(CODEDBUFFER& buffer) const;
  bool LoadTriples(CODEDBUFFER& buffer);
  // The 2- to 5-pixel thresholds of every stem (loaded by FONT::LoadStemThresholds, which
  // knows the widths).
  bool SaveStemThresholds(CODEDBUFFER& buffer) const;
  // The 2- and 3-pixel thresholds alone, an older form.
  bool SaveStemThresholds2(CODEDBUFFER& buffer) const;
  bool LoadStemThresholds2(CODEDBUFFER& buffer);
  // Widths, names and 6-pixel thresholds.
  bool SaveStemNames(CODEDBUFFER& buffer) const;
  bool LoadStemNames(CODEDBUFFER& buffer);
  // The stems' values, without counts: they fill the stems already listed.
  bool SaveStemValues(CODEDBUFFER& buffer) const;
  bool LoadStemValues(CODEDBUFFER& buffer);
  bool SaveZones(CODEDBUFFER& buffer) const;
  bool LoadZones(CODEDBUFFER& buffer);
  bool SaveZoneDeltas(CODEDBUFFER& buffer) const;
  bool LoadZoneDeltas(CODEDBUFFER& buffer);
  bool SaveNameRecords(CODEDBUFFER& buffer) const;
  bool LoadNameRecords(CODEDBUFFER& buffer);
  bool SaveNameEntries(CODEDBUFFER& buffer) const;
  bool LoadNameEntries(CODEDBUFFER& buffer);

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
  uint32_t creationTime[2];  // seconds since 1904 (UTC): low word, high word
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

// TrueType dates: seconds since 1904-01-01 UTC as 64 bits, low word first.
void TrueTypeNow(uint32_t date[2]);
// Seconds from 1904 to the calendar time's start (1970).
int64_t TrueTypeEpochOffset();
// The calendar time (seconds since 1970, UTC) of a date; 0 for a zero date.
int64_t TrueTypeToLocal(const uint32_t date[2]);

// Windows character sets: 20 rows of code and display name.
int32_t CharsetCount();
uint16_t CharsetCode(int32_t i);
// Named apart from the bitmap fonts' CharsetName (by charset value): both link into one program.
const char* WindowsCharsetName(int32_t i);
// The standard name of code 0x20 + index for index 0 to 63, else null.
const char* StandardGlyphName(int32_t index);
