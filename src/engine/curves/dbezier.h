// DBEZIER: a cubic Bezier segment with double control points, for fitting and for comparing
// a cubic's stretches with other curves.
#pragma once

#include "engine/core/points.h"
#include "engine/outline/segments.h"

struct DBEZIER {
  DPOINT p[4];  // start, first control, second control, end

  static DBEZIER From(const BEZIER& b) { return {{ToDPoint(b.p0), ToDPoint(b.p1), ToDPoint(b.p2), ToDPoint(b.p3)}}; }

  DPOINT At(double t) const {
    double u = 1 - t;
    return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
  }
  DPOINT Derivative(double t) const {
    double u = 1 - t;
    return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
  }
  DPOINT SecondDerivative(double t) const {
    return (p[2] - p[1] * 2 + p[0]) * (6 * (1 - t)) + (p[3] - p[2] * 2 + p[1]) * (6 * t);
  }
  // The cubic that traces this one's points for t from a to b.
  DBEZIER Part(double a, double b) const {
    double third = (b - a) / 3;
    DPOINT start = At(a), end = At(b);
    return {{start, start + Derivative(a) * third, end - Derivative(b) * third, end}};
  }
};
