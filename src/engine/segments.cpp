/*
 * Computes points and normals at a parameter t on lines and on cubic and quadratic curves, and
 * tests how near a point lies to a line. The normals share one helper, so they turn the same way.
 * The cubic's straightness test runs the line's hit test on its chord, with a fresh record for
 * each control.
 */
#include "engine/segments.h"

#include <cstdlib>
#include <initializer_list>

namespace {

DPOINT Lerp(const IPOINT& a, const IPOINT& b, double t) {
  return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

DPOINT TurnedNormal(double dx, double dy) { return NormalizeVector({dy, -dx}); }

}  // namespace

void HITRECORD::Init(int32_t qx, int32_t qy, int32_t tol) {
  x = qx;
  y = qy;
  tolerance = tol;
  toleranceSquared = tol * tol;
  index = 0;
  nearestX = nearestY = 0;
  t = 0;
  distanceSquared = 0;
}

DPOINT ILINE::PointAt(double t) const { return Lerp(start, end, t); }

DPOINT ILINE::Normal() const { return TurnedNormal(double(end.x) - start.x, double(end.y) - start.y); }

bool ILINE::HitTest(HITRECORD& hit) const {
  ++hit.index;
  double vx = double(end.x) - start.x, vy = double(end.y) - start.y;
  double wx = double(hit.x) - start.x, wy = double(hit.y) - start.y;
  double dot = wx * vx + wy * vy, length = vx * vx + vy * vy;
  // Comparing dot with the squared length places the foot without dividing; a zero segment fails
  // here, before the division. From (0, 0) to (10, 0), query (4, 3) gives 40 of 100, so t is 0.4
  // and the squared distance 9.
  if (!(dot > 0 && dot < length)) return false;
  hit.t = dot / length;
  DPOINT foot = PointAt(hit.t);
  // Written even when the distance then exceeds the tolerance, so the return value alone tells a
  // hit.
  hit.nearestX = foot.x;
  hit.nearestY = foot.y;
  double dx = foot.x - hit.x, dy = foot.y - hit.y;
  hit.distanceSquared = dx * dx + dy * dy;
  return hit.distanceSquared <= hit.toleranceSquared;
}

DPOINT BEZIER::Evaluate(double t) const {
  double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

DPOINT BEZIER::NormalAt(double t) const {
  double u = 1 - t, a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
  // With p1 on p0 the derivative at t = 0 vanishes, and the normal with it.
  double dx = a * (double(p1.x) - p0.x) + b * (double(p2.x) - p1.x) + c * (double(p3.x) - p2.x);
  double dy = a * (double(p1.y) - p0.y) + b * (double(p2.y) - p1.y) + c * (double(p3.y) - p2.y);
  return TurnedNormal(dx, dy);
}

bool BEZIER::IsStraight() const {
  if (p0 == p3) return false;
  // At doubled coordinates, so that "within half a unit" is a tolerance of 1.
  LINESEG chord{p0 * 2, p3 * 2};
  for (const IPOINT* control : {&p1, &p2}) {
    HITRECORD hit;
    hit.Init(control->x * 2, control->y * 2, 1);
    // A control lying exactly on either end fails too, its foot not being strictly inside.
    if (!chord.HitTest(hit)) return false;
  }
  // The longer axis picks the S test below. Ends (0, 0) and (10, 1) with controls (3, 0) and (7,
  // 1) pass the distance test but count as curved.
  int64_t dx = std::llabs(int64_t{p3.x} - p0.x), dy = std::llabs(int64_t{p3.y} - p0.y);
  // Tangents flat at both ends of a stepped chord make an S, not a line.
  if (dy < dx) return !(p1.y == p0.y && p2.y == p3.y && p0.y != p3.y);
  return !(p1.x == p0.x && p2.x == p3.x && p0.x != p3.x);
}

DPOINT QBEZIER::Evaluate(double t) const {
  double u = 1 - t, a = u * u, b = 2 * t * u, d = t * t;
  return {a * s.x + b * c.x + d * e.x, a * s.y + b * c.y + d * e.y};
}

DPOINT QBEZIER::NormalAt(double t) const {
  double u = 1 - t;
  double dx = 2 * u * (double(c.x) - s.x) + 2 * t * (double(e.x) - c.x);
  double dy = 2 * u * (double(c.y) - s.y) + 2 * t * (double(e.y) - c.y);
  return TurnedNormal(dx, dy);
}

IPOINT LinePointRounded(const ILINE& line, double t) { return RoundPoint(line.PointAt(t)); }
IPOINT CurvePointRounded(const BEZIER& curve, double t) { return RoundPoint(curve.Evaluate(t)); }
IPOINT QuadPointRounded(const QBEZIER& quad, double t) { return RoundPoint(quad.Evaluate(t)); }
