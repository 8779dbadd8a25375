/*
 * Reduces outline events to straight lines, which are passed to a further receiver, measured
 * against a horizontal bar or collected as scaled points. Curves are flattened into a stack buffer
 * and delivered with their exact end last, so the next segment starts where the curve stopped. The
 * bar test remembers just the current segment and the contour's start, so it relies on a move
 * before the first LineTo and on Close for the final edge.
 */
#include "engine/outline/render_iterators.h"

#include "engine/outline/segments.h"

void RENDER_CONTOUR_ITERATOR::Begin() {
  HandRecordsTo(*next);
  next->Begin();
}

void RENDER_CONTOUR_ITERATOR::MoveTo(const IPOINT& point, int32_t flags) {
  HandRecordsTo(*next);
  next->MoveTo(point, flags);
}

void RENDER_CONTOUR_ITERATOR::QuadTo(const QBEZIER& q, int32_t) {
  IPOINT pts[kFlattenMaxPoints];
  // FlattenHalf gives points at half the segment's scale, so the exact end is halved to match: e =
  // (300, 80) arrives as (150, 40).
  const int32_t n = q.FlattenHalf(pts, kQuadSteps);
  DeliverPolyline(pts, n, q.e / 2, [&](const IPOINT& p) { next->LineTo(p); });
}

void RENDER_CONTOUR_ITERATOR::CurveTo(const BEZIER& b) {
  IPOINT pts[kFlattenMaxPoints];
  const int32_t n = b.Flatten(pts, kCubicSteps);
  DeliverPolyline(pts, n, b.p3, [&](const IPOINT& p) { next->LineTo(p); });
}

void RENDER_CONTOUR_ITERATOR::Line(const ILINE& segment) {
  HandRecordsTo(*next);
  next->Line(segment);
}

void RENDER_CONTOUR_ITERATOR::LineTo(const IPOINT& end) {
  HandRecordsTo(*next);
  next->LineTo(end);
}

int32_t RENDER_CONTOUR_ITERATOR::Close() {
  HandRecordsTo(*next);
  return next->Close();
}

int32_t RENDER_CONTOUR_ITERATOR::End() { return next->End(); }

void BAR_ITERATOR::MoveTo(const IPOINT& point, int32_t) { segment.start = move = point; }

void BAR_ITERATOR::Line(const ILINE& l) {
  segment = l;
  Test();
  segment.start = segment.end;
}

void BAR_ITERATOR::LineTo(const IPOINT& end) {
  segment.end = end;
  Test();
  segment.start = segment.end;
}

int32_t BAR_ITERATOR::Close() {
  // Tests the edge back to the contour's start, which would be missed where the outline leaves it
  // implicit.
  segment.end = move;
  Test();
  return 0;
}

int32_t BAR_ITERATOR::CrossingX() const {
  int32_t x = 0;
  return segment.XAtY(barY, &x) ? x : 0;
}

void BAR_ITERATOR::Test() {
  int32_t x;
  if (!segment.XAtY(barY, &x)) return;
  // Two separate tests, because the first crossing has to replace both starting values, 1000000
  // and -1000000.
  if (x < minX) minX = x;
  if (x > maxX) maxX = x;
}

void RENDER_ITERATOR::Append(const IPOINT& p) {
  const IPOINT scaled = p * scale;
  points->Append(&scaled, 1);
}

void RENDER_ITERATOR::MoveTo(const IPOINT& point, int32_t) { Append(point); }

void RENDER_ITERATOR::QuadTo(const QBEZIER& q, int32_t) {
  IPOINT pts[kFlattenMaxPoints];
  const int32_t n = q.FlattenHalf(pts, RENDER_CONTOUR_ITERATOR::kQuadSteps);
  DeliverPolyline(pts, n, q.e / 2, [&](const IPOINT& p) { Append(p); });
}

void RENDER_ITERATOR::CurveTo(const BEZIER& b) {
  IPOINT pts[kFlattenMaxPoints];
  const int32_t n = b.Flatten(pts, curveSteps);
  DeliverPolyline(pts, n, b.p3, [&](const IPOINT& p) { Append(p); });
}

void RENDER_ITERATOR::Line(const ILINE& segment) { Append(segment.end); }

void RENDER_ITERATOR::LineTo(const IPOINT& end) { Append(end); }
