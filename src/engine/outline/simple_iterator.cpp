/*
 * Turns a stream of moves, lines, quadratics and cubics into nodes of a target contour. Attach
 * must supply the target, since the drawing calls do nothing while it is null, and a MoveTo must
 * come before the segments because Close compares current with start. New nodes go through Append,
 * which refreshes lastNode; later calls use it with lastKind to revise a node once its successor
 * is known. The break recorder notes node indices just before handing marked segments to the same
 * writers.
 */
#include "engine/outline/simple_iterator.h"

#include "foundation/errors.h"

namespace {

PACKEDPOINT Packed(const IPOINT& p) { return {Wrap16(p.x), Wrap16(p.y)}; }

// Flags for the join of an incoming and an outgoing tangent: smooth, and axis-aligned when
// the incoming tangent is horizontal or vertical.
uint16_t JoinFlags(PACKEDPOINT in, PACKEDPOINT out) {
  if (!in.IsParallel(out)) return 0;
  // Exactly one zero component means horizontal or vertical, as in (0, 5). A slanted tangent such
  // as (3, 4) gets only the plain smooth flag, and only if neither vector is too short to give a
  // direction.
  if ((in.x == 0) != (in.y == 0)) return NODE_SMOOTH | NODE_SMOOTH_AXIS;
  if (in.SquaredLength() > 1 && out.SquaredLength() > 1) return NODE_SMOOTH;
  return 0;
}

void AddFlags(uint8_t* node, uint16_t flags) { NODE::SetHeader(node, NODE::Header(node) | flags); }

}  // namespace

void SIMPLE_ITERATOR::Attach(CONTOUR* c) {
  target = c;
  if (target) target->Reserve(4096);
  lastKind = moveKind = NODE_MOVE;
  lastNode = nullptr;
  moveIndex = 0;
  pendingImplied = 0;
}

uint8_t* SIMPLE_ITERATOR::Append(uint16_t header, const IPOINT* points, int32_t count) {
  int32_t masters = target->Masters();
  NODE node;
  NODE::SetHeader(node.bytes, header);
  for (int32_t j = 0; j < count; ++j)
    for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(node.bytes, masters, j, m, Packed(points[j]));
  uint8_t* written = target->AppendNode(node.bytes);
  if (!written && target->Error() == CONTOUR::kOutOfMemory)
    throw EngineException(ErrCode::kMemFullError, "outline sink");
  // Null when the target refused the node without running out of memory, so code that revises the
  // last node must test the pointer first.
  lastNode = written;
  return written;
}

void SIMPLE_ITERATOR::Begin() { masters = 1; }

void SIMPLE_ITERATOR::MoveTo(const IPOINT& point, int32_t flags) {
  if (!target) return;
  uint8_t* last = target->NodeCount() > 0 ? target->GetNode(target->NodeCount() - 1) : nullptr;
  if (lastKind == NODE_MOVE && last && NODE::Kind(last) == NODE_MOVE) {
    // A move with nothing after it: move it. The contour now starts here, so closing must
    // compare against this point.
    int32_t masters = target->Masters();
    for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(last, masters, 0, m, Packed(point));
    lastNode = last;
    current = start = point;
    return;
  }
  moveIndex = target->NodeCount();
  uint16_t kind = static_cast<uint16_t>(NODE_MOVE | flags);
  Append(kind, &point, 1);
  current = start = point;
  lastKind = NODE_MOVE;
  moveKind = kind;
}

void SIMPLE_ITERATOR::WritePoint(uint16_t kind, const IPOINT& point) {
  Append(kind, &point, 1);
  current = point;
  lastKind = kind;
  pendingImplied = 0;
}

void SIMPLE_ITERATOR::LineTo(const IPOINT& end) {
  if (target && end != current) WritePoint(NODE_LINE, end);
}

void SIMPLE_ITERATOR::LineToMarked(const IPOINT& end, int32_t mark) {
  if (target) WritePoint((mark & 0xFFFF) ? NODE_LINE : NODE_OFFCURVE, end);
}

void SIMPLE_ITERATOR::QuadTo(const QBEZIER& q, int32_t endsOnCurve) {
  if (!target) return;
  IPOINT control = q.c / 2, end = q.e / 2;
  current = end;
  // A quadratic's end is stored as a line node, so Close can fold it into the start just as it
  // does for a line.
  lastKind = NODE_LINE;
  // The comparison uses doubled coordinates, where midpoints stay whole: off-curve points (10, 0)
  // and (21, 10) arrive as (20, 0) and (42, 20), and their midpoint is (31, 10) rather than (15.5,
  // 5). If the test fails, the previous end stays an on-curve node.
  bool impliedBefore = pendingImplied && lastNode && (lastQuad.c + q.c) / 2 == q.s && lastQuad.c != q.c;
  if (impliedBefore) {
    // The previous quadratic ended at the midpoint of two off-curve points: that node
    // becomes the second off-curve point.
    int32_t masters = target->Masters();
    for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(lastNode, masters, 0, m, Packed(control));
    NODE::SetHeader(lastNode, NODE_OFFCURVE);
  } else {
    Append(NODE_OFFCURVE, &control, 1);
  }
  lastQuad = q;
  Append(NODE_LINE, &end, 1);
  pendingImplied = endsOnCurve ? 0 : 1;
}

void SIMPLE_ITERATOR::CurveTo(const BEZIER& b) {
  if (!target) return;
  if (dropDegenerate) {
    if (b.p1 == current && b.p2 == current && b.p3 == current) return;
    if (b.IsStraight()) {
      LineTo(b.p3);
      return;
    }
  }
  // The smoothness of a join depends on the outgoing tangent, so the previous cubic's node gets
  // its flags only now. Nodes store the end first, then the two controls, which makes point 2 the
  // control before the end.
  if (lastKind == NODE_CURVE && lastNode) {
    int32_t masters = target->Masters();
    PACKEDPOINT end = NODE::Point(lastNode, masters, 0, 0);
    AddFlags(lastNode, JoinFlags(end - NODE::Point(lastNode, masters, 2, 0), Packed(b.p1) - end));
  }
  const IPOINT points[3] = {b.p3, b.p1, b.p2};
  Append(NODE_CURVE, points, 3);
  current = b.p3;
  lastKind = NODE_CURVE;
  pendingImplied = 0;
}

int32_t SIMPLE_ITERATOR::Close() {
  if (!target || (moveKind & NODE_OPEN) || current != start) return 0;
  // The move node already holds this position, so the repeated end is removed. A closing cubic
  // must keep its end node because that node carries the controls; instead both it and the move
  // receive the flags of the join.
  if (lastKind == NODE_LINE) {
    target->RemoveLastNode();
    lastNode = nullptr;
  } else if (lastKind == NODE_CURVE && lastNode && target->NodeCount() > 1 &&
             moveIndex + 1 < target->NodeCount()) {
    int32_t masters = target->Masters();
    uint8_t* move = target->GetNode(moveIndex);
    const uint8_t* firstCurve = target->GetNode(moveIndex + 1);
    if (NODE::Kind(firstCurve) == NODE_CURVE) {
      PACKEDPOINT end = NODE::Point(lastNode, masters, 0, 0);
      uint16_t flags = JoinFlags(end - NODE::Point(lastNode, masters, 2, 0),
                                 NODE::Point(firstCurve, masters, 1, 0) - Packed(start));
      AddFlags(lastNode, flags);
      AddFlags(move, flags);
    }
  }
  return 0;
}

int32_t SIMPLE_ITERATOR::End() {
  if (!target) return 0;
  target->Shrink(1);
  // The pointer refers to the buffer that was just trimmed, so it must not be used afterwards.
  lastNode = nullptr;
  return 0;
}

void BREAK_ITERATOR::RecordBreak(int32_t mark, int32_t offset) {
  if (!target || !(mark & MARK_BREAK)) return;
  // The index is taken before the segment is written: with 4 nodes in the target, a line appended
  // next gets index 4. Calling this after the write would shift it.
  int32_t index = target->NodeCount() + offset;
  breaks.Append(&index, 1);
}

void BREAK_ITERATOR::QuadToMarked(const QBEZIER& segment, int32_t endsOnCurve, int32_t mark) {
  RecordBreak(mark, 1);
  QuadTo(segment, endsOnCurve);
}

void BREAK_ITERATOR::CurveToMarked(const BEZIER& segment, int32_t mark) {
  RecordBreak(mark, 0);
  CurveTo(segment);
}

void BREAK_ITERATOR::LineToMarked(const IPOINT& end, int32_t mark) {
  RecordBreak(mark, 0);
  // Going through LineTo keeps the end on the curve whatever the mark's low bits are, unlike the
  // base class's version.
  LineTo(end);
}
