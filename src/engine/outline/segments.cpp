/*
 * Tests a query point against points, straight segments and flattened curves, crosses two
 * segments, and solves quadratics. A HITRECORD carries the query through the tests: Init must come
 * first, the tests then store the nearest point, parameter and squared distance in it, and
 * TakeBetter merges two records by distance. Curve tests find the closest piece of an integer
 * polyline, turn its step number into a parameter and evaluate the exact curve there.
 */
#include "engine/outline/segments.h"

#include "engine/core/rects.h"
#include "foundation/numbers.h"

#include <cmath>
#include <cstdlib>

namespace {

DPOINT Lerp(const IPOINT& a, const IPOINT& b, double t) {
  return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

bool OutOfRange(int32_t v) { return v >= kSegmentCoordinateLimit || v <= -kSegmentCoordinateLimit; }

IRECT BoxOf(const ILINE& l) {
  IRECT r;
  r.Set(l.start, l.end);
  return r;
}

// Finds the nearest candidate of a step polyline; `at` evaluates the curve exactly.
template <typename At>
bool NearestOnPolyline(HITRECORD& hit, const STEPPOINT* pts, int32_t count, At at) {
  const double total = pts[count].step;
  double best = 2147483647.0, fraction = 0;
  int32_t bestIndex = -1, bestStep = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const STEPPOINT& s = pts[i - 1];
    const STEPPOINT& e = pts[i];
    // 64-bit: legs of coordinates near 2^21 square past 32 bits.
    const int64_t vx = int64_t{s.x} - e.x, vy = int64_t{s.y} - e.y;
    // Both vectors run from the piece's end e, so dot <= 0 puts the query past e and dot >= len
    // puts it before s.
    const int64_t wx = int64_t{hit.x} - e.x, wy = int64_t{hit.y} - e.y;
    const int64_t dot = vx * wx + vy * wy, len = vx * vx + vy * vy;
    double distance, back;
    // A corner is a candidate through the piece that ends at it, so the last piece offers none and
    // the polyline's final point stays out.
    if (dot <= 0 && i < count) {
      distance = double(wx * wx + wy * wy);
      back = 0;
    } else if (dot > 0 && dot < len) {
      // With s = (0, 0) at step 0, e = (10, 0) at step 4 and the query at (4, 3), dot is 60 and
      // len 100. The squared distance is 900 / 100 = 9 and back is 0.6 * 4 = 2.4, which puts the
      // foot at step 1.6.
      const double cross = double(vx * wy - vy * wx);
      distance = std::ceil(cross * cross / double(len) - 0.5);
      back = double(dot) / double(len) * (e.step - s.step);
    } else {
      continue;
    }
    if (distance < best) {
      best = distance;
      bestIndex = i - 1;
      bestStep = e.step;
      fraction = back;
    }
  }
  // Without a candidate the record stays as it was. Past this point it is filled in even when the
  // nearest point lies outside the tolerance and the result is false.
  if (bestIndex < 0) return false;
  hit.index = bestIndex;
  hit.t = total > 0 ? (bestStep - fraction) / total : 0;
  const DPOINT p = at(hit.t);
  hit.nearestX = p.x;
  hit.nearestY = p.y;
  hit.distanceSquared = best;
  return double(hit.toleranceSquared) >= best;
}

}  // namespace

void HITRECORD::Init(int32_t qx, int32_t qy, int32_t tol) {
  x = qx;
  y = qy;
  tolerance = tol;
  // The square is an int32, so the tolerance must stay within 46340 in magnitude.
  toleranceSquared = tol * tol;
  index = 0;
  nearestX = nearestY = 0;
  t = 0;
  distanceSquared = 0;
}

void HITRECORD::TakeBetter(const HITRECORD& other) {
  if (!(other.distanceSquared < distanceSquared)) return;
  index = other.index;
  nearestX = other.nearestX;
  nearestY = other.nearestY;
  t = other.t;
  distanceSquared = other.distanceSquared;
}

bool HITRECORD::TestPoint(const IPOINT& p) {
  ++index;
  nearestX = p.x;
  nearestY = p.y;
  t = 0;
  const double dx = double(p.x) - x, dy = double(p.y) - y;
  distanceSquared = dx * dx + dy * dy;
  return distanceSquared <= toleranceSquared;
}

bool HITRECORD::NearestOnSteps(const BEZIER& curve, const STEPPOINT* points, int32_t count) {
  return NearestOnPolyline(*this, points, count, [&](double u) { return curve.Evaluate(u); });
}

bool HITRECORD::NearestOnQuadSteps(const QBEZIER& quad, const STEPPOINT* points, int32_t count) {
  return NearestOnPolyline(*this, points, count, [&](double u) { return quad.Evaluate(u); });
}

DPOINT ILINE::PointAt(double t) const { return Lerp(start, end, t); }

double ILINE::XAt(double t) const { return (1 - t) * start.x + t * end.x; }

bool ILINE::XAtY(int32_t y, int32_t* x) const {
  if (y == start.y) {
    *x = start.x;
    return true;
  }
  if (y == end.y) {
    *x = end.x;
    return true;
  }
  if (start.y == end.y) return false;
  // Interpolating from the lower end makes the rounding independent of the segment's direction:
  // from (0, 0) to (10, 4), y = 1 gives 2.5, stored as 2.
  const IPOINT& lo = start.y < end.y ? start : end;
  const IPOINT& hi = start.y < end.y ? end : start;
  if (y < lo.y || y > hi.y) return false;
  *x = RoundToInt32(lo.x + NearestHalfDown((double(hi.x) - lo.x) * (double(y) - lo.y) / (double(hi.y) - lo.y)));
  return true;
}

double ILINE::Ratio(const IPOINT& p) const { return Ratio(ToDPoint(p)); }

// A ratio of distances is never negative, so it equals the parameter only for points on the ray
// from start through end.
double ILINE::Ratio(const DPOINT& p) const {
  const double lx = double(end.x) - start.x, ly = double(end.y) - start.y;
  const double length = lx * lx + ly * ly;
  if (length == 0) return 0;
  const double dx = p.x - start.x, dy = p.y - start.y;
  return std::sqrt((dx * dx + dy * dy) / length);
}

ILINE ILINE::SplitLeft(double t) const { return {start, RoundedPointAt(t)}; }
ILINE ILINE::SplitRight(double t) const { return {RoundedPointAt(t), end}; }
ILINE ILINE::Sub(double t1, double t2) const { return {RoundedPointAt(t1), RoundedPointAt(t2)}; }

bool ILINE::IsOutOfRange() const {
  return OutOfRange(start.x) || OutOfRange(start.y) || OutOfRange(end.x) || OutOfRange(end.y);
}

DPOINT ILINE::Normal() const { return NormalizeVector({double(end.y) - start.y, double(start.x) - end.x}); }

bool ILINE::HitTest(HITRECORD& hit) const {
  ++hit.index;
  double vx = double(end.x) - start.x, vy = double(end.y) - start.y;
  double wx = double(hit.x) - start.x, wy = double(hit.y) - start.y;
  double dot = wx * vx + wy * vy, length = vx * vx + vy * vy;
  // A zero-length segment fails here as well. This return changes only index, while a foot inside
  // the segment but too far away still overwrites the record.
  if (!(dot > 0 && dot < length)) return false;
  hit.t = dot / length;
  DPOINT foot = PointAt(hit.t);
  hit.nearestX = foot.x;
  hit.nearestY = foot.y;
  double dx = foot.x - hit.x, dy = foot.y - hit.y;
  hit.distanceSquared = dx * dx + dy * dy;
  return hit.distanceSquared <= hit.toleranceSquared;
}

bool ILINE::IntersectParams(const ILINE& other, double* t, double* u) const {
  if (IRECT::Intersection(BoxOf(*this), BoxOf(other)).IsEmpty()) return false;
  // 128-bit: differences of int32 coordinates multiply past 64 bits.
  using Wide = __int128;
  const Wide px = Wide{end.x} - start.x, py = Wide{end.y} - start.y;
  const Wide abx = Wide{other.start.x} - other.end.x, aby = Wide{other.start.y} - other.end.y;
  const Wide apx = Wide{other.start.x} - start.x, apy = Wide{other.start.y} - start.y;
  // Equates the two points by cross products. For (0, 0)-(10, 0) against (5, -5)-(5, 5), den is
  // 100 and both numerators are 50, so t = u = 0.5. Collinear segments give 0 even where they
  // overlap.
  const Wide den = abx * py - px * aby;
  if (den == 0) return false;
  const double uu = double(py * apx - apy * px) / double(den);
  const double tt = double(abx * apy - apx * aby) / double(den);
  if (!(uu >= 0 && uu <= 1 && tt >= 0 && tt <= 1)) return false;
  *t = tt;
  *u = uu;
  return true;
}

bool ILINE::IntersectPoint(const ILINE& other, DPOINT* point, double* t) const {
  double tt, uu;
  if (!IntersectParams(other, &tt, &uu)) return false;
  *point = {start.x + tt * (double(end.x) - start.x), start.y + tt * (double(end.y) - start.y)};
  if (t) *t = tt;
  return true;
}

IPOINT LinePointRounded(const ILINE& line, double t) { return RoundPoint(line.PointAt(t)); }
IPOINT CurvePointRounded(const BEZIER& curve, double t) { return RoundPoint(curve.Evaluate(t)); }
IPOINT QuadPointRounded(const QBEZIER& quad, double t) { return RoundPoint(quad.Evaluate(t)); }

int32_t SolveQuadratic(double a, double b, double c, double roots[2]) {
  roots[0] = roots[1] = 0;
  if (a != 0) {
    // f is the midpoint of the roots and d the square of half their distance, so the roots ascend
    // for either sign of a. Coefficients 1, -3, 2 give f = 1.5, d = 0.25 and roots 1 and 2.
    const double f = -b / (2 * a), d = f * f - c / a;
    if (d > 0) {
      const double r = std::sqrt(d);
      roots[0] = f - r;
      roots[1] = f + r;
      return 2;
    }
    if (d == 0) {
      roots[0] = f;
      return 1;
    }
    return 0;
  }
  if (b == 0) return 0;
  roots[0] = -c / b;
  return 1;
}

int32_t SolveQuadraticUnit(double a, double b, double c, double roots[2]) {
  int32_t n = SolveQuadratic(a, b, c, roots);
  auto inside = [](double v) { return v >= 0 && v <= 1; };
  // The upper root is dropped first, then the lower one is replaced by its neighbour: -0.5 and 0.5
  // become 0.5 with count 1. Slots at or past the count hold leftovers.
  if (n == 2 && !inside(roots[1])) n = 1;
  if (n >= 1 && !inside(roots[0])) {
    roots[0] = roots[1];
    --n;
  }
  return n;
}
