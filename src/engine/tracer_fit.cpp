// The tracer's last stage: runs of edges joined at smooth points become quadratic or cubic
// curves where a curve stays within the curve-fit distance of the run's points; the contour's
// points go to the output list, outer contours reversed.
#include "engine/tracer.h"

#include <cmath>

namespace {

// FindRunEnd steps on at most 50 times, so a run has at most 51 edges and fits the arrays of Run.
// Raising one bound without the other would let Collect stop short of the run's last edge.
constexpr int32_t kMaxRunEdges = 51;

double Cross(const DPOINT& u, const DPOINT& v) { return u.x * v.y - u.y * v.x; }
double Length(const DPOINT& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
double Distance(const DPOINT& a, const DPOINT& b) { return Length(a - b); }

// Distance of m from the line through p and q (from p when they coincide).
double DistanceFromLine(const DPOINT& m, const DPOINT& p, const DPOINT& q) {
  const double len = Distance(p, q);
  return len > 0 ? std::fabs(Cross(q - p, m - p)) / len : Distance(m, p);
}

// Control points are rounded before a fit is measured, so the distances hold for the curve as the
// records store it in floats.
DPOINT AsFloats(const DPOINT& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The edges of a run with the chord-length parameter of each interior point: interior point k
// (0-based) is the end of edge k.
struct Run {
  EDGE* edges[kMaxRunEdges];
  double u[kMaxRunEdges];
  int32_t n = 0;

  // False when the run has no length to measure along.
  bool Collect(EDGE* first, EDGE* last) {
    // n is not reset here, so a Run is collected once. Edges of lengths 3, 1 and 4 give sums 3, 4
    // and 8, and so parameters 0.375, 0.5 and 1; the last belongs to the run's end, which Interior
    // leaves out.
    double total = 0;
    for (EDGE* e = first; n < kMaxRunEdges; e = e->Next()) {
      edges[n++] = e;
      total += e->length;
      u[n - 1] = total;
      if (e == last || !e->Next()) break;
    }
    if (!(total > 0)) return false;
    for (int32_t k = 0; k < n; ++k) u[k] /= total;
    return true;
  }
  int32_t Interior() const { return n - 1; }
  DPOINT Point(int32_t k) const { return edges[k]->end->Pos(); }
};

}  // namespace

// Puts one record on the output list. Without a previous record it goes to the end of the list,
// which begins a contour. After that a hole goes on appending, while an outer contour inserts each
// record before the one made last: A, B, C come out as C, B, A.
RECORD* TRACER::OutputAt(double x, double y, int32_t type, RECORD* previous) {
  RECORD* r = NewRecord();
  r->x = static_cast<float>(x);
  r->y = static_cast<float>(y);
  r->type = (type == 5 || type > 40) ? kPointSmooth : type;
  if (previous && !hole)
    r->InsertBefore(previous);
  else
    output.Append(r);
  return r;
}

RECORD* TRACER::OutputPoint(const RECORD* source, RECORD* previous) {
  return OutputAt(source->x, source->y, source->type, previous);
}

// Goes on from e to the last edge that one curve may cover. The straight test looks at the edge
// already reached, so a straight edge can end a run but not lie inside it. With stop given, the
// run ends at that point at the latest, which is how Output shortens it.
EDGE* TRACER::FindRunEnd(EDGE* e, const RECORD* stop) const {
  for (int32_t i = 0; i < kMaxRunEdges - 1; ++i) {
    EDGE* next = e->Next();
    if (!next || e->end->type != kPointSmooth || e->kind == kEdgeStraight || e->end == stop) break;
    e = next;
  }
  return e;
}

void TRACER::Output() {
  // Turns the list until it begins at a point that is not smooth, so that no run is cut by the end
  // of the list. The count bounds the turning where every point is smooth.
  for (int32_t i = 0; i < pointCount; ++i) {
    EDGE* first = edges.First();
    if (!first || first->start->type != kPointSmooth) break;
    first->Unlink();
    edges.Append(first);
  }
  EDGE* e = edges.First();
  if (!e) return;
  RECORD* last = OutputPoint(e->start, nullptr);
  // The start mark belongs on the contour's first record in the list: for a hole that is the first
  // one made, for an outer contour, being reversed, the last.
  if (hole) last->type = kPointStart;
  while (e) {
    EDGE* l = FindRunEnd(e, nullptr);
    RECORD* c1 = nullptr;
    RECORD* c2 = nullptr;
    if (mode != kTraceLines && !(l == e && e->kind == kEdgeStraight)) {
      for (;;) {
        // Cleared for each try, since a fit can fail before it measures any point.
        RECORD* worst = nullptr;
        const bool fits =
            mode == kTraceQuadratic ? FitQuadratic(e, l, &c1, &worst) : FitCubic(e, l, &c1, &c2, &worst);
        if (fits || l == e) break;
        // Shorten the run, at its worst point when one was found; always by one edge at least.
        EDGE* shorter = worst ? FindRunEnd(e, worst) : l->Prev();
        // With a run of five edges and the worst point at the end of the second, the next try
        // covers the first two. The run loses an edge on every pass, so the loop ends at a single
        // edge at the latest.
        l = shorter && shorter != l ? shorter : l->Prev();
      }
    }
    for (RECORD* c : {c1, c2}) {
      if (!c) continue;
      // OutputPoint copies the control into a record of its own, so the fitted one is deleted
      // afterwards.
      last = OutputPoint(c, last);
      DeleteRecord(c);
    }
    last = OutputPoint(l->end, last);
    e = l->Next();
  }
  if (!hole) last->type = kPointStart;
}

// The control point is where the tangents at the two ends meet, so the only thing left to test is
// the distance of the interior points. A failure before the measuring leaves worst unset, and
// Output then drops just the last edge.
bool TRACER::FitQuadratic(EDGE* first, EDGE* last, RECORD** control, RECORD** worst) {
  const DPOINT p = first->start->Pos(), q = last->end->Pos();
  auto make = [&](const DPOINT& c) {
    RECORD* r = NewRecord();
    r->x = static_cast<float>(c.x);
    r->y = static_cast<float>(c.y);
    r->type = kPointControl;
    *control = r;
  };
  // A single edge is taken without a test, its control a whole handle from the start.
  if (first == last) {
    make(p + first->handle0);
    return true;
  }
  const DPOINT d0 = first->handle0, d1 = last->handle1 * -1.0, dd = q - p;
  const double den = Cross(d0, d1);
  if (std::fabs(den) < 0.001) return false;
  // Solves dd = s d0 + t d1. From (0,0) to (4,0) with handles (1,1) and (-1,1), den is -2, s and t
  // are both 2, and the control is (2,2). A negative s or t would put the control behind an end,
  // against its handle.
  const double s = Cross(dd, d1) / den, t = Cross(d0, dd) / den;
  if (s < 0 || t < 0) return false;
  const DPOINT c = AsFloats(p + d0 * s);
  Run run;
  if (!run.Collect(first, last)) return false;
  double largest = 0;
  for (int32_t k = 0; k < run.Interior(); ++k) {
    const double u = run.u[k];
    const DPOINT b = p * ((1 - u) * (1 - u)) + c * (2 * u * (1 - u)) + q * (u * u);
    // Measured at the point's own parameter, not at the nearest place on the curve, so the
    // distance can come out too large but not too small.
    const double d = Distance(run.Point(k), b);
    if (d > largest) {
      largest = d;
      *worst = run.edges[k]->end;
    }
  }
  if (largest < curveFit) {
    make(c);
    return true;
  }
  return false;
}

// Keeps both end tangents and finds by least squares how far along each handle its control lies
// (alpha and beta). Between tries the parameters move towards the curve just found, and the
// lengths are solved again.
bool TRACER::FitCubic(EDGE* first, EDGE* last, RECORD** c1, RECORD** c2, RECORD** worst) {
  if (first == last) {
    // The result is true even when no controls were made: both stay null and Output writes a plain
    // line to the edge's end.
    CubicForEdge(first, c1, c2);
    return true;
  }
  const DPOINT p = first->start->Pos(), q = last->end->Pos();
  const DPOINT d0 = first->handle0, d1 = last->handle1, dd = q - p;
  Run run;
  if (!run.Collect(first, last)) return false;
  const int32_t m = run.Interior();
  for (int32_t attempt = 0; attempt < 4; ++attempt) {
    *worst = nullptr;
    // The sums of the normal equations for alpha and beta. t1 and t2 carry the part of the curve
    // fixed by its ends, dd times u * u * (3 - 2u), which is taken off the right-hand sides below.
    double s11 = 0, s22 = 0, s12 = 0, x1 = 0, x2 = 0, t1 = 0, t2 = 0;
    for (int32_t k = 0; k < m; ++k) {
      const double u = run.u[k], v = 1 - u;
      const double b1 = u * v * v, b2 = u * u * v;
      s11 += b1 * b1;
      s22 += b2 * b2;
      s12 += b1 * b2;
      const DPOINT rel = run.Point(k) - p;
      x1 += 3 * b1 * rel.Dot(d0);
      x2 += 3 * b2 * rel.Dot(d1);
      t1 += u * u * u * v * v * (3 - 2 * u);
      t2 += u * u * u * u * v * (3 - 2 * u);
    }
    const double a11 = 9 * d0.Dot(d0) * s11, a22 = 9 * d1.Dot(d1) * s22, a12 = 9 * d0.Dot(d1) * s12;
    x1 -= 3 * dd.Dot(d0) * t1;
    x2 -= 3 * dd.Dot(d1) * t2;
    const double det = a11 * a22 - a12 * a12;
    // Near nought the two lengths cannot be told apart, as with one interior point and parallel
    // handles. Written this way round, the test turns away a NaN as well.
    if (!(det >= 0.001)) return false;
    const double alpha = (x1 * a22 - x2 * a12) / det, beta = (x2 * a11 - x1 * a12) / det;
    if (alpha < 0 || beta < 0) return false;
    const DPOINT cc1 = AsFloats(p + d0 * alpha), cc2 = AsFloats(q + d1 * beta);
    // The three legs of the control polygon; they add up to dd, so the curve below gives p at 0
    // and q at 1.
    const DPOINT w1 = cc1 - p, w3 = q - cc2, w2 = dd - w1 - w3;
    auto curve = [&](double u) {
      const double v = 1 - u;
      return p + w1 * (1 - v * v * v) + w2 * (u * u * (3 - 2 * u)) + w3 * (u * u * u);
    };
    double largest = 0;
    for (int32_t k = 0; k < m; ++k) {
      const double d = Distance(run.Point(k), curve(run.u[k]));
      if (d > largest) {
        largest = d;
        *worst = run.edges[k]->end;
      }
    }
    if (largest < curveFit) {
      // The points fit; the middles of the edges must fit too.
      double middle = 0;
      for (int32_t j = 0; j < run.n; ++j) {
        // The edge's middle is compared with the curve half way between the parameters of its
        // ends. For the last edge the worst point is its start, because its end is the end of the
        // run and would not shorten it.
        const double ua = j == 0 ? 0.0 : run.u[j - 1], ub = j == run.n - 1 ? 1.0 : run.u[j];
        const EDGE* e = run.edges[j];
        const double d = Distance((e->start->Pos() + e->end->Pos()) * 0.5, curve((ua + ub) * 0.5));
        if (d > middle) {
          middle = d;
          *worst = j == run.n - 1 ? e->start : e->end;
        }
      }
      if (middle < curveFit) {
        RECORD* r1 = NewRecord();
        r1->x = static_cast<float>(cc1.x);
        r1->y = static_cast<float>(cc1.y);
        r1->type = kPointControl;
        *c1 = r1;
        RECORD* r2 = NewRecord();
        r2->x = static_cast<float>(cc2.x);
        r2->y = static_cast<float>(cc2.y);
        r2->type = kPointControl;
        *c2 = r2;
        return true;
      }
    }
    // Parameters moved after the fourth try would not be used; worst keeps that try's point for
    // Output.
    if (attempt == 3) break;
    // One Newton step of every parameter towards the curve.
    for (int32_t k = 0; k < m; ++k) {
      const double u = run.u[k];
      const DPOINT tangent = w1 * (3 * u * u - 6 * u + 3) + w2 * (6 * u * (1 - u)) + w3 * (3 * u * u);
      const double t2len = tangent.Dot(tangent);
      // Moves the parameter by the error's part along the tangent over the tangent's length. Where
      // the tangent vanishes there is no direction to move in, and the parameter stays.
      if (t2len > 0) run.u[k] = u + (run.Point(k) - curve(u)).Dot(tangent) / t2len;
    }
  }
  return false;
}

// Makes the controls of one edge at 0.3 of its handles. On false no new controls are left behind,
// and the caller draws a line.
bool TRACER::CubicForEdge(const EDGE* e, RECORD** c1, RECORD** c2) {
  const RECORD* p = e->start;
  const RECORD* q = e->end;
  if ((p->type == kPointCorner && q->type == kPointCorner) || e->kind == kEdgeStraight) return false;
  if (!*c1) *c1 = NewRecord();
  if (!*c2) *c2 = NewRecord();
  const DPOINT a = AsFloats(p->Pos() + e->handle0 * 0.3), b = AsFloats(q->Pos() + e->handle1 * 0.3);
  (*c1)->x = static_cast<float>(a.x);
  (*c1)->y = static_cast<float>(a.y);
  (*c1)->type = kPointControl;
  (*c2)->x = static_cast<float>(b.x);
  (*c2)->y = static_cast<float>(b.y);
  (*c2)->type = kPointControl;
  // The curve's point at parameter 0.5. The controls are kept only while it lies within tolerance
  // of the chord.
  const DPOINT mid = (p->Pos() + a * 3 + b * 3 + q->Pos()) * 0.125;
  if (DistanceFromLine(mid, p->Pos(), q->Pos()) <= tolerance) return true;
  // The records go back and the pointers are cleared, since callers output and delete whatever is
  // not null.
  DeleteRecord(*c1);
  DeleteRecord(*c2);
  *c1 = *c2 = nullptr;
  return false;
}

// Draws a closed shape about a contour's single point, which must exist. The offsets are fixed
// units, not scaled by tolerance; the first place is repeated at the end to close it.
void TRACER::TraceDot() {
  const RECORD* p = points.First();
  const double x = p->x, y = p->y;
  struct Step {
    double dx, dy;
    int32_t type;
  };
  static constexpr Step kCubic[] = {{0, 1, kPointSmooth},  {1, 1, kPointControl},   {1, -1, kPointControl},
                                    {0, -1, kPointSmooth}, {-1, -1, kPointControl}, {-1, 1, kPointControl},
                                    {0, 1, kPointSmooth}};
  static constexpr Step kQuadratic[] = {{0, 1, kPointSmooth},
                                        {2, 0, kPointControl},
                                        {0, -1, kPointSmooth},
                                        {-2, 0, kPointControl},
                                        {0, 1, kPointSmooth}};
  const Step* steps = mode == kTraceCubic ? kCubic : kQuadratic;
  // Other modes have no steps, so nothing is output for the dot.
  const int32_t n = mode == kTraceCubic ? 7 : mode == kTraceQuadratic ? 5 : 0;
  RECORD* last = nullptr;
  RECORD* first = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    last = OutputAt(x + steps[i].dx, y + steps[i].dy, steps[i].type, last);
    if (!first) first = last;
  }
  if (!last) return;
  if (hole)
    first->type = kPointStart;
  else
    last->type = kPointStart;
}

void TRACER::TraceLens() {
  RECORD* p = points.First();
  RECORD* q = p->Next();
  // CubicForEdge refuses an edge between two corners, so both points become smooth before it is
  // called.
  p->type = q->type = kPointSmooth;
  const DPOINT m = (p->Pos() + q->Pos()) * 0.5;
  const DPOINT d = q->Pos() - p->Pos();
  const double len = Length(d);
  const DPOINT u = len > 0 ? d * (1.0 / len) : DPOINT{0, 0};
  // At right angles to the line, two tolerances out. A quadratic reaches half of that, one
  // tolerance; for a cubic the controls stand 0.6 out and the middle 0.75 of that, 0.45, which
  // passes the test in CubicForEdge. Points on one place give no direction, and the offset is
  // nought.
  const DPOINT o = DPOINT{-u.y, u.x} * (2 * tolerance);
  const DPOINT bulge[2] = {m + o, m - o};

  RECORD* last = OutputPoint(p, nullptr);
  if (hole) last->type = kPointStart;
  const RECORD* ends[2][2] = {{p, q}, {q, p}};
  for (int32_t half = 0; half < 2; ++half) {
    const RECORD* a = ends[half][0];
    const RECORD* b = ends[half][1];
    if (mode == kTraceQuadratic) {
      last = OutputAt(bulge[half].x, bulge[half].y, kPointControl, last);
    } else if (mode == kTraceCubic) {
      // A temporary edge lets CubicForEdge place the controls; both handles point at the bulge. It
      // is deleted at once, as the controls are records of their own.
      EDGE* e = NewEdge();
      e->start = const_cast<RECORD*>(a);
      e->end = const_cast<RECORD*>(b);
      e->handle0 = bulge[half] - a->Pos();
      e->handle1 = bulge[half] - b->Pos();
      e->UpdateLength();
      RECORD* c1 = nullptr;
      RECORD* c2 = nullptr;
      CubicForEdge(e, &c1, &c2);
      edges_.Delete(e);
      for (RECORD* c : {c1, c2}) {
        if (!c) continue;
        last = OutputPoint(c, last);
        DeleteRecord(c);
      }
    }
    last = OutputPoint(b, last);
  }
  if (!hole) last->type = kPointStart;
}
