#include "engine/curves/spline_points.h"

#include "engine/curves/curve_fitter.h"
#include "engine/curves/dbezier.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kFourThirds = 1.3333333333333333;

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// base + round(v), without overflow.
IPOINT AddRounded(const IPOINT& base, const DPOINT& v) {
  return {Saturate(int64_t{base.x} + RoundToInt32(v.x)), Saturate(int64_t{base.y} + RoundToInt32(v.y))};
}

DPOINT Mid(const IPOINT& a, const IPOINT& b) { return (ToDPoint(a) + ToDPoint(b)) * 0.5; }

double SquaredLength(const DPOINT& v) { return v.Dot(v); }

}  // namespace

bool FitsQuadratic(const BEZIER& cubic, double a, double b, const DPOINT& S, const IPOINT& Q, const DPOINT& E,
                   double limit) {
  const DBEZIER part = DBEZIER::From(cubic).Part(a, b);
  const DPOINT* d = part.p;
  if (SquaredLength(d[0] - S) > limit || SquaredLength(d[3] - E) > limit) return false;
  DPOINT q = ToDPoint(Q);
  DPOINT c1 = (S + q * 2) * kThird, c2 = (E + q * 2) * kThird;
  if (SquaredLength((d[0] - S) * 0.25 + (d[1] - c1) * 0.75) > limit) return false;
  return SquaredLength((d[3] - E) * 0.25 + (d[2] - c2) * 0.75) <= limit;
}

bool SplineRunFits(const IPOINT* run, int32_t m, const BEZIER& cubic) {
  for (int32_t k = 1; k <= m; ++k) {
    DPOINT s = k == 1 ? ToDPoint(run[0]) : Mid(run[k - 1], run[k]);
    DPOINT e = k == m ? ToDPoint(run[m + 1]) : Mid(run[k], run[k + 1]);
    if (!FitsQuadraticLoose(cubic, double(k - 1) / m, double(k) / m, s, run[k], e)) return false;
  }
  return true;
}

SPLINEPOINTS::SPLINEPOINTS(CONTOUR_ITERATOR* output) {
  Init();
  if (output) target = output;
}

void SPLINEPOINTS::Init() {
  Free();
  Resize(kBlockPoints);
}

void SPLINEPOINTS::Free() {
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = count_ = 0;
}

void SPLINEPOINTS::Resize(int32_t points) {
  void* grown = std::realloc(buffer_, static_cast<size_t>(points) * sizeof(IPOINT));
  if (!grown) throw EngineException(kNoMemory, "spline points");
  buffer_ = static_cast<IPOINT*>(grown);
  capacity_ = points;
}

void SPLINEPOINTS::Grow() {
  if (capacity_ >= kMaxPoints) throw EngineException(kBufferFull, "spline points");
  // Geometric growth keeps very long runs linear; the ceiling is the same.
  int64_t wanted = int64_t{capacity_} + std::max<int64_t>(kBlockPoints, capacity_ / 2);
  Resize(static_cast<int32_t>(std::min<int64_t>(wanted, kMaxPoints)));
}

void SPLINEPOINTS::Start(const IPOINT& point, int32_t flags) {
  if (capacity_ < 1) Init();
  buffer_[0] = point;
  count_ = 1;
  first = point;
  if (target) target->MoveTo(point, flags);
}

void SPLINEPOINTS::Emit(const BEZIER& cubic) {
  if (target) target->CurveTo(cubic);
}

void SPLINEPOINTS::AddPoint(const IPOINT& point, int32_t onCurve) {
  if (count_ >= capacity_) Grow();
  if (!onCurve) {
    buffer_[count_++] = point;
    return;
  }
  // Without a start the point starts the run.
  const IPOINT s = count_ ? buffer_[0] : point;
  if (count_ == 1) {
    if (point != s && target) target->LineTo(point);
  } else if (count_ == 2) {
    // A single quadratic has an exact cubic form.
    DPOINT q2 = ToDPoint(buffer_[1]) * 2;
    BEZIER c;
    c.Set(s, RoundPoint((ToDPoint(s) + q2) * kThird), RoundPoint((ToDPoint(point) + q2) * kThird), point);
    Emit(c);
  } else if (count_ > 2) {
    buffer_[count_] = point;
    int32_t m = count_ - 1;
    bool done = m == 2 ? TwoPieceCubic(buffer_) : LeastSquaresCubic(buffer_, m);
    if (!done) FitRun(buffer_, m);
  }
  buffer_[0] = point;
  count_ = 1;
}

void SPLINEPOINTS::Close() {
  if (count_ > 1) AddPoint(first, 1);
  if (target) target->Close();
  if (capacity_ > kBlockPoints) Resize(kBlockPoints);
}

bool SPLINEPOINTS::TwoPieceCubic(const IPOINT* run) {
  const IPOINT s = run[0], q1 = run[1], q2 = run[2], e = run[3];
  BEZIER c;
  c.Set(s, AddRounded(s, (ToDPoint(q1) - ToDPoint(s)) * kFourThirds),
        AddRounded(e, (ToDPoint(q2) - ToDPoint(e)) * kFourThirds), e);
  DPOINT mid = Mid(q1, q2);
  if (!FitsQuadraticLoose(c, 0, 0.5, ToDPoint(s), q1, mid) || !FitsQuadraticLoose(c, 0.5, 1, mid, q2, ToDPoint(e)))
    return false;
  Emit(c);
  return true;
}

namespace {

// Integrals over [0, 1] of the products of the cubic Bernstein polynomials b_i b_j.
constexpr double kG01 = 1.0 / 14, kG02 = 1.0 / 35;  // also b2 b3 and b1 b3
constexpr double kG11 = 3.0 / 35, kG12 = 9.0 / 140;

// The integrals of b1 and b2 against the run's spline, its pieces spread evenly over [0, 1].
// Three Gauss points are exact for these degree-5 products.
void SplineMoments(const IPOINT* run, int32_t m, DPOINT& i1, DPOINT& i2) {
  static const double kNode[3] = {0.5 - 0.3872983346207417, 0.5, 0.5 + 0.3872983346207417};
  static const double kWeight[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  i1 = i2 = {0, 0};
  const double width = 1.0 / m;
  for (int32_t k = 1; k <= m; ++k) {
    DPOINT s = k == 1 ? ToDPoint(run[0]) : Mid(run[k - 1], run[k]);
    DPOINT e = k == m ? ToDPoint(run[m + 1]) : Mid(run[k], run[k + 1]);
    DPOINT q = ToDPoint(run[k]);
    for (int32_t g = 0; g < 3; ++g) {
      double local = kNode[g], t = (k - 1 + local) * width, u = 1 - t, v = 1 - local;
      DPOINT point = s * (v * v) + q * (2 * local * v) + e * (local * local);
      double w = kWeight[g] * width;
      i1 += point * (w * 3 * u * u * t);
      i2 += point * (w * 3 * u * t * t);
    }
  }
}

}  // namespace

bool SPLINEPOINTS::LeastSquaresCubic(const IPOINT* run, int32_t m) {
  const DPOINT s = ToDPoint(run[0]), e = ToDPoint(run[m + 1]);
  DPOINT i1, i2;
  SplineMoments(run, m, i1, i2);
  // What the two inner controls must supply once the ends' share is taken away.
  DPOINT r1 = i1 - s * kG01 - e * kG02, r2 = i2 - s * kG02 - e * kG01;
  BEZIER c;
  const DPOINT d1 = ToDPoint(run[1]) - s, d2 = ToDPoint(run[m]) - e;
  double a11 = d1.Dot(d1) * kG11, a12 = d1.Dot(d2) * kG12, a22 = d2.Dot(d2) * kG11;
  double det = a11 * a22 - a12 * a12;
  if (std::fabs(det) >= 0.01) {
    double b1 = d1.Dot(r1 - s * kG11 - e * kG12), b2 = d2.Dot(r2 - s * kG12 - e * kG11);
    double alpha = (b1 * a22 - b2 * a12) / det, beta = (a11 * b2 - a12 * b1) / det;
    c.Set(run[0], RoundPoint(s + d1 * alpha), RoundPoint(e + d2 * beta), run[m + 1]);
    if (SplineRunFits(run, m, c)) {
      Emit(c);
      return true;
    }
  }
  constexpr double kDet = kG11 * kG11 - kG12 * kG12;
  c.Set(run[0], RoundPoint((r1 * kG11 - r2 * kG12) * (1 / kDet)), RoundPoint((r2 * kG11 - r1 * kG12) * (1 / kDet)),
        run[m + 1]);
  if (!SplineRunFits(run, m, c)) return false;
  Emit(c);
  return true;
}

void SPLINEPOINTS::FitRun(const IPOINT* source, int32_t m) {
  // The run is copied: cutting it feeds its parts back through this buffer.
  std::vector<IPOINT> run(source, source + m + 2);
  const IPOINT s = run[0], e = run[m + 1];
  auto off = [&](int32_t k) {
    if (k == 0) return ToDPoint(s) * 2 - ToDPoint(run[1]);
    if (k == m + 1) return ToDPoint(e) * 2 - ToDPoint(run[m]);
    return ToDPoint(run[k]);
  };
  {
    // Every piece in its exact cubic form, six times larger so that midpoints and thirds
    // stay whole.
    CURVEFITTER fitter;
    fitter.Start(ToDPoint(s) * 6);
    for (int32_t k = 1; k <= m; ++k) {
      DPOINT prev = off(k - 1), q = off(k), next = off(k + 1);
      const DPOINT piece[4] = {(prev + q) * 3, prev + q * 5, next + q * 5, (q + next) * 3};
      fitter.AddCurve(piece);
    }
    BEZIER f;
    fitter.FitCurve(&f, off(1) - ToDPoint(s), off(m) - ToDPoint(e), 7);
    BEZIER c;
    c.Set(s, AddRounded(s, (ToDPoint(f.p1) - ToDPoint(f.p0)) * (1.0 / 6)),
          AddRounded(e, (ToDPoint(f.p2) - ToDPoint(f.p3)) * (1.0 / 6)), e);
    if (SplineRunFits(run.data(), m, c)) {
      Emit(c);
      return;
    }
  }
  // Cut at an implied on-curve point near the middle and convert both parts. A run of two
  // is cut between its two points, so every part is shorter than the run.
  int32_t h = std::max((m + 1) / 2, 2);
  IPOINT cut = {Saturate((int64_t{run[h - 1].x} + run[h].x) / 2), Saturate((int64_t{run[h - 1].y} + run[h].y) / 2)};
  buffer_[0] = s;
  count_ = 1;
  for (int32_t k = 1; k < h; ++k) AddPoint(run[k], 0);
  AddPoint(cut, 1);
  for (int32_t k = h; k <= m; ++k) AddPoint(run[k], 0);
  AddPoint(e, 1);
}
