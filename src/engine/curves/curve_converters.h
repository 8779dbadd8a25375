// Converters that change the kind of curve inside an iterator chain. TO_CURVES_ITERATOR
// replaces every run of quadratic segments by cubics fitted through it, TO_SPLINES_ITERATOR
// every cubic by quadratic segments; both pass everything else on. Given the source outline
// they record where each source node went in the output a SIMPLE_ITERATOR writes, so that
// data kept by node index (hints, links, selections) can follow.
#pragma once

#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"
#include "engine/outline/simple_iterator.h"
#include "engine/curves/spline_points.h"
#include "engine/curves/to_bspline.h"

#include <cstdint>
#include <vector>

// The node map of a converter: entry i is the output index of source node i (-1 where a
// node has none); End adds the two indices after the last output node.
class CONVERTER_NODEMAP {
public:
  // Null without a source.
  const int32_t* NodeMap() const { return hasMap_ ? nodeMap_.data() : nullptr; }
  int32_t MapCount() const { return mapCount; }

  int32_t mapCount = 0;

protected:
  // One entry per source node plus two, all -1; none without a source.
  explicit CONVERTER_NODEMAP(const CONTOUR* source);
  bool HasMap() const { return hasMap_; }
  int32_t Entry(int32_t i) const;
  // A walk longer than the outline named at construction finds no room and is not mapped.
  void SetEntry(int32_t i, int32_t value);
  void AppendEntry(int32_t value) { SetEntry(mapCount++, value); }
  // With entries, two more after `after`; without, entries 0 and 1.
  void FinishMap(int32_t after);

private:
  bool hasMap_ = false;
  std::vector<int32_t> nodeMap_;
};

class TO_CURVES_ITERATOR : public CONTOUR_ITERATOR, public CONVERTER_NODEMAP {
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

  CONTOUR_ITERATOR* next;
  int32_t inRun = 0;
  IPOINT start = {0, 0};
  int32_t runStart = 0;
  int32_t outCount = 0;  // nodes the sink has written
  // Reused for every run of the walk.
  CONTOUR runContour{1};
  SIMPLE_ITERATOR runSink;
  SPLINEPOINTS fitter;

private:
  // Passes the fitted run's segments on through the counting calls.
  class Fitted : public CONTOUR_ITERATOR {
  public:
    explicit Fitted(TO_CURVES_ITERATOR& o) : owner(o) {}
    void Begin() override {}
    void MoveTo(const IPOINT&, int32_t) override {}
    void QuadTo(const QBEZIER&, int32_t) override {}
    void CurveTo(const BEZIER& b) override {
      HandRecordsTo(*owner.next);
      owner.PutCurve(b);
    }
    void Line(const ILINE& l) override { LineTo(l.end); }
    void LineTo(const IPOINT& end) override {
      HandRecordsTo(*owner.next);
      owner.PutLine(end);
    }
    int32_t Close() override { return 0; }
    int32_t End() override { return 0; }
    TO_CURVES_ITERATOR& owner;
  };

  // Forward a segment and count the nodes a SIMPLE_ITERATOR writes for it: a move right
  // after an empty move replaces it, a line to the current point and a curve whose points
  // all lie there write nothing, and a straight curve is written as a line.
  void PutMove(const IPOINT& point, int32_t flags);
  void PutLine(const IPOINT& end);
  void PutCurve(const BEZIER& b);
  void FinishRun(const IPOINT& end);
  // A run that another kind of segment interrupts ends where its last quadratic did.
  void EndOpenRun();

  IPOINT runEnd_ = {0, 0};
  IPOINT current_ = {0, 0};
  uint16_t lastKind_ = NODE_MOVE;
  bool openContour_ = false;
  int32_t moveOut_ = 0;
  int32_t contourEntries_ = 0;  // the first map entry of the current contour
  Fitted fitted_{*this};
};

class TO_SPLINES_ITERATOR : public CONTOUR_ITERATOR, public CONVERTER_NODEMAP {
public:
  TO_SPLINES_ITERATOR(CONTOUR_ITERATOR* next, const CONTOUR* source);

  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override { LineTo(segment.end); }
  void LineTo(const IPOINT& end) override;
  int32_t Close() override;
  int32_t End() override;

  CONTOUR_ITERATOR* next;
  int32_t outCount = 0;  // nodes the sink has written
  IPOINT start = {0, 0};
  int32_t moveOut = 0;
  IPOINT current = {0, 0};
  uint16_t lastKind = NODE_MOVE;  // 0x11 after a move, 0x01 after an on-curve end, 0x41 after an implied one
  uint16_t moveFlags = 0;

private:
  // Receives the converted cubics' segments.
  class Converted : public CONTOUR_ITERATOR {
  public:
    explicit Converted(TO_SPLINES_ITERATOR& o) : owner(o) {}
    void Begin() override {}
    void MoveTo(const IPOINT&, int32_t) override {}
    void QuadTo(const QBEZIER& q, int32_t endsOnCurve) override { owner.PutQuad(q, endsOnCurve); }
    void CurveTo(const BEZIER&) override {}
    void Line(const ILINE& l) override { owner.PutLine(l.end); }
    void LineTo(const IPOINT& end) override { owner.PutLine(end); }
    int32_t Close() override { return 0; }
    int32_t End() override { return 0; }
    TO_SPLINES_ITERATOR& owner;
  };

  // Forward a segment and count the nodes a SIMPLE_ITERATOR writes for it: none for a line
  // to the current point, and for a quadratic that follows one ending at an implied point,
  // one node, as the implied end becomes its control. They return the index of the node
  // that holds the quadratic's control and of the segment's end.
  int32_t PutLine(const IPOINT& end);
  int32_t PutQuad(const QBEZIER& q, int32_t endsOnCurve);

  QBEZIER lastQuad_ = {};
  Converted converted_{*this};
};
