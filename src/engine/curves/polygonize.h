// Outline polygons for drawing and hit tests: every contour of one master (or the blend a
// view shows) becomes one closed polygon of screen points, curves flattened into short lines.
#pragma once

#include "engine/core/points.h"

#include <cstdint>

class CONTOUR;
struct BEZIER;
struct IRECT;
struct MASTERVIEW;

// Context of the polygon builder: the outline, how it maps to the screen, what it skips, and
// the point buffer it fills.
struct POLYGONIZE {
  // Whether a curve with the given box is worth flattening (0: only its end point).
  using SegmentFilter = int (*)(void* context, const IRECT& box);

  // flags: bits 0 and 1 skip the contours with and without the open mark when the
  // preference handles marked contours apart; bit 14 keeps polygons of a single point; bit
  // 15 flattens curves by recursive subdivision.
  static constexpr uint16_t kSkipMarked = 0x0001;
  static constexpr uint16_t kSkipUnmarked = 0x0002;
  static constexpr uint16_t kSinglePoints = 0x4000;
  static constexpr uint16_t kSubdivide = 0x8000;

  const CONTOUR* contour = nullptr;
  const MASTERVIEW* view = nullptr;
  const IRECT* clip = nullptr;
  int32_t* pointCount = nullptr;  // receives the total, when given
  double slant = 0;               // handed to the view's node mapping
  uint16_t flags = 0;
  SegmentFilter filter = nullptr;
  void* filterContext = nullptr;
  // Points of the current polygon, all points so far, and the storage.
  int32_t count = 0;
  int32_t total = 0;
  IPOINT* points = nullptr;
  int32_t capacity = 0;

  POLYGONIZE() = default;
  ~POLYGONIZE();
  POLYGONIZE(const POLYGONIZE&) = delete;
  POLYGONIZE& operator=(const POLYGONIZE&) = delete;

  void Init(const CONTOUR* c, const MASTERVIEW* v, const IRECT* clipRect, int32_t* countOut, double slantFactor,
            uint16_t f, SegmentFilter segmentFilter, void* context);
  // Appends a point, growing the storage by 2048 points when full; returns the current
  // polygon's point count.
  int32_t AddPoint(int32_t x, int32_t y);
  int32_t AddPackedPoint(PACKEDPOINT p) { return AddPoint(p.x, p.y); }
  static void AddPointCallback(int32_t x, int32_t y, void* context) {
    static_cast<POLYGONIZE*>(context)->AddPoint(x, y);
  }
};

// Flattens a cubic by halving it until the curve's midpoint lies within the tolerance of the
// chord's (at most 61 halvings for one curve); the callback receives each piece's end.
void FlattenCubic(const BEZIER& curve, void (*callback)(int32_t x, int32_t y, void* context), double tolerance,
                  void* context);

// The polygons of the context's outline: -1 for a missing or empty outline or when memory
// runs out; otherwise the number of polygons when there are several (counts receives one
// point count each), or the one polygon's point count (counts null). The caller frees both
// blocks with std::free.
int32_t BuildContourPolygons(POLYGONIZE& ctx, IPOINT** points, int32_t** counts);
