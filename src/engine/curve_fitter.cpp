#include "engine/curve_fitter.h"

#include "engine/dbezier.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

double Length(const DPOINT& v) { return std::sqrt(v.Dot(v)); }
bool IsZero(const DPOINT& v) { return v.x == 0 && v.y == 0; }

// Controls at a third of the chord, along the tangents where given.
DBEZIER Thirds(const DPOINT& a, const DPOINT& b, const DPOINT& t1, const DPOINT& t2) {
  double third = Length(b - a) / 3;
  DPOINT c1 = IsZero(t1) ? a + (b - a) * (1.0 / 3) : a + t1 * third;
  DPOINT c2 = IsZero(t2) ? b + (a - b) * (1.0 / 3) : b + t2 * third;
  return {{a, c1, c2, b}};
}

// Appends a piece's points at the parameters 1/steps .. 1 (its start is already there). Longer
// pieces get more, so that the fit weighs the material by its length.
template <typename At>
void Sample(std::vector<DPOINT>& points, double polygonLength, At at) {
  const int32_t steps = static_cast<int32_t>(std::clamp(std::ceil(polygonLength / 4), 2.0, 16.0));
  for (int32_t k = 1; k <= steps; ++k) points.push_back(at(static_cast<double>(k) / steps));
}

std::vector<double> ChordLengths(const std::vector<DPOINT>& pts) {
  std::vector<double> u(pts.size(), 0.0);
  for (size_t i = 1; i < pts.size(); ++i) u[i] = u[i - 1] + pts[i].Distance(pts[i - 1]);
  double total = u.back();
  for (size_t i = 1; i < u.size(); ++i)
    u[i] = total > 0 ? u[i] / total : static_cast<double>(i) / static_cast<double>(u.size() - 1);
  return u;
}

// Solves the small normal system in place by elimination with partial pivoting; false when
// it is singular.
template <size_t N>
bool SolveSystem(std::array<std::array<double, N>, N>& a, std::array<double, N>& b, int32_t n) {
  double scale = 0;
  for (int32_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(a[i][i]));
  if (!(scale > 0)) return false;
  for (int32_t col = 0; col < n; ++col) {
    int32_t pivot = col;
    for (int32_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > scale * 1e-12)) return false;
    std::swap(a[pivot], a[col]);
    std::swap(b[pivot], b[col]);
    for (int32_t r = col + 1; r < n; ++r) {
      double f = a[r][col] / a[col][col];
      for (int32_t c = col; c < n; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  for (int32_t r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int32_t c = r + 1; c < n; ++c) s -= a[r][c] * b[c];
    b[r] = s / a[r][r];
  }
  for (int32_t r = 0; r < n; ++r)
    if (!std::isfinite(b[r])) return false;
  return true;
}

// Weight of a point's offset along the curve against its offset across it once a curve is
// known: the curve may slide along itself between refits, which plain distances to fixed
// parameters resist and which makes alternating refits crawl.
constexpr double kAlongWeight = 0.1;

// The controls that minimise the squared distances of the points from the curve at their
// parameters, measured across and (lightly) along the previous curve when there is one. A
// control with a tangent moves along it only (one unknown), else freely (two).
DBEZIER SolveControls(const std::vector<DPOINT>& pts, const std::vector<double>& u, const DPOINT& t1,
                     const DPOINT& t2, const DBEZIER* previous = nullptr) {
  const DPOINT a = pts.front(), b = pts.back();
  const int32_t n1 = IsZero(t1) ? 2 : 1, n = n1 + (IsZero(t2) ? 2 : 1);
  std::array<std::array<double, 4>, 4> m{};
  std::array<double, 4> r{};
  for (size_t i = 0; i < pts.size(); ++i) {
    double t = u[i], s = 1 - t;
    double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    DPOINT rest = pts[i] - a * (b0 + b1) - b * (b2 + b3);
    // Columns of the point's Jacobian: the effect of each unknown on the curve point.
    DPOINT col[4];
    int32_t k = 0;
    if (n1 == 1) {
      col[k++] = t1 * b1;
    } else {
      col[k++] = {b1, 0};
      col[k++] = {0, b1};
    }
    if (n - n1 == 1) {
      col[k++] = t2 * b2;
    } else {
      col[k++] = {b2, 0};
      col[k++] = {0, b2};
    }
    DPOINT along = previous ? NormalizeVector(previous->Derivative(t)) : DPOINT{0, 0};
    auto product = [&](const DPOINT& v, const DPOINT& w) {
      if (IsZero(along)) return v.Dot(w);
      DPOINT across = {-along.y, along.x};
      return v.Dot(across) * w.Dot(across) + kAlongWeight * v.Dot(along) * w.Dot(along);
    };
    for (int32_t p = 0; p < n; ++p) {
      for (int32_t q = 0; q < n; ++q) m[p][q] += product(col[p], col[q]);
      r[p] += product(col[p], rest);
    }
  }
  DBEZIER fallback = Thirds(a, b, t1, t2);
  if (!SolveSystem(m, r, n)) return fallback;
  DBEZIER c = fallback;
  double chord = Length(b - a);
  if (n1 == 1) {
    // A control behind its end along the tangent makes a loop, not a fit.
    if (r[0] <= 1e-6 * chord) return fallback;
    c.p[1] = a + t1 * r[0];
  } else {
    c.p[1] = a + DPOINT{r[0], r[1]};
  }
  if (n - n1 == 1) {
    if (r[n1] <= 1e-6 * chord) return fallback;
    c.p[2] = b + t2 * r[n1];
  } else {
    c.p[2] = b + DPOINT{r[n1], r[n1 + 1]};
  }
  return c;
}

double WorstDeviation(const std::vector<DPOINT>& pts, const std::vector<double>& u, const DBEZIER& c) {
  double worst = 0;
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    DPOINT d = c.At(u[i]) - pts[i];
    worst = std::max(worst, d.Dot(d));
  }
  return worst;
}

// One Newton step towards the parameter of the curve point nearest to each sample.
void Refine(const std::vector<DPOINT>& pts, std::vector<double>& u, const DBEZIER& c) {
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    DPOINT d = c.At(u[i]) - pts[i], d1 = c.Derivative(u[i]), d2 = c.SecondDerivative(u[i]);
    double denominator = d1.Dot(d1) + d.Dot(d2);
    if (denominator == 0) continue;
    double next = u[i] - d.Dot(d1) / denominator;
    if (std::isfinite(next)) u[i] = std::clamp(next, 0.0, 1.0);
  }
}

}  // namespace

void CURVEFITTER::Start(const DPOINT& p) {
  points_.clear();
  points_.push_back(p);
}

void CURVEFITTER::AddPoint(const DPOINT& p) { points_.push_back(p); }

void CURVEFITTER::AddCurve(const DPOINT cubic[4]) {
  DBEZIER c{{cubic[0], cubic[1], cubic[2], cubic[3]}};
  double length = Length(c.p[1] - c.p[0]) + Length(c.p[2] - c.p[1]) + Length(c.p[3] - c.p[2]);
  if (points_.empty()) points_.push_back(c.p[0]);
  Sample(points_, length, [&](double t) { return t == 1 ? c.p[3] : c.At(t); });
}

void CURVEFITTER::AddCurve(const BEZIER& cubic) { AddCurve(DBEZIER::From(cubic).p); }

void CURVEFITTER::AddLine(const ILINE& segment) {
  if (points_.empty()) points_.push_back(ToDPoint(segment.start));
  DPOINT a = ToDPoint(segment.start), b = ToDPoint(segment.end);
  Sample(points_, Length(b - a), [&](double t) { return t == 1 ? b : a + (b - a) * t; });
}

BEZIER CURVEFITTER::Fit(const DPOINT& startTangent, const DPOINT& endTangent, int32_t iterations) const {
  BEZIER out;
  out.Clear();
  if (points_.empty()) return out;
  const DPOINT t1 = NormalizeVector(startTangent), t2 = NormalizeVector(endTangent);
  DBEZIER best = Thirds(points_.front(), points_.back(), t1, t2);
  if (points_.size() > 2) {
    std::vector<double> u = ChordLengths(points_);
    best = SolveControls(points_, u, t1, t2);
    double bestError = WorstDeviation(points_, u, best);
    DBEZIER fit = best;
    for (int32_t i = 0; i < iterations && bestError > 0; ++i) {
      Refine(points_, u, fit);
      DBEZIER previous = fit;
      fit = SolveControls(points_, u, t1, t2, &previous);
      double error = WorstDeviation(points_, u, fit);
      if (error < bestError) {
        best = fit;
        bestError = error;
      }
    }
  }
  out.Set(RoundPoint(best.p[0]), RoundPoint(best.p[1]), RoundPoint(best.p[2]), RoundPoint(best.p[3]));
  return out;
}

void CURVEFITTER::Free() { std::vector<DPOINT>().swap(points_); }
