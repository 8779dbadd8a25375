/*
 * Keeps one shared table pointer, null until a caller installs one, and never frees it.
 */
#include "engine/glyph/glyph_names.h"

namespace {
GLYPHNAMESOURCE* installed = nullptr;
}  // namespace

GLYPHNAMESOURCE* GlyphNameTable() { return installed; }

GLYPHNAMESOURCE* SetGlyphNameTable(GLYPHNAMESOURCE* table) {
  GLYPHNAMESOURCE* before = installed;
  installed = table;
  return before;
}
