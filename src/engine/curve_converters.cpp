/*
 * Passes an outline walk on to next, but collects each run of quadratics and sends it out as
 * fitted cubics once the run ends. An on-curve end, another kind of segment, a MoveTo, Close or
 * End finishes the run, and this has to happen before a new node is mapped or forwarded. Map
 * entries build on the one before them, so nodes must arrive in outline order.
 */
#include "engine/curve_converters.h"

TO_CURVES_ITERATOR::TO_CURVES_ITERATOR(CONTOUR_ITERATOR* n, const CONTOUR* source) : next(n) {
  if (source) {
    hasMap_ = true;
    // Two entries more than the nodes, for the pair of indices that End appends.
    nodeMap_.assign(static_cast<size_t>(source->NodeCount()) + 2, -1);
  }
}

int32_t TO_CURVES_ITERATOR::Entry(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < nodeMap_.size() ? nodeMap_[static_cast<size_t>(i)] : -1;
}

// A walk longer than the outline named at construction finds no room and is not mapped.
void TO_CURVES_ITERATOR::SetEntry(int32_t i, int32_t value) {
  if (i >= 0 && static_cast<size_t>(i) < nodeMap_.size()) nodeMap_[static_cast<size_t>(i)] = value;
}

void TO_CURVES_ITERATOR::AppendEntry() {
  SetEntry(mapCount, mapCount > 0 ? Entry(mapCount - 1) + 1 : 0);
  ++mapCount;
}

void TO_CURVES_ITERATOR::Begin() {
  HandRecordsTo(*next);
  next->Begin();
}

void TO_CURVES_ITERATOR::EndOpenRun() {
  if (inRun) FinishRun(runEnd_);
}

void TO_CURVES_ITERATOR::MoveTo(const IPOINT& point, int32_t flags) {
  EndOpenRun();
  start = point;
  AppendEntry();
  HandRecordsTo(*next);
  next->MoveTo(point, flags);
}

void TO_CURVES_ITERATOR::QuadTo(const QBEZIER& q, int32_t endsOnCurve) {
  if (!inRun) {
    inRun = 1;
    runContour.Clear();
    runSink.Attach(&runContour);
    fitter.target = &runSink;
    runStart = mapCount;
    // The quadratic's points are halved to the scale of start, which Close hands to the same
    // fitter unhalved.
    fitter.Start(q.s / 2, 0);
  }
  fitter.AddPoint(q.c / 2, 0);
  ++mapCount;
  runEnd_ = q.e / 2;
  if (endsOnCurve) {
    ++mapCount;
    FinishRun(runEnd_);
  }
}

void TO_CURVES_ITERATOR::FinishRun(const IPOINT& end) {
  fitter.AddPoint(end, 1);
  if (hasMap_) {
    int32_t base = runStart > 0 ? Entry(runStart - 1) + 1 : 0;
    for (int32_t i = runStart; i < mapCount - 1; ++i) SetEntry(i, -1);
    // The 2 taken off leaves out the run's start, already output as the previous node, and turns a
    // count into an index: with base 1 and a run contour of 4 nodes the run's end becomes node 3.
    SetEntry(mapCount - 1, base + runContour.NodeCount() - 2);
  }
  // The run's curves go on as segments of the one master they were fitted in.
  const int32_t walkedMasters = masters;
  runContour.Iterate(next, 0, 1, 0);
  next->masters = walkedMasters;
  inRun = 0;
}

void TO_CURVES_ITERATOR::CurveTo(const BEZIER& segment) {
  EndOpenRun();
  AppendEntry();
  HandRecordsTo(*next);
  next->CurveTo(segment);
}

void TO_CURVES_ITERATOR::LineTo(const IPOINT& end) {
  EndOpenRun();
  AppendEntry();
  HandRecordsTo(*next);
  next->LineTo(end);
}

int32_t TO_CURVES_ITERATOR::Close() {
  if (inRun) FinishRun(start);
  HandRecordsTo(*next);
  return next->Close();
}

int32_t TO_CURVES_ITERATOR::End() {
  EndOpenRun();
  if (hasMap_) {
    if (mapCount > 0) {
      AppendEntry();
      AppendEntry();
    } else {
      SetEntry(0, 0);
      SetEntry(1, 1);
    }
  }
  HandRecordsTo(*next);
  return next->End();
}
