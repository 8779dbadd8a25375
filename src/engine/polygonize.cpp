/*
 * Collects points in an array it owns: Init stores the caller's settings and empties the array,
 * AppendPoint extends it, and the destructor frees it.
 */
#include "engine/polygonize.h"

#include "foundation/errors.h"

#include <cstdint>
#include <cstdlib>

POLYGONIZE::~POLYGONIZE() { std::free(points); }

void POLYGONIZE::Init(const CONTOUR* c, void* d, const IRECT* clipRect, int32_t* countOut, double tol,
                      uint16_t f, SegmentFilter segmentFilter, void* buffer) {
  contour = c;
  data = d;
  clip = clipRect;
  pointCount = countOut;
  tolerance = tol;
  flags = f;
  filter = segmentFilter;
  callerBuffer = buffer;
  // Pointers into the earlier array die here.
  std::free(points);
  points = nullptr;
  count = total = capacity = 0;
}

int32_t POLYGONIZE::AppendPoint(int32_t x, int32_t y) {
  constexpr int32_t kGrowth = 2048;
  if (total >= capacity) {
    if (capacity > INT32_MAX / int32_t(sizeof(IPOINT)) - kGrowth)
      throw EngineException(ErrCode::kMemFullError, "polygon points");
    void* block = std::realloc(points, sizeof(IPOINT) * static_cast<size_t>(capacity + kGrowth));
    // On failure the old block is still held by points, so the destructor can free it.
    if (!block) throw EngineException(ErrCode::kMemFullError, "polygon points");
    points = static_cast<IPOINT*>(block);
    capacity += kGrowth;
  }
  points[total] = {x, y};
  // Only total picks the slot.
  ++count;
  return ++total;
}
