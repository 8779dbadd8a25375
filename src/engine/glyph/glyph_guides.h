// A glyph's (or a font's) guide lines: horizontal and vertical guides with a position and a
// slant per master, and an optional name record per guide.
#pragma once

#include "engine/core/grow_array.h"
#include "engine/glyph/hint_records.h"
#include "engine/core/points.h"

#include <cstdint>

class CODEDBUFFER;
struct MASTERVIEW;
struct MASTERWEIGHTS;
struct NODEPAIR;

struct GUIDENAME {
  char guideName[32];  // at most 31 characters
  int32_t guideValue;

  void Init();
  void Copy(const GUIDENAME& other);
};

using GUIDEARRAY = GROWARRAY<GUIDE>;
using GUIDENAMELIST = GROWARRAY<GUIDENAME*>;

class GLYPHGUIDES {
public:
  explicit GLYPHGUIDES(int32_t masters = 1);
  ~GLYPHGUIDES();
  GLYPHGUIDES(const GLYPHGUIDES&) = delete;
  GLYPHGUIDES& operator=(const GLYPHGUIDES&) = delete;

  // Empty guide arrays for the master count and working values -1; names are not touched.
  int32_t Init(int32_t masters);
  void FreeNames();
  // A deep copy of the other; null empties both arrays and frees the names.
  void Assign(const GLYPHGUIDES* other);
  bool Equals(const GLYPHGUIDES& other) const;

  int32_t Masters() const { return guideMasters; }
  GUIDEARRAY& Guides(int32_t type) { return type == 1 ? hGuides : vGuides; }
  const GUIDEARRAY& Guides(int32_t type) const { return type == 1 ? hGuides : vGuides; }
  GUIDENAMELIST& Names(int32_t type) { return type == 1 ? hGuideNames : vGuideNames; }
  const GUIDENAMELIST& Names(int32_t type) const { return type == 1 ? hGuideNames : vGuideNames; }
  GUIDE* Guide(int32_t type, int32_t i) {
    return Guides(type).Data() + static_cast<size_t>(i) * guideMasters;
  }
  const GUIDE* Guide(int32_t type, int32_t i) const {
    return Guides(type).Data() + static_cast<size_t>(i) * guideMasters;
  }
  // Appends a guide of `masters` values with no name; returns its index.
  int32_t AddGuide(int32_t type, const GUIDE* values);
  // The guide's name record, or null.
  const GUIDENAME* NameOf(int32_t type, int32_t i) const;
  // Names guide i (a copy of at most 31 characters).
  void SetName(int32_t type, int32_t i, const char* name, int32_t value);

  // Positions; loading drops every name, so names load after positions.
  void SavePositions(CODEDBUFFER& buffer) const;
  bool LoadPositions(CODEDBUFFER& buffer);
  // Named guides (index + 1, value, name), each direction ended by 0. A name for a guide that
  // does not exist is read and dropped.
  void SaveNames(CODEDBUFFER& buffer) const;
  bool LoadNames(CODEDBUFFER& buffer);

  // One master: the given master's guides or (-1) their blend; names copied.
  void MakeSingleMaster(const GLYPHGUIDES* other, int32_t master, const MASTERWEIGHTS* weights);
  GLYPHGUIDES* DoubleMasters() const;
  GLYPHGUIDES* Interpolate(int32_t masters, const NODEPAIR* pairs, double t) const;
  void ReorderMasters(const int32_t* order);
  // With the view's flag 0x40000: the first guide of the type whose line, at the point's
  // other coordinate in the view's master, maps within the tolerance of the point; its
  // position there goes to *position. Else -1.
  int32_t HitGuide(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT screen, int32_t type,
                   int32_t* position) const;

  int32_t guideMasters = 1;
  int32_t work[2] = {-1, -1};
  GUIDEARRAY hGuides;
  GUIDEARRAY vGuides;
  GUIDENAMELIST hGuideNames{1, 1};
  GUIDENAMELIST vGuideNames{1, 1};

private:
  void CopyNamesFrom(const GLYPHGUIDES& other);
  bool LoadNameList(CODEDBUFFER& buffer, int32_t type);
};
