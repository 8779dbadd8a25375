// GDEF and the outline font: glyph classes, attachment points and ligature carets read into
// the glyphs' named-point sets, and a GDEF table built back from them.
#pragma once

#include <cstdint>

class FONT;
class OT_BUFFER;

// Reads the GDEF table the buffer holds into the font's glyphs: the class into the kind of
// the named-point set, attachment points as points "x<n>", carets into the positions.
// Throws OT_EXCEPTION for a damaged table; what was read before stays.
void OT_ReadGdef(OT_BUFFER& buffer, FONT* font);

// A GDEF table (malloc'ed, the caller's) of the glyphs' classes (parts bit 0) and ligature
// carets (bit 2); null when parts is 0, there is no font, or nothing to write, and null with
// *size 0 when a glyph id, count or offset would not fit its 16 bits. *size gets its length.
uint8_t* OT_BuildGdef(int32_t* size, FONT* font, int32_t parts);
