// Converters that change the kind of curve inside an iterator chain. TO_CURVES_ITERATOR
// replaces every run of quadratic segments by cubics fitted through it and passes everything
// else on; given the source outline it records where each source node went, so that data
// kept by node index (hints, links, selections) can follow.
#pragma once

#include "engine/contour.h"
#include "engine/contour_iterator.h"
#include "engine/simple_iterator.h"
#include "engine/spline_points.h"

#include <cstdint>
#include <vector>

class TO_CURVES_ITERATOR : public CONTOUR_ITERATOR {
public:
  // next: the receiver (not owned). source: the outline being walked, for the node map; null
  // for none.
  TO_CURVES_ITERATOR(CONTOUR_ITERATOR* next, const CONTOUR* source);

  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override { LineTo(segment.end); }
  void LineTo(const IPOINT& end) override;
  int32_t Close() override;
  int32_t End() override;

  // Entry i is the output index of source node i, or -1 for an off-curve point whose run was
  // refitted; End adds the two indices after the last output node. Null without a source.
  const int32_t* NodeMap() const { return hasMap_ ? nodeMap_.data() : nullptr; }
  int32_t MapCount() const { return mapCount; }

  CONTOUR_ITERATOR* next;
  int32_t inRun = 0;
  IPOINT start = {0, 0};
  int32_t mapCount = 0;
  int32_t runStart = 0;
  // Reused for every run of the walk.
  CONTOUR runContour{1};
  SIMPLE_ITERATOR runSink;
  SPLINEPOINTS fitter;

private:
  void AppendEntry();
  int32_t Entry(int32_t i) const;
  void SetEntry(int32_t i, int32_t value);
  void FinishRun(const IPOINT& end);
  // A run that another kind of segment interrupts ends where its last quadratic did.
  void EndOpenRun();

  bool hasMap_ = false;
  std::vector<int32_t> nodeMap_;
  IPOINT runEnd_ = {0, 0};
};
