// Sinks at the end of iterator chains: SIMPLE_ITERATOR writes the segments it receives as
// nodes into a target outline (the same points in every master), folding a closing line back
// into the start, dropping degenerate curves, rebuilding quadratic off-curve runs from their
// doubled midpoints and marking smooth joins between cubics. BREAK_ITERATOR also records the
// node index at every segment delivered with MARK_BREAK.
#pragma once

#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"
#include "engine/core/grow_array.h"

#include <cstdint>

class SIMPLE_ITERATOR : public CONTOUR_ITERATOR {
public:
  SIMPLE_ITERATOR() = default;
  explicit SIMPLE_ITERATOR(CONTOUR* c) { Attach(c); }

  void Begin() override;
  void MoveTo(const IPOINT& point, int32_t flags) override;
  void QuadTo(const QBEZIER& segment, int32_t endsOnCurve) override;
  void CurveTo(const BEZIER& segment) override;
  void Line(const ILINE& segment) override { LineTo(segment.end); }
  void LineTo(const IPOINT& end) override;
  // A line node where the mark's low 16 bits are set, an off-curve node where they are clear.
  void LineToMarked(const IPOINT& end, int32_t mark) override;
  int32_t Close() override;
  // Trims the target's buffer to its growth step.
  int32_t End() override;

  // Makes c the target and reserves 4096 bytes in it.
  void Attach(CONTOUR* c);

  CONTOUR* target = nullptr;
  IPOINT current = {0, 0};
  IPOINT start = {0, 0};
  uint16_t lastKind = NODE_MOVE;
  uint16_t moveKind = NODE_MOVE;
  uint8_t* lastNode = nullptr;  // the last node written, inside the target's buffer
  int32_t dropDegenerate = 1;
  int32_t moveIndex = 0;
  int32_t pendingImplied = 0;  // the last node written is a quadratic's implied end
  QBEZIER lastQuad = {};

protected:
  // Appends a node with the same points in every master of the target. A target out of
  // memory throws 2005; a target that already failed earlier takes nothing more (its error
  // field tells its owner).
  uint8_t* Append(uint16_t header, const IPOINT* points, int32_t count);
  // Appends a one-point node and makes it the current point.
  void WritePoint(uint16_t kind, const IPOINT& point);
};

class BREAK_ITERATOR : public SIMPLE_ITERATOR {
public:
  explicit BREAK_ITERATOR(CONTOUR* c) : SIMPLE_ITERATOR(c) {}

  void QuadToMarked(const QBEZIER& segment, int32_t endsOnCurve, int32_t mark) override;
  void CurveToMarked(const BEZIER& segment, int32_t mark) override;
  void LineToMarked(const IPOINT& end, int32_t mark) override;
  // Close for senders that pass a mark with it; the mark is not used.
  virtual int32_t CloseMarked(int32_t) { return Close(); }

  // Node indices of the segment ends delivered with MARK_BREAK.
  GROWARRAY<int32_t> breaks;

private:
  void RecordBreak(int32_t mark, int32_t offset);
};
