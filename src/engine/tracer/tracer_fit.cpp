// The tracer's last stage: runs of edges joined at smooth points become quadratic or cubic
// curves where a curve stays within the curve-fit distance of the run's points; the contour's
// points go to the output list, outer contours reversed.
#include "engine/tracer/tracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int32_t kMaxRunEdges = 51;

// The edges of a run with the chord-length parameter of each interior point: interior point k
// (0-based) is the end of edge k. The ends and middles of the edges are kept as the fit
// measures with them, x and y apart so that two points go through the arithmetic at once.
// Such a pair may run one past the last interior point: that lane reads u[n - 1], which is
// 1, and the run's last end, and its result is dropped.
struct TRACERUN {
  EDGE* edges[kMaxRunEdges];
  double u[kMaxRunEdges];
  double startX[kMaxRunEdges], startY[kMaxRunEdges];
  double endX[kMaxRunEdges], endY[kMaxRunEdges];
  double middleX[kMaxRunEdges], middleY[kMaxRunEdges];
  int32_t n = 0;

  // False when the run has no length to measure along.
  bool Collect(EDGE* first, EDGE* last) {
    double total = 0;
    for (EDGE* e = first; n < kMaxRunEdges; e = e->Next()) {
      const DPOINT a = e->start->Pos(), b = e->end->Pos(), m = (a + b) * 0.5;
      startX[n] = a.x;
      startY[n] = a.y;
      endX[n] = b.x;
      endY[n] = b.y;
      middleX[n] = m.x;
      middleY[n] = m.y;
      edges[n++] = e;
      total += e->length;
      u[n - 1] = total;
      if (e == last || !e->Next()) break;
    }
    if (!(total > 0)) return false;
    for (int32_t k = 0; k < n; ++k) u[k] /= total;
    return true;
  }
  int32_t Interior() const { return n - 1; }
  DPOINT Point(int32_t k) const { return {endX[k], endY[k]}; }
};

namespace {

using Run = TRACERUN;

double Cross(const DPOINT& u, const DPOINT& v) { return u.x * v.y - u.y * v.x; }
double Length(const DPOINT& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
double Distance(const DPOINT& a, const DPOINT& b) { return Length(a - b); }

// Distance of m from the line through p and q (from p when they coincide).
double DistanceFromLine(const DPOINT& m, const DPOINT& p, const DPOINT& q) {
  const double len = Distance(p, q);
  return len > 0 ? std::fabs(Cross(q - p, m - p)) / len : Distance(m, p);
}

DPOINT AsFloats(const DPOINT& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// Two doubles that go through the arithmetic side by side. Each lane does just what the scalar
// code does for its value, so the results are the same bit for bit, with half the
// instructions (and half the divisions and square roots).
using PAIR = double __attribute__((vector_size(16)));
using MASK = decltype(PAIR{} < PAIR{});
PAIR Splat(double v) { return PAIR{v, v}; }
PAIR Load(const double* v) { return PAIR{v[0], v[1]}; }
// Per lane: where m is set a, else b.
PAIR Select(MASK m, PAIR a, PAIR b) { return (PAIR)(((MASK)a & m) | ((MASK)b & ~m)); }
// f(k, std::true_type) for points k and k + 1 up to n, then f(k, std::false_type) for the last
// of an odd n alone: taken apart, so that no step asks whether it has a second point.
template <class F>
[[gnu::always_inline]] inline void ForPairs(int32_t n, F&& f) {
  int32_t k = 0;
  for (; k + 1 < n; k += 2) f(k, std::true_type{});
  if (k < n) f(k, std::false_type{});
}
// Per lane as std::clamp(v, 0.0, 1.0), NaN included. The instructions' rule, a > b ? a : b
// (and a < b for the least), keeps v where it is no number, and -0 too.
PAIR ClampUnit(PAIR v) {
#if defined(__SSE2__)
  return _mm_max_pd(Splat(0.0), _mm_min_pd(Splat(1.0), v));
#else
  const PAIR zero = Splat(0.0), one = Splat(1.0);
  return Select(v < zero, zero, Select(one < v, one, v));
#endif
}
PAIR Sqrt(PAIR v) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(v);
#else
  return PAIR{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}
// x x' + y y' of a point held as a pair, as DPOINT::Dot adds them.
double Dot(PAIR a, PAIR b) {
  const PAIR m = a * b;
  return m[0] + m[1];
}

// The cubic Bézier p, c1, c2, q in the form the fit measures with: a polynomial in u about p,
// evaluated by Horner's rule, at two parameters at once. Its coefficients stand in both lanes;
// the derivative's are worked out once, not at every u.
struct Cubic {
  PAIR px, py, a1x, a1y, a2x, a2y, a3x, a3y, d2x, d2y, d3x, d3y;
  Cubic(const DPOINT& p, const DPOINT& c1, const DPOINT& c2, const DPOINT& q) {
    const DPOINT a1 = (c1 - p) * 3.0, a2 = (c2 - c1 * 2.0 + p) * 3.0, a3 = (q - p) + (c1 - c2) * 3.0;
    px = Splat(p.x), py = Splat(p.y);
    a1x = Splat(a1.x), a1y = Splat(a1.y);
    a2x = Splat(a2.x), a2y = Splat(a2.y);
    a3x = Splat(a3.x), a3y = Splat(a3.y);
    d2x = Splat(2 * a2.x), d2y = Splat(2 * a2.y);
    d3x = Splat(3 * a3.x), d3y = Splat(3 * a3.y);
  }
  void At(PAIR u, PAIR* x, PAIR* y) const {
    *x = px + ((a3x * u + a2x) * u + a1x) * u;
    *y = py + ((a3y * u + a2y) * u + a1y) * u;
  }
  void Derivative(PAIR u, PAIR* x, PAIR* y) const {
    *x = (d3x * u + d2x) * u + a1x;
    *y = (d3y * u + d2y) * u + a1y;
  }
};

// Squared distance of m from the segment from a to b (points held as pairs).
double SegmentDistance2(PAIR m, PAIR a, PAIR b) {
  const PAIR d = b - a;
  const double l2 = Dot(d, d);
  const double t = l2 > 0 ? std::clamp(Dot(m - a, d) / l2, 0.0, 1.0) : 0.0;
  const PAIR e = m - (a + d * Splat(t));
  return Dot(e, e);
}

// The point to split a run at when its edge j does not fit: the edge's end, or its start for
// the run's last edge.
RECORD* SplitPoint(const Run& run, int32_t j) { return j == run.n - 1 ? run.edges[j]->start : run.edges[j]->end; }

// The parameters of the ends of edge j.
double From(const double* u, int32_t j) { return j == 0 ? 0.0 : u[j - 1]; }
double To(const Run& run, const double* u, int32_t j) { return j == run.n - 1 ? 1.0 : u[j]; }

// Each interior point less the curve's point at its parameter.
struct MISSES {
  double x[kMaxRunEdges], y[kMaxRunEdges];
};

// How far a cubic strays from the run at the parameters u, measured with the limit in hand:
// the largest distance at the interior points and, once those fit, at the middles of the
// edges; the point to split at; and the sum of squares. Where miss is given it receives the
// interior points' misses.
struct FitError {
  double squares = 0;
  RECORD* worst = nullptr;
  bool within = false;
};

// Without kWorst the point to split at is not asked for, and the largest distance is kept
// without a branch on each: which one is the largest is hard to foretell.
template <bool kWorst>
FitError Measure(const Run& run, const double* u, const Cubic& curve, double limit, MISSES* miss) {
  FitError d;
  const double limit2 = limit * limit;
  double largest = 0;
  auto take = [&](double e, RECORD* at) {
    d.squares += e;
    if constexpr (kWorst) {
      if (e > largest) {
        largest = e;
        d.worst = at;
      }
    } else {
      largest = e > largest ? e : largest;
    }
  };
  const int32_t interior = run.Interior();
  auto atPoints = [&](int32_t k, auto two) {
    PAIR x, y;
    curve.At(Load(u + k), &x, &y);
    const PAIR mx = Load(run.endX + k) - x, my = Load(run.endY + k) - y;
    if (miss) {
      miss->x[k] = mx[0], miss->x[k + 1] = mx[1];
      miss->y[k] = my[0], miss->y[k + 1] = my[1];
    }
    const PAIR e = mx * mx + my * my;
    take(e[0], kWorst ? run.edges[k]->end : nullptr);
    if constexpr (decltype(two)::value) take(e[1], kWorst ? run.edges[k + 1]->end : nullptr);
  };
  ForPairs(interior, atPoints);
  if (!(largest < limit2)) return d;
  largest = 0;
  auto atMiddles = [&](int32_t j, auto two) {
    constexpr bool kTwo = decltype(two)::value;
    const PAIR from = {From(u, j), kTwo ? From(u, j + 1) : 0.0}, to = {To(run, u, j), kTwo ? To(run, u, j + 1) : 0.0};
    PAIR x, y;
    curve.At((from + to) * Splat(0.5), &x, &y);
    const PAIR mx = PAIR{run.middleX[j], kTwo ? run.middleX[j + 1] : 0.0} - x;
    const PAIR my = PAIR{run.middleY[j], kTwo ? run.middleY[j + 1] : 0.0} - y;
    const PAIR m = mx * mx + my * my;
    take(m[0], kWorst ? SplitPoint(run, j) : nullptr);
    if constexpr (kTwo) take(m[1], kWorst ? SplitPoint(run, j + 1) : nullptr);
  };
  ForPairs(run.n, atMiddles);
  d.within = largest < limit2;
  return d;
}

// A curve may swing out between the points it passes: along each edge's stretch it must still
// lie near that edge or a neighbour. The point to split at where it does not, else none.
RECORD* Bulge(const Run& run, const double* u, const Cubic& curve, double limit) {
  const double limit2 = limit * limit;
  double largest = 0;
  RECORD* worst = nullptr;
  for (int32_t j = 0; j < run.n; ++j) {
    const double sx = run.startX[j], sy = run.startY[j], ex = run.endX[j], ey = run.endY[j];
    const double dx = ex - sx, dy = ey - sy, l2 = dx * dx + dy * dy;
    const double from = From(u, j), span = To(run, u, j) - from;
    auto check = [&](PAIR at) {
      PAIR cx, cy;
      curve.At(Splat(from) + Splat(span) * at, &cx, &cy);
      PAIR t = Splat(0.0);
      if (l2 > 0) t = ClampUnit(((cx - sx) * dx + (cy - sy) * dy) / l2);
      const PAIR ox = cx - (sx + dx * t), oy = cy - (sy + dy * t);
      const PAIR near2 = ox * ox + oy * oy;
      if (near2[0] < limit2 && near2[1] < limit2) return;
      for (int32_t lane = 0; lane < 2; ++lane) {
        double near = near2[lane];
        if (near < limit2) continue;
        const PAIR c = {cx[lane], cy[lane]}, a = {sx, sy}, b = {ex, ey};
        if (j > 0) near = std::min(near, SegmentDistance2(c, PAIR{run.startX[j - 1], run.startY[j - 1]}, a));
        if (j + 1 < run.n) near = std::min(near, SegmentDistance2(c, b, PAIR{run.endX[j + 1], run.endY[j + 1]}));
        if (near >= limit2 && near > largest) {
          largest = near;
          worst = SplitPoint(run, j);
        }
      }
    };
    // Four places along the edge's stretch, two at a time.
    check(PAIR{0.2, 0.4});
    check(PAIR{0.6, 0.8});
  }
  return worst;
}

// Least squares for the controls of a run from p to q through its points (x and y apart):
// each control lies on its end's tangent (d0 at p, d1 at q) at a distance that must not be
// negative, or, at a free end, anywhere. False when the points do not settle them. The point
// arrays and params may be read one past count.
// The normal equations of SolveControls, as the N unknowns' rows of a[N][N + 1] (the right
// side last). A control on a tangent has one unknown (its distance along d), a free one two
// (its x and y); a free control's columns are (b, 0) and (0, b), so most of their products
// are nought and only the others are summed.
template <bool Free0, bool Free1, int32_t N = (Free0 ? 2 : 1) + (Free1 ? 2 : 1)>
void NormalEquations(const double* xs, const double* ys, const double* params, int32_t count, const DPOINT& p,
                     const DPOINT& q, const DPOINT& d0, const DPOINT& d1, double (&a)[N][N + 1]) {
  // Sums of b1 b1, b1 b2 and b2 b2 (free ends), or of the column products (ends on tangents).
  // They are summed two to a pair, each lane in the order of the points as one sum alone
  // would go, which saves taking each product's second lane out on its own.
  PAIR s11s12 = Splat(0.0), s22s12y = Splat(0.0), r1xr1y = Splat(0.0), r2xr2y = Splat(0.0);
  const DPOINT pq = q - p;
  const PAIR px = Splat(p.x), py = Splat(p.y), pqx = Splat(pq.x), pqy = Splat(pq.y);
  const PAIR d0x = Splat(d0.x), d0y = Splat(d0.y), d1x = Splat(d1.x), d1y = Splat(d1.y);
  // Points k and k + 1, or k alone where kTwo is false.
  auto step = [&](int32_t k, auto two) {
    constexpr bool kTwo = decltype(two)::value;
    // Adds to the sums in s the first lanes of a and b, then, for a second point, their others.
    auto add = [](PAIR& s, PAIR a, PAIR b) {
      s += PAIR{a[0], b[0]};
      if constexpr (kTwo) s += PAIR{a[1], b[1]};
    };
    const PAIR u = Load(params + k), v = Splat(1.0) - u, u3 = Splat(3.0) * u, b1 = u3 * v * v, b2 = u3 * u * v;
    // What the ends alone put at u; the controls account for the rest.
    const PAIR w = u * u * (Splat(3.0) - Splat(2.0) * u);
    const PAIR restX = Load(xs + k) - px - pqx * w, restY = Load(ys + k) - py - pqy * w;
    if constexpr (Free0 && Free1) {
      const PAIR t11 = b1 * b1, t12 = b1 * b2, t22 = b2 * b2;
      const PAIR t1x = b1 * restX, t1y = b1 * restY, t2x = b2 * restX, t2y = b2 * restY;
      add(s11s12, t11, t12);
      add(s22s12y, t22, Splat(0.0));
      add(r1xr1y, t1x, t1y);
      add(r2xr2y, t2x, t2y);
    } else if constexpr (Free0) {
      const PAIR c2x = d1x * b2, c2y = d1y * b2;
      const PAIR t11 = b1 * b1, t12 = b1 * c2x, t12y = b1 * c2y, t22 = c2x * c2x + c2y * c2y;
      const PAIR t1x = b1 * restX, t1y = b1 * restY, t2x = c2x * restX + c2y * restY;
      add(s11s12, t11, t12);
      add(s22s12y, t22, t12y);
      add(r1xr1y, t1x, t1y);
      add(r2xr2y, t2x, Splat(0.0));
    } else if constexpr (Free1) {
      const PAIR c1x = d0x * b1, c1y = d0y * b1;
      const PAIR t11 = c1x * c1x + c1y * c1y, t12 = c1x * b2, t12y = c1y * b2, t22 = b2 * b2;
      const PAIR t1x = c1x * restX + c1y * restY, t2x = b2 * restX, t2y = b2 * restY;
      add(s11s12, t11, t12);
      add(s22s12y, t22, t12y);
      add(r1xr1y, t1x, Splat(0.0));
      add(r2xr2y, t2x, t2y);
    } else {
      const PAIR c1x = d0x * b1, c1y = d0y * b1, c2x = d1x * b2, c2y = d1y * b2;
      const PAIR t11 = c1x * c1x + c1y * c1y, t12 = c1x * c2x + c1y * c2y, t22 = c2x * c2x + c2y * c2y;
      const PAIR t1x = c1x * restX + c1y * restY, t2x = c2x * restX + c2y * restY;
      add(s11s12, t11, t12);
      add(s22s12y, t22, Splat(0.0));
      // No r1y here: its lane sums r2x.
      add(r1xr1y, t1x, t2x);
    }
  };
  ForPairs(count, step);
  [[maybe_unused]] const double s11 = s11s12[0], s12 = s11s12[1], s22 = s22s12y[0], s12y = s22s12y[1];
  [[maybe_unused]] const double r1x = r1xr1y[0], r1y = r1xr1y[1], r2y = r2xr2y[1];
  const double r2x = !Free0 && !Free1 ? r1xr1y[1] : r2xr2y[0];
  if constexpr (Free0 && Free1) {
    a[0][0] = s11, a[0][1] = 0, a[0][2] = s12, a[0][3] = 0, a[0][4] = r1x;
    a[1][1] = s11, a[1][2] = 0, a[1][3] = s12, a[1][4] = r1y;
    a[2][2] = s22, a[2][3] = 0, a[2][4] = r2x;
    a[3][3] = s22, a[3][4] = r2y;
  } else if constexpr (Free0) {
    a[0][0] = s11, a[0][1] = 0, a[0][2] = s12, a[0][3] = r1x;
    a[1][1] = s11, a[1][2] = s12y, a[1][3] = r1y;
    a[2][2] = s22, a[2][3] = r2x;
  } else if constexpr (Free1) {
    a[0][0] = s11, a[0][1] = s12, a[0][2] = s12y, a[0][3] = r1x;
    a[1][1] = s22, a[1][2] = 0, a[1][3] = r2x;
    a[2][2] = s22, a[2][3] = r2y;
  } else {
    a[0][0] = s11, a[0][1] = s12, a[0][2] = r1x;
    a[1][1] = s22, a[1][2] = r2x;
  }
  for (int32_t i = 1; i < N; ++i)
    for (int32_t j = 0; j < i; ++j) a[i][j] = a[j][i];
}

// Gauss-Jordan elimination with partial pivoting; false when a pivot is too small against
// the largest diagonal entry. Entries left of the pivot column are never read again, so they
// are neither swapped nor updated. The loops are unrolled, so that each step's place in the
// matrix is known.
template <int32_t N>
bool Eliminate(double (&a)[N][N + 1], double (&x)[N]) {
  double scale = 0;
#pragma GCC unroll 4
  for (int32_t i = 0; i < N; ++i) scale = std::max(scale, a[i][i]);
#pragma GCC unroll 4
  for (int32_t c = 0; c < N; ++c) {
    int32_t pivot = c;
#pragma GCC unroll 4
    for (int32_t r = c + 1; r < N; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (!(std::fabs(a[pivot][c]) > 1e-9 * scale)) return false;
    if (pivot != c)
#pragma GCC unroll 5
      for (int32_t j = c; j <= N; ++j) std::swap(a[c][j], a[pivot][j]);
#pragma GCC unroll 4
    for (int32_t r = 0; r < N; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
#pragma GCC unroll 4
      for (int32_t j = c + 1; j <= N; ++j) a[r][j] -= f * a[c][j];
    }
  }
#pragma GCC unroll 4
  for (int32_t c = 0; c < N; ++c) x[c] = a[c][N] / a[c][c];
  return true;
}

template <bool Free0, bool Free1>
bool SolveFor(const double* xs, const double* ys, const double* params, int32_t count, const DPOINT& p,
              const DPOINT& q, const DPOINT& d0, const DPOINT& d1, DPOINT* c1, DPOINT* c2) {
  constexpr int32_t n0 = Free0 ? 2 : 1, N = n0 + (Free1 ? 2 : 1);
  double a[N][N + 1];
  NormalEquations<Free0, Free1>(xs, ys, params, count, p, q, d0, d1, a);
  double x[N];
  if constexpr (N == 2) {
    const double det = a[0][0] * a[1][1] - a[0][1] * a[0][1];
    if (!(det >= 0.001)) return false;
    x[0] = (a[0][2] * a[1][1] - a[1][2] * a[0][1]) / det;
    x[1] = (a[1][2] * a[0][0] - a[0][2] * a[0][1]) / det;
  } else if (!Eliminate<N>(a, x)) {
    return false;
  }
  if ((!Free0 && x[0] < 0) || (!Free1 && x[n0] < 0)) return false;
  if constexpr (Free0)
    *c1 = p + DPOINT{x[0], x[1]};
  else
    *c1 = p + d0 * x[0];
  if constexpr (Free1)
    *c2 = q + DPOINT{x[n0], x[n0 + 1]};
  else
    *c2 = q + d1 * x[n0];
  return true;
}

bool SolveControls(const double* xs, const double* ys, const double* params, int32_t count, const DPOINT& p,
                   const DPOINT& q, const DPOINT& d0, const DPOINT& d1, bool free0, bool free1, DPOINT* c1,
                   DPOINT* c2) {
  if (free0 && free1) return SolveFor<true, true>(xs, ys, params, count, p, q, d0, d1, c1, c2);
  if (free0) return SolveFor<true, false>(xs, ys, params, count, p, q, d0, d1, c1, c2);
  if (free1) return SolveFor<false, true>(xs, ys, params, count, p, q, d0, d1, c1, c2);
  return SolveFor<false, false>(xs, ys, params, count, p, q, d0, d1, c1, c2);
}

bool SolveControls(const Run& run, const DPOINT& p, const DPOINT& q, const DPOINT& d0, const DPOINT& d1, bool free0,
                   bool free1, DPOINT* c1, DPOINT* c2) {
  return SolveControls(run.endX, run.endY, run.u, run.Interior(), p, q, d0, d1, free0, free1, c1, c2);
}

// Moves each parameter to the point of the curve nearest its point (a Newton step from
// where it was, kept within the curve). The arrays may be read and params written one past
// count.
void Nearest(const Cubic& curve, const double* xs, const double* ys, double* params, size_t count) {
  const Cubic c = curve;
  for (size_t k = 0; k < count; k += 2) {
    PAIR u = Load(params + k);
    const PAIR x = Load(xs + k), y = Load(ys + k);
    PAIR tx, ty, ax, ay;
    c.Derivative(u, &tx, &ty);
    c.At(u, &ax, &ay);
    const PAIR t2 = tx * tx + ty * ty;
    u = Select(t2 > Splat(0.0), ClampUnit(u + ((x - ax) * tx + (y - ay) * ty) / t2), u);
    std::memcpy(params + k, &u, sizeof u);
  }
}

// Steps each parameter towards the nearest point of the curve (Newton), neither clamped nor
// re-sorted: from u into stepped. Miss, where given, holds the misses at u.
void Reparameterise(const Run& run, const Cubic& curve, const double* u, const MISSES* miss, double* stepped) {
  const int32_t interior = run.Interior();
  auto step = [&](int32_t k, auto two) {
    const PAIR at = Load(u + k);
    PAIR tx, ty, mx, my;
    curve.Derivative(at, &tx, &ty);
    if (miss) {
      mx = Load(miss->x + k), my = Load(miss->y + k);
    } else {
      curve.At(at, &mx, &my);
      mx = Load(run.endX + k) - mx, my = Load(run.endY + k) - my;
    }
    const PAIR t2 = tx * tx + ty * ty;
    const PAIR next = Select(t2 > Splat(0.0), at + (mx * tx + my * ty) / t2, at);
    stepped[k] = next[0];
    if constexpr (decltype(two)::value) stepped[k + 1] = next[1];
  };
  ForPairs(interior, step);
}

}  // namespace

void TRACER::FinishOutput(size_t from) {
  // An outer contour runs the other way round.
  if (!hole && from < output.size()) std::reverse(output.begin() + static_cast<ptrdiff_t>(from), output.end());
}

EDGE* TRACER::FindRunEnd(EDGE* e, const RECORD* stop) const {
  for (int32_t i = 0; i < kMaxRunEdges - 1; ++i) {
    EDGE* next = e->Next();
    if (!next || e->end->type != kPointSmooth || e->kind == kEdgeStraight || e->end == stop) break;
    e = next;
  }
  return e;
}

void TRACER::AimSmoothHandles() {
  // A smooth point ends one edge and starts the next: its tangent and the tangent's length
  // are worked out once for both.
  // The tangent is held as two numbers: kept as a point, it went through memory to be paired
  // with the handle, and the paired load waited for both stores.
  const RECORD* at = nullptr;
  double ax = 0, ay = 0, la = 0;
  auto aim = [&](DPOINT& handle, const RECORD* p) {
    if (p != at) {
      at = p;
      const DPOINT along = Tangent(p);
      ax = along.x;
      ay = along.y;
#if defined(__SSE2__)
      asm("" : "+x"(ax), "+x"(ay));
#endif
      la = std::sqrt(ax * ax + ay * ay);
    }
    const double hx = handle.x, hy = handle.y;
    const double lh = std::sqrt(hx * hx + hy * hy);
    if (!(lh > 0 && la > 0)) return;
    const double f = (ax * hx + ay * hy < 0 ? -lh : lh) / la;
    handle.x = ax * f;
    handle.y = ay * f;
  };
  for (EDGE* e = edges.First(); e; e = e->Next()) {
    if (e->kind == kEdgeStraight) continue;
    if (e->start->type == kPointSmooth) aim(e->handle0, e->start);
    if (e->end->type == kPointSmooth) aim(e->handle1, e->end);
  }
}

void TRACER::Output() {
  AimSmoothHandles();
  for (int32_t i = 0; i < pointCount; ++i) {
    EDGE* first = edges.First();
    if (!first || first->start->type != kPointSmooth) break;
    first->Unlink();
    edges.Append(first);
  }
  EDGE* e = edges.First();
  if (!e) return;
  const size_t from = output.size();
  size_t last = OutputPoint(e->start);
  if (hole) output[last].type = kPointStart;
  while (e) {
    EDGE* l = FindRunEnd(e, nullptr);
    RECORD* c1 = nullptr;
    RECORD* c2 = nullptr;
    if (mode != kTraceLines && !(l == e && e->kind == kEdgeStraight)) {
      for (;;) {
        RECORD* worst = nullptr;
        const bool fits =
            mode == kTraceQuadratic ? FitQuadratic(e, l, &c1, &worst) : FitCubic(e, l, &c1, &c2, &worst);
        if (fits || l == e) break;
        // Shorten the run, at its worst point when one was found; always by one edge at least.
        EDGE* shorter = worst ? FindRunEnd(e, worst) : l->Prev();
        l = shorter && shorter != l ? shorter : l->Prev();
      }
    }
    for (RECORD* c : {c1, c2}) {
      if (!c) continue;
      last = OutputPoint(c);
      DeleteRecord(c);
    }
    last = OutputPoint(l->end);
    e = l->Next();
  }
  if (!hole) output[last].type = kPointStart;
  FinishOutput(from);
}

bool TRACER::FitQuadratic(EDGE* first, EDGE* last, RECORD** control, RECORD** worst) {
  const DPOINT p = first->start->Pos(), q = last->end->Pos();
  auto make = [&](const DPOINT& c) {
    RECORD* r = NewRecord();
    r->x = static_cast<float>(c.x);
    r->y = static_cast<float>(c.y);
    r->type = kPointControl;
    *control = r;
  };
  if (first == last) {
    make(p + first->handle0);
    return true;
  }
  const DPOINT d0 = first->handle0, d1 = last->handle1 * -1.0, dd = q - p;
  const double den = Cross(d0, d1);
  if (std::fabs(den) < 0.001) return false;
  const double s = Cross(dd, d1) / den, t = Cross(d0, dd) / den;
  if (s < 0 || t < 0) return false;
  const DPOINT c = AsFloats(p + d0 * s);
  Run run;
  if (!run.Collect(first, last)) return false;
  double largest = 0;
  for (int32_t k = 0; k < run.Interior(); ++k) {
    const double u = run.u[k];
    const DPOINT b = p * ((1 - u) * (1 - u)) + c * (2 * u * (1 - u)) + q * (u * u);
    const double d = Distance(run.Point(k), b);
    if (d > largest) {
      largest = d;
      *worst = run.edges[k]->end;
    }
  }
  if (largest < curveFit) {
    make(c);
    return true;
  }
  return false;
}

bool TRACER::FitCubic(EDGE* first, EDGE* last, RECORD** c1, RECORD** c2, RECORD** worst) {
  if (first == last) {
    CubicForEdge(first, c1, c2);
    return true;
  }
  const DPOINT p = first->start->Pos(), q = last->end->Pos();
  Run run;
  if (!run.Collect(first, last)) return false;
  // The tangent may break at a corner, so the fit chooses its direction there.
  bool free0 = first->start->type == kPointCorner, free1 = last->end->type == kPointCorner;
  // Once a cubic fits, a few more rounds of reparameterising and solving bring it closer to
  // the run; the closest that still fits is kept.
  constexpr int32_t kAttempts = 4, kRefinements = 1;
  int32_t rounds = kAttempts;
  bool fitted = false;
  double closest = 0;
  DPOINT best1, best2;
  MISSES miss;
  for (int32_t round = 0; round < rounds; ++round) {
    if (!fitted) *worst = nullptr;
    DPOINT a, b;
    if (!SolveControls(run, p, q, first->handle0, last->handle1, free0, free1, &a, &b)) {
      // The points do not settle a free control (two edges give one point), or they put the
      // other control behind its end: both go along their tangents, as at smooth ends.
      if (!(free0 || free1)) break;
      free0 = free1 = false;
      if (!SolveControls(run, p, q, first->handle0, last->handle1, false, false, &a, &b)) break;
    }
    const Cubic curve(p, AsFloats(a), AsFloats(b), q);
    // Only the last round's point to split at is ever given back: each round starts afresh.
    const FitError d = !fitted && round + 1 == rounds ? Measure<true>(run, run.u, curve, curveFit, &miss)
                                                      : Measure<false>(run, run.u, curve, curveFit, &miss);
    if (d.within) {
      if (!fitted || d.squares < closest) {
        closest = d.squares;
        best1 = AsFloats(a);
        best2 = AsFloats(b);
      }
      if (!fitted) rounds = round + 1 + kRefinements;
      fitted = true;
    } else if (!fitted) {
      *worst = d.worst;
    }
    if (round + 1 < rounds) Reparameterise(run, curve, run.u, &miss, run.u);
  }
  if (!fitted) return false;
  if (RECORD* bulge = Bulge(run, run.u, Cubic(p, best1, best2, q), curveFit)) {
    *worst = bulge;
    return false;
  }
  HugBoundary(first, last, run, best1, best2);
  for (auto [out, at] : {std::pair{c1, best1}, std::pair{c2, best2}}) {
    RECORD* r = NewRecord();
    r->x = static_cast<float>(at.x);
    r->y = static_cast<float>(at.y);
    r->type = kPointControl;
    *out = r;
  }
  return true;
}

// The polygon's points stand up to half a step off the boundary, so a curve that fits them
// may still run a good part of a pixel beside it for a long stretch. The fitted curve is
// drawn onto the boundary the walk crossed (least squares over the midpoints of the
// crossings, ends and tangent directions kept) as far as it still fits the run.
void TRACER::HugBoundary(EDGE* first, EDGE* last, const TRACERUN& run, DPOINT& c1, DPOINT& c2) {
  const RECORD* from = first->start;
  const RECORD* to = last->end;
  const TRACECRACKS& cracks = walker.cracks;
  const int32_t walk = walker.walkLength;
  if (from->walk < 0 || to->walk < 0 || cracks.empty() || walk <= 0) return;
  // The crossings from the run's start up to its end, in walk order (wrapping round the end
  // of the walk).
  const size_t all = cracks.size();
  const size_t start = static_cast<size_t>(cracks.From(from->walk) - cracks.begin());
  const size_t stop = static_cast<size_t>(cracks.From(to->walk) - cracks.begin());
  const size_t crossings = from->walk <= to->walk ? (stop > start ? stop - start : 0) : all - start + stop;
  // Short runs gain little that the polygon did not already give.
  if (crossings < 8) return;
  // Four unknowns are settled well by a few dozen points spread along the run.
  constexpr size_t kEnough = 32;
  const size_t taken = std::min(crossings, kEnough);
  const double stride = static_cast<double>(crossings) / kEnough;
  // x and y apart, with room for a pair of lanes to run one past the last.
  double xs[kEnough + 1], ys[kEnough + 1];
  // Signed: a conversion between double and an unsigned 64-bit number takes several
  // instructions each way.
  const int64_t begin = static_cast<int64_t>(start), wrap = static_cast<int64_t>(all);
  for (int64_t k = 0; k < static_cast<int64_t>(taken); ++k) {
    const int64_t j = begin + (crossings > kEnough ? static_cast<int64_t>(static_cast<double>(k) * stride) : k);
    const TRACECRACK& c = cracks[static_cast<size_t>(j < wrap ? j : j - wrap)];
    xs[k] = (c.inkX + c.paperX) * 0.5;
    ys[k] = (c.inkY + c.paperY) * 0.5;
  }
  xs[taken] = xs[taken - 1];
  ys[taken] = ys[taken - 1];
  // The crossings come in order along the boundary: chord lengths between them start the
  // parameters.
  double params[kEnough + 1];
  const DPOINT p = from->Pos(), q = to->Pos();
  double total = Distance(p, {xs[0], ys[0]});
  params[0] = total;
  for (size_t k = 1; k < taken; k += 2) {
    const PAIR dx = Load(xs + k - 1) - Load(xs + k), dy = Load(ys + k - 1) - Load(ys + k);
    const PAIR chord = Sqrt(dx * dx + dy * dy);
    params[k] = total += chord[0];
    if (k + 1 < taken) params[k + 1] = total += chord[1];
  }
  total += Distance({xs[taken - 1], ys[taken - 1]}, q);
  if (!(total > 0)) return;
  for (size_t k = 0; k < taken; ++k) params[k] /= total;
  params[taken] = params[taken - 1];
  Nearest(Cubic(p, c1, c2, q), xs, ys, params, taken);
  bool free0 = from->type == kPointCorner, free1 = to->type == kPointCorner;
  DPOINT a, b;
  const int32_t count = static_cast<int32_t>(taken);
  if (!SolveControls(xs, ys, params, count, p, q, first->handle0, last->handle1, free0, free1, &a, &b) &&
      (!(free0 || free1) ||
       !SolveControls(xs, ys, params, count, p, q, first->handle0, last->handle1, false, false, &a, &b)))
    return;
  a = AsFloats(a);
  b = AsFloats(b);
  // Solved by least squares, the curve all but always comes out nearer the crossings, so
  // that is not measured again. Drawn onto the boundary, it does not swing off the edges
  // between the points either: only the run's fit is checked.
  const Cubic trial(p, a, b, q);
  double u[kMaxRunEdges];
  Reparameterise(run, trial, run.u, nullptr, u);
  u[run.n - 1] = run.u[run.n - 1];
  if (!Measure<false>(run, u, trial, curveFit, nullptr).within) return;
  c1 = a;
  c2 = b;
}

bool TRACER::CubicForEdge(const EDGE* e, RECORD** c1, RECORD** c2) {
  const RECORD* p = e->start;
  const RECORD* q = e->end;
  if ((p->type == kPointCorner && q->type == kPointCorner) || e->kind == kEdgeStraight) return false;
  if (!*c1) *c1 = NewRecord();
  if (!*c2) *c2 = NewRecord();
  const DPOINT a = AsFloats(p->Pos() + e->handle0 * 0.3), b = AsFloats(q->Pos() + e->handle1 * 0.3);
  (*c1)->x = static_cast<float>(a.x);
  (*c1)->y = static_cast<float>(a.y);
  (*c1)->type = kPointControl;
  (*c2)->x = static_cast<float>(b.x);
  (*c2)->y = static_cast<float>(b.y);
  (*c2)->type = kPointControl;
  const DPOINT mid = (p->Pos() + a * 3 + b * 3 + q->Pos()) * 0.125;
  if (DistanceFromLine(mid, p->Pos(), q->Pos()) <= tolerance) return true;
  DeleteRecord(*c1);
  DeleteRecord(*c2);
  *c1 = *c2 = nullptr;
  return false;
}

void TRACER::TraceDot() {
  const RECORD* p = points.First();
  const double x = p->x, y = p->y;
  struct Step {
    double dx, dy;
    int32_t type;
  };
  static constexpr Step kCubic[] = {{0, 1, kPointSmooth},  {1, 1, kPointControl},   {1, -1, kPointControl},
                                    {0, -1, kPointSmooth}, {-1, -1, kPointControl}, {-1, 1, kPointControl},
                                    {0, 1, kPointSmooth}};
  static constexpr Step kQuadratic[] = {{0, 1, kPointSmooth},
                                        {2, 0, kPointControl},
                                        {0, -1, kPointSmooth},
                                        {-2, 0, kPointControl},
                                        {0, 1, kPointSmooth}};
  const Step* steps = mode == kTraceCubic ? kCubic : kQuadratic;
  const int32_t n = mode == kTraceCubic ? 7 : mode == kTraceQuadratic ? 5 : 0;
  // One step of the lattice across, as the pixels it stands for (twice that covered the
  // pixels above and below as well).
  const double r = 0.5 * tolerance;
  if (n == 0) return;
  const size_t first = output.size();
  for (int32_t i = 0; i < n; ++i) OutputAt(x + r * steps[i].dx, y + r * steps[i].dy, steps[i].type);
  output[hole ? first : output.size() - 1].type = kPointStart;
  FinishOutput(first);
}

void TRACER::TraceLens() {
  RECORD* p = points.First();
  RECORD* q = p->Next();
  p->type = q->type = kPointSmooth;
  const DPOINT m = (p->Pos() + q->Pos()) * 0.5;
  const DPOINT d = q->Pos() - p->Pos();
  const double len = Length(d);
  const DPOINT u = len > 0 ? d * (1.0 / len) : DPOINT{0, 0};
  const DPOINT o = DPOINT{-u.y, u.x} * (2 * tolerance);
  const DPOINT bulge[2] = {m + o, m - o};

  const size_t from = output.size();
  size_t last = OutputPoint(p);
  if (hole) output[last].type = kPointStart;
  const RECORD* ends[2][2] = {{p, q}, {q, p}};
  for (int32_t half = 0; half < 2; ++half) {
    const RECORD* a = ends[half][0];
    const RECORD* b = ends[half][1];
    if (mode == kTraceQuadratic) {
      last = OutputAt(bulge[half].x, bulge[half].y, kPointControl);
    } else if (mode == kTraceCubic) {
      EDGE* e = NewEdge();
      e->start = const_cast<RECORD*>(a);
      e->end = const_cast<RECORD*>(b);
      e->handle0 = bulge[half] - a->Pos();
      e->handle1 = bulge[half] - b->Pos();
      e->UpdateLength();
      RECORD* c1 = nullptr;
      RECORD* c2 = nullptr;
      CubicForEdge(e, &c1, &c2);
      edges_.Delete(e);
      for (RECORD* c : {c1, c2}) {
        if (!c) continue;
        last = OutputPoint(c);
        DeleteRecord(c);
      }
    }
    last = OutputPoint(b);
  }
  if (!hole) output[last].type = kPointStart;
  FinishOutput(from);
}
