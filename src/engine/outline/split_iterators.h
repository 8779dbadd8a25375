// Converters that cut segments and mark the cuts, so that a sink behind them writes a node at
// every cut. INTERSECT_ITERATOR cuts every segment where it crosses a straight line and marks
// each crossing with MARK_BREAK (a BREAK_ITERATOR behind it learns the cut nodes); given one
// receiver per master it cuts every master's segment at the same parameters, so the masters
// stay compatible. MAKE_EXTREMES_ITERATOR cuts every cubic at its horizontal and vertical
// extremes.
//
//   BREAK_ITERATOR sink(&result);
//   INTERSECT_ITERATOR knife(cut, &sink, nullptr);
//   outline.Iterate(&knife, 0, 0, 0);  // knife.crossed, sink.breaks
#pragma once

#include "engine/outline/contour_iterator.h"
#include "engine/outline/render_iterators.h"

#include <cstdint>

class INTERSECT_ITERATOR : public CONTOUR_ITERATOR {
public:
  static constexpr int32_t kSplitSteps = 40;

  // masterNexts: one receiver per master of the walked outline (masterCount of them, or as
  // many as the walk has masters when 0), or null. None is owned.
  INTERSECT_ITERATOR(const ILINE& line, CONTOUR_ITERATOR* n, CONTOUR_ITERATOR** perMaster, int32_t masterCount = 0)
      : cutLine(line), next(n), masterNexts(perMaster), masterCount_(masterCount) {}

  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override { LineTo(segment.end); }
  void LineTo(const IPOINT& end) override;
  // The closing segment of a contour that is not marked open is cut too.
  int32_t Close() override;
  int32_t End() override;

  ILINE cutLine;
  CONTOUR_ITERATOR* next;
  CONTOUR_ITERATOR** masterNexts;
  IPOINT move = {0, 0};
  IPOINT last = {0, 0};
  uint16_t moveFlags = 0;
  int32_t crossed = 0;  // set by the first crossing, never cleared

private:
  // Begin comes before the walk says how many masters it has.
  int32_t MasterCount() const { return masterNexts ? (masterCount_ > 0 ? masterCount_ : masters) : 0; }
  // Marks the crossing of the segment from last to p; the end itself when withEnd.
  void CutLine(const IPOINT& p, bool withEnd);

  int32_t masterCount_;
};

class MAKE_EXTREMES_ITERATOR : public RENDER_CONTOUR_ITERATOR {
public:
  explicit MAKE_EXTREMES_ITERATOR(CONTOUR_ITERATOR* n) : RENDER_CONTOUR_ITERATOR(n) {}

  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override { next->QuadTo(segment, endsOnCurve); }
  void CurveTo(const BEZIER& segment) override;

  // Cut points closer than about 28 units merge unless this is 0; the owner may set it
  // before the walk.
  double mergeValue = 0.2;
};

// Cuts a cubic at its inflections strictly between 0.05 and 0.95 and hands the pieces to the
// receiver's CurveTo.
void CutAtInflections(const BEZIER& curve, CONTOUR_ITERATOR* next);
// Keeps, in order, the values v with a < v < 1 - a; returns how many remain.
int32_t KeepInside(double* values, int32_t count, double a);
