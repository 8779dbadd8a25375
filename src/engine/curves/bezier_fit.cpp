/*
 * Points are fitted as doubles and rounded to integers only when a finished cubic is handed out.
 * In FitBezierRange, chord lengths give each point a parameter, SolveControlPoints places the two
 * inner controls, MaxFitDeviation measures the worst miss, and a poor fit is refined or split.
 * Parameters are indexed from 0 but points from first, so both must describe the same range.
 * MergeCubicPair runs the same steps, without splitting, on samples of its two curves.
 * MoveContourToOrigin stands apart and edits a contour in place.
 */
#include "engine/curves/bezier_fit.h"

#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"
#include "engine/core/rects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

double Length(const DPOINT& v) { return std::sqrt(v.Dot(v)); }

// The vector t scaled by factor / |t|; a zero vector stays zero.
DPOINT Along(const DPOINT& t, double factor) {
  const double length = Length(t);
  return length > 0 ? t * (factor / length) : t;
}

BEZIER Rounded(const FITCUBIC& c) {
  return {RoundPoint(c.p[0]), RoundPoint(c.p[1]), RoundPoint(c.p[2]), RoundPoint(c.p[3])};
}

// Controls at a third of the chord along the tangents.
FITCUBIC Thirds(const DPOINT& a, const DPOINT& b, const DPOINT& t1, const DPOINT& t2) {
  // A zero tangent leaves its control on the end point.
  const double third = Length(b - a) / 3;
  return {{a, a + Along(t1, third), b + Along(t2, third), b}};
}

void Emit(const FITCUBIC& c, CONTOUR_ITERATOR& receiver) { receiver.CurveTo(Rounded(c)); }

}  // namespace

// The weights of the four controls add up to 1: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
double Bernstein0(double t) { return (1 - t) * (1 - t) * (1 - t); }
double Bernstein1(double t) { return 3 * t * (1 - t) * (1 - t); }
double Bernstein2(double t) { return 3 * t * t * (1 - t); }
double Bernstein3(double t) { return t * t * t; }

void AddPoints(const DPOINT& a, const DPOINT& b, DPOINT* out) { *out = a + b; }

DPOINT UnitVectorOfInt(const IPOINT& p) { return NormalizeVector(ToDPoint(p)); }

DPOINT ScaleToLength(const DPOINT& v, double length) { return Along(v, length); }

// Both end tangents point into the range, so this one needs a following point and EndTangent a
// preceding one.
DPOINT StartTangent(const DPOINT* points, int32_t i) { return NormalizeVector(points[i + 1] - points[i]); }
DPOINT EndTangent(const DPOINT* points, int32_t i) { return NormalizeVector(points[i - 1] - points[i]); }

// Averages the steps on either side, taken backwards along the path: (0,0), (1,1), (2,0) give
// (-1,0) at the middle point. Needs a neighbour on both sides.
DPOINT SplitTangent(const DPOINT* points, int32_t i) {
  const DPOINT back = points[i - 1] - points[i], on = points[i] - points[i + 1];
  return NormalizeVector((back + on) * 0.5);
}

// Interpolates neighbouring controls level by level until one point is left. Going upwards in i
// lets one array do, as work[i + 1] still holds the previous level's value when it is read.
DPOINT EvalBezierDegree(int32_t degree, const DPOINT* controls, double t) {
  std::vector<DPOINT> work(controls, controls + degree + 1);
  for (int32_t level = 1; level <= degree; ++level)
    for (int32_t i = 0; i <= degree - level; ++i) work[i] = work[i] * (1 - t) + work[i + 1] * t;
  return work[0];
}

std::vector<double> ChordParameters(const DPOINT* points, int32_t first, int32_t last) {
  const int32_t n = last - first + 1;
  std::vector<double> u(static_cast<size_t>(n), 0.0);
  // Steps of 3 and 1 accumulate to 0, 3, 4 and are then scaled to 0, 0.75, 1.
  for (int32_t i = 1; i < n; ++i) u[i] = u[i - 1] + points[first + i].Distance(points[first + i - 1]);
  const double total = u[n - 1];
  for (int32_t i = 1; i < n; ++i) u[i] = total > 0 ? u[i] / total : double(i) / (n - 1);
  return u;
}

// The ends are fixed and each inner control may only slide along its tangent, so just two
// distances, alpha1 and alpha2, are unknown. Minimising the summed squared misses gives two linear
// equations, gathered in c and x and solved by determinants.
FITCUBIC SolveControlPoints(const DPOINT* points, int32_t first, int32_t last, const std::vector<double>& u,
                            const DPOINT& t1, const DPOINT& t2) {
  const int32_t n = last - first + 1;
  const DPOINT a = points[first], b = points[last];
  double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double t = u[i];
    const DPOINT a1 = Along(t1, Bernstein1(t)), a2 = Along(t2, Bernstein2(t));
    c11 += a1.Dot(a1);
    c12 += a1.Dot(a2);
    c22 += a2.Dot(a2);
    // What remains of the point once both inner controls are put on their end points; the tangent
    // terms have to make up this rest.
    const DPOINT d = points[first + i] - (a * (Bernstein0(t) + Bernstein1(t)) + b * (Bernstein2(t) + Bernstein3(t)));
    x1 += a1.Dot(d);
    x2 += a2.Dot(d);
  }
  const double det = c11 * c22 - c12 * c12;
  double alpha1 = det != 0 ? (x1 * c22 - x2 * c12) / det : 0;
  double alpha2 = det != 0 ? (c11 * x2 - c12 * x1) / det : 0;
  const double chord = a.Distance(b);
  // A distance near zero or negative would put a control on or behind its end, so both fall back
  // to a third of the chord. A zero determinant arrives here too, through its zero distances. With
  // one interior point, long distances are refused as well: for a chord of 10, anything above 7
  // gives 3.33 for both.
  if ((n == 3 && (alpha1 > 0.7 * chord || alpha2 > 0.7 * chord)) || alpha1 < 0.000001 || alpha2 < 0.000001)
    alpha1 = alpha2 = chord / 3;
  return {{a, a + Along(t1, alpha1), b + Along(t2, alpha2), b}};
}

double MaxFitDeviation(const DPOINT* points, int32_t first, int32_t last, const FITCUBIC& cubic,
                       const std::vector<double>& u, int32_t* splitIndex) {
  *splitIndex = (last - first + 1) / 2;
  double largest = 0;
  for (int32_t i = first + 1; i < last; ++i) {
    const DPOINT d = EvalBezierDegree(3, cubic.p, u[i - first]) - points[i];
    const double distance = d.Dot(d);
    // Accepting equality lets even an exact fit set the index, so with finite distances and an
    // interior point the split lies strictly between first and last. The recursion needs that to
    // shrink.
    if (distance >= largest) {
      largest = distance;
      *splitIndex = i;
    }
  }
  return largest;
}

// One Newton step towards the parameter where the miss is perpendicular to the curve. With
// controls at x = 0, 1, 2, 3 and a point at 1.5, u = 0.4 gives a miss of -0.3 and a slope of 3,
// hence 0.4 + 0.9 / 9 = 0.5.
double RefineParameter(const DPOINT& point, double u, const FITCUBIC& q) {
  DPOINT q1[3], q2[2];
  for (int32_t k = 0; k < 3; ++k) q1[k] = (q.p[k + 1] - q.p[k]) * 3;
  for (int32_t k = 0; k < 2; ++k) q2[k] = (q1[k + 1] - q1[k]) * 2;
  const DPOINT d = EvalBezierDegree(3, q.p, u) - point;
  const DPOINT d1 = EvalBezierDegree(2, q1, u), d2 = EvalBezierDegree(1, q2, u);
  const double denominator = d1.Dot(d1) + d.Dot(d2);
  // No step can be taken without a slope, so the parameter stays.
  if (denominator == 0) return u;
  return u - d.Dot(d1) / denominator;
}

std::vector<double> RefineParameters(const DPOINT* points, int32_t first, int32_t last, const std::vector<double>& u,
                                     const FITCUBIC& cubic) {
  std::vector<double> refined(u.size());
  for (int32_t i = first; i <= last; ++i) refined[i - first] = RefineParameter(points[i], u[i - first], cubic);
  return refined;
}

// Sends curves only, so starting the contour at points[0] is up to the caller.
void FitBezierPath(const DPOINT* points, int32_t count, double error, CONTOUR_ITERATOR& receiver) {
  if (count < 2) return;
  FitBezierRange(points, 0, count - 1, StartTangent(points, 0), EndTangent(points, count - 1), error, receiver);
}

void FitBezierRange(const DPOINT* points, int32_t first, int32_t last, const DPOINT& t1, const DPOINT& t2,
                    double error, CONTOUR_ITERATOR& receiver) {
  if (last - first < 1) return;
  // Two points leave nothing to measure, so the error limit plays no part.
  if (last == first + 1) return Emit(Thirds(points[first], points[last], t1, t2), receiver);
  std::vector<double> u = ChordParameters(points, first, last);
  FITCUBIC cubic = SolveControlPoints(points, first, last, u, t1, t2);
  int32_t split;
  double deviation = MaxFitDeviation(points, first, last, cubic, u, &split);
  if (deviation < error) return Emit(cubic, receiver);
  // Refining is tried only for a near miss: with error 4, deviations from 4 up to 16. With error 1
  // or less this band is empty and the range is split at once.
  if (deviation < error * error) {
    for (int32_t i = 0; i < 4; ++i) {
      std::vector<double> refined = RefineParameters(points, first, last, u, cubic);
      cubic = SolveControlPoints(points, first, last, refined, t1, t2);
      deviation = MaxFitDeviation(points, first, last, cubic, refined, &split);
      if (deviation < error) return Emit(cubic, receiver);
      u = std::move(refined);
    }
  }
  // The left piece ends on this tangent and the right one starts on its opposite, so the direction
  // carries on through the shared point. Left goes first to emit the curves in path order.
  const DPOINT centre = SplitTangent(points, split);
  FitBezierRange(points, first, split, t1, centre, error, receiver);
  FitBezierRange(points, split, last, centre * -1.0, t2, error, receiver);
}

bool MergeCubicPair(const BEZIER& s, const BEZIER& t, BEZIER* out, int32_t keepStart, int32_t keepEnd) {
  // Flattened at ten times the size, so that the samples keep a tenth of a unit.
  auto times10 = [](const BEZIER& b) {
    auto scale = [](const IPOINT& p) {
      // The product is formed in 64 bits and clamped before narrowing, so large coordinates cannot
      // overflow.
      auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v * 10, INT32_MIN, INT32_MAX)); };
      return IPOINT{clamp(p.x), clamp(p.y)};
    };
    return BEZIER{scale(b.p0), scale(b.p1), scale(b.p2), scale(b.p3)};
  };
  // Room for the start point and a full flattening of each curve.
  DPOINT sample[2 * kFlattenMaxPoints + 1];
  IPOINT flat[kFlattenMaxPoints];
  int32_t n = 0;
  sample[n++] = ToDPoint(s.p0);
  for (const BEZIER& piece : {s, t}) {
    const int32_t k = times10(piece).Flatten(flat, kFlattenMaxPoints);
    for (int32_t i = 0; i < k; ++i) sample[n++] = ToDPoint(flat[i]) * 0.1;
  }
  // Curves out of the flattening's range give no samples to fit.
  if (n < 2) return false;
  // A kept tangent follows the original control arm; otherwise the outermost pair of samples gives
  // the direction. Both point into the curve.
  const DPOINT t1 = keepStart ? UnitVectorOfInt(s.p1 - s.p0) : NormalizeVector(sample[1] - sample[0]);
  const DPOINT t2 = keepEnd ? UnitVectorOfInt(t.p2 - t.p3) : NormalizeVector(sample[n - 2] - sample[n - 1]);
  if (n == 2) {
    *out = Rounded(Thirds(sample[0], sample[1], t1, t2));
    return true;
  }
  std::vector<double> u = ChordParameters(sample, 0, n - 1);
  FITCUBIC cubic = SolveControlPoints(sample, 0, n - 1, u, t1, t2);
  int32_t split;
  double deviation = MaxFitDeviation(sample, 0, n - 1, cubic, u, &split);
  // Deviations are squared, so this gives up at 10 units, while the goal of 10 below is about 3.2
  // units.
  if (deviation >= 100) return false;
  for (int32_t i = 0; i < 6 && deviation >= 10; ++i) {
    u = RefineParameters(sample, 0, n - 1, u, cubic);
    cubic = SolveControlPoints(sample, 0, n - 1, u, t1, t2);
    deviation = MaxFitDeviation(sample, 0, n - 1, cubic, u, &split);
  }
  *out = Rounded(cubic);
  return deviation < 10;
}

void MoveContourToOrigin(CONTOUR* contour) {
  if (!contour || contour->NodeCount() == 0) return;
  const int32_t masters = contour->Masters();
  int32_t minX = INT32_MAX, minY = INT32_MAX;
  // A curve node stores no start point, so the preceding node's point is carried along to complete
  // its cubic.
  IPOINT previous = {0, 0};
  const uint8_t* node = contour->GetNode(0);
  for (int32_t i = 0; i < contour->NodeCount(); ++i, node = NODE::Next(node, masters)) {
    const uint8_t kind = NODE::Kind(node);
    const IPOINT p = ToIPoint(NODE::Point(node, masters, 0, 0));
    if (kind == NODE_CURVE) {
      const BEZIER b{previous, ToIPoint(NODE::Point(node, masters, 1, 0)), ToIPoint(NODE::Point(node, masters, 2, 0)), p};
      const IRECT box = b.Bounds();
      minX = std::min(minX, box.left);
      minY = std::min(minY, box.top);
    } else if (kind == NODE_MOVE || kind == NODE_LINE || kind == NODE_OFFCURVE) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
    }
    previous = p;
  }
  // Still at the initial value, so no node was measured and there is nothing to shift by.
  if (minX == INT32_MAX) return;
  // Minima of -30 and 12 give a shift of 30 and -12.
  contour->OffsetNodes(0, {Wrap16(-minX), Wrap16(-minY)}, 0, -1);
}
