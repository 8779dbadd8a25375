// SEGMENT: one segment of an outline, flat, with whether it is selected, for copying or
// deleting the selected part of an outline (CONTOUR::ToSegmentList, FromSegmentList).
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/points.h"

#include <cstdint>

inline constexpr int16_t SEGMENT_LINE = 1;
inline constexpr int16_t SEGMENT_CUBIC = 0x23;
inline constexpr int16_t SEGMENT_QUADRATIC = 0x41;

struct SEGMENT {
  // Per master: start, end, first control, second control (a quadratic's one control first).
  PACKEDPOINT points[kMasterCapacity][4];
  int16_t segmentKind;
  int32_t segmentKey;    // 1 when both of its end nodes are selected
  int32_t impliedStart;  // a quadratic piece starting midway between two off-curve points
  int32_t closing;       // the segment that closes its contour

  PACKEDPOINT Start(int32_t m) const { return points[m][0]; }
  PACKEDPOINT End(int32_t m) const { return points[m][1]; }
};
