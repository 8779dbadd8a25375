// The program-wide lists a bitmap font works against (font_world.h), and small glyphs drawn
// from rows of text.
#pragma once

#include <string>

#include "bitmapfont/model/bmp_font.h"
#include "font_world.h"

// A 1-bit glyph of the given rows of 'X' and '.', with a name and an advance.
inline CGlyph* MakeGlyph(const char* name, std::vector<std::string> rows, int16_t x, int16_t y, int16_t advance,
                         int16_t depth = 1) {
  const int16_t box[4] = {static_cast<int16_t>(rows.empty() ? 0 : rows[0].size()),
                          static_cast<int16_t>(rows.size()), x, y};
  auto* g = new CGlyph(box, depth, 0, nullptr, 0, kLayoutRows);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == 'X') {
        if (depth == 1)
          g->Bits()[r * g->RowBytes() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        else if (depth == 8)
          g->Bits()[r * g->RowBytes() + c] = 1;
      }
  if (name) g->SetName(name);
  g->SetWidths(0, advance);
  return g;
}
