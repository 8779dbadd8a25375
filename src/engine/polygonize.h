// Context of the polygon builder of the outline display: the outline, the clip, the
// tolerance and hooks it works with, and the point buffer it fills.
#pragma once

#include "engine/points.h"

#include <cstdint>

class CONTOUR;
struct IRECT;

struct POLYGONIZE {
  using SegmentFilter = int (*)(void*, void*);

  const CONTOUR* contour = nullptr;
  void* data = nullptr;
  const IRECT* clip = nullptr;
  int32_t* pointCount = nullptr;
  double tolerance = 0;
  uint16_t flags = 0;
  SegmentFilter filter = nullptr;
  void* callerBuffer = nullptr;
  // Output: points of the current polygon, all points so far, and the storage.
  int32_t count = 0;
  int32_t total = 0;
  IPOINT* points = nullptr;
  int32_t capacity = 0;

  POLYGONIZE() = default;
  ~POLYGONIZE();
  POLYGONIZE(const POLYGONIZE&) = delete;
  POLYGONIZE& operator=(const POLYGONIZE&) = delete;

  void Init(const CONTOUR* c, void* d, const IRECT* clipRect, int32_t* countOut, double tol, uint16_t f,
            SegmentFilter segmentFilter, void* buffer);
  // Appends a point, growing the storage by 2048 points when full; returns the new total.
  int32_t AppendPoint(int32_t x, int32_t y);
};
