/*
 * Gives receivers their default Marked calls, which drop the mark and go on to the plain call, and
 * the copying of the driver's records to the next receiver in a chain.
 */
#include "engine/outline/contour_iterator.h"

CONTOUR_ITERATOR::CONTOUR_ITERATOR() {
  for (int32_t m = 0; m < kMasterCapacity; ++m) {
    movePoints[m] = {0, 0};
    lines[m].Clear();
    cubics[m].Clear();
    quads[m].Clear();
  }
}

void CONTOUR_ITERATOR::QuadToMarked(const QBEZIER& segment, int32_t endsOnCurve, int32_t) {
  QuadTo(segment, endsOnCurve);
}
void CONTOUR_ITERATOR::CurveToMarked(const BEZIER& segment, int32_t) { CurveTo(segment); }
void CONTOUR_ITERATOR::LineMarked(const ILINE& segment, int32_t) { Line(segment); }
void CONTOUR_ITERATOR::LineToMarked(const IPOINT& end, int32_t) { LineTo(end); }

void CONTOUR_ITERATOR::HandRecordsTo(CONTOUR_ITERATOR& next) const {
  next.masters = masters;
  next.segmentStartNode = segmentStartNode;
  next.segmentEndNode = segmentEndNode;
  // The count is clamped to the record arrays' capacity so the loop stays inside them, while
  // next.masters receives the count unclamped.
  const int32_t n = masters < 0 ? 0 : (masters > kMasterCapacity ? kMasterCapacity : masters);
  for (int32_t m = 0; m < n; ++m) {
    next.movePoints[m] = movePoints[m];
    next.lines[m] = lines[m];
    next.cubics[m] = cubics[m];
    next.quads[m] = quads[m];
  }
}
