// Mapping of outline units to screen or image coordinates and back: a glyph coordinate v maps
// to ceil(v * scale - 0.5) + offset on each axis.
#pragma once

#include "engine/points.h"

#include <cstdint>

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
};
