// The program-wide lists a bitmap font works against, set up for a test, a fuzz target or a
// benchmark: the standard colour tables, a code page list with the Windows and Macintosh
// defaults, and the encodings. Header-only: the includer links the bitmap font library.
#pragma once

#include <cstdint>

#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/color_tables.h"
#include "bitmapfont/tables/encodings.h"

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
