// The program-wide lists a bitmap font works against, set up for one test: the standard
// colour tables, a code page list with the Windows and Macintosh defaults, and the encodings.
#pragma once

#include <string>

#include "bitmapfont/bmp_font.h"
#include "bitmapfont/code_pages.h"
#include "bitmapfont/color_tables.h"
#include "bitmapfont/encodings.h"

struct FontWorld {
  ColorTableArray tables;
  CodePageArray codePages;
  CEncodingArray encodings;

  FontWorld() {
    tables.Load("/nonexistent/");
    auto* latin = new CCodePage("MS Windows 1252 Western (ANSI)");
    for (int32_t c = 0; c < 256; ++c) latin->SetUnicode(c, static_cast<uint16_t>(c));
    codePages.Insert(latin);
    codePages.AddBuiltInScriptTables();
    codePages.AssignScripts();
    encodings.Insert(new CEncoding("Imported"));
  }
};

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
