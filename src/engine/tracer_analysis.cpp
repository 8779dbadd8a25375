// The tracer's second stage: removing redundant points, typing the points of a contour,
// building its edges with tangent handles, restoring cut corners, straightening near-axis
// lines and inserting extreme points.
#include "engine/tracer.h"

#include <algorithm>
#include <cmath>

namespace {

// Positive when v turns counter-clockwise from u with y pointing up, zero when they are parallel.
// ClassifySegment compares these signs to tell one turn direction from the other.
double Cross(const DPOINT& u, const DPOINT& v) { return u.x * v.y - u.y * v.x; }
double Length(const DPOINT& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

bool Diagonal(const DPOINT& v) { return std::fabs(v.x) > 0.001 && std::fabs(v.y) > 0.001; }
bool SameQuadrant(const DPOINT& a, const DPOINT& b) { return a.x * b.x > 0 && a.y * b.y > 0; }

// A slight bend between two diagonal vectors pointing into one quadrant.
bool SlightBend(const DPOINT& a, const DPOINT& b, double sinLimit) {
  // The positive dot product also rules out zero vectors, so the division below has a non-zero
  // denominator. Near-axis vectors fail Diagonal, so a bend beside a horizontal or vertical side
  // is not called slight.
  if (!(a.Dot(b) > 0) || !SameQuadrant(a, b) || !Diagonal(a) || !Diagonal(b)) return false;
  return std::fabs(Cross(a, b)) / (Length(a) * Length(b)) < sinLimit;
}

bool IsCornerOrTight(const RECORD* p) { return p->type == kPointCorner || p->type == kPointTight; }

// An extreme end's tangent lies along the axis.
void LevelAtExtreme(int32_t type, DPOINT& t) {
  if (type == kPointTop || type == kPointBottom)
    t.y = 0;
  else if (type == kPointRight || type == kPointLeft)
    t.x = 0;
}

// The x tests come first, so a point extreme in both directions gets a horizontal type: (2,3)
// between (0,0) and (1,1) is kPointRight, though it is also the highest. The comparisons are
// strict, so a neighbour level with p rules out that extreme.
int32_t ClassifyExtreme(const RECORD* p, const RECORD* prev, const RECORD* next) {
  if (p->x > prev->x && p->x > next->x) return kPointRight;
  if (p->x < prev->x && p->x < next->x) return kPointLeft;
  if (p->y > prev->y && p->y > next->y) return kPointTop;
  if (p->y < prev->y && p->y < next->y) return kPointBottom;
  return kPointSmooth;
}

}  // namespace

// The result carries direction but no fixed length. UpdateEdge therefore normalises it or uses it
// in formulas where its scale cancels out.
DPOINT TRACER::SmoothTangent(const RECORD* p) const {
  const DPOINT prev = points.PrevWrap(p)->Pos();
  const DPOINT next = points.NextWrap(p)->Pos();
  const DPOINT a = p->Pos() - prev, b = next - p->Pos();
  const DPOINT chord = next - prev;
  const double a2 = a.Dot(a), b2 = b.Dot(b), c2 = chord.Dot(chord);
  // When two of the three points coincide the circle is undefined. The chord is returned instead
  // and may itself be zero, which callers must accept.
  if (!(a2 > 0 && b2 > 0 && c2 > 0)) return chord;
  // The circle through the three points is tangent at p along a·|b|² + b·|a|²; it follows the
  // shape where the sides are long, but a vertex sits up to half a lattice step off the
  // boundary, which tilts the circle on a short side. There the chord is steadier.
  const DPOINT circle = a * b2 + b * a2;
  const double steady = 8 * tolerance, shorter2 = std::min(a2, b2);
  if (shorter2 >= steady * steady) return circle;
  const double r2 = circle.Dot(circle);
  if (!(r2 > 0)) return chord;
  // The weight grows with the shorter side and reaches 1 at the steady length, so the tangent
  // doesn't jump there. With tolerance 0.5, steady is 4, and a shorter side of 1 gives a quarter
  // circle and three quarters chord.
  const double w = std::sqrt(shorter2) / steady;
  return circle * (w / std::sqrt(r2)) + chord * ((1 - w) / std::sqrt(c2));
}

// Measures how far the handles pull the edge off its chord. d0 and d1 are the handles' offsets
// from the chord, taken with opposite sign conventions, and g is the parameter where they are
// weighed. Handles both standing 1 off on the same side give g = 0.5 and a result of 0.25.
double EDGE::Deviation() const {
  if (!(length > 0)) return 0;
  const DPOINT u = (end->Pos() - start->Pos()) * (1.0 / length);
  const double d0 = u.y * handle0.x - u.x * handle0.y;
  const double d1 = u.x * handle1.y - u.y * handle1.x;
  if (d1 == 0) return 0;  // the end handle runs along the chord: taken as straight
  const double g = -d0 / (2 * d1);
  return std::fabs(d0 * g * (g * (1 - g) + 1) + d1 * g * g * (2 - g));
}

// Returns 1 if p is redundant, 2 if q is, otherwise an inflection, an extreme kind or 0. The
// redundancy tests come first, so a negligible turn at one end is not mistaken for half of an
// inflection.
int32_t TRACER::ClassifySegment(const RECORD* p, const RECORD* q) const {
  const DPOINT a = p->Pos() - points.PrevWrap(p)->Pos();
  const DPOINT b = q->Pos() - p->Pos();
  const DPOINT c = points.NextWrap(q)->Pos() - q->Pos();
  const double ab = Cross(a, b), bc = Cross(b, c);
  // The dot product must be positive as well: a path that doubles back on itself is also parallel,
  // but its turning point is a real tip.
  if (std::fabs(ab) < 0.001 && a.Dot(b) > 0) return 1;
  if (std::fabs(bc) < 0.001 && b.Dot(c) > 0) return 2;
  if (SlightBend(a, b, sinStraighten)) return 1;
  if (SlightBend(b, c, sinStraighten)) return 2;
  if ((ab > 0 && bc < 0) || (ab < 0 && bc > 0)) return kEdgeInflection;
  if (p->type > kPointCorner || q->type > kPointCorner) {
    if (std::fabs(b.y) < 0.001) {
      // A level segment entered upwards and left downwards is a top: a = (1,1), b = (2,0), c =
      // (1,-1).
      if (a.y > 0 && c.y < 0) return kPointTop;
      if (a.y < 0 && c.y > 0) return kPointBottom;
    } else if (std::fabs(b.x) < 0.001) {
      if (a.x > 0 && c.x < 0) return kPointRight;
      if (a.x < 0 && c.x > 0) return kPointLeft;
    }
  }
  return 0;
}

// Classifying a segment looks at four points, so a removal can change the verdict on segments
// already passed. The walk therefore steps back before going on, or restarts at the head when
// there is nothing to step back to.
void TRACER::RemoveRedundantPoints() {
  RECORD* p = points.First();
  while (p) {
    RECORD* q = points.NextWrap(p);
    const int32_t k = ClassifySegment(p, q);
    if (k == 1) {
      // Both links must be read before RemovePoint, as p can't be used afterwards.
      RECORD* prev = p->Prev();
      RECORD* from = prev ? prev->Prev() : nullptr;
      RemovePoint(p);
      p = from ? from : points.First();
    } else if (k == 2) {
      RECORD* from = p->Prev();
      RemovePoint(q);
      p = from ? from : points.First();
    } else {
      p = p->Next();
    }
  }
}

void TRACER::ClassifyCorners() {
  for (RECORD* p = points.First(); p; p = p->Next()) {
    const RECORD* prev = points.PrevWrap(p);
    const RECORD* next = points.NextWrap(p);
    const DPOINT a = p->Pos() - prev->Pos();
    const DPOINT b = next->Pos() - p->Pos();
    p->type = kPointSmooth;
    const double la = Length(a), lb = Length(b);
    // A zero-length side gives a dot product of 0, so the cosine counts as 0 without dividing.
    const double cosine = la * lb == 0 ? a.Dot(b) : a.Dot(b) / (la * lb);
    if (cosine <= cornerCos) {
      p->type = kPointCorner;
      continue;
    }
    const double cr = std::fabs(Cross(a, b));
    if (cr > 0.001) {
      // Radius of the circle through the three points, and the sagitta of either chord.
      const double r = la * lb * Length(next->Pos() - prev->Pos()) / (2 * cr);
      // Two unit sides at a right angle give r = 0.707 and a sagitta of 0.207, which is tight for
      // a tolerance of 0.2. The radicand is clamped because rounding can push it below zero when a
      // side is nearly the diameter.
      const double sa = r - std::sqrt(std::fmax(0.0, r * r - la * la / 4));
      const double sb = r - std::sqrt(std::fmax(0.0, r * r - lb * lb / 4));
      if (sa > tolerance || sb > tolerance) p->type = kPointTight;
    }
  }
}

// Handles are offsets from their own end: handle0 from start, handle1 from end. Tangent a points
// into the edge from p and b points back into it from q, hence the -1 on the smooth tangent at q.
// Straight edges and edges between two corners return before their handles are touched.
void TRACER::UpdateEdge(EDGE* e) const {
  RECORD* p = e->start;
  RECORD* q = e->end;
  if ((p->type == kPointCorner && q->type == kPointCorner) || e->kind == kEdgeStraight) return;
  const DPOINT prev = points.PrevWrap(p)->Pos();
  const DPOINT next = points.NextWrap(q)->Pos();
  DPOINT a = p->type == kPointTight ? p->Pos() - prev : SmoothTangent(p);
  DPOINT b = q->type == kPointTight ? q->Pos() - next : SmoothTangent(q) * -1.0;
  const DPOINT d = q->Pos() - p->Pos();
  LevelAtExtreme(p->type, a);
  LevelAtExtreme(q->type, b);
  // A zero denominator comes from parallel or vanishing tangents: such an edge stays straight.
  e->handle0 = e->handle1 = {0, 0};
  if (e->kind == kEdgeInflection && p->type != kPointCorner && q->type != kPointCorner) {
    // An S-shaped edge has no common apex for its tangents, so each handle gets about a third of
    // the edge length instead.
    const double l = 0.33 * e->length;
    const double la = Length(a), lb = Length(b);
    if (la > 0) e->handle0 = a * (l / la);
    if (lb > 0) e->handle1 = b * (l / lb);
  } else if (q->type == kPointCorner) {
    // A corner has no tangent of its own, so the apex is placed on p's tangent, level with the
    // middle of the chord. For d = (4,0) and a = (1,1) the factor is 2, giving handle0 = (2,2) and
    // handle1 = (-2,2), which meet at one point.
    const double den = std::fabs(2 * a.Dot(d));
    if (den == 0) return;
    e->handle0 = a * (d.Dot(d) / den);
    e->handle1 = e->handle0 - d;
  } else if (p->type == kPointCorner) {
    const double den = std::fabs(2 * b.Dot(d));
    if (den == 0) return;
    e->handle1 = b * (d.Dot(d) / den);
    e->handle0 = e->handle1 + d;
  } else {
    // Both handles reach to the point where the two tangent lines cross.
    const double den = Cross(a, b);
    if (den == 0) return;
    e->handle0 = a * (Cross(d, b) / den);
    e->handle1 = e->handle0 - d;
  }
}

bool TRACER::SnapToAxis(EDGE* e) {
  RECORD* p = e->start;
  RECORD* q = e->end;
  // With the length at least three tolerances, the ends can't be close in both x and y, so at most
  // one axis qualifies below.
  if (cornerCos > 1.0 || 3 * tolerance > e->length || p->colour == q->colour) return false;
  const double lim = 1.05 * tolerance;
  if (std::fabs(double{p->x} - q->x) < lim) {
    const float m = static_cast<float>((double{p->x} + q->x) * 0.5);
    // An edge already on the axis has a mean equal to its coordinates and reports no change. With
    // tolerance 1, x values 10 and 11 both become 10.5.
    if (m != p->x && m != q->x) {
      p->x = q->x = m;
      return true;
    }
  }
  if (std::fabs(double{p->y} - q->y) < lim) {
    const float m = static_cast<float>((double{p->y} + q->y) * 0.5);
    if (m != p->y && m != q->y) {
      p->y = q->y = m;
      return true;
    }
  }
  return false;
}

// Needs the types set by ClassifyCorners. It creates one edge per point, then settles types and
// handles, since a change of type at one end alters the tangents there.
void TRACER::BuildEdges() {
  EDGE* previous = nullptr;
  for (RECORD* p = points.First(); p; p = p->Next()) {
    RECORD* q = points.NextWrap(p);
    EDGE* e = NewEdge();
    e->start = p;
    e->end = q;
    e->kind = kEdgeOrdinary;
    e->UpdateLength();
    if (IsCornerOrTight(p) && IsCornerOrTight(q)) {
      e->kind = kEdgeStraight;
      if (SnapToAxis(e)) {
        e->UpdateLength();
        // Snapping moves both ends, so the neighbouring edges' cached lengths go stale. On the
        // last point, q is the first point and the first edge is affected too.
        if (previous) previous->UpdateLength();
        if (q == points.First() && edges.First()) edges.First()->UpdateLength();
      }
    }
    edges.Append(e);
    previous = e;
  }

  for (RECORD* p = points.First(); p; p = p->Next())
    if (p->type == kPointTight && points.PrevWrap(p)->type == kPointSmooth &&
        points.NextWrap(p)->type == kPointSmooth)
      p->type = kPointCorner;

  for (EDGE* e = edges.First(); e; e = e->Next()) {
    if (e->kind == kEdgeStraight) {
      // Two straight edges in a row meet at a true corner, even if the point was tight.
      if (edges.PrevWrap(e)->kind == kEdgeStraight) e->start->type = kPointCorner;
      continue;
    }
    e->kind = ClassifySegment(e->start, e->end);
    if (e->kind == 2) {
      EDGE* next = edges.NextWrap(e);
      if (next != e) {
        // The redundant end is dropped by absorbing the following edge. The end pointer must be
        // moved on before the old record is deleted.
        RECORD* oldEnd = e->end;
        e->end = next->end;
        DeleteRecord(oldEnd);
        DeleteEdge(next);
        e->UpdateLength();
        e->kind = ClassifySegment(e->start, e->end);
      }
    }
    UpdateEdge(e);
    if (e->kind == kEdgeInflection) {
      if (e->start->type == kPointTight) e->start->type = kPointCorner;
      if (e->end->type == kPointTight) e->end->type = kPointCorner;
    } else if ((e->start->type == kPointTight || e->end->type == kPointTight) && e->Deviation() > tolerance) {
      if (e->start->type == kPointTight)
        e->start->type = kPointCorner;
      else
        e->end->type = kPointCorner;
    }
  }

  MergeChamfers();
  // Types and positions may have changed since the handles were computed, so they are derived
  // again.
  for (EDGE* e = edges.First(); e; e = e->Next())
    if (e->kind != kEdgeStraight) UpdateEdge(e);
}

void TRACER::MergeChamfers() {
  for (EDGE* e = edges.First(); e;) {
    // Taken before any merge, because e itself may be deleted.
    EDGE* next = e->Next();
    EDGE* before = edges.PrevWrap(e);
    EDGE* after = edges.NextWrap(e);
    if (before == e || after == e || before == after || before->kind != kEdgeStraight ||
        after->kind != kEdgeStraight || !(e->length > 0)) {
      e = next;
      continue;
    }
    const DPOINT a = before->start->Pos(), b = e->start->Pos(), c = e->end->Pos(), d = after->end->Pos();
    const DPOINT u = b - a, v = d - c, w = d - a;
    const double den = Cross(u, v);
    if (std::fabs(den) > 0.001) {
      // s and t say how far each straight line must be extended to the crossing; above 1 means
      // beyond its cut end. For (0,0), (9,0), (10,1), (10,10) both are 1.11, the crossing is
      // (10,0), and it lies 0.71 from the cut.
      const double s = Cross(w, v) / den;
      const double t = -Cross(w, u) / den;
      if (s > 1 && t > 1) {
        const float xx = static_cast<float>(a.x + s * u.x), xy = static_cast<float>(a.y + s * u.y);
        const DPOINT x{xx, xy};
        if (std::fabs(Cross(c - b, x - b)) / e->length < tolerance) {
          // The two straight lines meet within the tolerance of the cut: take the corner back.
          RECORD* corner = e->start;
          corner->x = xx;
          corner->y = xy;
          RECORD* cut = e->end;
          after->start = corner;
          DeleteRecord(cut);
          DeleteEdge(e);
          before->UpdateLength();
          after->UpdateLength();
        }
      }
    }
    e = next;
  }
}

// Corners keep their type, while tight points are overwritten as smooth or extreme.
void TRACER::MarkExtremes() {
  for (RECORD* p = points.First(); p; p = p->Next())
    if (p->type != kPointCorner) p->type = ClassifyExtreme(p, points.PrevWrap(p), points.NextWrap(p));
}

// Moves the shared point of two axis-parallel edges so that the curve can leave its outer end
// along the existing handle. The factor is the tangent of half the angle between edge and handle:
// a length of 4 at 45 degrees shifts m by about 1.66 along the other edge's line.
void TRACER::AdjustSharedPoint(EDGE* e1, EDGE* e2) {
  RECORD* p = e1->start;
  RECORD* m = e1->end;
  RECORD* n = e2->end;
  const DPOINT a = m->Pos() - p->Pos();
  const DPOINT b = m->Pos() - n->Pos();
  const double len1 = e1->length, len2 = e2->length;
  DPOINT shift{0, 0};
  if (p->type != kPointCorner && e1->kind != kEdgeStraight) {
    const double c1 = Cross(a, e1->handle0);
    if (c1 != 0 && len2 != 0)
      shift += b * ((Length(e1->handle0) * len1 - a.Dot(e1->handle0)) / c1 * len1 / len2);
    // The inner handle is laid along its own edge, vertical or horizontal.
    if (std::fabs(a.x) < 0.01)
      e1->handle1.x = 0;
    else
      e1->handle1.y = 0;
  }
  if (n->type != kPointCorner && e2->kind != kEdgeStraight) {
    const double c2 = -Cross(b, e2->handle1);
    if (c2 != 0 && len1 != 0)
      shift += a * ((Length(e2->handle1) * len2 - b.Dot(e2->handle1)) / c2 * len2 / len1);
    if (std::fabs(b.x) < 0.01)
      e2->handle0.x = 0;
    else
      e2->handle0.y = 0;
  }
  m->x = static_cast<float>(m->x + shift.x);
  m->y = static_cast<float>(m->y + shift.y);
  e1->UpdateLength();
  e2->UpdateLength();
  if (e1->kind != kEdgeStraight) e1->kind = kEdgeOrdinary;
  if (e2->kind != kEdgeStraight) e2->kind = kEdgeOrdinary;
}

// Evaluates the cubic at its halfway parameter with handles scaled by 0.3. Ends (0,0) and (4,0)
// with handles (2,2) and (-2,2) give (2,0.45). The new record isn't in the point list until
// SplitEdge links it.
RECORD* TRACER::CurveMidpoint(const EDGE* e) {
  if (e->kind == kEdgeStraight) return nullptr;
  const DPOINT p = e->start->Pos(), q = e->end->Pos();
  const DPOINT c1 = p + e->handle0 * 0.3, c2 = q + e->handle1 * 0.3;
  const DPOINT m = (p + c1 * 3 + c2 * 3 + q) * 0.125;
  RECORD* r = NewRecord();
  r->x = static_cast<float>(m.x);
  r->y = static_cast<float>(m.y);
  r->colour = e->start->colour;
  // Extreme kinds share their values with point types, so the midpoint of a top edge becomes a top
  // point.
  r->type = e->kind;
  return r;
}

void TRACER::SplitEdge(EDGE* e, RECORD* r) {
  EDGE* f = NewEdge();
  f->start = r;
  f->end = e->end;
  e->end = r;
  f->InsertAfter(e);
  // The point must be linked before UpdateEdge runs, because tangents are computed from list
  // neighbours.
  r->InsertAfter(e->start);
  e->UpdateLength();
  f->UpdateLength();
  UpdateEdge(e);
  UpdateEdge(f);
  if (r->type == kPointTop || r->type == kPointBottom) {
    e->handle1.y = 0;
    f->handle0.y = 0;
  } else if (r->type == kPointRight || r->type == kPointLeft) {
    e->handle1.x = 0;
    f->handle0.x = 0;
  }
}

void TRACER::InsertExtremes() {
  for (EDGE* e = edges.First(); e;) {
    // Read before splitting, so the new second half is not visited and split again.
    EDGE* following = e->Next();
    EDGE* n = edges.NextWrap(e);
    // Comes before the kind test, since the adjustment resets the kinds of both curved edges to
    // ordinary.
    if (n != e && e->IsAxisParallel() && n->IsAxisParallel()) AdjustSharedPoint(e, n);
    if (e->kind > 40)
      if (RECORD* mid = CurveMidpoint(e)) SplitEdge(e, mid);
    e = following;
  }
}
