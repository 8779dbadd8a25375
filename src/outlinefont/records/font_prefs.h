// Two coded records of a font: its copy of 53 engine preference values (KGX record 1743)
// and the stamp of the encoding tables a file was written under (KGX record 1742).
#pragma once

#include <cstdint>

class CODEDBUFFER;
class FONT;
struct ENGINEPREFS;

// The engine's empty routine.
inline void DoNothing() {}

struct FONTPREFS {
  int32_t value1, value2, value3, value4, value5, value6, value7, value8, value9, value10, value11;
  double value12, value13;
  int16_t value14, value114, value15, value115;
  int32_t value16, value17;
  uint16_t value18;
  int32_t value19, value20, value41;
  int32_t value21, value22, value23, value24, value25, value26, value27, value28;
  int32_t value29, value30, value44, value51, value31, value32, value33, value46, value42, value34, value35,
      value36, value47, value45, value38, value43, value37;
  uint16_t value48;  // code-page flags
  int32_t value49;   // code-page index (bit 0 of value48 set, bits 2 and 3 clear), or -1
  int32_t value50, value39, value40;

  FONTPREFS();
  ~FONTPREFS() { DoNothing(); }
  // Every value but value2 to its default; returns 1.
  int32_t SetDefaults();
  void FromPrefs(const ENGINEPREFS& prefs);
  void ToPrefs(ENGINEPREFS& prefs) const;
  // True when the whole record fitted in the buffer.
  bool Save(CODEDBUFFER& buffer) const;
  // False when the data ends inside a value; fields without a tag in the data keep theirs.
  bool Load(CODEDBUFFER& buffer);
  bool operator==(const FONTPREFS& other) const;
};

struct ENCODINGSTAMP {
  uint16_t flags = 0;  // bit 0: the font's codes were Unicode codes; bit 1: through a table
  int32_t codePageCount = 0;
  int32_t encodingCount = 0;
  int32_t writerValue = -1;

  void Set(const FONT& font, int32_t writer);
  void Save(CODEDBUFFER& buffer) const;
  void Load(CODEDBUFFER& buffer);
  // Written under the tables the program has loaded now.
  bool MatchesTables() const;
  int32_t IsCustomMapping() const { return flags & 1; }
  int32_t IsValueTable() const { return (flags >> 1) & 1; }
};
