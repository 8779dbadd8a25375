/*
 * Evaluates, flattens, splits, measures, hit-tests and refits cubic curves with integer points.
 * Flattening runs on forward differences that feed SelectCorners, which drops points that lie on a
 * straight stretch or turn only through rounding; splitting at a segment and hit testing work on
 * the resulting steps. Cheap box tests come before the flattening. Splits compute in doubles and
 * round at the end, and split callbacks receive pairs of parameters rather than curves.
 */
#include "engine/curves/curve_fitter.h"
#include "engine/core/rects.h"
#include "engine/outline/segment_steps.h"
#include "engine/outline/segments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

bool OutOfRange(int32_t v) { return v >= kSegmentCoordinateLimit || v <= -kSegmentCoordinateLimit; }
bool OutOfRange(const IPOINT& p) { return OutOfRange(p.x) || OutOfRange(p.y); }

DPOINT Lerp(const DPOINT& a, const DPOINT& b, double t) { return a * (1 - t) + b * t; }

int64_t Square64(int64_t v) { return v * v; }
int64_t SquaredLeg(const IPOINT& a, const IPOINT& b) {
  return Square64(int64_t{b.x} - a.x) + Square64(int64_t{b.y} - a.y);
}

// Forward-difference steps for a curve whose control legs square to L in all.
int32_t StepCount(double legs, int32_t maxSteps) {
  maxSteps = std::max(maxSteps, 1);
  int32_t n;
  // The bound is where 0.75 * sqrt(legs) reaches maxSteps: for maxSteps = 12 it is 256, and there
  // the formula gives ceil(12 - 0.5) = 12. Longer curves get maxSteps itself; legs = 100 gets
  // ceil(7.5 - 0.5) = 7.
  if (legs <= double(int64_t{maxSteps} * maxSteps * 16 / 9)) {
    if (legs < 12) return 2;
    n = static_cast<int32_t>(std::ceil(0.75 * std::sqrt(legs) - 0.5));
  } else {
    n = maxSteps;
  }
  // The step arrays in SplitAtSegment and HitTest are sized by this constant, whatever maxSteps
  // asks for.
  return std::min(n, kFlattenMaxPoints);
}

// One step of a flattening: the rounded point and the exact position in any fixed scale,
// which only decides the signs of turns.
struct FlatStep {
  IPOINT point;
  DPOINT exact;
};

// Writes the corners of the stepped polyline and its end (see BEZIER::Flatten). `next`
// yields steps 1 .. n in order; `write` receives each kept point with its step.
template <typename Next, typename Write>
int32_t SelectCorners(const IPOINT& p0, int32_t n, Next next, Write write) {
  int32_t written = 0;
  bool haveQ = false, pending = false;
  // Here a is the last corner found, or the start, and q the newest distinct point. A corner is
  // held back as pending until the next one or the end shows whether it lies on a line with p0.
  FlatStep a{p0, {0, 0}}, q{};
  int32_t aStep = 0, qStep = 0;
  auto emit = [&](const IPOINT& p, int32_t step) {
    write(p, step, written);
    ++written;
  };
  // (q - a) x (r - q) in the form the turn test uses.
  auto collinearWithStart = [&](const IPOINT& anchor, const IPOINT& point) {
    return (int64_t{point.x} - anchor.x) * (int64_t{anchor.y} - p0.y) ==
           (int64_t{anchor.x} - p0.x) * (int64_t{point.y} - anchor.y);
  };
  for (int32_t i = 1; i <= n; ++i) {
    const FlatStep r = next();
    if (!haveQ) {
      if (r.point == p0) continue;
      q = r;
      qStep = i;
      haveQ = true;
      continue;
    }
    if (r.point == q.point) continue;
    const int64_t s = (int64_t{q.point.y} - a.point.y) * (int64_t{r.point.x} - q.point.x) -
                      (int64_t{r.point.y} - q.point.y) * (int64_t{q.point.x} - a.point.x);
    const double exact = (q.exact.y - a.exact.y) * (r.exact.x - q.exact.x) -
                         (r.exact.y - q.exact.y) * (q.exact.x - a.exact.x);
    const int64_t forward = (int64_t{q.point.x} - a.point.x) * (int64_t{r.point.x} - q.point.x) +
                            (int64_t{q.point.y} - a.point.y) * (int64_t{r.point.y} - q.point.y);
    // A turn of the rounded points counts only if the exact points do not turn the other way,
    // which filters stairs made by rounding: s = -1 with exact = 0.5 is no corner. A reversal
    // along a line has s = 0, so the negative dot product catches it.
    const bool corner = (s < 0 && exact <= 0) || (s > 0 && exact >= 0) || forward < 0;
    if (corner) {
      if (pending && !collinearWithStart(a.point, q.point)) emit(a.point, aStep);
      a = q;
      aStep = qStep;
      pending = true;
    }
    q = r;
    qStep = i;
  }
  if (!haveQ) return 0;
  const IPOINT& end = q.point;
  if (pending) {
    // The last corner is dropped only if it lies between p0 and the end; where the curve runs out
    // and comes back along a line, it is the turning point and stays.
    const bool between = collinearWithStart(a.point, end) &&
                         (int64_t{end.x} - a.point.x) * (int64_t{a.point.x} - p0.x) +
                                 (int64_t{end.y} - a.point.y) * (int64_t{a.point.y} - p0.y) >=
                             0;
    if (!between) emit(a.point, aStep);
  }
  emit(end, qStep);
  return written;
}

// Flattens an integer cubic by forward differences in fixed point with denominator n^3,
// relative to p0, rounding halves up; 64-bit accumulators keep coordinates up to 2^21 exact.
template <typename Write>
int32_t FlattenCubic(const BEZIER& b, int32_t maxSteps, Write write) {
  const int64_t legs = SquaredLeg(b.p0, b.p1) + SquaredLeg(b.p1, b.p2) + SquaredLeg(b.p2, b.p3);
  // Such a curve becomes its end point alone. The point is written even when the result is 0
  // because start and end coincide, so the output needs room for it.
  if (b.IsOutOfRange() || legs < 2) {
    write(b.p3, 1, 0);
    return b.p3 != b.p0 ? 1 : 0;
  }
  const int32_t n = StepCount(double(legs), maxSteps);
  const int64_t n64 = n, m = n64 * n64 * n64, half = m / 2;
  struct Axis {
    int64_t acc, f1, f2, f3;
    void Init(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int64_t n) {
      // Relative to p0 the curve is 3 d1 t + 3 (d2 - d1) t^2 + e t^3. With t = i / n and scaled by
      // n^3 its differences are whole numbers, so nothing drifts and step n lands exactly on the
      // end. For 0, 3, 6, 9 and n = 3, f1 is 81 and each step moves 81 / 27 = 3.
      const int64_t d1 = p1 - p0, d2 = p2 - p1, d3 = p3 - p2, e = d3 - 2 * d2 + d1;
      acc = 0;
      f1 = 3 * d1 * n * n + 3 * (d2 - d1) * n + e;
      f2 = 6 * (d2 - d1) * n + 6 * e;
      f3 = 6 * e;
    }
    void Step() {
      acc += f1;
      f1 += f2;
      f2 += f3;
    }
  } x{}, y{};
  x.Init(b.p0.x, b.p1.x, b.p2.x, b.p3.x, n64);
  y.Init(b.p0.y, b.p1.y, b.p2.y, b.p3.y, n64);
  // Plain division truncates towards zero and would round negative offsets differently: with m =
  // 8, acc = -13 is -9 after adding the half, and the floor is -2 where truncation gives -1.
  auto floorDiv = [](int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
  auto next = [&] {
    x.Step();
    y.Step();
    IPOINT p{static_cast<int32_t>(b.p0.x + floorDiv(x.acc + half, m)),
             static_cast<int32_t>(b.p0.y + floorDiv(y.acc + half, m))};
    return FlatStep{p, {double(x.acc), double(y.acc)}};
  };
  return SelectCorners(b.p0, n, next, write);
}

// Parameters in [0, 1] where one coordinate of the cubic has a zero derivative.
int32_t DerivativeRoots(double p0, double p1, double p2, double p3, double roots[2]) {
  const double a = p3 + 3 * p1 - p0 - 3 * p2, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  return SolveQuadraticUnit(a, b, c, roots);
}

double Coordinate(const DPOINT& p, int axis) { return axis ? p.y : p.x; }

// Widens [lo, hi] by the coordinate's extremes inside the curve.
void WidenByExtremes(const BEZIER& b, int axis, int32_t& lo, int32_t& hi) {
  auto c = [&](const IPOINT& p) { return axis ? p.y : p.x; };
  const int32_t c1 = c(b.p1), c2 = c(b.p2);
  if (c1 >= lo && c1 <= hi && c2 >= lo && c2 <= hi) return;
  double roots[2];
  const int32_t n = DerivativeRoots(c(b.p0), c1, c2, c(b.p3), roots);
  for (int32_t i = 0; i < n; ++i) {
    const double v = Coordinate(b.Evaluate(roots[i]), axis);
    // Rounded outwards so that the integer range holds the whole curve: coordinates 0, 10, 10, 0
    // peak at 7.5 and give hi = 8.
    if (v < lo) lo = static_cast<int32_t>(std::floor(v));
    if (v > hi) hi = static_cast<int32_t>(std::ceil(v));
  }
}

// The blossom of the cubic at (a, b, c).
DPOINT Blossom(const BEZIER& bz, double a, double b, double c) {
  DPOINT p[4] = {ToDPoint(bz.p0), ToDPoint(bz.p1), ToDPoint(bz.p2), ToDPoint(bz.p3)};
  const double ts[3] = {a, b, c};
  // De Casteljau's scheme with its own parameter at each level. Three equal parameters give the
  // curve point; (t1, t1, t2) and (t1, t2, t2) give the inner controls of the piece from t1 to t2,
  // as Sub uses them.
  for (int32_t level = 0; level < 3; ++level)
    for (int32_t i = 0; i < 3 - level; ++i) p[i] = Lerp(p[i], p[i + 1], ts[level]);
  return p[0];
}

double Cross(const IPOINT& a, const IPOINT& b) { return double(a.x) * b.y - double(a.y) * b.x; }

}  // namespace

bool BEZIER::IsOutOfRange() const { return OutOfRange(p0) || OutOfRange(p1) || OutOfRange(p2) || OutOfRange(p3); }

DPOINT BEZIER::Evaluate(double t) const {
  double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

double BEZIER::YAt(double t) const { return Evaluate(t).y; }

namespace {
DPOINT Derivative(const BEZIER& b, double t) {
  double u = 1 - t, a = 3 * u * u, m = 6 * u * t, c = 3 * t * t;
  return {a * (double(b.p1.x) - b.p0.x) + m * (double(b.p2.x) - b.p1.x) + c * (double(b.p3.x) - b.p2.x),
          a * (double(b.p1.y) - b.p0.y) + m * (double(b.p2.y) - b.p1.y) + c * (double(b.p3.y) - b.p2.y)};
}
}  // namespace

DPOINT BEZIER::NormalAt(double t) const {
  DPOINT d = Derivative(*this, t);
  return NormalizeVector({d.y, -d.x});
}

DPOINT BEZIER::TangentAt(double t) const { return NormalizeVector(Derivative(*this, t)); }

// A control lying on its end gives no direction, so the next distinct point is taken; the result
// is zero only when all four points coincide.
IPOINT BEZIER::StartDirection() const {
  if (p1 != p0) return p1 - p0;
  if (p2 != p0) return p2 - p0;
  return p3 - p0;
}

IPOINT BEZIER::EndDirection() const {
  if (p2 != p3) return p2 - p3;
  if (p1 != p3) return p1 - p3;
  return p0 - p3;
}

// With a, b and c as the power-form differences, the cross product of the first and second
// derivatives is proportional to out[0] t^2 - out[1] t + out[2], so out[1] carries the opposite
// sign of the linear coefficient. Inflections lie at roots of this polynomial.
void BEZIER::InflectionTerms(double out[3]) const {
  const DPOINT a = ToDPoint(p1 - p0);
  const DPOINT b = ToDPoint(p2 - p1) - a;
  const DPOINT c = ToDPoint(p3 - p2) - ToDPoint(p2 - p1) * 2 + a;
  out[0] = b.x * c.y - b.y * c.x;
  out[1] = a.y * c.x - a.x * c.y;
  out[2] = a.x * b.y - a.y * b.x;
}

int32_t BEZIER::Flatten(IPOINT* out, int32_t maxSteps) const {
  return FlattenCubic(*this, maxSteps, [&](const IPOINT& p, int32_t, int32_t i) { out[i] = p; });
}

int32_t BEZIER::FlattenSteps(STEPPOINT* out, int32_t maxSteps) const {
  return FlattenCubic(*this, maxSteps,
                      [&](const IPOINT& p, int32_t step, int32_t i) { out[i] = {p.x, p.y, step}; });
}

int32_t FlattenOffsets(const IPOINT& start, const IPOINT& end, const DPOINT& offset1, const DPOINT& offset2,
                       IPOINT* out, int32_t maxSteps) {
  const DPOINT s = ToDPoint(start), e = ToDPoint(end);
  const DPOINT c1 = s + offset1, c2 = e + offset2;
  // Written as a negated comparison so that a NaN coordinate counts as outside; the test on legs
  // below is negated to the same effect.
  auto outside = [](const DPOINT& p) {
    return !(std::fabs(p.x) < kSegmentCoordinateLimit && std::fabs(p.y) < kSegmentCoordinateLimit);
  };
  const DPOINT leg = c2 - c1;
  const double legs = offset1.Dot(offset1) + leg.Dot(leg) + offset2.Dot(offset2);
  if (OutOfRange(start) || OutOfRange(end) || outside(c1) || outside(c2) || !(legs >= 2)) {
    out[0] = end;
    return end != start ? 1 : 0;
  }
  const int32_t n = StepCount(legs, maxSteps);
  // Power form relative to the start: 3 d1 t + 3 (d2 - d1) t^2 + e t^3.
  const DPOINT d1 = offset1, d2 = leg, d3 = offset2 * -1.0, k3 = d3 - d2 * 2 + d1;
  const double h = 1.0 / n;
  DPOINT f1 = d1 * (3 * h) + (d2 - d1) * (3 * h * h) + k3 * (h * h * h);
  DPOINT f2 = (d2 - d1) * (6 * h * h) + k3 * (6 * h * h * h);
  const DPOINT f3 = k3 * (6 * h * h * h);
  DPOINT at = {0, 0};
  int32_t i = 0;
  auto next = [&] {
    ++i;
    at += f1;
    f1 += f2;
    f2 += f3;
    // The differences drift; the last step is the end itself.
    if (i == n) at = e - s;
    return FlatStep{RoundPoint(s + at), at};
  };
  return SelectCorners(start, n, next, [&](const IPOINT& p, int32_t, int32_t k) { out[k] = p; });
}

BEZIER BEZIER::SplitLeft(double t) const {
  if (t <= 0) return {p0, p0, p0, p0};
  const DPOINT a = ToDPoint(p0), b = ToDPoint(p1), c = ToDPoint(p2), d = ToDPoint(p3);
  const DPOINT q0 = Lerp(a, b, t), q1 = Lerp(b, c, t), q2 = Lerp(c, d, t);
  const DPOINT r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t), f = Lerp(r0, r1, t);
  const IPOINT rf = RoundPoint(f);
  // The inner handle is rounded as an offset from the split point and added to the rounded point.
  // With f = 10.4 and r0 = 8.6 the offset -1.8 becomes -2 and the control 8; rounding r0 alone
  // would give 9 and a handle of only 1.
  return {p0, RoundPoint(q0), rf + RoundPoint(r0 - f), rf};
}

BEZIER BEZIER::SplitRight(double t) const {
  if (t >= 1) return {p3, p3, p3, p3};
  const DPOINT a = ToDPoint(p0), b = ToDPoint(p1), c = ToDPoint(p2), d = ToDPoint(p3);
  const DPOINT q0 = Lerp(a, b, t), q1 = Lerp(b, c, t), q2 = Lerp(c, d, t);
  const DPOINT r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t), f = Lerp(r0, r1, t);
  const IPOINT rf = RoundPoint(f);
  return {rf, rf + RoundPoint(r1 - f), RoundPoint(q2), p3};
}

// The handles are rounded as offsets from their ends, as in SplitLeft. With t1 above t2 the piece
// runs backwards.
BEZIER BEZIER::Sub(double t1, double t2) const {
  const DPOINT b1 = Evaluate(t1);
  const IPOINT start = RoundPoint(b1);
  if (t1 == t2) return {start, start, start, start};
  const DPOINT b2 = Evaluate(t2);
  const IPOINT end = RoundPoint(b2);
  return {start, RoundPoint(Blossom(*this, t1, t1, t2) - b1) + start, RoundPoint(Blossom(*this, t1, t2, t2) - b2) + end,
          end};
}

IRECT BEZIER::ControlBox() const {
  IRECT r;
  r.Set(p0, p3);
  r.IncludePoint(p1);
  r.IncludePoint(p2);
  return r;
}

IRECT BEZIER::EstimateBox() const {
  IRECT box;
  box.Set(p0, p3);
  if (box.Contains(p1) && box.Contains(p2)) return box;
  box.IncludePoint(p1);
  box.IncludePoint(p2);
  auto estimate = [](int64_t a, int64_t b, int64_t c, int64_t d, int32_t& lo, int32_t& hi) {
    // Over 2t - 1 the cubic is s / 32 plus three Chebyshev terms, whose coefficients are the
    // summands of spread, also over 32. Those polynomials stay within -1..1, so s - spread and s +
    // spread enclose the curve without solving for roots. For 0, 10, 10, 0 both are 120, which
    // gives 0..8 where the controls span 0..10.
    const int64_t s = 10 * (a + d) + 6 * (b + c);
    const int64_t spread = std::llabs(6 * (a + d) - 6 * (b + c)) + std::llabs((a - d) - 3 * (b - c)) +
                           std::llabs(15 * (a - d) + 3 * (b - c));
    lo = static_cast<int32_t>((s - spread) >> 5);
    hi = static_cast<int32_t>((s + spread + 31) >> 5);
  };
  IRECT e;
  estimate(p0.x, p1.x, p2.x, p3.x, e.left, e.right);
  estimate(p0.y, p1.y, p2.y, p3.y, e.top, e.bottom);
  box.Intersect(e);
  return box;
}

IRECT BEZIER::Bounds() const {
  IRECT r;
  r.Set(p0, p3);
  WidenByExtremes(*this, 0, r.left, r.right);
  WidenByExtremes(*this, 1, r.top, r.bottom);
  return r;
}

void BEZIER::SplitAtExtremes(const SPLITCALLBACK& callback, int32_t flags) const {
  std::vector<double> params;
  params.reserve(5);
  for (int axis = 0; axis < 2; ++axis) {
    // Flag 1 asks for the extremes in x, flag 2 for those in y.
    if (!(flags & (axis + 1))) continue;
    double roots[2];
    const int32_t n = axis ? DerivativeRoots(p0.y, p1.y, p2.y, p3.y, roots) : DerivativeRoots(p0.x, p1.x, p2.x, p3.x, roots);
    params.insert(params.end(), roots, roots + n);
  }
  if (params.empty()) {
    callback(0, 1);
    return;
  }
  std::stable_sort(params.begin(), params.end());
  while (!params.empty() && CurvePointRounded(*this, params.back()) == p3) params.pop_back();
  params.push_back(1.0);
  // With merging, an extreme less than sqrt(800), about 28.3 units, from the last cut is passed
  // over, and further extremes that close to a kept one move the cut on to the last of them. The
  // curve's end is exempt from the skip and can itself close such a group.
  const bool merge = flags & 0x1000;
  double previous = 0;
  IPOINT previousPoint = p0;
  for (size_t k = 0; k < params.size(); ++k) {
    double t = params[k];
    const IPOINT point = CurvePointRounded(*this, t);
    if (point == previousPoint) continue;
    IPOINT endPoint = point;
    if (merge && t < 1) {
      if (previousPoint.SquaredDistance(point) < 800) continue;
      while (k + 1 < params.size()) {
        const IPOINT further = CurvePointRounded(*this, params[k + 1]);
        if (point.SquaredDistance(further) > 799) break;
        ++k;
        t = params[k];
        endPoint = further;
      }
    }
    callback(previous, t);
    previous = t;
    previousPoint = endPoint;
  }
}

int32_t StepsFromStart(const BEZIER& cubic, STEPPOINT* points, int32_t maxSteps) {
  points[0] = {cubic.p0.x, cubic.p0.y, 0};
  return cubic.FlattenSteps(points + 1, maxSteps);
}

bool OutsideHitBox(IRECT box, const HITRECORD& hit) {
  box.Inflate(hit.tolerance);
  return !box.Contains({hit.x, hit.y});
}

// Tells the callback itself that the curve stays whole, so a caller that gets true must return
// without calling it again. Touching boxes do not miss, so a horizontal line, whose box has no
// height, can still go on to the full test.
bool MissesBox(const IRECT& controlBox, const ILINE& line, const SPLITCALLBACK& callback) {
  IRECT lineBox;
  lineBox.Set(line.start, line.end);
  if (!IRECT::Intersection(controlBox, lineBox).IsEmpty()) return false;
  callback(0, 1);
  return true;
}

bool SplitStepsAtSegment(const STEPPOINT* pts, int32_t n, const ILINE& line,
                         const SPLITCALLBACK& callback,
                         const std::function<double(int32_t k, const DPOINT& at)>& crossingAt) {
  double previous = 0;
  bool crossed = false;
  for (int32_t k = 0; k < n; ++k) {
    const ILINE piece{{pts[k].x, pts[k].y}, {pts[k + 1].x, pts[k + 1].y}};
    DPOINT at;
    if (!piece.IntersectPoint(line, &at)) continue;
    crossed = true;
    const double crossing = crossingAt(k, at);
    callback(previous, crossing);
    previous = crossing;
  }
  if (previous < 1) callback(previous, 1);
  return crossed;
}

bool BEZIER::SplitAtSegment(const SPLITCALLBACK& callback, const ILINE& line, int32_t maxSteps) const {
  if (MissesBox(ControlBox(), line, callback)) return false;
  STEPPOINT pts[kFlattenMaxPoints + 1];
  const int32_t n = StepsFromStart(*this, pts, maxSteps);
  const double total = pts[n].step;
  // Bisects towards the parameter whose rounded point is the rounded crossing.
  auto crossingAt = [&](int32_t k, const DPOINT& at) {
    const IPOINT x = RoundPoint(at);
    double lo = pts[k].step / total, hi = pts[k + 1].step / total;
    int64_t e = x.SquaredDistance({pts[k].x, pts[k].y}), d = x.SquaredDistance({pts[k + 1].x, pts[k + 1].y});
    for (int32_t i = 0; i < 10 && std::min(e, d) > 0; ++i) {
      const double mid = lo + (hi - lo) * 0.5;
      const int64_t there = x.SquaredDistance(CurvePointRounded(*this, mid));
      // The end nearer to the crossing stays and the other moves to the middle; ten rounds narrow
      // the span to 1/1024 of its width unless an end lands on the rounded crossing earlier.
      if (e < d) {
        hi = mid;
        d = there;
      } else {
        lo = mid;
        e = there;
      }
    }
    return (lo + hi) * 0.5;
  };
  return SplitStepsAtSegment(pts, n, line, callback, crossingAt);
}

bool BEZIER::HitTest(HITRECORD& hit, int32_t maxSteps) const {
  // Counted before the box test, so that the index also advances past curves that are rejected.
  ++hit.index;
  if (OutsideHitBox(ControlBox(), hit)) return false;
  STEPPOINT pts[kFlattenMaxPoints + 1];
  const int32_t n = StepsFromStart(*this, pts, maxSteps);
  return hit.NearestOnSteps(*this, pts, n);
}

bool BEZIER::IsStraight() const {
  if (p0 == p3) return false;
  // At doubled coordinates, so that "within half a unit" is a tolerance of 1.
  LINESEG chord{p0 * 2, p3 * 2};
  for (const IPOINT* control : {&p1, &p2}) {
    HITRECORD hit;
    hit.Init(control->x * 2, control->y * 2, 1);
    if (!chord.HitTest(hit)) return false;
  }
  // The points (0, 0), (10, 0), (20, 1), (30, 1) pass the distance test, with controls a third of
  // a unit off the chord, but their flat handles at different heights make an S and the result is
  // false.
  int64_t dx = std::llabs(int64_t{p3.x} - p0.x), dy = std::llabs(int64_t{p3.y} - p0.y);
  // Tangents flat at both ends of a stepped chord make an S, not a line.
  if (dy < dx) return !(p1.y == p0.y && p2.y == p3.y && p0.y != p3.y);
  return !(p1.x == p0.x && p2.x == p3.x && p0.x != p3.x);
}

namespace {
// The controls of a circular arc on the curve's end tangents (which meet at p0 + s a =
// p3 + r e); false for parallel tangents or tangents that meet behind an end.
bool ArcControls(const BEZIER& b, DPOINT* c1, DPOINT* c2) {
  // Taking the cross product of that equation with e and with a isolates s and r. For (100, 0),
  // (100, 50), (50, 100), (0, 100) both are 2, so v and w are 1.10394 and the controls become
  // (100, 55.197) and (55.197, 100).
  const IPOINT a = b.StartDirection(), e = b.EndDirection(), d = b.p3 - b.p0;
  const double ae = Cross(a, e);
  if (ae == 0) return false;
  const double s = Cross(d, e) / ae, r = Cross(d, a) / ae;
  const double v = 0.55197 * s, w = 0.55197 * r;
  if (!(v > 0) || !(w > 0)) return false;
  *c1 = ToDPoint(b.p0) + ToDPoint(a) * v;
  *c2 = ToDPoint(b.p3) + ToDPoint(e) * w;
  return true;
}
}  // namespace

bool BEZIER::BalanceHandles() {
  DPOINT c1, c2;
  if (!ArcControls(*this, &c1, &c2)) return false;
  p1 = RoundPoint(c1);
  p2 = RoundPoint(c2);
  return true;
}

bool BEZIER::MakeArcLike() {
  DPOINT c1, c2;
  if (!ArcControls(*this, &c1, &c2)) return false;
  const IPOINT d = p3 - p0;
  const DPOINT change = c1 + c2 - ToDPoint(p1) - ToDPoint(p2);
  // Refuses when the summed shift of the two controls is longer than two thirds of the chord: a
  // chord of 150 allows a shift of up to 100.
  if (double(d.SquaredLength()) < 2.25 * change.Dot(change)) return false;
  p1 = RoundPoint(c1);
  p2 = RoundPoint(c2);
  return true;
}

double BEZIER::ArcLength(int32_t intervals) const {
  int32_t n = std::max(intervals, 2);
  n += n & 1;
  // B'(t) / 3 = a (1 - t)^2 + 2 b t (1 - t) + c t^2.
  const DPOINT a = ToDPoint(p1 - p0), b = ToDPoint(p2 - p1), c = ToDPoint(p3 - p2);
  double sum = 0;
  for (int32_t i = 0; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const DPOINT v = a * (u * u) + b * (2 * t * u) + c * (t * t);
    const double weight = (i == 0 || i == n) ? 1 : (i & 1 ? 4 : 2);
    sum += weight * std::sqrt(v.Dot(v));
  }
  // Simpson's rule, hence the even n above; its factor 1 / (3 n) and the 3 left out of the
  // derivative cancel. For evenly spaced 0, 3, 6, 9 and n = 2 the sum is 3 + 12 + 3 = 18, and 18 /
  // 2 gives the length 9.
  return sum / n;
}

void BEZIER::StartFitter(CURVEFITTER& fitter) const { fitter.Start(ToDPoint(p0)); }

namespace {
// Fits one cubic to the curve and what `addNext` gives the fitter.
template <typename AddNext>
void MergeInto(BEZIER& curve, AddNext addNext, int32_t keepStart, const DPOINT& endDirection) {
  // The material has to be added in path order, and the start direction read before FitCurve
  // writes its result over the curve.
  CURVEFITTER fitter;
  curve.StartFitter(fitter);
  fitter.AddCurve(curve);
  addNext(fitter);
  const DPOINT u = keepStart ? ToDPoint(curve.StartDirection()) : DPOINT{0, 0};
  fitter.FitCurve(&curve, u, endDirection, CURVEFITTER::kMergeIterations);
}
}  // namespace

void BEZIER::MergeWith(const BEZIER& next, int32_t keepStart, int32_t keepEnd) {
  MergeInto(*this, [&](CURVEFITTER& f) { f.AddCurve(next); }, keepStart,
            keepEnd ? ToDPoint(next.EndDirection()) : DPOINT{0, 0});
}

void BEZIER::MergeWithLine(const ILINE& next, int32_t keepStart, int32_t keepEnd) {
  MergeInto(*this, [&](CURVEFITTER& f) { f.AddVector(next); }, keepStart,
            keepEnd ? ToDPoint(next.ReverseVector()) : DPOINT{0, 0});
}
