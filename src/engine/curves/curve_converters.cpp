/*
 * Both converters sit between a contour walk and a receiver, forwarding each call while predicting
 * how many nodes the sink will write for it. That running count, outCount, supplies the node map's
 * values, and mapCount advances with the source nodes. The counting rules must therefore match the
 * sink's, or later entries point at wrong nodes. Calls are expected as Begin, then MoveTo,
 * segments and Close for each contour, then End, which completes the map.
 */
#include "engine/curves/curve_converters.h"

CONVERTER_NODEMAP::CONVERTER_NODEMAP(const CONTOUR* source) {
  if (source) {
    hasMap_ = true;
    nodeMap_.assign(static_cast<size_t>(source->NodeCount()) + 2, -1);
  }
}

int32_t CONVERTER_NODEMAP::Entry(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < nodeMap_.size() ? nodeMap_[static_cast<size_t>(i)] : -1;
}

void CONVERTER_NODEMAP::SetEntry(int32_t i, int32_t value) {
  if (i >= 0 && static_cast<size_t>(i) < nodeMap_.size()) nodeMap_[static_cast<size_t>(i)] = value;
}

// With three entries and four output nodes, entries 3 and 4 become 4 and 5.
void CONVERTER_NODEMAP::FinishMap(int32_t after) {
  if (!hasMap_) return;
  if (mapCount > 0) {
    AppendEntry(after);
    AppendEntry(after + 1);
  } else {
    SetEntry(0, 0);
    SetEntry(1, 1);
  }
}

TO_CURVES_ITERATOR::TO_CURVES_ITERATOR(CONTOUR_ITERATOR* n, const CONTOUR* source)
    : CONVERTER_NODEMAP(source), next(n) {}

void TO_CURVES_ITERATOR::Begin() {
  outCount = 0;
  lastKind_ = NODE_MOVE;
  HandRecordsTo(*next);
  next->Begin();
}

void TO_CURVES_ITERATOR::PutMove(const IPOINT& point, int32_t flags) {
  next->MoveTo(point, flags);
  // The count tells a real empty move from the state Begin sets, where no node exists yet.
  if (lastKind_ == NODE_MOVE && outCount > 0) {
    // The sink moves the empty contour's move node here, keeping its flags.
    moveOut_ = outCount - 1;
  } else {
    openContour_ = flags & NODE_OPEN;
    moveOut_ = outCount++;
  }
  start = current_ = point;
  lastKind_ = NODE_MOVE;
}

void TO_CURVES_ITERATOR::PutLine(const IPOINT& end) {
  next->LineTo(end);
  if (end == current_) return;
  ++outCount;
  current_ = end;
  lastKind_ = NODE_LINE;
}

void TO_CURVES_ITERATOR::PutCurve(const BEZIER& b) {
  next->CurveTo(b);
  if (b.p1 == current_ && b.p2 == current_ && b.p3 == current_) return;
  // Noting a line here matters to Close, which folds only a closing line onto the start.
  if (b.IsStraight()) {
    if (b.p3 == current_) return;
    lastKind_ = NODE_LINE;
  } else {
    lastKind_ = NODE_CURVE;
  }
  ++outCount;
  current_ = b.p3;
}

void TO_CURVES_ITERATOR::EndOpenRun() {
  if (inRun) FinishRun(runEnd_);
}

void TO_CURVES_ITERATOR::MoveTo(const IPOINT& point, int32_t flags) {
  // The pending run must be counted before the move takes its index.
  EndOpenRun();
  HandRecordsTo(*next);
  PutMove(point, flags);
  // Taken before the move's own entry, so Close can limit its search to this contour.
  contourEntries_ = mapCount;
  AppendEntry(moveOut_);
}

void TO_CURVES_ITERATOR::QuadTo(const QBEZIER& q, int32_t endsOnCurve) {
  // The first quadratic opens a run and later ones extend it. Segment coordinates are doubled,
  // hence the halving.
  if (!inRun) {
    inRun = 1;
    runContour.Clear();
    runSink.Attach(&runContour);
    fitter.target = &runSink;
    runStart = mapCount;
    fitter.Start(q.s / 2, 0);
  }
  fitter.AddPoint(q.c / 2, 0);
  // Only reserves the entry, since the output index is unknown until the run is fitted. An implied
  // end has no source node and reserves none.
  ++mapCount;
  runEnd_ = q.e / 2;
  if (endsOnCurve) {
    ++mapCount;
    FinishRun(runEnd_);
  }
}

void TO_CURVES_ITERATOR::FinishRun(const IPOINT& end) {
  fitter.AddPoint(end, 1);
  // The run's curves go on as segments of the one master they were fitted in.
  const int32_t walkedMasters = masters;
  // Replays the fitted segments through PutCurve and PutLine, which advance outCount.
  runContour.Iterate(&fitted_, 0, 1, 0);
  next->masters = walkedMasters;
  inRun = 0;
  // Controls vanish in the fit, and only the run's last entry gets a node. If entries 4 to 6 yield
  // two curves after five nodes, 4 and 5 become -1 and 6 becomes 6.
  for (int32_t i = runStart; i < mapCount - 1; ++i) SetEntry(i, -1);
  SetEntry(mapCount - 1, outCount - 1);
}

void TO_CURVES_ITERATOR::CurveTo(const BEZIER& segment) {
  EndOpenRun();
  HandRecordsTo(*next);
  PutCurve(segment);
  // A segment that wrote nothing shares the node before it.
  AppendEntry(outCount - 1);
}

void TO_CURVES_ITERATOR::LineTo(const IPOINT& end) {
  EndOpenRun();
  HandRecordsTo(*next);
  PutLine(end);
  AppendEntry(outCount - 1);
}

int32_t TO_CURVES_ITERATOR::Close() {
  // A contour ending on a control curves back to its start.
  if (inRun) FinishRun(start);
  HandRecordsTo(*next);
  const int32_t result = next->Close();
  // The sink folds a closing line onto the start, unless the contour is open: whatever ended
  // at that node ends at the move.
  if (lastKind_ == NODE_LINE && current_ == start && !openContour_) {
    // After the decrement outCount is the folded node's own index. A move and four lines of a
    // square count 5, then 4, and entry 4 is sent to the move. Several entries can share that
    // node, so all of the contour's are checked.
    --outCount;
    for (int32_t i = contourEntries_; i < mapCount; ++i)
      if (Entry(i) == outCount) SetEntry(i, moveOut_);
  }
  return result;
}

int32_t TO_CURVES_ITERATOR::End() {
  EndOpenRun();
  FinishMap(outCount);
  HandRecordsTo(*next);
  return next->End();
}

TO_SPLINES_ITERATOR::TO_SPLINES_ITERATOR(CONTOUR_ITERATOR* n, const CONTOUR* source)
    : CONVERTER_NODEMAP(source), next(n) {}

void TO_SPLINES_ITERATOR::Begin() {
  outCount = 0;
  lastKind = NODE_MOVE;
  HandRecordsTo(*next);
  next->Begin();
}

void TO_SPLINES_ITERATOR::MoveTo(const IPOINT& point, int32_t flags) {
  HandRecordsTo(*next);
  next->MoveTo(point, flags);
  moveFlags = static_cast<uint16_t>(flags);
  start = current = point;
  lastKind = NODE_MOVE;
  moveOut = outCount;
  AppendEntry(outCount++);
}

int32_t TO_SPLINES_ITERATOR::PutLine(const IPOINT& end) {
  next->LineTo(end);
  if (end != current) ++outCount;
  current = end;
  lastKind = NODE_LINE;
  return outCount - 1;
}

int32_t TO_SPLINES_ITERATOR::PutQuad(const QBEZIER& q, int32_t endsOnCurve) {
  next->QuadTo(q, endsOnCurve);
  // The sink drops an implied point midway between two different controls, so its node becomes the
  // new control. After a move, a first quadratic takes control 1 and raises the count to 3; a
  // continuing one takes control 2 and raises it to 4.
  const bool continues = lastKind == NODE_OFFCURVE && (lastQuad_.c + q.c) / 2 == q.s && lastQuad_.c != q.c;
  const int32_t control = continues ? outCount - 1 : outCount;
  outCount += continues ? 1 : 2;
  lastQuad_ = q;
  current = q.e / 2;
  lastKind = endsOnCurve ? NODE_LINE : NODE_OFFCURVE;
  return control;
}

void TO_SPLINES_ITERATOR::QuadTo(const QBEZIER& q, int32_t endsOnCurve) {
  HandRecordsTo(*next);
  AppendEntry(PutQuad(q, endsOnCurve));
  // Only an on-curve end is a source node of its own.
  if (endsOnCurve) AppendEntry(outCount - 1);
}

void TO_SPLINES_ITERATOR::LineTo(const IPOINT& end) {
  HandRecordsTo(*next);
  AppendEntry(PutLine(end));
}

void TO_SPLINES_ITERATOR::CurveTo(const BEZIER& segment) {
  TO_SPLINES_HELPER helper(&converted_);
  helper.StartCurve(segment);
  helper.AddCubic(segment);
  // The source curve's exact end replaces the last piece's, and the on-curve kind keeps a
  // following quadratic from joining it.
  current = segment.p3;
  lastKind = NODE_LINE;
  AppendEntry(outCount - 1);
}

int32_t TO_SPLINES_ITERATOR::Close() {
  HandRecordsTo(*next);
  const int32_t result = next->Close();
  // The sink folds a contour's last node onto its start, unless the contour is open.
  if (current == start && lastKind != NODE_MOVE && !(moveFlags & NODE_OPEN)) {
    --outCount;
    // After an implied end the last entry is a control, which keeps its node.
    if (lastKind == NODE_LINE && mapCount > 0) SetEntry(mapCount - 1, moveOut);
  }
  return result;
}

int32_t TO_SPLINES_ITERATOR::End() {
  if (HasMap() && mapCount > 0) {
    FinishMap(outCount);
    // The total then includes the two entries just added.
    outCount += 2;
  } else {
    FinishMap(0);
  }
  HandRecordsTo(*next);
  return next->End();
}
