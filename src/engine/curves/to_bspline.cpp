/*
 * Approximates cubics by chains of quadratics whose joins are implied by neighbouring off-curve
 * points. The free functions only compute control points for a given number of pieces and return 0
 * when the result strays from the cubic, so a failed try has written nothing. AddCubic settles
 * degenerate cubics first, then takes the first piece count that fits and sends the points to the
 * virtual AddPoint; AddCubics does the same for several masters in step. Start comes before
 * AddCubic, since the member last decides whether a start point is written again.
 */
#include "engine/curves/to_bspline.h"

#include "engine/curves/dbezier.h"
#include "engine/curves/spline_points.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kTwoPieceLeg = 0.7546;
constexpr double kHalfLeg = 0.88;

// base + round(f (to - base)).
IPOINT Toward(const IPOINT& base, const IPOINT& to, double f) {
  return base + RoundPoint((ToDPoint(to) - ToDPoint(base)) * f);
}

DPOINT Mid(const IPOINT& a, const IPOINT& b) { return (ToDPoint(a) + ToDPoint(b)) * 0.5; }

// All three inflection coefficients zero.
bool IsStraightCubic(const BEZIER& b) {
  double terms[3];
  b.InflectionTerms(terms);
  return terms[0] == 0 && terms[1] == 0 && terms[2] == 0;
}

// y^2 = 4xz: the inflections coincide.
bool HasDoubleRoot(const BEZIER& b) {
  double terms[3];
  b.InflectionTerms(terms);
  return terms[1] * terms[1] == 4 * terms[0] * terms[2];
}

bool Within1(const IPOINT& a, const IPOINT& b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

bool IsPoint(const BEZIER& b) { return b.p0 == b.p1 && b.p0 == b.p2 && b.p0 == b.p3; }

}  // namespace

int32_t OneQuadraticControl(const BEZIER& c, IPOINT out[1]) {
  const DPOINT d1 = ToDPoint(c.p1 - c.p0), d2 = ToDPoint(c.p3 - c.p2);
  const double w = d2.y * d1.x - d1.y * d2.x;
  // With whole coordinates the cross product w is a whole number, so this limit catches w = 0:
  // parallel end tangents, or a control lying on its end point.
  if (std::fabs(w) <= 0.01) return 0;
  // Where the two end tangents cross.
  const double s = (d1.x * (double(c.p2.y) - c.p1.y) - (double(c.p2.x) - c.p1.x) * d1.y) / w + 1;
  // For (0,0), (20,0), (30,10), (30,30): w = 400, s = 200 / 400 + 1 = 1.5 and q = (30,30) - (0,20)
  // * 1.5 = (30,0).
  const IPOINT q = RoundPoint(ToDPoint(c.p3) - d2 * s);
  if (!FitsQuadratic(c, 0, 1, ToDPoint(c.p0), q, ToDPoint(c.p3))) return 0;
  out[0] = q;
  return 1;
}

int32_t TwoQuadraticControls(const BEZIER& c, IPOINT out[2]) {
  const IPOINT a = Toward(c.p0, c.p1, kTwoPieceLeg), b = Toward(c.p3, c.p2, kTwoPieceLeg);
  // The join is implied halfway between a and b, so both pieces share a tangent there; it is held
  // against the cubic at t = 0.5.
  const DPOINT m = Mid(a, b);
  if (!FitsQuadratic(c, 0, 0.5, ToDPoint(c.p0), a, m) || !FitsQuadratic(c, 0.5, 1, m, b, ToDPoint(c.p3))) return 0;
  out[0] = a;
  out[1] = b;
  return 2;
}

int32_t QuadraticControls(const BEZIER& c, int32_t n, IPOINT out[10]) {
  if (n < 2 || n > 10) return 0;
  double e;
  IPOINT d;
  if (n % 2 == 0) {
    // A piece spanning 1/n of the cubic leaves p0 with the cubic's slope when its control lies
    // 3/(2n) along the first leg, 0.75 for two pieces.
    e = 1.5 / n;
    d = c.p1;
  } else if (c.p1 == c.p0) {
    // The first leg is zero, so the control goes toward p2. The fraction brings the last control
    // onto the line from p2 to p3: with n = 3, e = 1/27 and, measured from p0 and before rounding,
    // the last control is 13/27 p2 + 14/27 p3.
    e = 1.0 / (double(n) * n * n);
    d = c.p2;
  } else if (c.p3 == c.p2) {
    // The mirrored case: with n = 3, e = 26/54 and the last control comes to 1/27 p1 + 26/27 p3,
    // again on the end tangent.
    e = (3.0 * n * n - 1) / (2.0 * n * n * n);
    d = c.p1;
  } else {
    return 0;
  }
  out[0] = Toward(c.p0, d, e);
  DPOINT s = ToDPoint(c.p0);
  double from = 0;
  for (int32_t k = 1; k < n; ++k) {
    const double t = double(k) / n;
    // Reflecting the previous control through the curve point at t puts the implied join on the
    // cubic: control (10,0) and curve point (15,5) give (20,10).
    out[k] = RoundPoint(c.Evaluate(t) * 2 - ToDPoint(out[k - 1]));
    if (n == 10) continue;  // ten pieces are always taken
    const DPOINT m = Mid(out[k - 1], out[k]);
    if (!FitsQuadratic(c, from, t, s, out[k - 1], m)) return 0;
    s = m;
    from = t;
  }
  if (n < 10 && !FitsQuadratic(c, from, 1, s, out[n - 1], ToDPoint(c.p3))) return 0;
  return n;
}

void TO_BSPLINE::Start(const BEZIER& cubic) {
  last = cubic.p0;
  AddPoint(cubic.p0, 1);
}

void TO_BSPLINE::PutOnCurve(const IPOINT& point) {
  last = point;
  AddPoint(point, 1);
}

void TO_BSPLINE::AddOffCurve(const IPOINT* points, int32_t count) {
  for (int32_t i = 0; i < count; ++i) AddPoint(points[i], 0);
}

void TO_BSPLINE::AddOnCurve(const IPOINT& point) {
  if (point != last) PutOnCurve(point);
}

void TO_BSPLINE::AddStraight(const ILINE& segment) {
  AddOnCurve(segment.start);
  AddOnCurve(segment.end);
}

int32_t TO_BSPLINE::TryOneQuadratic(const BEZIER& cubic) {
  IPOINT q[1];
  if (!OneQuadraticControl(cubic, q)) return 0;
  AddOffCurve(q, 1);
  return 1;
}

int32_t TO_BSPLINE::TryTwoQuadratics(const BEZIER& cubic) {
  IPOINT q[2];
  if (!TwoQuadraticControls(cubic, q)) return 0;
  AddOffCurve(q, 2);
  return 1;
}

int32_t TO_BSPLINE::TryQuadratics(const BEZIER& cubic, int32_t n) {
  IPOINT q[10];
  if (!QuadraticControls(cubic, n, q)) return 0;
  AddOffCurve(q, n);
  return 1;
}

void TO_BSPLINE::AddCubic(const BEZIER& c) {
  if (last != c.p0) PutOnCurve(c.p0);
  if (c.p1 == c.p0 && c.p3 == c.p2) {
    PutOnCurve(c.p3);
    return;
  }
  if (c.IsOutOfRange()) {
    PutOnCurve(c.p3);
    return;
  }
  if (IsStraightCubic(c)) {
    // Unlike the branches above, this writes nothing when a straight cubic ends at the last point.
    AddOnCurve(c.p3);
    return;
  }
  if (c.p1 == c.p0) {
    // On whole coordinates a curve this small gains nothing from halving; one piece with p2 as its
    // control ends the recursion.
    if (Within1(c.p2, c.p0) && Within1(c.p3, c.p2)) {
      AddPoint(c.p2, 0);
      PutOnCurve(c.p3);
      return;
    }
    // The first half ends the flat start with one piece; the rest converts as usual.
    const BEZIER h = c.SplitLeft(0.5);
    if (!IsPoint(h)) {
      // With p0 = p1 = (0,0), p2 = (0,80), p3 = (80,80) the half has p2 = (0,20) and p3 = (10,40),
      // so the control is (10,40) + round(0.88 * (-10,-20)) = (1,22).
      if (!IsStraightCubic(h)) AddPoint(Toward(h.p3, h.p2, kHalfLeg), 0);
      // The split point becomes last, so the recursive call does not write it again as its start.
      PutOnCurve(h.p3);
    }
    AddCubic(c.SplitRight(0.5));
    return;
  }
  if (c.p3 == c.p2) {
    if (Within1(c.p1, c.p0) && Within1(c.p2, c.p1)) {
      AddPoint(c.p2, 0);
      PutOnCurve(c.p3);
      return;
    }
    // Points leave in curve order, so the first half is converted before the single piece for the
    // flat end.
    AddCubic(c.SplitLeft(0.5));
    const BEZIER s = c.SplitRight(0.5);
    if (!IsPoint(s)) {
      if (!IsStraightCubic(s)) AddPoint(Toward(s.p0, s.p1, kHalfLeg), 0);
      PutOnCurve(s.p3);
    }
    return;
  }
  if (!TryOneQuadratic(c) && !TryTwoQuadratics(c)) {
    const bool everyN = HasDoubleRoot(c);
    // Step 2 skips the odd counts, which need a control on an end point. Ten pieces are accepted
    // untested, so the loop cannot run out without controls.
    for (int32_t n = 2; n <= 10; n += everyN ? 1 : 2)
      if (TryQuadratics(c, n)) break;
  }
  PutOnCurve(c.p3);
}

void TO_BSPLINE_MM::AddPoints(const IPOINT* points, int32_t onCurve, int32_t masters) {
  if (!target || masters < 1 || masters > target->Masters()) return;
  const int32_t m = target->Masters();
  NODE node;
  node.Init();
  NODE::SetHeader(node.bytes, onCurve ? NODE_LINE : NODE_OFFCURVE);
  for (int32_t i = 0; i < m; ++i) {
    // Fewer points than masters repeat in turn: two points for four masters fill them 0, 1, 0, 1.
    const IPOINT& p = points[i % masters];
    NODE::SetPoint(node.bytes, m, 0, i, {Wrap16(p.x), Wrap16(p.y)});
  }
  if (!target->AppendNode(node.bytes) && target->Error() == CONTOUR::kOutOfMemory)
    throw EngineException(ErrCode::kMemFullError, "spline nodes");
}

// Writes controls and ends but not the starts, which the caller must have appended. Each case is
// chosen for all masters together, because a node has one kind for all of them.
void TO_BSPLINE_MM::AddCubics(const BEZIER* c, int32_t count) {
  if (count < 1 || count > kMasterCapacity) return;
  IPOINT points[kMasterCapacity];
  auto emit = [&](auto pointOf, int32_t onCurve) {
    for (int32_t m = 0; m < count; ++m) points[m] = pointOf(c[m], m);
    AddPoints(points, onCurve, count);
  };
  auto ends = [&] { emit([](const BEZIER& b, int32_t) { return b.p3; }, 1); };
  auto every = [&](auto test) {
    for (int32_t m = 0; m < count; ++m)
      if (!test(c[m])) return false;
    return true;
  };
  auto some = [&](auto test) { return !every([&](const BEZIER& b) { return !test(b); }); };
  // One out-of-range master reduces the curve to a line in all of them, while the straight cases
  // need every master to agree.
  if (every([](const BEZIER& b) { return b.p1 == b.p0 && b.p3 == b.p2; }) ||
      some([](const BEZIER& b) { return b.IsOutOfRange(); }) || every(IsStraightCubic)) {
    ends();
    return;
  }
  BEZIER halves[kMasterCapacity];
  if (every([](const BEZIER& b) { return b.p1 == b.p0; })) {
    for (int32_t m = 0; m < count; ++m) halves[m] = c[m].SplitLeft(0.5);
    if (!std::all_of(halves, halves + count, IsPoint)) {
      if (!std::all_of(halves, halves + count, IsStraightCubic))
        emit([&](const BEZIER&, int32_t m) { return Toward(halves[m].p3, halves[m].p2, kHalfLeg); }, 0);
      emit([&](const BEZIER&, int32_t m) { return halves[m].p3; }, 1);
    }
    for (int32_t m = 0; m < count; ++m) halves[m] = c[m].SplitRight(0.5);
    // The recursive call reads this frame's halves and fills its own array, so the input stays
    // intact.
    AddCubics(halves, count);
    return;
  }
  if (every([](const BEZIER& b) { return b.p3 == b.p2; })) {
    for (int32_t m = 0; m < count; ++m) halves[m] = c[m].SplitLeft(0.5);
    AddCubics(halves, count);
    for (int32_t m = 0; m < count; ++m) halves[m] = c[m].SplitRight(0.5);
    if (!std::all_of(halves, halves + count, IsPoint)) {
      if (!std::all_of(halves, halves + count, IsStraightCubic))
        emit([&](const BEZIER&, int32_t m) { return Toward(halves[m].p0, halves[m].p1, kHalfLeg); }, 0);
      emit([&](const BEZIER&, int32_t m) { return halves[m].p3; }, 1);
    }
    return;
  }
  // A try counts only when it fits every master.
  IPOINT controls[kMasterCapacity][10];
  auto attempt = [&](auto controlsOf) {
    int32_t pieces = 0;
    // All controls are computed before any is emitted, so a master that fails late leaves no nodes
    // behind. Masters that succeed return the same piece count, so the last one stands for all.
    for (int32_t m = 0; m < count; ++m) {
      pieces = controlsOf(c[m], controls[m]);
      if (!pieces) return false;
    }
    for (int32_t k = 0; k < pieces; ++k) emit([&](const BEZIER&, int32_t m) { return controls[m][k]; }, 0);
    return true;
  };
  if (!attempt(OneQuadraticControl) && !attempt(TwoQuadraticControls)) {
    const bool everyN = some(HasDoubleRoot);
    for (int32_t n = 2; n <= 10; n += everyN ? 1 : 2)
      if (attempt([n](const BEZIER& b, IPOINT* out) { return QuadraticControls(b, n, out); })) break;
  }
  ends();
}

void CURVE_TO_BSPLINE::AddPoint(const IPOINT& point, int32_t onCurve) {
  if (!target) return;
  const int32_t masters = target->Masters();
  IPOINT points[kMasterCapacity];
  // The array limits the target to kMasterCapacity masters.
  for (int32_t m = 0; m < masters; ++m) points[m] = point;
  TO_BSPLINE_MM writer(target);
  writer.AddPoints(points, onCurve, masters);
}

void TO_SPLINES_HELPER::StartCurve(const BEZIER& cubic) {
  // While first is set, AddPoint takes the start without sending a line to it.
  first = 1;
  pending = 0;
  Start(cubic);
  first = 0;
  count = 1;
}

void TO_SPLINES_HELPER::AddPoint(const IPOINT& p, int32_t onCurve) {
  if (pending && !onCurve) {
    // Two off-curve points in a row: the piece ends at their midpoint.
    const IPOINT mid = waiting_ + p;
    // In doubled coordinates the midpoint is a plain sum without rounding: waiting (3,0) and p
    // (6,5) give (9,5), which stands for (4.5,2.5).
    next->QuadTo({quad.s, waiting_ * 2, mid}, 0);
    ++count;
    quad.s = mid;
    waiting_ = p;
    return;
  }
  if (pending) {
    next->QuadTo({quad.s, waiting_ * 2, p * 2}, 1);
    ++count;
    pending = 0;
  } else if (onCurve) {
    if (!first) {
      next->LineTo(p);
      ++count;
    }
    first = 0;
  } else {
    quad.s = lastOn * 2;
    waiting_ = p;
    pending = 1;
  }
  // An off-curve point that opens a piece lands here too, but lastOn is read only while nothing is
  // pending, and by then an on-curve point has replaced it.
  lastOn = p;
}
