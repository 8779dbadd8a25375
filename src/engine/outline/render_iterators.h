// Receivers of the iterator chain that deal in straight lines only.
// RENDER_CONTOUR_ITERATOR replaces every curve by its polyline (20 steps at most for a cubic,
// 10 for a quadratic) and passes everything else on. BAR_ITERATOR finds the leftmost and
// rightmost crossings of the straight segments it receives with a horizontal line, so it
// stands behind a RENDER_CONTOUR_ITERATOR. RENDER_ITERATOR appends every point of the
// flattened outline, times an integer scale, to a point array.
//
//   BAR_ITERATOR bar(500);
//   RENDER_CONTOUR_ITERATOR flatten(&bar);
//   glyph.Iterate(&flatten, master, 0, 0);  // bar.minX .. bar.maxX
#pragma once

#include "engine/outline/contour_iterator.h"
#include "engine/core/grow_array.h"

#include <cstdint>

class RENDER_CONTOUR_ITERATOR : public CONTOUR_ITERATOR {
public:
  static constexpr int32_t kCubicSteps = 20;
  static constexpr int32_t kQuadSteps = 10;

  explicit RENDER_CONTOUR_ITERATOR(CONTOUR_ITERATOR* n) : next(n) {}

  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override;
  void LineTo(const IPOINT& end) override;
  int32_t Close() override;
  int32_t End() override;

  CONTOUR_ITERATOR* next;
};

class BAR_ITERATOR : public CONTOUR_ITERATOR {
public:
  static constexpr int32_t kNoCrossing = 1000000;

  explicit BAR_ITERATOR(int32_t y) : barY(y) {}

  void Begin() override {}
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER&, int32_t) override {}
  void CurveTo(const BEZIER&) override {}
  void Line(const ILINE& segment) override;
  void LineTo(const IPOINT& end) override;
  int32_t Close() override;
  int32_t End() override { return 0; }

  // The x where the current segment meets the bar; 0 when it does not.
  int32_t CrossingX() const;
  bool Crossed() const { return minX != kNoCrossing; }

  int32_t minX = kNoCrossing;
  int32_t maxX = -kNoCrossing;
  int32_t barY;
  ILINE segment = {};
  IPOINT move = {0, 0};

private:
  void Test();
};

class RENDER_ITERATOR : public CONTOUR_ITERATOR {
public:
  explicit RENDER_ITERATOR(GROWARRAY<IPOINT>* p) : points(p) {}

  void Begin() override {}
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override;
  void LineTo(const IPOINT& end) override;
  int32_t Close() override { return 0; }
  int32_t End() override { return 0; }

  GROWARRAY<IPOINT>* points;
  int32_t curveSteps = 10;
  int32_t scale = 1;

private:
  void Append(const IPOINT& p);
};

// Delivers a flattened curve: the polyline's first count - 1 points, then the exact end.
template <typename Deliver>
void DeliverPolyline(const IPOINT* points, int32_t count, const IPOINT& end, Deliver deliver) {
  for (int32_t i = 0; i + 1 < count; ++i) deliver(points[i]);
  deliver(end);
}
