/*
 * Cuts the segments of a contour walk and hands the pieces to a receiver. The knife iterator
 * remembers the contour's start and current point, so MoveTo has to come before the segments, and
 * it sends the same parameter ranges to the main receiver and the per-master ones. The other
 * cutters keep no position and split one cubic at a time.
 */
#include "engine/outline/split_iterators.h"

#include "engine/outline/segments.h"

namespace {

// The mark of a piece that ends at a cut rather than at the segment's own end.
int32_t PieceMark(double t1) { return t1 != 1.0 ? MARK_BREAK : 0; }

}  // namespace

void INTERSECT_ITERATOR::Begin() {
  next->Begin();
  for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->Begin();
}

int32_t INTERSECT_ITERATOR::End() {
  const int32_t result = next->End();
  for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->End();
  return result;
}

void INTERSECT_ITERATOR::MoveTo(const IPOINT& point, int32_t flags) {
  move = point;
  next->MoveTo(point, flags);
  for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->MoveTo(movePoints[m], 0);
  last = point;
  // Kept for Close, which compares all 16 bits: 0x8000 alone leaves the contour open, while 0x8001
  // still has its closing segment cut.
  moveFlags = static_cast<uint16_t>(flags);
}

void INTERSECT_ITERATOR::CutLine(const IPOINT& p, bool withEnd) {
  const ILINE segment{last, p};
  DPOINT at;
  double t;
  // A straight segment crosses a straight line at most once.
  if (segment.IntersectPoint(cutLine, &at, &t)) {
    crossed = 1;
    next->LineToMarked(RoundPoint(at), MARK_BREAK);
    // Masters are cut at the main segment's t, not at crossings of their own: t = 0.25 on a line
    // from (0, 0) to (100, 0) gives (25, 0).
    for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->LineToMarked(lines[m].RoundedPointAt(t), MARK_BREAK);
  }
  // Close leaves the end out, since the receivers' own Close follows.
  if (!withEnd) return;
  next->LineTo(p);
  for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->LineTo(lines[m].end);
}

void INTERSECT_ITERATOR::LineTo(const IPOINT& p) {
  CutLine(p, true);
  last = p;
}

void INTERSECT_ITERATOR::CurveTo(const BEZIER& b) {
  auto piece = [&](double t0, double t1) {
    const int32_t mark = PieceMark(t1);
    next->CurveToMarked(b.Sub(t0, t1), mark);
    for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->CurveToMarked(cubics[m].Sub(t0, t1), mark);
  };
  if (b.SplitAtSegment(piece, cutLine, kSplitSteps)) crossed = 1;
  last = b.p3;
}

void INTERSECT_ITERATOR::QuadTo(const QBEZIER& q, int32_t endsOnCurve) {
  auto piece = [&](double t0, double t1) {
    const int32_t mark = PieceMark(t1);
    // A cut lies on the curve, so just the final piece takes the caller's flag.
    const int32_t onCurve = t1 == 1.0 ? endsOnCurve : 1;
    next->QuadToMarked(q.Sub(t0, t1), onCurve, mark);
    for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->QuadToMarked(quads[m].Sub(t0, t1), onCurve, mark);
  };
  if (q.SplitAtSegment(piece, cutLine, kSplitSteps)) crossed = 1;
  // Quadratics come at doubled coordinates, last does not: (200, 100) is stored as (100, 50).
  last = q.e / 2;
}

int32_t INTERSECT_ITERATOR::Close() {
  if (moveFlags != 0x8000 && last != move) CutLine(move, false);
  const int32_t result = next->Close();
  for (int32_t m = 0; m < MasterCount(); ++m) masterNexts[m]->Close();
  return result;
}

void MAKE_EXTREMES_ITERATOR::CurveTo(const BEZIER& b) {
  const int32_t flags = 3 | (mergeValue != 0 ? 0x1000 : 0);
  b.SplitAtExtremes([&](double t0, double t1) { next->CurveToMarked(b.Sub(t0, t1), PieceMark(t1)); }, flags);
}

// Compacts in place; kept never passes i, so no value is lost before it is read. With a = 0.05,
// {0.02, 0.5, 0.97} becomes {0.5}.
int32_t KeepInside(double* values, int32_t count, double a) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (values[i] > a && values[i] < 1 - a) values[kept++] = values[i];
  return kept;
}

void CutAtInflections(const BEZIER& b, CONTOUR_ITERATOR* next) {
  double terms[3], roots[2];
  b.InflectionTerms(terms);
  // The derivative cross product is terms[0] t^2 - terms[1] t + terms[2].
  int32_t n = SolveQuadraticUnit(terms[0], -terms[1], terms[2], roots);
  n = KeepInside(roots, n, 0.05);
  if (n == 0) return next->CurveTo(b);
  if (n == 1) {
    next->CurveTo(b.SplitLeft(roots[0]));
    next->CurveTo(b.SplitRight(roots[0]));
    return;
  }
  next->CurveTo(b.SplitLeft(roots[0]));
  // Needs the roots in ascending order: 0.3 and 0.7 give 0 to 0.3, 0.3 to 0.7 and 0.7 to 1.
  next->CurveTo(b.Sub(roots[0], roots[1]));
  next->CurveTo(b.SplitRight(roots[1]));
}
