// The kerning table: horizontal format-0 subtables of (left, right, value) pairs, read from
// either published layout and written in the version-0 layout with sorted pairs.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <vector>

// Takes six bytes in the file, the factor 6 in the length and search computations.
struct TTKernPair {
  uint16_t left = 0;
  uint16_t right = 0;
  int16_t value = 0;
};

class TTkernSubtable : public TTObject {
public:
  TTkernSubtable() = default;
  TTkernSubtable(uint16_t version, uint16_t length, uint16_t coverage, uint16_t longLayout);
  const char* GetTypeName() const override { return "type_TTkernSubtable"; }
  TTObject* Clone() const override;
  void CopyFrom(const TTObject& source) override;

  TTKernPair* FindPair(uint16_t left, uint16_t right);
  TTKernPair* GetPair(int32_t index);
  void SortPairs();
  uint16_t ComputeLength();
  void ComputeSearchFields();

  uint16_t version = 0;
  // As read or given until ComputeLength replaces it on writing.
  uint16_t length = 0;
  std::vector<TTKernPair> pairs;
  uint16_t longLayout = 0;  // read from the version-1.0 layout
  uint16_t format = 0;
  // Zero means vertical. Horizontal is 1 from the long layout and -1 from the short one, so test
  // for nonzero, not for a sign.
  int16_t horizontal = 0;
  uint16_t coverage = 0;
  // Derived from the pair count. DoWrite recomputes them, so edits to pairs need not keep them
  // current.
  uint16_t searchRange = 0, entrySelector = 0, rangeShift = 0;
};

// Holds its subtables as child objects, in file order. Code that changes pairs directly must also
// set the state, as the editing methods here do.
class kernTABLE : public TTF_TABLE {
public:
  kernTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset);
  const char* GetTypeName() const override { return "type_kernTABLE"; }
  void Update() override;

  TTkernSubtable* AddSubtable(uint16_t version, uint16_t length, uint16_t coverage, uint16_t longLayout);
  TTkernSubtable* AddSubtable(TTkernSubtable* subtable);
  // A child of another type gives null, so callers test the result.
  TTkernSubtable* GetSubtable(int32_t index) const { return dynamic_cast<TTkernSubtable*>(GetChild(index)); }
  void SetPair(int32_t subtable, uint16_t left, uint16_t right, int16_t value);
  void RemovePair(uint16_t left, uint16_t right);
  void RemoveGlyph(uint16_t glyph);
  void RemoveGlyphs(uint16_t first, uint16_t end);

  uint16_t version = 0;

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;
};
