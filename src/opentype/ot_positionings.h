// GPOS subtables of the layout model: single and pair adjustment, cursive and mark-to-base
// attachment. Reading the attachments also stores their anchors in the font's glyphs as
// named points ("mark0" on bases, "_mark0" on marks, "cursive3" and "_cursive3").
#pragma once

#include "opentype/ot_lookup.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class OT_LSP_SINGLE : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void ApplyPositioning(OT_COVERAGE& run, OT_POSITION* positions, int32_t limit, OT_DATA* data,
                        int32_t* index) override;
  void MakeClasses(OT_DATA* data) override;
  void MarkClasses(OT_DATA* data, int32_t featureIndex) override;
  void ResolveGlyphs(FONT* font) override;

  OT_COVERAGE coverage;
  int16_t valueFormat = 0;
  std::vector<OT_VALUE> values;  // one for every covered glyph, or one each
};

// What a read pays for a pair record it makes: the record, its place in its subtable, and the
// entries its lists take in the class registry (registered of them).
int64_t OT_PairRecordMemory(int32_t registered);

class OT_LSP_PAIR : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void ApplyPositioning(OT_COVERAGE& run, OT_POSITION* positions, int32_t limit, OT_DATA* data,
                        int32_t* index) override;
  void MakeClasses(OT_DATA* data) override;
  void ResolveGlyphs(FONT* font) override;
  // The first record whose lists hold the two glyph indices, -1 when none.
  int32_t FindPair(int32_t first, int32_t second) const;
  // Glyph pairs first, then by the first glyphs' indices and the second's; stable.
  void SortPairs();

  int16_t valueFormat1 = 0;
  int16_t valueFormat2 = 0;
  std::vector<std::unique_ptr<OT_PAIRRECORD>> pairs;
  OT_COVERAGE coverage;
};

class OT_LSP_CURSIVE : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void MakeClasses(OT_DATA* data) override;
  void ResolveGlyphs(FONT* font) override;

  OT_COVERAGE coverage;
  std::vector<OT_ANCHORPAIR> anchorPairs;
};

class OT_LSP_MARKTOBASE : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void MakeClasses(OT_DATA* data) override;
  void ResolveGlyphs(FONT* font) override;

  OT_COVERAGE coverage;      // the marks
  OT_COVERAGE baseCoverage;
  int16_t classCount = 0;
  std::vector<OT_MARKRECORD> marks;
  std::vector<OT_ANCHOR> baseAnchors;  // base j, class c at j * classCount + c
};

// A point index of -2 marks an absent anchor.
constexpr int32_t kAbsentAnchor = -2;
// "0" for an absent anchor, else "x y" and the point index when there is one.
void OT_WriteAnchorText(std::ostream& out, const OT_ANCHOR& anchor);
