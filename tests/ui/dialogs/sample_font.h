// An outline font that holds letters of DejaVu Sans, for the windows that show glyphs.
#pragma once

#include <cstdint>

#include "outlinefont/font/font.h"
#include "painter_fixture.h"

struct SampleFont {
  FONT font{1};
  // The letter as a new glyph of the font, or null when the font file is missing.
  GLYPH* Add(uint32_t code, int32_t advance) {
    GLYPH* g = new GLYPH(1);
    font.glyphs->Append(&g, 1);
    return paintertest::Letter(fontglyphs::kQuadraticFont, code, *g, advance) ? g : nullptr;
  }
};
