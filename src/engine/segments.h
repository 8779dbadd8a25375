// Straight, cubic and quadratic segments in int32 outline units, as iterator chains carry
// them, with the evaluation, normals and straightness test the outline code uses.
#pragma once

#include "engine/points.h"

#include <cstdint>

// State of a hit test: the query, the tolerance, and the nearest point found.
struct HITRECORD {
  int32_t x, y;
  int32_t tolerance;
  int32_t toleranceSquared;
  int32_t index;  // tests counted, or the nearest polyline piece
  double nearestX, nearestY;
  double t;
  double distanceSquared;

  void Init(int32_t qx, int32_t qy, int32_t tol);
};

struct ILINE {
  IPOINT start;
  IPOINT end;

  void Clear() { start = end = {0, 0}; }
  void Set(const IPOINT& a, const IPOINT& b) {
    start = a;
    end = b;
  }
  // start (1 - t) + end t.
  DPOINT PointAt(double t) const;
  // Unit vector of (dy, -dx); a zero segment gives zero.
  DPOINT Normal() const;
  // Hits only where the foot of the query lies strictly inside the segment; a hit stores t,
  // the foot and its squared distance in the record.
  bool HitTest(HITRECORD& hit) const;
};

// The same straight segment under the name the plane geometry uses.
using LINESEG = ILINE;

struct BEZIER {
  IPOINT p0, p1, p2, p3;  // start, first control, second control, end

  void Clear() { p0 = p1 = p2 = p3 = {0, 0}; }
  void Set(const IPOINT& a, const IPOINT& b, const IPOINT& c, const IPOINT& d) {
    p0 = a;
    p1 = b;
    p2 = c;
    p3 = d;
  }
  DPOINT Evaluate(double t) const;
  // Unit vector (dy, -dx) of the derivative at t; zero stays zero.
  DPOINT NormalAt(double t) const;
  // A straight line within half a unit, from the start to a different end.
  bool IsStraight() const;
};

struct QBEZIER {
  IPOINT s, c, e;  // start, control, end

  void Clear() { s = c = e = {0, 0}; }
  void Set(const IPOINT& a, const IPOINT& b, const IPOINT& d) {
    s = a;
    c = b;
    e = d;
  }
  DPOINT Evaluate(double t) const;
  DPOINT NormalAt(double t) const;
};

// The rounded point at t.
IPOINT LinePointRounded(const ILINE& line, double t);
IPOINT CurvePointRounded(const BEZIER& curve, double t);
IPOINT QuadPointRounded(const QBEZIER& quad, double t);
