// The receiver of an outline's segment stream. Drivers call Begin, then per contour MoveTo,
// its segments and Close, and finally End. Quadratic segments travel at doubled coordinates
// so that the implied on-curve point between two off-curve points is an exact integer.
//
// Before each call the driver fills, for every master of the walked outline, the record of
// the kind being delivered (move points, lines, cubics or quadratics) and the node pointers;
// the call's argument is the walked master's record. Converters forward what they do not
// transform to the next receiver, which they never own.
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/outline/segments.h"

#include <cstdint>

// Mark bit of the Marked operations: the segment ends at a cut point made upstream.
inline constexpr int32_t MARK_BREAK = 1;

class CONTOUR_ITERATOR {
public:
  CONTOUR_ITERATOR();
  virtual ~CONTOUR_ITERATOR() = default;
  CONTOUR_ITERATOR(const CONTOUR_ITERATOR&) = delete;
  CONTOUR_ITERATOR& operator=(const CONTOUR_ITERATOR&) = delete;

  virtual void Begin() = 0;
  // flags: 0x8000 when the contour is marked open.
  virtual void MoveTo(const IPOINT& point, int32_t flags) = 0;
  // endsOnCurve: 1 when the segment ends at an on-curve node, 0 at an implied midpoint or at
  // the contour's start.
  virtual void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) = 0;
  virtual void CurveTo(const BEZIER& segment) = 0;
  virtual void Line(const ILINE& segment) = 0;
  virtual void LineTo(const IPOINT& end) = 0;
  virtual void QuadToMarked(const QBEZIER& segment, int32_t endsOnCurve, int32_t mark);
  virtual void CurveToMarked(const BEZIER& segment, int32_t mark);
  virtual void LineMarked(const ILINE& segment, int32_t mark);
  virtual void LineToMarked(const IPOINT& end, int32_t mark);
  // The closing segment stands in the per-master line records.
  virtual int32_t Close() = 0;
  virtual int32_t End() = 0;

  // Converters that pass a segment on unchanged hand the driver's records on with it.
  void HandRecordsTo(CONTOUR_ITERATOR& next) const;

  // Written by the driver.
  const uint8_t* segmentStartNode = nullptr;  // the closing segment: the contour's last node
  const uint8_t* segmentEndNode = nullptr;    // the closing segment: the contour's move node
  IPOINT movePoints[kMasterCapacity];
  ILINE lines[kMasterCapacity];
  BEZIER cubics[kMasterCapacity];
  QBEZIER quads[kMasterCapacity];  // doubled coordinates
  int32_t masters = 0;
};
