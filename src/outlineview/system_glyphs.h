// Glyph outlines from the fonts installed in the system: a character's native quadratic
// outline, as the platform's font layer answers it, fed to an outline receiver through the
// engine's spline builder; the ten digit glyphs made from them, and numbers spelled in them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"

class CDrawDC;
class CONTOUR_ITERATOR;
class GLYPH;
namespace plat {
class DC;
}  // namespace plat

// One point of a native outline in whole pixels.
struct SYSTEMPOINT {
  int32_t x, y;
  uint8_t onCurve;       // 1: on the curve
  uint8_t contourStart;  // 1: its polygon's start point
};

// The room the platform's answer is asked into; a larger outline is not asked for.
inline constexpr uint32_t kSystemOutlineBytes = 16384;

// The points of a native outline (polygon headers with their curve records, 16.16 pairs),
// each coordinate's integer part (the floor) moved by (dx, dy). The walk follows the byte
// counts and never reads past the size; false, with what was read before kept, when a count
// does not fit.
bool ReadSystemOutline(const uint8_t* data, uint32_t size, int32_t dx, int32_t dy, std::vector<SYSTEMPOINT>* out);

// Feeds the outline of the character in the font selected into the DC into the sink, its
// contours reversed and in reverse order; answers the advance (0 for a character the font
// lacks). A character without an outline, or one too large to ask for, feeds nothing.
int16_t GetSystemGlyphOutline(CONTOUR_ITERATOR* sink, plat::DC& dc, uint32_t ch, int32_t dx, int32_t dy);

// "0" to "9" in "Arial" at 500 pixels to the em, one master each; the caller frees them
// through FreeDigitGlyphs.
void BuildDigitGlyphs(GLYPH* out[10]);
void FreeDigitGlyphs(GLYPH* set[10]);
// A new one-master glyph spelling n in the digits, raised by 200 units; its advance is the
// sum of theirs. A missing digit is left out.
GLYPH* BuildNumberGlyph(GLYPH* const digits[10], uint32_t n);

// One character of the font selected into the context, its pen position at the point: grey
// anti-aliased, and on the 32-bit copy with the pixel's three colour samples as the coverage
// of its three channels. Nothing outside the clip box (and the buffer).
void DrawSystemChar(CDrawDC& dc, plat::Point at, uint32_t ch, plat::ColorRef colour);

// The grey rasteriser DrawSystemChar renders with shares the raster pools' FreeType library:
// InitGreyPool makes it ready; the pools' owner frees it (DoneRasterPools).
void InitGreyPool();
void FreeGreyPool();
