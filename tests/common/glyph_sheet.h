// A sheet of letters as a scan at 600 dpi would show them: characters of Debian's fonts
// rendered 1-bit with FreeType, set in rows on a 1-bit image, with the cell record of each
// (its box, whole-pixel baseline, advance and pixel size) and what FreeType drew there.
// Header-only: the includer links FreeType and the bitmap font library.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/model/cell_record.h"
#include "pixmap/core/pix_map.h"

namespace glyphsheet {

inline const char* const kObliqueFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
inline const char* const kCalligraphicFont = "/usr/share/fonts/type1/urw-base35/Z003-MediumItalic.t1";

inline bool Available() {
  return std::filesystem::exists(kObliqueFont) && std::filesystem::exists(kCalligraphicFont);
}

// One row of the sheet: a font, its pixels to the em and the characters in reading order.
struct RowSpec {
  const char* font;
  int32_t ppm;
  std::u32string text;
};

// What FreeType drew for one cell, in the cell's frame: the glyph origin is the cell's left
// edge on its baseline, y down; rows of '0'/'1'.
struct Drawn {
  char32_t character;
  int32_t left = 0;  // of the first column, from the origin
  int32_t top = 0;   // of the first row, from the baseline (negative above it)
  std::vector<std::string> rows;  // trimmed to the ink; empty without ink
  int32_t advance = 0;
};

struct Sheet {
  std::unique_ptr<CPixMap> image;
  std::vector<SCellRecord> cells;
  std::vector<Drawn> drawn;
};

// Rows one below another with a gap of a quarter em between glyphs, so that no two cells
// share a pixel even where a glyph reaches left of its origin.
inline Sheet MakeSheet(const std::vector<RowSpec>& rows) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  struct Placed {
    int32_t row;
    int32_t x;  // pen
    int32_t bl, bt;
    int32_t w, h, pitch;
    std::vector<uint8_t> bits;
    int32_t advance;
    char32_t c;
  };
  std::vector<Placed> placed;
  struct RowBox {
    int32_t baseline, above, below, ppm;
  };
  std::vector<RowBox> rowBoxes;
  int32_t width = 0, y = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    FT_Face face;
    if (FT_New_Face(lib, rows[r].font, 0, &face) != 0) continue;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(rows[r].ppm));
    const int32_t gap = rows[r].ppm / 4;
    const size_t first = placed.size();
    int32_t x = gap * 2, above = 0, below = 0;
    for (char32_t c : rows[r].text) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      Placed p{static_cast<int32_t>(rowBoxes.size()), 0, g->bitmap_left, g->bitmap_top,
               static_cast<int32_t>(g->bitmap.width), static_cast<int32_t>(g->bitmap.rows), g->bitmap.pitch, {},
               static_cast<int32_t>(g->advance.x >> 6), c};
      // The pen moves past anything the glyph draws left of its origin.
      x += std::max(0, -p.bl);
      p.x = x;
      p.bits.assign(g->bitmap.buffer, g->bitmap.buffer + static_cast<size_t>(p.h) * std::abs(p.pitch));
      above = std::max(above, p.bt);
      below = std::max(below, p.h - p.bt);
      x += std::max(p.advance, p.bl + p.w) + gap;
      placed.push_back(std::move(p));
    }
    FT_Done_Face(face);
    if (placed.size() == first) continue;
    width = std::max(width, x + gap);
    const int32_t baseline = y + above + gap;
    rowBoxes.push_back({baseline, above + gap / 2, below + gap / 2, rows[r].ppm});
    y = baseline + below + gap;
  }
  FT_Done_FreeType(lib);

  Sheet sheet;
  sheet.image = std::make_unique<CPixMap>(plat::Rect{0, 0, width, y}, 1);
  uint16_t ordinal = 0;
  for (const Placed& p : placed) {
    const RowBox& row = rowBoxes[static_cast<size_t>(p.row)];
    const int32_t baseline = row.baseline, ppm = row.ppm;
    Drawn d;
    d.character = p.c;
    d.advance = p.advance;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int32_t j = 0; j < p.h; ++j)
      for (int32_t i = 0; i < p.w; ++i)
        if (p.bits[static_cast<size_t>(j * p.pitch + i / 8)] & (0x80 >> (i % 8))) {
          sheet.image->SetPixel(p.x + p.bl + i, baseline - p.bt + j, 1);
          minX = std::min(minX, i), maxX = std::max(maxX, i), minY = std::min(minY, j), maxY = std::max(maxY, j);
        }
    SCellRecord cell;
    cell.left = p.x + std::min(0, p.bl);
    cell.right = p.x + std::max(p.advance, p.bl + p.w) + 1;
    cell.top = baseline - row.above;
    cell.bottom = baseline + row.below;
    cell.baseline = baseline - cell.top;
    cell.advance = p.advance;
    cell.size = ppm;
    cell.ordinal = ordinal++;
    if (maxX >= minX) {
      d.left = p.bl + minX - (cell.left - p.x);
      d.top = -p.bt + minY;
      for (int32_t j = minY; j <= maxY; ++j) {
        std::string row;
        for (int32_t i = minX; i <= maxX; ++i)
          row += (p.bits[static_cast<size_t>(j * p.pitch + i / 8)] & (0x80 >> (i % 8))) ? '1' : '0';
        d.rows.push_back(row);
      }
    }
    sheet.cells.push_back(cell);
    sheet.drawn.push_back(std::move(d));
  }
  return sheet;
}

}  // namespace glyphsheet
