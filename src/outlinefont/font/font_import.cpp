// What every import leaves behind it: named glyphs, an encoding and a code map that agree.

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"

#include <cstdio>
#include <cstring>

void FONT::FinishImport() {
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    const GLYPH* g = glyphs->Data()[i];
    if (!g || (g->Name() && *g->Name() && std::strcmp(g->Name(), "null") != 0)) continue;
    char name[16];
    std::snprintf(name, sizeof name, "_%d", i);
    SetGlyphName(i, name);
  }
  // Gives the font an encoding when it has none.
  BuildCodeMap();
}

void FONT::UpdateGlyphTables() {
  RefreshUnicodeFlags();
  FreeNameIndex();
}
