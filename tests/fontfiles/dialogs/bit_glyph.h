// 1-bit glyphs drawn as rows of '.' and 'X' for the export tests.
#pragma once

#include <string>
#include <vector>

#include "bitmapfont/model/glyph.h"

// The box at (x, y) from the origin; no rows: a glyph without bitmap.
inline CGlyph* BitGlyph(const char* name, uint16_t code, const std::vector<std::string>& rows, int16_t x, int16_t y,
                        int16_t advance) {
  const int16_t box[4] = {static_cast<int16_t>(rows.empty() ? 0 : rows[0].size()),
                          static_cast<int16_t>(rows.size()), x, y};
  auto* g =
      rows.empty() ? new CGlyph(static_cast<int16_t>(1)) : new CGlyph(box, 1, 0, nullptr, 0, kLayoutRows);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == 'X') g->Bits()[r * g->RowBytes() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  g->SetName(name);
  g->AddCode(static_cast<int16_t>(code));
  g->SetWidths(0, advance);
  return g;
}
