// The template font: 24 x 24 reference pictures of glyphs, one per character code, kept in a
// process-wide store that the bitmap font side reads. They load from the program's compressed
// template file, from a file of raw cells, or from a BDF font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmapfont/model/font_storage.h"
#include "engine/core/grow_array.h"
#include "outlinefont/tables/glyph_name_table.h"

struct TEMPLATEGLYPH {
  uint32_t code = 0;
  uint8_t bytesPerRow = 0;
  uint8_t metric2 = 0;  // carried through unchanged
  int8_t yOffset = 0;   // bottom of the glyph above the baseline
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t metric6 = 0;  // carried through unchanged
  const uint8_t* rows = nullptr;  // height rows of bytesPerRow, top first, 1 = ink
};

class STemplateFont {
public:
  virtual ~STemplateFont() = default;

  // 1 on success, 0 on any failure.
  int32_t Load(const std::string& path);
  int32_t Save(const std::string& path) const;
  bool Read(const uint8_t* data, size_t size);
  std::vector<uint8_t> Write() const;
  // glyph count zeroed records
  void AllocGlyphs(uint32_t count) { glyphs.assign(count, TEMPLATEGLYPH{}); }

  uint32_t version = 0x01000000;
  std::array<std::string, 3> texts;  // empty ones are written as length 0
  std::array<uint8_t, 2> bytes2{};
  std::vector<std::string> list;
  std::array<uint8_t, 4> bytes4{};
  std::vector<TEMPLATEGLYPH> glyphs;
  std::vector<uint8_t> bitmaps;  // what a loaded font's rows point into
};

bool HasTemplateMagic(const std::string& path);

// The code a glyph name stands for ("uniXXXX", "0x...", "C<decimal>", a ".<hex>" suffix),
// else defaultCode. buffer (terminated, at most size - 1 characters) receives the standard
// name of a code found from the name itself, else the name without its suffix.
int32_t ParseGlyphCode(const char* name, int32_t defaultCode, char* buffer, size_t size);

// The loaded cells: 72 bytes each (24 rows of 3, top first, MSB leftmost, ink = 0 bits).
class CTemplateStore final : public CTemplateFontTables {
public:
  static constexpr int32_t kCellBytes = 72;

  CTemplateStore() { Clear(); }
  uint16_t GlyphOfUnicode(uint16_t u) const override { return index_[u]; }
  const GROWARRAY<UNICODEPAIR>& HigherPairs() const override { return wide_; }
  const uint8_t* Picture(int32_t index) const override;

  int32_t CellCount() const { return static_cast<int32_t>(cells_.size() / kCellBytes); }
  void Clear();
  void Reserve(size_t cells);
  // False when the code cannot be stored (negative) or the store is full.
  bool AddCell(int64_t code, const uint8_t* cell);
  // Trims the storage and sorts the wide codes.
  void Finish();

private:
  std::vector<uint8_t> cells_;
  std::array<uint16_t, 65536> index_{};
  GROWARRAY<UNICODEPAIR> wide_{1, 1};
};

CTemplateStore& TemplateStore();

// Draws a glyph (rows top first, 1 = ink) into a cell: centred, its bottom yOffset above the
// baseline at row 19, clipped.
void PlaceGlyphInCell(int32_t width, int32_t height, int32_t bytesPerRow, int32_t yOffset, const uint8_t* rows,
                      uint8_t* cell);

// Fills the store from the preferences' template path (when their template flag is set) or
// data/template.dat of the data folders; 1 when it was filled.
int32_t LoadTemplateFont();
