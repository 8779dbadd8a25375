// Node drag: what a grab takes hold of (a node, a handle or a point of a segment), the mode
// that follows from the neighbourhood, and the handlers that move the outline.
//
// On-curve grabs of a node G with in-segment P->G and out-segment G->N:
//   both sides cubic ............ 10 (31 smooth; 30 arc with option 0, 34 also re-setting
//                                 the neighbours' handles with option 2)
//   a side quadratic ............ 33 (the adjacent off-curve points and handles follow)
//   in cubic, out not ........... 11 (own handle follows) or 17 (smooth G before a line: its
//                                 handle stays in line with N); 19 and 21 add 18
//   out cubic, in not ........... 12 (next handle follows) or 15 (smooth G after a line: its
//                                 out-handle stays in line with P); 14 and 16 add 13
//   neither ..................... 13 (smooth P across the in-line turns its in-handle), 18
//                                 (smooth N across the out-line turns its out-handle), 20
//                                 both, else 1
//   smooth G with option 1 ...... 26 (slides along its tangent between its handles)
//   a closed curve's start ...... 32 (handles follow), 35 (slides), 36 (arc)
#include "engine/edit/node_drag.h"

#include "engine/outline/contour.h"
#include "engine/core/engine_prefs.h"
#include "engine/outline/master_view.h"
#include "engine/outline/segments.h"

#include <algorithm>
#include <cmath>

namespace {

// A point of the drag's master.
struct Points {
  GLYPH& g;
  const DRAGCONTEXT& d;

  // Neighbour indices in the context may be -1 for "no such node", so Kind, Header, Set and Move
  // check the index first. At does not: its caller must already know that both the node and the
  // point exist.
  bool Valid(int32_t i) const { return i >= 0 && i < g.NodeCount(); }
  uint8_t Kind(int32_t i) const { return Valid(i) ? NODE::Kind(g.GetNode(i)) : 0; }
  uint16_t Header(int32_t i) const { return Valid(i) ? NODE::Header(g.GetNode(i)) : 0; }
  bool Smooth(int32_t i) const { return Header(i) & NODE_SMOOTH; }
  PACKEDPOINT At(int32_t i, int32_t j) const { return NODE::Point(g.GetNode(i), d.masters, j, d.master); }
  void Set(int32_t i, int32_t j, PACKEDPOINT p) const {
    if (Valid(i) && j < NODE::PointCount(g.GetNode(i))) NODE::SetPoint(g.GetNode(i), d.masters, j, d.master, p);
  }
  // The shift is added to the point's present position, not to the one it had at the grab, and the
  // sum wraps to 16 bits.
  void Move(int32_t i, int32_t j, PACKEDPOINT delta) const {
    if (!Valid(i) || j >= NODE::PointCount(g.GetNode(i))) return;
    PACKEDPOINT p = At(i, j);
    Set(i, j, {Wrap16(p.x + delta.x), Wrap16(p.y + delta.y)});
  }
};

DPOINT Unit(PACKEDPOINT from, PACKEDPOINT to) { return NormalizeVector(ToDPoint(to) - ToDPoint(from)); }
double Length(PACKEDPOINT a, PACKEDPOINT b) { return std::sqrt(double((b - a).SquaredLength())); }
PACKEDPOINT Delta(PACKEDPOINT a, PACKEDPOINT b) { return {Wrap16(b.x - a.x), Wrap16(b.y - a.y)}; }
double Cross(const DPOINT& a, const DPOINT& b) { return a.x * b.y - a.y * b.x; }

// The handle of a smooth node turned to point away from `away`, at the given length.
PACKEDPOINT Opposite(PACKEDPOINT pivot, PACKEDPOINT away, double length) {
  // With the pivot at (0,0), `away` at (3,4) and length 10, the direction is (-0.6,-0.8) and the
  // result (-6,-8). The two points must differ, or there is no direction to follow; the callers
  // test for that first.
  return RoundPointPacked(ToDPoint(pivot) + Unit(away, pivot) * length);
}

// The neighbourhood of a contour's nodes in one master.
struct Around {
  const GLYPH& g;
  int32_t master;

  bool Same(int32_t a, int32_t b) const {
    return NODE::Point(g.GetNode(a), g.Masters(), 0, master) == NODE::Point(g.GetNode(b), g.Masters(), 0, master);
  }
  bool Open(int32_t i) const { return NODE::Header(g.GetNode(g.FindContourStart(i))) & NODE_OPEN; }
  // The node whose second control is node s's in-handle, or -1.
  int32_t InHandleNode(int32_t s) const {
    // A cubic node stores its end point as point 0, the control by the segment's start as point 1
    // and the control by its own end as point 2. So a cubic holds its own in-handle, while a
    // closed contour's move node has to borrow it from a last cubic that ends on the start.
    if (NODE::Kind(g.GetNode(s)) == NODE_CURVE) return s;
    if (NODE::Kind(g.GetNode(s)) != NODE_MOVE || Open(s)) return -1;
    int32_t last = g.FindContourEnd(s);
    return last > s && NODE::Kind(g.GetNode(last)) == NODE_CURVE && Same(last, s) ? last : -1;
  }
  // The node whose first control is node e's out-handle, or -1.
  int32_t OutHandleNode(int32_t e) const {
    const int32_t start = g.FindContourStart(e), end = g.FindContourEnd(e);
    int32_t next = e < end ? e + 1 : -1;
    // When the last node lies on the start, the two are one corner and the next segment is the one
    // to start + 1. When it does not, a straight closing line follows, so there is no out-handle.
    if (e == end && !Open(e) && Same(e, start)) next = start + 1 <= end ? start + 1 : -1;
    return next >= 0 && NODE::Kind(g.GetNode(next)) == NODE_CURVE ? next : -1;
  }
  // The on-curve node a straight in-segment of node s starts at, or -1.
  int32_t LineStart(int32_t s) const {
    const uint8_t kind = NODE::Kind(g.GetNode(s));
    // A line node behind an off-curve point ends a quadratic, so its in-segment does not count as
    // straight.
    if (kind == NODE_LINE) return NODE::IsOffCurve(g.GetNode(s - 1)) ? -1 : s - 1;
    if (kind != NODE_MOVE || Open(s)) return -1;
    const int32_t last = g.FindContourEnd(s);
    if (last == s || NODE::IsOffCurve(g.GetNode(last))) return -1;
    if (!Same(last, s)) return last;  // the closing line
    // Here the last node coincides with s, so the real in-segment is the one that ends at `last`,
    // and its far end is one node earlier.
    if (NODE::Kind(g.GetNode(last)) != NODE_LINE || NODE::IsOffCurve(g.GetNode(last - 1))) return -1;
    return last - 1;
  }
  // The on-curve node a straight out-segment of node e ends at, or -1.
  int32_t LineEnd(int32_t e) const {
    const int32_t start = g.FindContourStart(e), end = g.FindContourEnd(e);
    if (e < end) return NODE::Kind(g.GetNode(e + 1)) == NODE_LINE ? e + 1 : -1;
    // A contour of a single node has no out-segment, nor has the last node of an open one.
    if (Open(e) || e == start) return -1;
    if (!Same(e, start)) return start;  // the closing line
    return start + 1 <= end && NODE::Kind(g.GetNode(start + 1)) == NODE_LINE ? start + 1 : -1;
  }
  // A node that also carries NODE_SMOOTH_AXIS does not have its handles turned; only the plain
  // smooth flag qualifies.
  bool TurnsHandles(int32_t i) const { return (NODE::Header(g.GetNode(i)) & (NODE_SMOOTH | NODE_SMOOTH_AXIS)) == NODE_SMOOTH; }
};

enum SideKind { kNone, kLine, kCubic, kQuad };

}  // namespace

// ---- preparation ----

namespace {

// Chooses the mode of an on-curve grab of node i and fills the context for it.
int32_t PrepareNodeGrab(GLYPH& g, DRAGCONTEXT& d, int32_t i, int32_t options) {
  const Around around{g, d.master};
  Points pt{g, d};
  const int32_t start = g.FindContourStart(i), end = g.FindContourEnd(i);
  // The contour's last node on the start point stands for the start.
  if (i == end && i > start && !around.Open(i) && pt.Kind(i) == NODE_CURVE && around.Same(i, start) &&
      !((options & 1) && (options & 4)))
    i = start;
  d.nodeIndex = i;
  d.pointIndex = 0;
  d.node = g.GetNode(i);
  // The position at the grab. Handlers measure the node's shift from it, so it has to be read
  // before anything moves.
  d.origA = pt.At(i, 0);
  // The walk stops on coming back to k, and the guard bounds it by the node count, so a contour
  // made up of off-curve points cannot loop forever. A negative result means there is no previous
  // node.
  auto onCurveBefore = [&](int32_t k) {
    int32_t p = g.PreviousInContour(k);
    for (int32_t guard = 0; p >= 0 && p != k && NODE::IsOffCurve(g.GetNode(p)) && guard < g.NodeCount(); ++guard)
      p = g.PreviousInContour(p);
    return p;
  };
  auto onCurveAfter = [&](int32_t k) {
    int32_t n = g.NextInContour(k);
    for (int32_t guard = 0; n >= 0 && n != k && NODE::IsOffCurve(g.GetNode(n)) && guard < g.NodeCount(); ++guard)
      n = g.NextInContour(n);
    return n;
  };
  d.follow1 = onCurveBefore(i);
  d.follow2 = onCurveAfter(i);
  const bool smooth = pt.Smooth(i);

  // The start of a closed curve: the move node and the last cubic share the point.
  if (pt.Kind(i) == NODE_MOVE && !around.Open(i) && end > start + 1 && pt.Kind(start + 1) == NODE_CURVE &&
      pt.Kind(end) == NODE_CURVE && around.Same(end, start) && !((options & 1) && (options & 4))) {
    const int32_t last = end, first = start + 1;
    d.prevIndex = last;
    d.nextIndex = first;
    d.follow1 = last - 1;
    d.follow2 = first;
    if (smooth && (options & 2)) {
      PACKEDPOINT in = pt.At(last, 2), out = pt.At(first, 1);
      // A handle lying on the node gives no direction, so the far end of that segment stands in
      // for it.
      if (in == d.origA) in = pt.At(last - 1, 0);
      if (out == d.origA) out = pt.At(first, 0);
      // origC, tangent1 and length2 describe the rail from one handle to the other that Slide
      // keeps the node on.
      d.origC = in;
      d.tangent1 = Unit(in, out);
      d.length2 = Length(in, out);
      return 35;
    }
    if (smooth && (options & 1)) {
      d.origC = pt.At(last - 1, 0);
      d.origD = pt.At(first, 0);
      // The tangents point from each neighbour along its own handle, towards the grabbed node. Arc
      // uses them when it resets the neighbours' handles.
      d.tangent1 = Unit(d.origC, pt.At(last, 1));
      d.tangent2 = Unit(d.origD, pt.At(first, 2));
      return 36;
    }
    return 32;
  }
  // The closed-start modes above return with the options PrepareDrag stored. From here on just
  // bits 1 and 0x2000 are kept in the context.
  d.options = static_cast<int16_t>(options & (1 | 0x2000));
  if (NODE::IsOffCurve(g.GetNode(i))) return 1;

  // The two sides.
  SideKind in = kNone, out = kNone;
  // Each side is tried as cubic first, then straight, then quadratic. A side that is none of these
  // stays kNone, as at the end of an open contour.
  int32_t inHandle = around.InHandleNode(i), outHandle = around.OutHandleNode(i);
  int32_t lineStart = -1, lineEnd = -1;
  if (inHandle >= 0) {
    in = kCubic;
  } else if ((lineStart = around.LineStart(i)) >= 0) {
    in = kLine;
  } else {
    int32_t p = g.PreviousInContour(i);
    // An open contour's move node has no in side, whatever node the lookup returns before it.
    if (p >= 0 && p != i && NODE::IsOffCurve(g.GetNode(p)) && !(pt.Kind(i) == NODE_MOVE && around.Open(i))) {
      in = kQuad;
      inHandle = p;
    }
  }
  if (outHandle >= 0) {
    out = kCubic;
  } else if ((lineEnd = around.LineEnd(i)) >= 0) {
    out = kLine;
  } else {
    int32_t n = g.NextInContour(i);
    if (n >= 0 && n != i && NODE::IsOffCurve(g.GetNode(n)) && !(i == end && around.Open(i))) {
      out = kQuad;
      outHandle = n;
    }
  }
  // These name the node that carries the handle, which can be a cubic (points 1 and 2 are the
  // controls) or a bare off-curve point (point 0). MoveIn and MoveOut tell the two apart when they
  // run. A straight or missing side leaves -1.
  d.prevIndex = inHandle;
  d.nextIndex = outHandle;

  if (smooth && (options & 2) && in != kNone && out != kNone) {
    // The rail ends at a straight side's far node, a cubic's control or a quadratic's off-curve
    // point.
    PACKEDPOINT a = in == kLine ? pt.At(lineStart, 0) : pt.At(inHandle, in == kCubic ? 2 : 0);
    PACKEDPOINT b = out == kLine ? pt.At(lineEnd, 0) : pt.At(outHandle, out == kCubic ? 1 : 0);
    d.origC = a;
    d.tangent1 = Unit(a, b);
    d.length2 = Length(a, b);
    return 26;
  }
  if (in == kCubic && out == kCubic) {
    if (smooth && (options & 1)) {
      d.origC = pt.At(g.PreviousInContour(inHandle), 0);
      d.origD = pt.At(outHandle, 0);
      d.tangent1 = Unit(d.origC, pt.At(inHandle, 1));
      d.tangent2 = Unit(d.origD, pt.At(outHandle, 2));
      return options & 4 ? 34 : 30;
    }
    return smooth ? 31 : 10;
  }
  // One quadratic side is enough for mode 33, even if the other is cubic or straight, so the code
  // below deals with cubic, straight and missing sides only.
  if (in == kQuad || out == kQuad) return 33;

  // Smooth neighbours across straight sides turn their far handles.
  const bool turnBefore = in == kLine && around.TurnsHandles(lineStart) && around.InHandleNode(lineStart) >= 0;
  // Turning needs a smooth neighbour without the axis flag and a cubic on its far side, since
  // there must be a handle to turn.
  const bool turnAfter = out == kLine && around.TurnsHandles(lineEnd) && around.OutHandleNode(lineEnd) >= 0;
  if (turnBefore) {
    d.follow3 = around.InHandleNode(lineStart);
    d.origC = pt.At(lineStart, 0);
    // For node grabs length2 is the in side's handle length and length1 the out side's, the
    // reverse of a curve grab. TurnBefore and TurnAfter read them that way round.
    d.length2 = Length(d.origC, pt.At(d.follow3, 2));
  } else if (in == kLine) {
    d.origC = pt.At(lineStart, 0);
  }
  if (turnAfter) {
    d.follow4 = around.OutHandleNode(lineEnd);
    d.origD = pt.At(lineEnd, 0);
    d.length1 = Length(d.origD, pt.At(d.follow4, 1));
  } else if (out == kLine) {
    d.origD = pt.At(lineEnd, 0);
  }
  if (in == kCubic) {
    const bool inLine = smooth && out == kLine;
    // length2 is free to hold the node's own handle length: turnBefore needs a straight in side,
    // and this one is cubic. The same holds for length1 in the branch with a cubic out side.
    if (inLine) d.length2 = Length(d.origA, pt.At(inHandle, 2));
    if (turnAfter) return inLine ? 21 : 19;
    return inLine ? 17 : 11;
  }
  if (out == kCubic) {
    const bool inLine = smooth && in == kLine;
    if (inLine) d.length1 = Length(d.origA, pt.At(outHandle, 1));
    if (turnBefore) return inLine ? 16 : 14;
    return inLine ? 15 : 12;
  }
  if (turnBefore && turnAfter) return 20;
  if (turnBefore) return 13;
  if (turnAfter) return 18;
  return 1;
}

// A handle grab: node c's point part (1: the first control, which hangs on the segment's
// start; 2: the second, which hangs on c).
int32_t PrepareHandleGrab(GLYPH& g, DRAGCONTEXT& d, int32_t c, int32_t part, int32_t options) {
  const Around around{g, d.master};
  Points pt{g, d};
  d.nodeIndex = c;
  d.pointIndex = part;
  d.node = g.GetNode(c);
  d.origA = pt.At(c, part);
  d.options = static_cast<int16_t>(options);
  // The second control hangs on its own node, the first on the node before it. That node is what
  // the handle turns about, and its smooth flag decides whether the other side reacts.
  const int32_t pivot = part == 2 ? c : g.PreviousInContour(c);
  d.origC = pt.At(pivot, 0);
  d.follow1 = pivot;
  d.follow2 = c;
  int32_t other;  // the node holding the opposite handle
  int32_t far;    // the far end of a straight segment on the other side
  if (part == 2) {
    other = around.OutHandleNode(c);
    far = other < 0 ? around.LineEnd(c) : -1;
    d.nextIndex = other;
    if (other >= 0) d.length2 = Length(d.origC, pt.At(other, 1));
  } else {
    other = around.InHandleNode(pivot);
    far = other < 0 ? around.LineStart(pivot) : -1;
    d.prevIndex = other;
    if (other >= 0) d.length1 = Length(d.origC, pt.At(other, 2));
  }
  // The opposite handle's node is noted twice: as prevIndex or nextIndex, which the DragFollow
  // functions read, and here as follow3 or follow4.
  if (other >= 0) (part == 2 ? d.follow4 : d.follow3) = other;
  if (!pt.Smooth(pivot)) return 1;
  if (other >= 0) {
    if (options & 2) {
      // With option 2 the handle keeps its direction: it is projected onto the line through the
      // pivot and its position at the grab.
      d.tangent1 = Unit(d.origC, d.origA);
      return part == 2 ? 38 : 37;
    }
    if (part == 2) return options & 1 ? 28 : 23;
    return options & 1 ? 27 : 24;
  }
  if (far >= 0) {
    // A smooth node next to a straight segment lets its handle move along that segment's line
    // alone. With the far end at (0,0), the pivot at (50,0) and the pointer at (80,30), the handle
    // lands on (80,0).
    d.tangent1 = Unit(pt.At(far, 0), d.origC);
    return 22;
  }
  return 1;
}

// The direction of a cubic's end: its control, or the other side of a smooth node, or the
// chord.
DPOINT EndTangent(PACKEDPOINT at, PACKEDPOINT control, PACKEDPOINT beyond, bool haveBeyond, PACKEDPOINT other) {
  // The result points from the end into the curve. A retracted control gives no direction, so the
  // line arriving from the other side of the node is carried on through it, and failing that the
  // chord is used.
  if (control != at) return Unit(at, control);
  if (haveBeyond && beyond != at) return Unit(beyond, at);
  return Unit(at, other);
}

int32_t PrepareCurveGrab(GLYPH& g, DRAGCONTEXT& d, int32_t i, double t) {
  const Around around{g, d.master};
  Points pt{g, d};
  const int32_t s = g.PreviousInContour(i);
  d.nodeIndex = i;
  d.prevIndex = s;
  d.node = g.GetNode(i);
  d.pointIndex = 1;
  d.curveGrab = 1;
  d.grabKind = 1;
  // The controls weigh 3ku and 3kt in the curve point at t, so factors 1 and 0 are the shifts that
  // move the point by one unit through the first or the second control alone. Factors 4 and 5
  // share the work in the ratio u to t. At t = 0.5, k is 0.25 and D is 0.375; both shared factors
  // are 1.333, and 0.375 * 1.333 * 2 = 1. t must lie strictly between 0 and 1, or the divisors
  // vanish.
  const double u = 1 - t, k = t * u, D = 3 * k * (1 - 2 * k);
  d.curveFactors[0] = 1 / (3 * t * k);
  d.curveFactors[1] = 1 / (3 * k * u);
  d.curveFactors[2] = u / t;
  d.curveFactors[3] = t / u;
  d.curveFactors[4] = u / D;
  d.curveFactors[5] = t / D;
  d.origA = pt.At(i, 1);
  d.origB = pt.At(i, 2);
  d.origC = pt.At(s, 0);
  d.origD = pt.At(i, 0);
  d.follow1 = s;
  d.follow2 = i;

  // Each end: 0 free, 1 smooth with a cubic beyond whose handle turns, 2 smooth and fixed.
  const int32_t beforeStart = around.InHandleNode(s), afterEnd = around.OutHandleNode(i);
  const int32_t lineBefore = beforeStart < 0 ? around.LineStart(s) : -1;
  const int32_t lineAfter = afterEnd < 0 ? around.LineEnd(i) : -1;
  auto endClass = [&](int32_t node, int32_t beyond) {
    if (!pt.Smooth(node)) return 0;
    return beyond >= 0 && around.TurnsHandles(node) ? 1 : 2;
  };
  const int32_t a = endClass(s, beforeStart), b = endClass(i, afterEnd);
  // What lies across each end: a cubic's handle first, else the far node of a straight segment.
  // With neither, the end itself is a placeholder that EndTangent is told to ignore.
  PACKEDPOINT beyondStart = beforeStart >= 0 ? pt.At(beforeStart, 2) : lineBefore >= 0 ? pt.At(lineBefore, 0) : d.origC;
  PACKEDPOINT beyondEnd = afterEnd >= 0 ? pt.At(afterEnd, 1) : lineAfter >= 0 ? pt.At(lineAfter, 0) : d.origD;
  d.tangent1 = EndTangent(d.origC, d.origA, beyondStart, beforeStart >= 0 || lineBefore >= 0, d.origB);
  d.tangent2 = EndTangent(d.origD, d.origB, beyondEnd, afterEnd >= 0 || lineAfter >= 0, d.origA);
  // Both tangents are unit vectors, so this is the sine of the angle between them: near 0 they are
  // parallel and Curve cannot resolve a movement along the two.
  d.determinant = Cross(d.tangent1, d.tangent2);
  // The row is the start's class and the column the end's. A free start with a turning end gives
  // 5, a fixed start with a free end gives 3.
  static constexpr int32_t kModes[3][3] = {{2, 5, 4}, {25, 9, 8}, {3, 6, 7}};
  const int32_t mode = kModes[a][b];
  if (a == 1) {
    d.follow3 = beforeStart;
    // Kept so that the handle beyond the start changes its direction but not its length while it
    // turns.
    d.length1 = Length(d.origC, pt.At(beforeStart, 2));
  }
  if (b == 1) {
    d.follow4 = afterEnd;
    d.length2 = Length(d.origD, pt.At(afterEnd, 1));
  }
  if (mode == 7) {
    d.length1 = (ToDPoint(d.origA) - ToDPoint(d.origC)).Dot(d.tangent1);
    d.length2 = (ToDPoint(d.origB) - ToDPoint(d.origD)).Dot(d.tangent2);
  }
  return mode;
}

}  // namespace

int32_t GLYPH::PrepareDrag(const MASTERVIEW& view, int32_t i, int32_t part, double t, PACKEDPOINT grab,
                           int32_t options) {
  if (view.master < 0 || view.master >= masters || i < 0 || i >= nodeCount) return 0;
  if (!drag) drag = std::make_unique<DRAGCONTEXT>();
  DRAGCONTEXT& d = *drag;
  // The context object is reused from one drag to the next, so every field is reset to keep old
  // neighbours and lengths from leaking into this one.
  d = DRAGCONTEXT{};
  d.glyph = this;
  d.masters = masters;
  d.master = view.master;
  d.options = static_cast<int16_t>(options);
  if (view.placement) d.placement = *view.placement;
  d.grabPoint = grab;
  // The distance at which a placed point counts as lying on another: 0 with exact snapping,
  // otherwise 1, or 2 if bit 8 of the options is set.
  d.snapTolerance = DragSnapsExactly() ? 0 : 1 + ((options >> 8) & 1);
  BuildIndex();

  // Any t other than 1.0 means a point on the segment that ends at node i. Exactly 1.0 means a
  // node or a handle, and then `part` picks which.
  if (t != 1.0) {
    const int32_t s = PreviousInContour(i);
    const uint8_t kind = NODE::Kind(GetNode(i));
    if (options & 4) {
      d.nodeIndex = i;
      d.prevIndex = s;
      d.node = GetNode(i);
      d.grabKind = kind == NODE_CURVE ? 2 : 0;
      d.mode = 29;
      return d.mode;
    }
    if (kind != NODE_CURVE) {
      const bool end = t >= 0.5;
      d.lineGrab = 1;
      // The nearer end moves, scaled up so that the grabbed point keeps up with the pointer. At t
      // = 0.75 the factor is 1.333: a pointer shift of 30 moves the end by 40, and three quarters
      // of that is 30 again. Taking the nearer end keeps the factor at 2 or less.
      d.lineFactor = end ? 1 / t : 1 / (1 - t);
      d.mode = PrepareNodeGrab(*this, d, end ? i : s, options & ~2);
      d.grabKind = 0;
      return d.mode;
    }
    if (t <= 0.07 || t >= 0.93) {
      d.handleOffset = 1;
      d.mode = PrepareNodeGrab(*this, d, t <= 0.07 ? s : i, options & ~2);
      // The gap from the pointer to the node, added again on each placement so that the node does
      // not jump to the pointer. It needs the origA that PrepareNodeGrab has just set.
      d.origB = Delta(grab, d.origA);
      d.grabKind = 2;
      return d.mode;
    }
    d.mode = PrepareCurveGrab(*this, d, i, t);
    return d.mode;
  }
  if (part == 0) {
    d.mode = PrepareNodeGrab(*this, d, i, options);
  } else if ((part == 1 || part == 2) && NODE::Kind(GetNode(i)) == NODE_CURVE) {
    d.mode = PrepareHandleGrab(*this, d, i, part, options);
  } else {
    d.mode = 0;
  }
  return d.mode;
}

// ---- handlers ----

PACKEDPOINT DragPlace(DRAGCONTEXT& d, PACKEDPOINT position) {
  // The result can differ from the pointer, so callers that go on to move handles must work from
  // the returned point. A line grab scales the pointer's shift since the grab, and a grab near a
  // curve's end adds the stored gap.
  PACKEDPOINT placed = position;
  if (d.lineGrab) {
    const DPOINT offset = ToDPoint(position) - ToDPoint(d.grabPoint);
    placed = RoundPointPacked(ToDPoint(d.origA) + offset * d.lineFactor);
  } else if (d.handleOffset) {
    placed = {Wrap16(position.x + d.origB.x), Wrap16(position.y + d.origB.y)};
  }
  Points{*d.glyph, d}.Set(d.nodeIndex, d.pointIndex, placed);
  d.node = d.glyph->GetNode(d.nodeIndex);
  return placed;
}

void DragFollowFirst(DRAGCONTEXT& d) {
  Points pt{*d.glyph, d};
  if (pt.Kind(d.prevIndex) != NODE_CURVE) return;
  // Reads the handle back from the outline, so it has to be placed before this runs.
  const PACKEDPOINT pivot = pt.At(d.prevIndex, 0), placed = pt.At(d.nodeIndex, 1);
  // A handle drawn right onto its pivot has no direction, and the opposite one then stays where it
  // was.
  if (placed != pivot) pt.Set(d.prevIndex, 2, Opposite(pivot, placed, d.length1));
}

void DragFollowSecond(DRAGCONTEXT& d) {
  Points pt{*d.glyph, d};
  if (pt.Kind(d.nextIndex) != NODE_CURVE) return;
  const PACKEDPOINT pivot = pt.At(d.nodeIndex, 0), placed = pt.At(d.nodeIndex, 2);
  if (placed != pivot) pt.Set(d.nextIndex, 1, Opposite(pivot, placed, d.length2));
}

void DragPlaceWithFollow(DRAGCONTEXT& d, PACKEDPOINT position) {
  DragPlace(d, position);
  Points pt{*d.glyph, d};
  if (d.pointIndex == 1 && pt.Kind(d.prevIndex) == NODE_CURVE)
    DragFollowFirst(d);
  else if (d.pointIndex == 2 && pt.Kind(d.nextIndex) == NODE_CURVE)
    DragFollowSecond(d);
}

void DragMirrorHandle(DRAGCONTEXT& d, PACKEDPOINT position) {
  GLYPH& g = *d.glyph;
  Points pt{g, d};
  const PACKEDPOINT placed = DragPlace(d, position);
  const bool allMasters = d.options & 0x2000;
  const bool second = d.pointIndex == 2;
  const int32_t pivotNode = second ? d.nodeIndex : g.PreviousInContour(d.nodeIndex);
  const int32_t other = second ? d.nextIndex : d.prevIndex;
  const int32_t otherPoint = second ? 1 : 2;
  const int32_t from = allMasters ? 0 : d.master, to = allMasters ? d.masters - 1 : d.master;
  // Close to the pivot the opposite handle is left alone, so it does not collapse onto the node
  // together with the dragged one.
  const bool mirror = !PointsNear(placed, pt.At(pivotNode, 0), d.snapTolerance) && pt.Valid(other);
  for (int32_t m = from; m <= to; ++m) {
    // With 0x2000 every master gets the same handle position, but each mirrors it about its own
    // pivot. For a pivot at (100,100) and a handle at (120,130) the opposite one goes to (80,70).
    NODE::SetPoint(g.GetNode(d.nodeIndex), d.masters, d.pointIndex, m, placed);
    if (!mirror) continue;
    const PACKEDPOINT pivot = NODE::Point(g.GetNode(pivotNode), d.masters, 0, m);
    NODE::SetPoint(g.GetNode(other), d.masters, otherPoint, m,
                   {Wrap16(2 * pivot.x - placed.x), Wrap16(2 * pivot.y - placed.y)});
  }
}

namespace {

// The pieces the node handlers are made of.
struct Handler {
  DRAGCONTEXT& d;
  Points pt;
  PACKEDPOINT placed{0, 0};
  PACKEDPOINT delta{0, 0};

  explicit Handler(DRAGCONTEXT& drag) : d(drag), pt{*drag.glyph, drag} {}

  // Must run before the other pieces, which read `placed` and `delta`. The shift is taken from
  // origA while Move adds it to the present position, so the handles must stand where they stood
  // when origA was read.
  void Place(PACKEDPOINT position) {
    placed = DragPlace(d, position);
    delta = Delta(d.origA, placed);
  }
  // The handle or off-curve point on the in side (node prevIndex) and on the out side.
  void MoveIn() const {
    if (pt.Valid(d.prevIndex)) pt.Move(d.prevIndex, NODE::IsOffCurve(pt.g.GetNode(d.prevIndex)) ? 0 : 2, delta);
  }
  void MoveOut() const {
    if (pt.Valid(d.nextIndex)) pt.Move(d.nextIndex, NODE::IsOffCurve(pt.g.GetNode(d.nextIndex)) ? 0 : 1, delta);
  }
  bool Near(PACKEDPOINT p) const { return PointsNear(placed, p, d.snapTolerance); }
  // 13: the smooth node before the in-line keeps its in-handle in line.
  void TurnBefore() const {
    if (!pt.Valid(d.follow3)) return;
    // On top of the neighbour there is no line to follow, so the handle moves along with the node
    // instead.
    if (Near(d.origC))
      pt.Move(d.follow3, 2, delta);
    else
      pt.Set(d.follow3, 2, Opposite(d.origC, placed, d.length2));
  }
  // 18: the smooth node after the out-line keeps its out-handle in line.
  void TurnAfter() const {
    // Unlike TurnBefore, this leaves the handle untouched when the node comes to lie on its
    // neighbour.
    if (pt.Valid(d.follow4) && !Near(d.origD)) pt.Set(d.follow4, 1, Opposite(d.origD, placed, d.length1));
  }
  // 15: the node's out-handle stays in line with the in-line.
  void OutInLine() const {
    if (!pt.Valid(d.nextIndex)) return;
    if (Near(d.origC))
      pt.Move(d.nextIndex, 1, delta);
    else
      pt.Set(d.nextIndex, 1, Opposite(placed, d.origC, d.length1));
  }
  // 17: the node's in-handle stays in line with the out-line.
  void InInLine() const {
    if (Near(d.origD))
      pt.Move(d.nodeIndex, 2, delta);
    else
      pt.Set(d.nodeIndex, 2, Opposite(placed, d.origD, d.length2));
  }

  // A point of a cubic grabbed between its ends.
  void Curve(int32_t mode, PACKEDPOINT position) const {
    // The shift is counted from the grab and applied to the controls as they were then, so
    // repeated calls do not add up.
    const DPOINT v = ToDPoint(position) - ToDPoint(d.grabPoint);
    const double* f = d.curveFactors;
    const DPOINT a = ToDPoint(d.origA), b = ToDPoint(d.origB);
    DPOINT c1, c2;
    const bool startFixed = mode == 3 || mode == 6, endFixed = mode == 4 || mode == 8;
    if (mode == 7) {
      // Nearly parallel tangents would make the division by the determinant throw the controls far
      // away. Each control then takes the part of the shift along its own tangent.
      if (std::fabs(d.determinant) <= 0.08) {
        c1 = a + d.tangent1 * (v.Dot(d.tangent1) * f[4]);
        c2 = b + d.tangent2 * (v.Dot(d.tangent2) * f[5]);
      } else {
        // Splits the shift into a part along each tangent and scales each by its control's inverse
        // weight. With tangents (0,1) and (1,0) the determinant is -1, and a shift of (6,3) splits
        // into 3 and 6. At t = 0.5 the controls move by 8 and 16, which carries the grabbed point
        // by exactly (6,3).
        c1 = a + d.tangent1 * (Cross(v, d.tangent2) / d.determinant * f[1]);
        c2 = b + d.tangent2 * (Cross(d.tangent1, v) / d.determinant * f[0]);
      }
    } else if (startFixed) {
      // The fixed end's control may move only along its tangent, so the other control takes the
      // remainder. The two parts add up to the full shift of the grabbed point. The branch for a
      // fixed end does the same with the sides swapped.
      const DPOINT along = d.tangent1 * v.Dot(d.tangent1);
      c1 = a + along * f[1];
      c2 = b + (v - along) * f[0];
    } else if (endFixed) {
      const DPOINT along = d.tangent2 * v.Dot(d.tangent2);
      c2 = b + along * f[0];
      c1 = a + (v - along) * f[1];
    } else {
      c1 = a + v * f[4];
      c2 = b + v * f[5];
    }
    const PACKEDPOINT p1 = RoundPointPacked(c1), p2 = RoundPointPacked(c2);
    pt.Set(d.nodeIndex, 1, p1);
    pt.Set(d.nodeIndex, 2, p2);
    const bool turnStart = mode == 25 || mode == 9 || mode == 8, turnEnd = mode == 5 || mode == 9 || mode == 6;
    // Turned after the controls are rounded, so that the handle beyond lines up with the point
    // really stored.
    if (turnStart && pt.Valid(d.follow3) && p1 != d.origC) pt.Set(d.follow3, 2, Opposite(d.origC, p1, d.length1));
    if (turnEnd && pt.Valid(d.follow4) && p2 != d.origD) pt.Set(d.follow4, 1, Opposite(d.origD, p2, d.length2));
  }

  // The node on the circle through its neighbours, its handles on the tangent there.
  void Arc(PACKEDPOINT position, bool resetNeighbours) {
    Place(position);
    const DPOINT p = ToDPoint(d.origC), g = ToDPoint(placed), n = ToDPoint(d.origD);
    // Twice the cross product of the three points' differences. Near zero they lie on a line and
    // no circle exists, so the tangent follows the line from one neighbour to the other.
    const double cross2 = 2 * (p.x * (g.y - n.y) + g.x * (n.y - p.y) + n.x * (p.y - g.y));
    DPOINT tangent;
    if (std::fabs(cross2) < 0.001) {
      tangent = NormalizeVector(n - p);
    } else {
      const double pp = p.Dot(p), gg = g.Dot(g), nn = n.Dot(n);
      const DPOINT centre = {(pp * (g.y - n.y) + gg * (n.y - p.y) + nn * (p.y - g.y)) / cross2,
                             (pp * (n.x - g.x) + gg * (p.x - n.x) + nn * (g.x - p.x)) / cross2};
      const DPOINT radius = g - centre;
      tangent = NormalizeVector({-radius.y, radius.x});
      // A radius has two perpendiculars; the one that runs from the previous node towards the next
      // is wanted, or the handles would swap sides.
      if (tangent.Dot(n - p) < 0) tangent = tangent * -1.0;
    }
    // Each handle takes its length from its own chord. On a quarter circle of radius 100 the chord
    // is 141.4 and the handle 55.2, close to the usual 55.23 for such an arc.
    const double before = (g - p).Distance({0, 0}) * 0.39, after = (n - g).Distance({0, 0}) * 0.39;
    pt.Set(d.prevIndex, 2, RoundPointPacked(g - tangent * before));
    pt.Set(d.nextIndex, 1, RoundPointPacked(g + tangent * after));
    if (d.mode == 36) pt.Set(d.prevIndex, 0, placed);  // the last node shares the start
    if (!resetNeighbours) return;
    // The neighbours' handles keep the directions taken at the grab and get the same lengths as
    // the node's own.
    pt.Set(d.prevIndex, 1, RoundPointPacked(p + d.tangent1 * before));
    pt.Set(d.nextIndex, 2, RoundPointPacked(n + d.tangent2 * after));
  }

  // Along tangent1 from origC, clamped to 0 .. length2.
  PACKEDPOINT Slide(PACKEDPOINT position) const {
    // On a rail from (0,0) to (100,0) a pointer at (130,20) gives (100,0). The clamp keeps the
    // node from passing either handle.
    const double along = std::clamp((ToDPoint(position) - ToDPoint(d.origC)).Dot(d.tangent1), 0.0, std::max(d.length2, 0.0));
    return RoundPointPacked(ToDPoint(d.origC) + d.tangent1 * along);
  }
  PACKEDPOINT Project(PACKEDPOINT position) const {
    // There is no clamp here, so a handle may travel through its pivot and out on the other side.
    const double along = (ToDPoint(position) - ToDPoint(d.origC)).Dot(d.tangent1);
    return RoundPointPacked(ToDPoint(d.origC) + d.tangent1 * along);
  }
};

}  // namespace

// `position` is also an output: the sliding and projecting modes write back the point they used,
// while the others leave the caller's value as it was. An unprepared context, without a glyph or
// with a node out of range, is ignored.
void DragHandle(DRAGCONTEXT& d, int32_t mode, PACKEDPOINT* position) {
  if (!d.glyph || d.nodeIndex < 0 || d.nodeIndex >= d.glyph->NodeCount()) return;
  Handler h(d);
  switch (mode) {
    case 1:
      DragPlace(d, *position);
      return;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 25:
      h.Curve(mode, *position);
      return;
    case 10: case 31: case 33:
      h.Place(*position);
      h.MoveIn();
      h.MoveOut();
      return;
    case 11:
      h.Place(*position);
      h.MoveIn();
      return;
    case 12:
      h.Place(*position);
      h.MoveOut();
      return;
    case 13:
      h.Place(*position);
      h.TurnBefore();
      return;
    case 14:
      h.Place(*position);
      h.MoveOut();
      h.TurnBefore();
      return;
    case 15:
      h.Place(*position);
      h.OutInLine();
      return;
    case 16:
      h.Place(*position);
      h.OutInLine();
      h.TurnBefore();
      return;
    case 17:
      h.Place(*position);
      h.InInLine();
      return;
    case 18:
      h.Place(*position);
      h.TurnAfter();
      return;
    case 19:
      h.Place(*position);
      h.MoveIn();
      h.TurnAfter();
      return;
    case 20:
      h.Place(*position);
      h.TurnAfter();
      h.TurnBefore();
      return;
    case 21:
      h.Place(*position);
      h.TurnAfter();
      h.InInLine();
      return;
    case 22:
    case 37:
    case 38:
      *position = h.Project(*position);
      // The position is already final, so it is stored directly and not passed through DragPlace.
      h.pt.Set(d.nodeIndex, d.pointIndex, *position);
      if (mode == 37 && DragFollowsHandles()) DragFollowFirst(d);
      if (mode == 38 && DragFollowsHandles()) DragFollowSecond(d);
      return;
    case 23:
    case 28:
      DragPlace(d, *position);
      DragFollowSecond(d);
      return;
    case 24:
    case 27:
      DragPlace(d, *position);
      DragFollowFirst(d);
      return;
    case 26:
    case 35:
      *position = h.Slide(*position);
      h.pt.Set(d.nodeIndex, 0, *position);
      // The closed curve's last node shares the start point and must move with it, or a gap would
      // open.
      if (mode == 35) h.pt.Set(d.prevIndex, 0, *position);
      return;
    case 30:
    case 34:
    case 36:
      h.Arc(*position, mode == 34 || (mode == 36 && (d.options & 4)));
      return;
    case 32:
      h.Place(*position);
      h.MoveIn();
      h.MoveOut();
      // MoveIn shifts just the last cubic's control; its end point must follow the start by the
      // same amount to keep the contour closed.
      h.pt.Move(d.prevIndex, 0, h.delta);
      return;
    default:
      return;
  }
}
