// The hooks that turn what the morph reader reports into GSUB lookups of the layout data
// (the hooks' user pointer): single substitutions, ligatures, and ligatures that need a
// context, each added to the lookup the current morph subtable began.
#pragma once

#include <cstdint>

class OT_DATA;

// Inside the font, named, not a dotted name; with morphFlags 0x10000 not a joiner.
bool OT_IsUsableGlyph(int32_t index, const OT_DATA* data);
void OT_AddSingleSubstitution(uint16_t from, uint16_t to, void* data);
void OT_AddLigature(const uint16_t* components, uint16_t ligature, void* data);
void OT_AddContextualLigature(const uint16_t* glyphs, const char* marks, uint16_t ligature, void* data);
