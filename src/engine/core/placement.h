// Mapping of outline units to screen or image coordinates and back: a glyph coordinate v maps
// to ceil(v * scale - 0.5) + offset on each axis.
#pragma once

#include "engine/core/points.h"

#include <cstdint>

struct BOUNDS;
struct IRECT;

struct PLACEMENT {
  int32_t dx = 0;
  int32_t dy = 0;
  double sx = 1.0;
  double sy = 1.0;

  int32_t MapX(int32_t v) const;
  int32_t MapY(int32_t v) const;
  int32_t InverseMapX(int32_t v) const;
  int32_t InverseMapY(int32_t v) const;
  IPOINT MapXY(int32_t x, int32_t y) const { return {MapX(x), MapY(y)}; }
  IPOINT InverseMap(int32_t x, int32_t y) const { return {InverseMapX(x), InverseMapY(y)}; }
  // The results keep their low 16 bits.
  PACKEDPOINT MapPacked(PACKEDPOINT p) const;
  PACKEDPOINT InverseMapPacked(PACKEDPOINT p) const;
  // Maps count points in place.
  void MapPackedList(PACKEDPOINT* points, int16_t count) const;
  void InverseMapPackedList(PACKEDPOINT* points, int16_t count) const;

  // Scales that take the source box into the destination box (each limited to 0.001 .. 7, a
  // source without height or width taking 7), the smaller for both with keepAspect, the y
  // scale for both with sameScale, then times zoom; sy is negated with flipY. The offsets
  // then follow Align.
  void Fit(const IRECT& destination, const IRECT& source, int32_t keepAspect, int32_t align, int32_t flipY,
           int32_t sameScale, double zoom);
  // Offsets for the present scales: the source's first corner lands on the destination's
  // (its bottom with flipY); align & 0x0F is 1 for the other x edges, 2 to centre; align &
  // 0xF0 the same for y with 0x10 and 0x20.
  void Align(const IRECT& destination, const IRECT& source, int32_t align, int32_t flipY);
};

// Places a glyph box in a window rectangle, glyph y upwards on a screen whose y runs down.
// zoom 0 fits the box into the rectangle less a margin of 15; a negative zoom is the fixed
// scale -zoom/1000, the box centred across and the preferences' em extent (value2 .. value1)
// centred up and down; a positive zoom is zoom percent, centred, unless fit is set and the
// box would not fit the rectangle, when it is fitted as for 0.
void PlaceGlyph(PLACEMENT& placement, const BOUNDS& box, const IRECT& rectangle, int32_t zoom, bool fit);
