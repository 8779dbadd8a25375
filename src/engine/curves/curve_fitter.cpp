/*
 * Fits one cubic to a run of points, straight pieces and cubics. The Add methods spread each piece
 * over its share of the running length, fold it into the moment sums and then store it in a linked
 * list. Fit turns the sums into two control offsets. FitCurve repeats this with better parameters:
 * it samples the present fit, projects the piece ends onto it, rebuilds the sums from the list and
 * solves again. Call Start before a new run, since FitCurve releases the list and may leave the
 * sums on a unit length.
 */
#include "engine/curves/curve_fitter.h"

#include "foundation/errors.h"

#include <algorithm>
#include <cmath>

namespace {

// Five-point Gauss-Legendre rule on [0, 1]: exact for the degree-8 integrands of a cubic
// piece times s^5 and of its square times s^2.
constexpr double kNode[5] = {0.5, 0.5 - 0.26923465505284155, 0.5 + 0.26923465505284155, 0.5 - 0.453089922969332,
                             0.5 + 0.453089922969332};
constexpr double kWeight[5] = {0.28444444444444444, 0.23931433524968325, 0.23931433524968325, 0.11846344252809454,
                               0.11846344252809454};

DPOINT Cubic(const DPOINT c[4], double t) {
  const double u = 1 - t;
  return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

double Length(const DPOINT& v) { return std::sqrt(v.Dot(v)); }

// The cubic's length, between its chord and its control polygon.
double LengthEstimate(const DPOINT c[4]) {
  // Exact for a straight cubic with its controls at the thirds, where polygon and chord agree. For
  // a bent one the value only decides how much of the parameter range the piece gets.
  return (Length(c[1] - c[0]) + Length(c[2] - c[1]) + Length(c[3] - c[2]) + Length(c[3] - c[0])) / 2;
}

class ACCURATE_POINT final : public ACCURATE_ITEM {
public:
  explicit ACCURATE_POINT(const DPOINT& p) : point(p) {}
  // Only the end is stored, so the walk over the list has to pass in where the piece before
  // stopped.
  void Accumulate(CURVEFITTER& f, const DPOINT& from, double t0) const override {
    f.AccumulateLine(from, point, t0, t);
  }
  DPOINT Point() const override { return point; }
  DPOINT point;
};

class ACCURATE_VECTOR final : public ACCURATE_ITEM {
public:
  explicit ACCURATE_VECTOR(const ILINE& l) : segment(l) {}
  // A segment carries its own start, so the previous end is ignored and a jump between pieces adds
  // nothing to the sums.
  void Accumulate(CURVEFITTER& f, const DPOINT&, double t0) const override {
    f.AccumulateLine(ToDPoint(segment.start), ToDPoint(segment.end), t0, t);
  }
  DPOINT Point() const override { return ToDPoint(segment.end); }
  ILINE segment;
};

class ACCURATE_CURVE final : public ACCURATE_ITEM {
public:
  explicit ACCURATE_CURVE(const DPOINT c[4]) : curve{c[0], c[1], c[2], c[3]} {}
  void Accumulate(CURVEFITTER& f, const DPOINT&, double t0) const override { f.AccumulateCubic(curve, t0, t); }
  DPOINT Point() const override { return curve[3]; }
  DPOINT curve[4];
};

// Integrals of t (1 - t) B_i(t) B_j(t) over [0, 1], times 9!.
constexpr double kGram[4][4] = {
    {5040, 4320, 2160, 576}, {4320, 6480, 5184, 2160}, {2160, 5184, 6480, 4320}, {576, 2160, 4320, 5040}};
// This is 1 / 9!. The entry 6480 thus stands for 1/56, which times 840 is the 15 in Fit's
// equations.
constexpr double kGramScale = 1.0 / 362880.0;

}  // namespace

void CURVEFITTER::ClearSums() {
  for (DPOINT& s : sums) s = {0, 0};
  errorSums[0] = errorSums[1] = 0;
}

void CURVEFITTER::Start(const DPOINT& p) {
  Free();
  ClearSums();
  start = last = end = p;
  offset1 = offset2 = {0, 0};
  total = 0;
  // Turns storing back on if an earlier run gave it up for want of memory.
  recording = true;
}

// Leaves the sums, total and offsets alone, so the offsets can still be read after FitCurve. The
// list has to be emptied together with the pool, because its items live there.
void CURVEFITTER::Free() {
  pool.FreeAll();
  head = nullptr;
  tail = &head;
  itemCount = 0;
}

void CURVEFITTER::Store(ACCURATE_ITEM* item) {
  // The Add methods advance total before they record, so this is the parameter at the piece's end.
  item->t = total;
  *tail = item;
  tail = &item->next;
  ++itemCount;
}

template <typename Item, typename... Args>
void CURVEFITTER::Record(Args&&... args) {
  // Once storing has failed, later pieces are skipped as well: a list with a hole would refit only
  // part of the material.
  if (!recording) return;
  try {
    Store(pool.New<Item>(std::forward<Args>(args)...));
  } catch (const EngineException&) {
    // Without room for the pieces the fit goes on from the sums alone.
    recording = false;
    Free();
  }
}

void CURVEFITTER::AccumulateLine(const DPOINT& a, const DPOINT& b, double s0, double s1) {
  // Controls at the thirds make the cubic run along the line at constant speed, so lines and
  // curves share one integration path.
  const DPOINT c[4] = {a, a + (b - a) * (1.0 / 3), a + (b - a) * (2.0 / 3), b};
  AccumulateCubic(c, s0, s1);
}

void CURVEFITTER::AccumulateCubic(const DPOINT c[4], double s0, double s1) {
  const double l = s1 - s0;
  if (l == 0) return;
  for (int32_t g = 0; g < 5; ++g) {
    const double s = s0 + l * kNode[g], w = kWeight[g] * l;
    const DPOINT p = Cubic(c, kNode[g]);
    // Runs through w s, w s^2 and so on to w s^5, in step with sums[0] to sums[4].
    double power = w;
    for (DPOINT& sum : sums) {
      power *= s;
      sum += p * power;
    }
    const double square = p.Dot(p);
    errorSums[0] += square * s * w;
    errorSums[1] += square * s * s * w;
  }
}

void CURVEFITTER::AddStraight(const DPOINT& a, const DPOINT& b) {
  const double from = total;
  total += Length(b - a);
  AccumulateLine(a, b, from, total);
  last = end = b;
}

void CURVEFITTER::AddPoint(const DPOINT& p) {
  AddStraight(last, p);
  Record<ACCURATE_POINT>(p);
}

void CURVEFITTER::AddVector(const ILINE& segment) {
  AddStraight(ToDPoint(segment.start), ToDPoint(segment.end));
  Record<ACCURATE_VECTOR>(segment);
}

void CURVEFITTER::AddCurve(const BEZIER& cubic) {
  const DPOINT c[4] = {ToDPoint(cubic.p0), ToDPoint(cubic.p1), ToDPoint(cubic.p2), ToDPoint(cubic.p3)};
  AddCurve(c);
}

void CURVEFITTER::AddCurve(const DPOINT cubic[4]) {
  const double from = total;
  total += LengthEstimate(cubic);
  AccumulateCubic(cubic, from, total);
  last = end = cubic[3];
  Record<ACCURATE_CURVE>(cubic);
}

void CURVEFITTER::Fit(const DPOINT& u, const DPOINT& v) {
  if (!(total > 0)) {
    offset1 = offset2 = {0, 0};
    return;
  }
  // The normal equations of the weighted fit, in the offsets o1 = c1 - start and
  // o2 = c2 - end: 15 o1 + 12 o2 = H and 12 o1 + 15 o2 = F.
  DPOINT m[5];
  double scale = total;
  // sums[k] is an integral of s^(k+1) over s, so dividing by total^(k+2) gives the same moment
  // over t = s / total in [0, 1].
  for (int32_t k = 0; k < 5; ++k) {
    scale *= total;
    m[k] = sums[k] * (1 / scale);
  }
  // H and F are the equations' right sides times 840, less the share of the fixed ends. For a line
  // from (0, 0) to (27, 0), h.x is 27 and f.x is -27, which gives offsets 9 and -9: controls at
  // the thirds.
  const DPOINT h = (m[1] - m[2] * 3 + m[3] * 3 - m[4]) * 2520 - end * 17 - start * 25;
  const DPOINT f = (m[2] - m[3] * 2 + m[4]) * 2520 - end * 25 - start * 17;
  const double d = u.Dot(u), e = v.Dot(v);
  // Both controls are free, so the 2 by 2 system is inverted directly. Its determinant is 225 -
  // 144 = 81, hence 15/81 = 5/27 and 12/81 = 4/27.
  if (d == 0 && e == 0) {
    offset1 = f * (-4.0 / 27) + h * (5.0 / 27);
    offset2 = h * (-4.0 / 27) + f * (5.0 / 27);
  } else if (d == 0) {
    // Only the end control is tied to a direction. The free offset is eliminated from the
    // equations first, then recovered from 15 o1 = H - 12 o2.
    offset2 = v * ((15 * f.Dot(v) - 12 * h.Dot(v)) / (81 * e));
    offset1 = (h - offset2 * 12) * (1.0 / 15);
  } else if (e == 0) {
    offset1 = u * ((15 * h.Dot(u) - 12 * f.Dot(u)) / (81 * d));
    offset2 = (f - offset1 * 12) * (1.0 / 15);
  } else {
    // With both directions given, the unknowns are the two lengths along u and v. As r * r is at
    // most d * e, the determinant is at least 81 d e, so even parallel directions can be solved.
    const double r = u.Dot(v), s = 1 / (225 * d * e - 144 * r * r);
    offset1 = u * (s * (15 * e * h.Dot(u) - 12 * r * f.Dot(v)));
    offset2 = v * (s * (15 * d * f.Dot(v) - 12 * r * h.Dot(u)));
  }
}

DPOINT CURVEFITTER::At(double t) const {
  const DPOINT c[4] = {start, start + offset1, end + offset2, end};
  return Cubic(c, t);
}

DPOINT CURVEFITTER::Derivative(double t) const {
  const DPOINT a = offset1, b = end + offset2 - start - offset1, c = offset2 * -1.0;
  const double u = 1 - t;
  return a * (3 * u * u) + b * (6 * u * t) + c * (3 * t * t);
}

DPOINT CURVEFITTER::SecondDerivative(double t) const {
  const DPOINT c1 = start + offset1, c2 = end + offset2;
  return (c2 - c1 * 2 + start) * (6 * (1 - t)) + (end - c2 * 2 + c1) * (6 * t);
}

double CURVEFITTER::Error() const {
  if (!(total > 0)) return 0;
  DPOINT m[5];
  double scale = total;
  for (int32_t k = 0; k < 5; ++k) {
    scale *= total;
    m[k] = sums[k] * (1 / scale);
  }
  // Weighted moments of the material against each Bernstein term.
  const DPOINT moment[4] = {m[0] - m[1] * 4 + m[2] * 6 - m[3] * 4 + m[4], (m[1] - m[2] * 3 + m[3] * 3 - m[4]) * 3,
                            (m[2] - m[3] * 2 + m[4]) * 3, m[3] - m[4]};
  const DPOINT c[4] = {start, start + offset1, end + offset2, end};
  // The weight t (1 - t) splits into t - t^2, which is why one sum is taken from the other once
  // both are scaled to [0, 1].
  double error = (total * errorSums[0] - errorSums[1]) / (total * total * total);
  for (int32_t i = 0; i < 4; ++i) {
    error -= 2 * c[i].Dot(moment[i]);
    for (int32_t j = 0; j < 4; ++j) error += c[i].Dot(c[j]) * kGram[i][j] * kGramScale;
  }
  // The factor 840 is the one Fit's equations carry. Rounding can push a near-perfect fit slightly
  // below zero, hence the floor.
  return std::max(error * 840, 0.0);
}

double CURVEFITTER::FitCurve(BEZIER* out, const DPOINT& u, const DPOINT& v, int32_t iterations) {
  // Material without length has no parameters to fit, so the controls fall on the ends and the
  // error is 0.
  if (!(total > 0)) {
    out->Set(RoundPoint(start), RoundPoint(start), RoundPoint(end), RoundPoint(end));
    Free();
    return 0;
  }
  Fit(u, v);
  auto controls = [&] {
    return std::pair<IPOINT, IPOINT>{RoundPoint(start + offset1), RoundPoint(end + offset2)};
  };
  auto current = controls();
  // The last piece is pinned to t = 1, so a single piece leaves no parameter to refine.
  if (recording && head && iterations > 0 && itemCount > 1) {
    for (ACCURATE_ITEM* item = head; item; item = item->next) item->t /= total;
    for (int32_t pass = 0; pass < iterations; ++pass) {
      for (int32_t i = 0; i < kSamples; ++i) {
        const double t = double(i) / (kSamples - 1);
        const DPOINT p = At(t);
        table[i] = {p.x, p.y, t};
      }
      ClearSums();
      // The rebuilt sums are already over [0, 1], so the powers of total in Fit and Error must
      // become 1.
      total = 1;
      double previous = 0;
      DPOINT from = start;
      for (ACCURATE_ITEM* item = head; item; item = item->next) {
        // Parameters stay in order, so that no piece runs backwards.
        const double t = item->next ? std::max(previous, ReparamNearest(item->Point(), previous)) : 1.0;
        // Accumulate reads the end parameter from the item, so it has to be set first. If it
        // equals previous, the piece adds nothing in this pass.
        item->t = t;
        item->Accumulate(*this, from, previous);
        previous = t;
        from = item->Point();
      }
      const DPOINT before1 = offset1, before2 = offset2;
      Fit(u, v);
      current = controls();
      // Unchanged offsets would give the same samples and projections again, so further passes
      // cannot alter the result.
      if (offset1 == before1 && offset2 == before2) break;
    }
  }
  out->Set(RoundPoint(start), current.first, current.second, RoundPoint(end));
  const DPOINT keep1 = offset1, keep2 = offset2;
  // The error is measured with the rounded controls that the caller receives. The unrounded
  // offsets are put back afterwards for StartOffset and EndOffset.
  offset1 = ToDPoint(current.first) - start;
  offset2 = ToDPoint(current.second) - end;
  const double error = Error();
  offset1 = keep1;
  offset2 = keep2;
  Free();
  return error;
}

// Expects table to hold samples of the present offsets, because the Newton step works on the curve
// itself.
double CURVEFITTER::ReparamNearest(const DPOINT& point, double previous) const {
  double bestDistance = -1, best = 0;
  for (int32_t i = 0; i + 1 < kSamples; ++i) {
    const DPOINT a{table[i].x, table[i].y}, b{table[i + 1].x, table[i + 1].y};
    const DPOINT ab = b - a, ap = point - a;
    const double length = ab.Dot(ab);
    double r = length > 0 ? ap.Dot(ab) / length : 0;
    r = std::clamp(r, 0.0, 1.0);
    const DPOINT foot = a + ab * r;
    const DPOINT gap = point - foot;
    const double distance = gap.Dot(gap);
    // A foot 0.4 of the way from the sample at t = 0.25 to the one at 0.275 gives t = 0.26.
    const double t = table[i].t + r * (table[i + 1].t - table[i].t);
    if (bestDistance < 0 || distance < bestDistance ||
        (distance == bestDistance && std::fabs(t - previous) < std::fabs(best - previous))) {
      bestDistance = distance;
      best = t;
    }
  }
  return NewtonStep(point, best);
}

double CURVEFITTER::NewtonStep(const DPOINT& point, double t) const {
  const DPOINT d = At(t) - point, d1 = Derivative(t), d2 = SecondDerivative(t);
  // Slope and curvature of half the squared distance are d.d1 and d1.d1 + d.d2, and their quotient
  // is the step.
  const double denominator = d1.Dot(d1) + d.Dot(d2);
  if (denominator == 0) return t;
  const double next = t - d.Dot(d1) / denominator;
  // Written as a negated test so that a NaN also keeps the old parameter.
  if (!(next >= 0 && next <= 1)) return t;
  const DPOINT e = At(next) - point;
  return e.Dot(e) <= d.Dot(d) ? next : t;
}
