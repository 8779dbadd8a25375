// The outline font model's small values: the 16-bit box, point helpers, clamps, and the
// comparators its sorts use.
#pragma once

#include "engine/curves/plane_geometry.h"
#include "engine/core/points.h"
#include "engine/core/rects.h"

#include <cstdint>

// The engine's 16-bit box: x minimum, y minimum, x maximum, y maximum.
using SHORTRECT = BOUNDS;

// q lies at or above p on both axes.
inline bool PointAtLeast(PACKEDPOINT p, PACKEDPOINT q) { return q.x >= p.x && q.y >= p.y; }
inline IPOINT PointDifference(IPOINT p, IPOINT q) { return {p.x - q.x, p.y - q.y}; }
inline void PairFromWide(int16_t out[2], const int16_t in[3]) {
  out[0] = in[0];
  out[1] = in[2];
}

// Counts of a metrics import.
struct MetricsImportTally {
  int32_t read = 0;
  int32_t skipped = 0;
  double scale = 0;
  int32_t values[6] = {};

  void Clear() { *this = MetricsImportTally(); }
};

inline uint16_t MinU16(uint16_t a, int32_t b) { return a < b ? a : static_cast<uint16_t>(b); }
inline uint32_t MinU32(uint32_t a, uint32_t b) { return a < b ? a : b; }
inline uint32_t MaxU32(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline int32_t MaxWithU16(int32_t a, uint16_t b) { return a > b ? a : b; }
inline int32_t MaxWithI16(int32_t a, int16_t b) { return a > b ? a : b; }
inline int32_t MinWithI16(int32_t a, int16_t b) { return a < b ? a : b; }
inline int32_t AbsI16(int16_t v) { return v < 0 ? -int32_t{v} : v; }
int32_t* SwapInt32(int32_t* p, int32_t* q);
// The smallest distance from v to one of the first n values; 65536 when there are none.
int32_t NearestDistance(const int32_t* values, int32_t n, int32_t v);

// Sort comparators over pointers to two items: negative, 0 or positive (ComparePointers is
// the engine's, engine/curves/plane_geometry.h).
// Null first, then shorter strings first, then byte order.
int CompareStringsByLength(const void* a, const void* b);
// Two-byte codes stored low byte first, ascending.
int CompareCodes16(const void* a, const void* b);
// A less-than test (1 or 0), not a three-way comparison.
int LessByMagnitude(const void* a, const void* b);
int CompareInt16Descending(const void* a, const void* b);
int CompareInt16Ascending(const void* a, const void* b);
