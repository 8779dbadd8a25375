/*
 * Converts coordinates between outline units and a scaled, shifted target, one axis at a time. The
 * packed variants build on the per-axis methods and the in-place list loops on the packed ones, so
 * the arithmetic sits in two helpers.
 */
#include "engine/placement.h"

namespace {

int32_t Map(int32_t v, double scale, int32_t offset) {
  // Adding as unsigned lets the sum wrap, where signed overflow would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(RoundToInt32(v * scale)) + static_cast<uint32_t>(offset));
}

// Rounding loses detail: at scale 0.5 an odd v never survives the round trip.
int32_t Unmap(int32_t v, double scale, int32_t offset) { return RoundToInt32((double(v) - offset) / scale); }

}  // namespace

int32_t PLACEMENT::MapX(int32_t v) const { return Map(v, sx, dx); }
int32_t PLACEMENT::MapY(int32_t v) const { return Map(v, sy, dy); }
int32_t PLACEMENT::InverseMapX(int32_t v) const { return Unmap(v, sx, dx); }
int32_t PLACEMENT::InverseMapY(int32_t v) const { return Unmap(v, sy, dy); }

PACKEDPOINT PLACEMENT::MapPacked(PACKEDPOINT p) const { return {Wrap16(MapX(p.x)), Wrap16(MapY(p.y))}; }

PACKEDPOINT PLACEMENT::InverseMapPacked(PACKEDPOINT p) const {
  return {Wrap16(InverseMapX(p.x)), Wrap16(InverseMapY(p.y))};
}

void PLACEMENT::MapPackedList(PACKEDPOINT* points, int16_t count) const {
  for (int16_t i = 0; i < count; ++i) points[i] = MapPacked(points[i]);
}

void PLACEMENT::InverseMapPackedList(PACKEDPOINT* points, int16_t count) const {
  for (int16_t i = 0; i < count; ++i) points[i] = InverseMapPacked(points[i]);
}
