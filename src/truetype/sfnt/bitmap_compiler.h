// Encodes the strikes of an embedded-bitmap data table: each strike's images go into the
// table's memory file and its size table gets one index subtable per run of present glyphs
// (and, when the whole glyph range is covered, a filled empty subtable per absent run).
#pragma once

#include <cstdint>
#include <vector>

class IndexSubTableArray;
class TTBitmapTable;
class TTbitmapSizeTable;
class TTF_FILE_RAM;

class BitmapStrikeCompiler {
public:
  enum : uint16_t {
    kPresentRange = 1,  // the index spans the lowest to the highest present glyph
    kWholeRange = 2,    // the index spans 0 .. numGlyphs - 1, absent glyphs allowed
    kKeep = 4,
  };
  enum : int16_t { kErrMarks = -1, kErrStrike = -2 };

  BitmapStrikeCompiler(TTF_FILE_RAM* out, uint16_t numGlyphs, uint16_t options);
  // Fills sizeTable from the strike and writes its images; error tells whether it worked.
  void BuildSizeTable(TTbitmapSizeTable* sizeTable, const TTBitmapTable* strike);

  int16_t error = 0;

private:
  struct Run {
    uint16_t first, last;
    bool present;
  };
  std::vector<Run> SplitRanges(uint16_t first, uint16_t last) const;
  IndexSubTableArray* AddOffsetsFormat1or3(uint16_t first, uint16_t last);
  IndexSubTableArray* AddFilledFormat2(uint16_t first, uint16_t last, uint16_t fill);
  IndexSubTableArray* AddSparseFormat4(uint16_t first, uint16_t last);
  // Metrics and rows of one glyph; the bytes written.
  uint32_t WriteGlyph(uint16_t index);
  uint32_t ImageOffset() const;

  TTF_FILE_RAM* out_;
  uint16_t numGlyphs_;
  uint16_t options_;
  std::vector<int32_t> marks_;
  const TTBitmapTable* strike_ = nullptr;
};
