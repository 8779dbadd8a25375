// The tracer's second stage: removing redundant points, typing the points of a contour,
// building its edges with tangent handles, restoring cut corners, straightening near-axis
// lines and inserting extreme points.
#include "engine/tracer/tracer.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LUMI_TRACER_WIDE 1
#endif

namespace {

double Cross(const DPOINT& u, const DPOINT& v) { return u.x * v.y - u.y * v.x; }
double Length(const DPOINT& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The outline runs straight on from a to b.
bool Collinear(const DPOINT& a, const DPOINT& b) { return std::fabs(Cross(a, b)) < 0.001 && a.Dot(b) > 0; }
bool Diagonal(const DPOINT& v) { return std::fabs(v.x) > 0.001 && std::fabs(v.y) > 0.001; }
bool SameQuadrant(const DPOINT& a, const DPOINT& b) { return a.x * b.x > 0 && a.y * b.y > 0; }

// A slight bend between two diagonal vectors pointing into one quadrant.
bool SlightBend(const DPOINT& a, const DPOINT& b, double sinLimit) {
  if (!(a.Dot(b) > 0) || !SameQuadrant(a, b) || !Diagonal(a) || !Diagonal(b)) return false;
  return std::fabs(Cross(a, b)) / (Length(a) * Length(b)) < sinLimit;
}

// ClassifySegment's answer where neither end of the segment runs straight on or bends
// slightly, from the sides before, along and after it (a, b, c) and their cross products.
[[gnu::always_inline]] inline int32_t ClassifyTurns(const DPOINT& a, const DPOINT& b, const DPOINT& c, double ab,
                                                    double bc, int32_t pType, int32_t qType) {
  if ((ab > 0 && bc < 0) || (ab < 0 && bc > 0)) return kEdgeInflection;
  if (pType > kPointCorner || qType > kPointCorner) {
    if (std::fabs(b.y) < 0.001) {
      if (a.y > 0 && c.y < 0) return kPointTop;
      if (a.y < 0 && c.y > 0) return kPointBottom;
    } else if (std::fabs(b.x) < 0.001) {
      if (a.x > 0 && c.x < 0) return kPointRight;
      if (a.x < 0 && c.x > 0) return kPointLeft;
    }
  }
  return 0;
}

// ClassifySegment from the same, and what is known of the slight bends between the sides
// (-1: not yet asked).
[[gnu::always_inline]] inline int32_t Classify(const DPOINT& a, const DPOINT& b, const DPOINT& c, double ab, double bc,
                                               int32_t& slightAB, int32_t& slightBC, int32_t pType, int32_t qType,
                                               double sinLimit) {
  if (std::fabs(ab) < 0.001 && a.Dot(b) > 0) return 1;
  if (std::fabs(bc) < 0.001 && b.Dot(c) > 0) return 2;
  if (slightAB < 0) slightAB = SlightBend(a, b, sinLimit);
  if (slightAB) return 1;
  if (slightBC < 0) slightBC = SlightBend(b, c, sinLimit);
  if (slightBC) return 2;
  return ClassifyTurns(a, b, c, ab, bc, pType, qType);
}

// std::max(0.0, v), as one instruction rather than a branch (no number gives 0 as well).
double NotBelowZero(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(v), _mm_setzero_pd()));
#else
  return std::max(0.0, v);
#endif
}

bool IsCornerOrTight(const RECORD* p) { return p->type == kPointCorner || p->type == kPointTight; }

// An extreme end's tangent lies along the axis.
void LevelAtExtreme(int32_t type, DPOINT& t) {
  if (type == kPointTop || type == kPointBottom)
    t.y = 0;
  else if (type == kPointRight || type == kPointLeft)
    t.x = 0;
}

// Every comparison is made, so that the answer is picked without branches.
int32_t ClassifyExtreme(const RECORD* p, const RECORD* prev, const RECORD* next) {
  const float x = p->foundX, y = p->foundY;
  const bool right = (x > prev->foundX) & (x > next->foundX), left = (x < prev->foundX) & (x < next->foundX);
  const bool top = (y > prev->foundY) & (y > next->foundY), bottom = (y < prev->foundY) & (y < next->foundY);
  int32_t type = bottom ? kPointBottom : kPointSmooth;
  type = top ? kPointTop : type;
  type = left ? kPointLeft : type;
  return right ? kPointRight : type;
}

// The crossings of a stretch of the walk, in walk order.
using CRACKRUNS = std::vector<TRACECRACKRUN>;

template <class F>
void ForEachCrack(const CRACKRUNS& runs, F&& f) {
  for (const TRACECRACKRUN& r : runs)
    for (const TRACECRACK* c = r.from; c != r.to; ++c) f(*c);
}

#if defined(__SSE2__)
// Two crossings side by side: their ink x, ink y, paper x and paper y, each in two lanes.
struct CRACKPAIR {
  __m128d inkX, inkY, paperX, paperY;
};

// The crossing c and the one after it.
CRACKPAIR LoadPair(const TRACECRACK* c) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[0].inkX));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[1].inkX));
  const __m128i inks = _mm_unpacklo_epi32(a, b), papers = _mm_unpackhi_epi32(a, b);  // x0 x1 y0 y1
  return {_mm_cvtepi32_pd(inks), _mm_cvtepi32_pd(_mm_srli_si128(inks, 8)), _mm_cvtepi32_pd(papers),
          _mm_cvtepi32_pd(_mm_srli_si128(papers, 8))};
}

// Calls pair(CRACKPAIR) with the crossings two by two and one(crossing) with any left over at
// the end of a run.
template <class Pair, class One>
void ForEachCrackPair(const CRACKRUNS& runs, Pair&& pair, One&& one) {
  for (const TRACECRACKRUN& r : runs) {
    const TRACECRACK* c = r.from;
    for (; r.to - c >= 2; c += 2) pair(LoadPair(c));
    if (c != r.to) one(*c);
  }
}
#endif

#if defined(LUMI_TRACER_WIDE)
// Whether the passes over the crossings may take four at a time in AVX2 lanes: where the machine
// has them and tests have not turned them off. Each lane works as the narrower passes do.
bool Wide() { return TracerWideVectors(); }

// Four crossings side by side: their ink x, ink y, paper x and paper y, each in four lanes.
struct CRACKQUAD {
  __m256d inkX, inkY, paperX, paperY;
};

// The crossing c and the three after it.
[[gnu::target("avx2")]] inline CRACKQUAD LoadQuad(const TRACECRACK* c) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[0].inkX));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[1].inkX));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[2].inkX));
  const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[3].inkX));
  const __m128i inks01 = _mm_unpacklo_epi32(a, b), papers01 = _mm_unpackhi_epi32(a, b);  // x0 x1 y0 y1
  const __m128i inks23 = _mm_unpacklo_epi32(d, e), papers23 = _mm_unpackhi_epi32(d, e);  // x2 x3 y2 y3
  return {_mm256_cvtepi32_pd(_mm_unpacklo_epi64(inks01, inks23)), _mm256_cvtepi32_pd(_mm_unpackhi_epi64(inks01, inks23)),
          _mm256_cvtepi32_pd(_mm_unpacklo_epi64(papers01, papers23)),
          _mm256_cvtepi32_pd(_mm_unpackhi_epi64(papers01, papers23))};
}

// The four lanes, added in turn to sum.
[[gnu::target("avx2")]] inline void AddLanes(double& sum, __m256d lanes) {
  double v[4];
  _mm256_storeu_pd(v, lanes);
  sum += v[0] + v[1] + v[2] + v[3];
}
#endif

#if defined(LUMI_TRACER_WIDE)
// How many crossings each of the lines through pa and pb with normals na and nb parts, four at a
// time (one(crossing) takes those left over at the end of a run).
template <class One>
[[gnu::target("avx2")]] std::pair<int64_t, int64_t> PartedWide(const DPOINT& pa, const DPOINT& na, const DPOINT& pb,
                                                             const DPOINT& nb, const CRACKRUNS& cracks, One& one) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d pax = _mm256_set1_pd(pa.x), pay = _mm256_set1_pd(pa.y), nax = _mm256_set1_pd(na.x),
                nay = _mm256_set1_pd(na.y);
  const __m256d pbx = _mm256_set1_pd(pb.x), pby = _mm256_set1_pd(pb.y), nbx = _mm256_set1_pd(nb.x),
                nby = _mm256_set1_pd(nb.y);
  __m256i partedA = _mm256_setzero_si256(), partedB = _mm256_setzero_si256();
  for (const TRACECRACKRUN& r : cracks) {
    const TRACECRACK* c = r.from;
    for (; r.to - c >= 4; c += 4) {
      const CRACKQUAD v = LoadQuad(c);
      const __m256d dia = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v.inkX, pax), nax),
                                        _mm256_mul_pd(_mm256_sub_pd(v.inkY, pay), nay));
      const __m256d dpa = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v.paperX, pax), nax),
                                        _mm256_mul_pd(_mm256_sub_pd(v.paperY, pay), nay));
      const __m256d dib = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v.inkX, pbx), nbx),
                                        _mm256_mul_pd(_mm256_sub_pd(v.inkY, pby), nby));
      const __m256d dpb = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v.paperX, pbx), nbx),
                                        _mm256_mul_pd(_mm256_sub_pd(v.paperY, pby), nby));
      partedA = _mm256_sub_epi64(partedA, _mm256_castpd_si256(_mm256_and_pd(_mm256_cmp_pd(dia, zero, _CMP_GT_OQ),
                                                                            _mm256_cmp_pd(dpa, zero, _CMP_LT_OQ))));
      partedB = _mm256_sub_epi64(partedB, _mm256_castpd_si256(_mm256_and_pd(_mm256_cmp_pd(dib, zero, _CMP_GT_OQ),
                                                                            _mm256_cmp_pd(dpb, zero, _CMP_LT_OQ))));
    }
    for (; c != r.to; ++c) one(*c);
  }
  int64_t lanes[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), partedA);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 4), partedB);
  return {lanes[0] + lanes[1] + lanes[2] + lanes[3], lanes[4] + lanes[5] + lanes[6] + lanes[7]};
}
#endif

// How many crossings of the walk each of two lines leaves on the wrong side: the ink probe of
// each must lie on the ink side (the sign given) and the paper probe on the other, as the pixel
// centres do when the outline is filled.
std::pair<int32_t, int32_t> Violations(const TRACELINE& a, const TRACELINE& b, const CRACKRUNS& cracks, size_t count,
                                       double inkSign) {
  // The ink sign goes into the normals: a product's sign turns exactly with a factor's.
  const DPOINT na = DPOINT{-a.u.y, a.u.x} * inkSign, nb = DPOINT{-b.u.y, b.u.x} * inkSign;
  // Both sides are tested, as whole numbers anded, so that the count takes no branch.
  auto parts = [](const DPOINT& ink, const DPOINT& paper, const TRACELINE& l, const DPOINT& n) {
    return int32_t{(ink - l.p).Dot(n) > 0} & int32_t{(paper - l.p).Dot(n) < 0};
  };
  int64_t goodA = 0, goodB = 0;
  auto one = [&](const TRACECRACK& c) {
    const DPOINT ink{double(c.inkX), double(c.inkY)}, paper{double(c.paperX), double(c.paperY)};
    goodA += parts(ink, paper, a, na);
    goodB += parts(ink, paper, b, nb);
  };
#if defined(LUMI_TRACER_WIDE)
  if (Wide()) {
    const auto [partedA, partedB] = PartedWide(a.p, na, b.p, nb, cracks, one);
    return {static_cast<int32_t>(static_cast<int64_t>(count) - goodA - partedA),
            static_cast<int32_t>(static_cast<int64_t>(count) - goodB - partedB)};
  }
#endif
#if defined(__SSE2__)
  // Two crossings side by side, each lane worked out as one alone; the counts of parted ones
  // gather in 64-bit lanes (a true comparison is -1).
  struct LANES {
    __m128d px, py, nx, ny;
  };
  const LANES la{_mm_set1_pd(a.p.x), _mm_set1_pd(a.p.y), _mm_set1_pd(na.x), _mm_set1_pd(na.y)};
  const LANES lb{_mm_set1_pd(b.p.x), _mm_set1_pd(b.p.y), _mm_set1_pd(nb.x), _mm_set1_pd(nb.y)};
  const __m128d zero = _mm_setzero_pd();
  auto parted = [&](const CRACKPAIR& c, const LANES& l) {
    const __m128d di = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(c.inkX, l.px), l.nx), _mm_mul_pd(_mm_sub_pd(c.inkY, l.py), l.ny));
    const __m128d dp =
        _mm_add_pd(_mm_mul_pd(_mm_sub_pd(c.paperX, l.px), l.nx), _mm_mul_pd(_mm_sub_pd(c.paperY, l.py), l.ny));
    return _mm_castpd_si128(_mm_and_pd(_mm_cmpgt_pd(di, zero), _mm_cmplt_pd(dp, zero)));
  };
  __m128i partedA = _mm_setzero_si128(), partedB = _mm_setzero_si128();
  ForEachCrackPair(
      cracks,
      [&](const CRACKPAIR& c) {
        partedA = _mm_sub_epi64(partedA, parted(c, la));
        partedB = _mm_sub_epi64(partedB, parted(c, lb));
      },
      one);
  int64_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), partedA);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2), partedB);
  goodA += lanes[0] + lanes[1];
  goodB += lanes[2] + lanes[3];
#else
  ForEachCrack(cracks, one);
#endif
  return {static_cast<int32_t>(static_cast<int64_t>(count) - goodA), static_cast<int32_t>(static_cast<int64_t>(count) - goodB)};
}

DPOINT Midpoint(const TRACECRACK& c) { return {(c.inkX + c.paperX) * 0.5, (c.inkY + c.paperY) * 0.5}; }

// The frame of the parting line search: along the x axis or the y axis.
bool AlongX(const DPOINT& u) { return std::fabs(u.x) >= std::fabs(u.y); }

// Widens first to last to the columns of the frame the crossing's probes stand in.
void Columns(const TRACECRACK& c, bool alongX, int32_t& first, int32_t& last) {
  const int32_t a = alongX ? c.inkX : c.inkY, b = alongX ? c.paperX : c.paperY;
  first = std::min({first, a, b});
  last = std::max({last, a, b});
}

// The sums of the least-squares fit: of the crossings' doubled midpoints less the first's, which
// are whole numbers, and of their squares and product.
struct FITSUMS {
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
};

// The sums in walk order, and the columns.
FITSUMS SumsInOrder(const CRACKRUNS& cracks, int64_t ox, int64_t oy, bool alongX, int32_t& first, int32_t& last) {
  FITSUMS s;
  ForEachCrack(cracks, [&](const TRACECRACK& c) {
    const double x = static_cast<double>(int64_t{c.inkX} + c.paperX - ox);
    const double y = static_cast<double>(int64_t{c.inkY} + c.paperY - oy);
    s.sx += x;
    s.sy += y;
    s.sxx += x * x;
    s.sxy += x * y;
    s.syy += y * y;
    Columns(c, alongX, first, last);
  });
  return s;
}

// Adds the crossing to the sums and the columns, and its largest term to `largest`.
void FitOne(const TRACECRACK& c, int64_t ox, int64_t oy, bool alongX, FITSUMS& s, double& largest, int32_t& first,
            int32_t& last) {
  const double x = static_cast<double>(int64_t{c.inkX} + c.paperX - ox);
  const double y = static_cast<double>(int64_t{c.inkY} + c.paperY - oy);
  s.sx += x;
  s.sy += y;
  s.sxx += x * x;
  s.sxy += x * y;
  s.syy += y * y;
  largest = std::max({largest, std::fabs(x), std::fabs(y)});
  Columns(c, alongX, first, last);
}

#if defined(LUMI_TRACER_WIDE)
// FitOne for every crossing, four at a time.
[[gnu::target("avx2")]] void FitSumsWide(const CRACKRUNS& cracks, int64_t ox, int64_t oy, bool alongX, FITSUMS& s,
                                         double& largest, int32_t& first, int32_t& last) {
  const __m256d originX = _mm256_set1_pd(static_cast<double>(ox)), originY = _mm256_set1_pd(static_cast<double>(oy));
  const __m256d sign = _mm256_set1_pd(-0.0);
  __m256d sx = _mm256_setzero_pd(), sy = sx, sxx = sx, sxy = sx, syy = sx, most = sx;
  __m256d lo = _mm256_set1_pd(static_cast<double>(first)), hi = _mm256_set1_pd(static_cast<double>(last));
  for (const TRACECRACKRUN& r : cracks) {
    const TRACECRACK* c = r.from;
    for (; r.to - c >= 4; c += 4) {
      const CRACKQUAD v = LoadQuad(c);
      const __m256d x = _mm256_sub_pd(_mm256_add_pd(v.inkX, v.paperX), originX);
      const __m256d y = _mm256_sub_pd(_mm256_add_pd(v.inkY, v.paperY), originY);
      sx = _mm256_add_pd(sx, x);
      sy = _mm256_add_pd(sy, y);
      sxx = _mm256_add_pd(sxx, _mm256_mul_pd(x, x));
      sxy = _mm256_add_pd(sxy, _mm256_mul_pd(x, y));
      syy = _mm256_add_pd(syy, _mm256_mul_pd(y, y));
      most = _mm256_max_pd(most, _mm256_max_pd(_mm256_andnot_pd(sign, x), _mm256_andnot_pd(sign, y)));
      const __m256d ink = alongX ? v.inkX : v.inkY, paper = alongX ? v.paperX : v.paperY;
      lo = _mm256_min_pd(lo, _mm256_min_pd(ink, paper));
      hi = _mm256_max_pd(hi, _mm256_max_pd(ink, paper));
    }
    for (; c != r.to; ++c) FitOne(*c, ox, oy, alongX, s, largest, first, last);
  }
  AddLanes(s.sx, sx);
  AddLanes(s.sy, sy);
  AddLanes(s.sxx, sxx);
  AddLanes(s.sxy, sxy);
  AddLanes(s.syy, syy);
  double v[4];
  _mm256_storeu_pd(v, most);
  largest = std::max({largest, v[0], v[1], v[2], v[3]});
  _mm256_storeu_pd(v, lo);
  for (double e : v) first = std::min(first, static_cast<int32_t>(e));
  _mm256_storeu_pd(v, hi);
  for (double e : v) last = std::max(last, static_cast<int32_t>(e));
}
#endif

#if defined(__SSE2__)
// FitOne for every crossing, two at a time.
void FitSumsPairs(const CRACKRUNS& cracks, int64_t ox, int64_t oy, bool alongX, FITSUMS& s, double& largest,
                  int32_t& first, int32_t& last) {
  const __m128d originX = _mm_set1_pd(static_cast<double>(ox)), originY = _mm_set1_pd(static_cast<double>(oy));
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d sx = _mm_setzero_pd(), sy = sx, sxx = sx, sxy = sx, syy = sx, most = sx;
  __m128d lo = _mm_set1_pd(static_cast<double>(first)), hi = _mm_set1_pd(static_cast<double>(last));
  ForEachCrackPair(
      cracks,
      [&](const CRACKPAIR& c) {
        const __m128d x = _mm_sub_pd(_mm_add_pd(c.inkX, c.paperX), originX);
        const __m128d y = _mm_sub_pd(_mm_add_pd(c.inkY, c.paperY), originY);
        sx = _mm_add_pd(sx, x);
        sy = _mm_add_pd(sy, y);
        sxx = _mm_add_pd(sxx, _mm_mul_pd(x, x));
        sxy = _mm_add_pd(sxy, _mm_mul_pd(x, y));
        syy = _mm_add_pd(syy, _mm_mul_pd(y, y));
        most = _mm_max_pd(most, _mm_max_pd(_mm_andnot_pd(sign, x), _mm_andnot_pd(sign, y)));
        const __m128d ink = alongX ? c.inkX : c.inkY, paper = alongX ? c.paperX : c.paperY;
        lo = _mm_min_pd(lo, _mm_min_pd(ink, paper));
        hi = _mm_max_pd(hi, _mm_max_pd(ink, paper));
      },
      [&](const TRACECRACK& c) { FitOne(c, ox, oy, alongX, s, largest, first, last); });
  double v[2];
  auto add = [&](double& sum, __m128d lanes) {
    _mm_storeu_pd(v, lanes);
    sum += v[0] + v[1];
  };
  add(s.sx, sx);
  add(s.sy, sy);
  add(s.sxx, sxx);
  add(s.sxy, sxy);
  add(s.syy, syy);
  _mm_storeu_pd(v, most);
  largest = std::max({largest, v[0], v[1]});
  _mm_storeu_pd(v, lo);
  first = std::min({first, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])});
  _mm_storeu_pd(v, hi);
  last = std::max({last, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])});
}
#endif

// The line closest to the crossings' midpoints (least squares across the line), running the
// way of u; first to last widen to the columns of the frame the probes stand in.
TRACELINE FitLine(const CRACKRUNS& cracks, size_t count, const DPOINT& u, bool alongX, int32_t& first, int32_t& last) {
  // Sums of the doubled midpoints about the first, which are whole numbers.
  const TRACECRACK& o = *cracks.front().from;
  const int64_t ox = int64_t{o.inkX} + o.paperX, oy = int64_t{o.inkY} + o.paperY;
  const double n = static_cast<double>(count);
  FITSUMS s;
#if defined(__SSE2__)
  // While no term is larger than 2^52 / count, every sum of some of the terms is a whole number
  // below 2^53, exact in any order: the sums are taken two or four crossings at a time. Else
  // they are taken again one by one.
  double largest = 0;
  int32_t from = first, to = last;
#if defined(LUMI_TRACER_WIDE)
  if (Wide())
    FitSumsWide(cracks, ox, oy, alongX, s, largest, from, to);
  else
#endif
    FitSumsPairs(cracks, ox, oy, alongX, s, largest, from, to);
  if (largest * largest * n <= 0x1p52) {
    first = from;
    last = to;
  } else {
    s = SumsInOrder(cracks, ox, oy, alongX, first, last);
  }
#else
  s = SumsInOrder(cracks, ox, oy, alongX, first, last);
#endif
  const DPOINT m{(static_cast<double>(ox) + s.sx / n) * 0.5, (static_cast<double>(oy) + s.sy / n) * 0.5};
  // The spread about the mean, n times over.
  const double cxx = n * s.sxx - s.sx * s.sx, cxy = n * s.sxy - s.sx * s.sy, cyy = n * s.syy - s.sy * s.sy;
  const double angle = 0.5 * std::atan2(2 * cxy, cxx - cyy);
  DPOINT dir{std::cos(angle), std::sin(angle)};
  if (dir.Dot(u) < 0) dir = dir * -1.0;
  return {m, dir};
}

// How far the crossing midpoint farthest from the line lies from it (none farther than 0
// counts).
double Stray(const CRACKRUNS& cracks, const TRACELINE& l) {
  double stray = 0;
  auto one = [&](const TRACECRACK& c) { stray = std::max(stray, std::fabs(Cross(l.u, Midpoint(c) - l.p))); };
#if defined(__SSE2__)
  // Four crossings at a time in two pairs of lanes, each lane as one alone; the greatest is the
  // greatest in any order. The distances are never NaN: the greater of a lane and the
  // greatest so far is the one std::max picks.
  const __m128d half = _mm_set1_pd(0.5), px = _mm_set1_pd(l.p.x), py = _mm_set1_pd(l.p.y);
  const __m128d ux = _mm_set1_pd(l.u.x), uy = _mm_set1_pd(l.u.y);
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d most0 = _mm_setzero_pd(), most1 = most0;
  auto away = [&](const TRACECRACK* c) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[0].inkX));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[1].inkX));
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));  // x0 x1 y0 y1
    const __m128d mx = _mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(sums), half), px);
    const __m128d my = _mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(sums, 8)), half), py);
    return _mm_andnot_pd(sign, _mm_sub_pd(_mm_mul_pd(ux, my), _mm_mul_pd(uy, mx)));
  };
  for (const TRACECRACKRUN& r : cracks) {
    const TRACECRACK* c = r.from;
    for (; r.to - c >= 4; c += 4) {
      most0 = _mm_max_pd(away(c), most0);
      most1 = _mm_max_pd(away(c + 2), most1);
    }
    if (r.to - c >= 2) {
      most0 = _mm_max_pd(away(c), most0);
      c += 2;
    }
    if (c != r.to) one(*c);
  }
  double lanes[4];
  _mm_storeu_pd(lanes, most0);
  _mm_storeu_pd(lanes + 2, most1);
  stray = std::max({stray, lanes[0], lanes[1], lanes[2], lanes[3]});
#else
  ForEachCrack(cracks, one);
#endif
  return stray;
}

// A line that parts every crossing, in the middle of all such lines. In the frame of the
// axis nearest u (t along it, s across, both from p, so that the probes keep their whole-step
// spacing), the lines s = a t + b that keep each ink probe on its side and each paper probe
// on the other form a convex region of (a, b). It is cut from a box round u's own slope by
// the probes that bind: in each column of the lattice the ink probe nearest the paper side and
// the paper probe nearest the ink side, and of those only the corners of the chain the line
// must pass (a line that clears a chain's corners clears every probe above or below it). The
// centre of the region is taken. Many probes of one row constrain through one corner of the
// region, so the cut treats values within a hair of a line as on it. The columns the probes
// stand in, first to last, come in the scratch. False when no line parts them all.
bool SeparatingLine(const CRACKRUNS& cracks, const DPOINT& p, const DPOINT& u, double inkSign,
                    SEPARATIONSCRATCH& work, TRACELINE& out) {
  if (cracks.empty()) return false;
  const bool alongX = AlongX(u);
  const DPOINT axis = alongX ? DPOINT{u.x < 0 ? -1.0 : 1.0, 0} : DPOINT{0, u.y < 0 ? -1.0 : 1.0};
  const DPOINT n{-axis.y, axis.x};
  // The sides of the probes in this frame: n is u's left normal turned onto the axis.
  const double side0 = inkSign;
  const double slope = u.Dot(n) / u.Dot(axis);
  // The region's corners are the first corners of its room, the cut made in the other room.
  std::vector<DPOINT>& region = work.region;
  std::vector<DPOINT>& cut = work.cut;
  std::vector<double>& level = work.level;
  if (region.size() < 4) region.resize(4);
  region[0] = {slope - 0.25, -2.0};
  region[1] = {slope + 0.25, -2.0};
  region[2] = {slope + 0.25, 2.0};
  region[3] = {slope - 0.25, 2.0};
  size_t corners = 4;
  constexpr double kHair = 1e-9;
  // Keeps the part of the region where k (a, b) = c0 + c1 a + c2 b >= 0. A cut keeps each corner
  // at most once and adds at most one on each side.
  auto clip = [&](double c0, double c1, double c2) {
    if (level.size() < corners) level.resize(corners);
    bool inside = true;
    for (size_t i = 0; i < corners; ++i) {
      const double k = c0 + c1 * region[i].x + c2 * region[i].y;
      level[i] = k;
      inside &= k >= -kHair;
    }
    if (inside) return;
    if (cut.size() < 2 * corners) cut.resize(2 * corners);
    // Which corners stay and which sides are cut is hard to foretell: each candidate is written
    // and counted only where it is kept, so that no branch is taken on it.
    size_t kept = 0;
    for (size_t i = 0; i < corners; ++i) {
      const size_t j = i + 1 == corners ? 0 : i + 1;
      const DPOINT& a = region[i];
      const DPOINT& b = region[j];
      const double ka = level[i], kb = level[j];
      cut[kept] = a;
      kept += ka >= -kHair;
      cut[kept] = a + (b - a) * (ka / (ka - kb));
      kept += ((ka > kHair) & (kb < -kHair)) | ((ka < -kHair) & (kb > kHair));
    }
    region.swap(cut);
    corners = kept;
  };
  // The columns the probes stand in.
  const int32_t first = work.first, last = work.last;
  const size_t columns = static_cast<size_t>(int64_t{last} - first + 1);
  const bool forward = (alongX ? axis.x : axis.y) > 0;
  // Ink: inkSign (s - a t - b) > 0; paper: the opposite. In each column the ink probe that
  // binds has the least side0 s and the paper probe the greatest. s is nA (1 or -1) times the
  // probe's coordinate across less p's, and the subtraction keeps the order of whole numbers:
  // these are the probes with the least key, sigma times the coordinate across for ink and
  // -sigma times it for paper, and s comes back from the key as the least would have been.
  const double nA = alongX ? n.y : n.x, from = alongX ? p.x : p.y, across = alongX ? p.y : p.x;
  const int32_t sigma = side0 * nA > 0 ? 1 : -1;
  constexpr int32_t kNone = INT32_MAX;
  work.inkKey.assign(columns, kNone);
  work.paperKey.assign(columns, kNone);
  int32_t* const inkKey = work.inkKey.data();
  int32_t* const paperKey = work.paperKey.data();
  if (alongX) {
    ForEachCrack(cracks, [&](const TRACECRACK& c) {
      int32_t& a = inkKey[c.inkX - first];
      a = std::min(a, sigma * c.inkY);
      int32_t& b = paperKey[c.paperX - first];
      b = std::min(b, -sigma * c.paperY);
    });
  } else {
    ForEachCrack(cracks, [&](const TRACECRACK& c) {
      int32_t& a = inkKey[c.inkY - first];
      a = std::min(a, sigma * c.inkX);
      int32_t& b = paperKey[c.paperY - first];
      b = std::min(b, -sigma * c.paperX);
    });
  }
  // Where p has no bits below 2^-21, t and s of a probe (a whole number less p's coordinate)
  // come out exact, and so do their differences; with the columns and the coordinates across
  // spanning less than 2^26, so does the cross product the chain is made by. The chain is then
  // the convex chain of the probes as exact arithmetic has it: the shortcut for a run at one
  // height is what the pops do, and the probes of a run strictly between its ends are no
  // corners of it, so on a shallow side, where runs are long, they are passed over.
  auto fine = [](double v) { return std::fabs(v) < 0x1p31 && std::trunc(v * 0x1p21) == v * 0x1p21; };
  const bool exact = fine(from) && fine(across) && int64_t{last} - first < (int64_t{1} << 26);
  const bool shallow = !(std::fabs(slope) > 0.4);
  if (work.points.size() < columns) work.points.resize(columns);
  DPOINT* const h = work.points.data();
  const double sign = alongX ? axis.x : axis.y;
  for (int32_t k = 0; k < 2; ++k) {
    const double side = k == 0 ? side0 : -side0;
    const int32_t* const key = k == 0 ? inkKey : paperKey;
    const int32_t unkey = k == 0 ? sigma : -sigma;
    // The chain in order along t: the lower one where the probes must lie above the line,
    // else the upper one.
    size_t m = 0;
    auto add = [&](size_t col, bool exactly) {
      const int32_t q = first + static_cast<int32_t>(col);
      const DPOINT v{(q - from) * sign, (unkey * key[col] - across) * nA};
      // A run of columns at one height keeps only its ends (the chain drops every point it
      // passes straight through).
      if (!exactly && m >= 2 && h[m - 1].y == v.y && h[m - 2].y == v.y) {
        h[m - 1] = v;
        return;
      }
      while (m >= 2 && side * Cross(h[m - 1] - h[m - 2], v - h[m - 2]) <= 0) --m;
      h[m++] = v;
    };
    // False, exactly, where a coordinate across lies 2^25 or more from 0.
    auto chain = [&](bool exactly) {
      m = 0;
      for (size_t i = 0; i < columns;) {
        const size_t col = forward ? i : columns - 1 - i;
        const int32_t at = key[col];
        ++i;
        if (at == kNone) continue;
        if (exactly && static_cast<uint32_t>(at) + (1u << 25) >= (1u << 26)) return false;
        add(col, exactly);
        if (!exactly || !shallow) continue;
        size_t end = col;
        for (; i < columns; ++i) {
          const size_t next = forward ? i : columns - 1 - i;
          if (key[next] == kNone) continue;
          if (key[next] != at) break;
          end = next;
        }
        if (end != col) add(end, exactly);
      }
      return true;
    };
    if (!chain(exact)) chain(false);
    for (size_t i = 0; i < m; ++i) {
      clip(side * h[i].y, -side * h[i].x, -side);
      if (corners < 3) return false;
    }
  }
  // The centre of its area, which keeps away from every side of a thin region (the mean of
  // its corners need not).
  DPOINT centre{0, 0}, mean{0, 0};
  double area = 0;
  for (size_t i = 0; i < corners; ++i) mean += region[i];
  mean = mean * (1.0 / static_cast<double>(corners));
  for (size_t i = 0; i < corners; ++i) {
    const DPOINT a = region[i] - mean, b = region[i + 1 == corners ? 0 : i + 1] - mean;
    const double w = Cross(a, b);
    area += w;
    centre += (a + b) * w;
  }
  if (!(std::fabs(area) > 1e-12)) return false;
  centre = mean + centre * (1.0 / (3 * area));
  const double a = centre.x, b = centre.y;
  out.p = p + n * b;
  out.u = (axis + n * a) * (1.0 / std::sqrt(1 + a * a));
  return true;
}

// An axis-parallel line along u that parts every crossing, half way across the room there
// is; false when there is none.
bool AxisLine(const CRACKRUNS& cracks, const DPOINT& u, TRACELINE& out) {
  const bool vertical = std::fabs(u.x) < std::fabs(u.y);
  double lo = -1e300, hi = 1e300;
  ForEachCrack(cracks, [&](const TRACECRACK& c) {
    const double a = vertical ? c.inkX : c.inkY, b = vertical ? c.paperX : c.paperY;
    lo = std::max(lo, std::min(a, b));
    hi = std::min(hi, std::max(a, b));
  });
  if (!(lo < hi)) return false;
  const double m = 0.5 * (lo + hi);
  const DPOINT p = Midpoint(*cracks.front().from);
  out.p = vertical ? DPOINT{m, p.y} : DPOINT{p.x, m};
  out.u = vertical ? DPOINT{0, u.y > 0 ? 1.0 : -1.0} : DPOINT{u.x > 0 ? 1.0 : -1.0, 0};
  return true;
}

// Whether no crossing from `from` to `to` is out of place while inside. Almost none is out of
// place: they are looked at four at a time, and only where one is is it looked for. The four
// tests are pure and all made, as whole numbers ored, so that no branch comes between them.
template <class Out, class Inside>
bool NoneOut(const TRACECRACK* from, const TRACECRACK* to, const Out& out, const Inside& inside) {
  const TRACECRACK* c = from;
  for (; to - c >= 4; c += 4) {
    const int32_t anyOut = int32_t{out(c[0])} | int32_t{out(c[1])} | int32_t{out(c[2])} | int32_t{out(c[3])};
    if (!anyOut) continue;
    for (int32_t k = 0; k < 4; ++k)
      if (out(c[k]) && inside(c[k])) return false;
  }
  for (; c != to; ++c)
    if (out(*c) && inside(*c)) return false;
  return true;
}

#if defined(__SSE2__)
// NoneOut beside the line through `at` with normal m (out: the ink probe not strictly on the
// side m points to, or the paper probe not strictly on the other), four crossings at a time in
// two pairs of lanes, each lane worked out as out has it.
template <class Out, class Inside>
bool LineNoneOut(const TRACECRACK* from, const TRACECRACK* to, const DPOINT& at, const DPOINT& m, const Out& out,
                 const Inside& inside) {
  const __m128d ax = _mm_set1_pd(at.x), ay = _mm_set1_pd(at.y), mx = _mm_set1_pd(m.x), my = _mm_set1_pd(m.y);
  const __m128d zero = _mm_setzero_pd();
  auto parted = [&](const TRACECRACK* c) {
    const CRACKPAIR v = LoadPair(c);
    const __m128d di = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(v.inkX, ax), mx), _mm_mul_pd(_mm_sub_pd(v.inkY, ay), my));
    const __m128d dp = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(v.paperX, ax), mx), _mm_mul_pd(_mm_sub_pd(v.paperY, ay), my));
    return _mm_and_pd(_mm_cmpgt_pd(di, zero), _mm_cmplt_pd(dp, zero));
  };
  const TRACECRACK* c = from;
  for (; to - c >= 4; c += 4) {
    if (_mm_movemask_pd(_mm_and_pd(parted(c), parted(c + 2))) == 3) continue;
    for (int32_t k = 0; k < 4; ++k)
      if (out(c[k]) && inside(c[k])) return false;
  }
  return NoneOut(c, to, out, inside);
}
#endif

// A crossing out of place beside an axis-parallel line, in whole numbers: its ink probe's
// column (or row) times s must lie beyond inkAbove and its paper probe's short of paperBelow,
// s 1 where kUp.
template <bool kVertical, bool kUp>
struct AxisOut {
  int64_t inkAbove, paperBelow;
  bool operator()(const TRACECRACK& c) const {
    const int64_t ink = kVertical ? c.inkX : c.inkY, paper = kVertical ? c.paperX : c.paperY;
    return kUp ? !((ink > inkAbove) & (paper < paperBelow)) : !((-ink > inkAbove) & (-paper < paperBelow));
  }
};

#if defined(__SSE2__)
// AxisOut<kVertical, kUp> four crossings at a time: a crossing's coordinates stand in lanes 0 to
// 3 (ink x, ink y, paper x, paper y), and the two that count are compared with their bound.
template <bool kVertical, bool kUp, class Inside>
bool AxisNoneOut(const TRACECRACK* from, const TRACECRACK* to, int64_t inkAbove, int64_t paperBelow,
                 const Inside& inside) {
  const AxisOut<kVertical, kUp> out{inkAbove, paperBelow};
  // ink s > inkAbove and paper s < paperBelow: with s = -1, ink < -inkAbove and paper > -paperBelow.
  const int64_t inkBound = kUp ? inkAbove : -inkAbove, paperBound = kUp ? paperBelow : -paperBelow;
  if (inkBound <= INT32_MIN || inkBound >= INT32_MAX || paperBound <= INT32_MIN || paperBound >= INT32_MAX)
    return NoneOut(from, to, out, inside);
  constexpr int32_t inkLane = kVertical ? 0 : 1, paperLane = inkLane + 2;
  // Lanes that must exceed their bound, and lanes that must stay below it.
  constexpr int32_t above = kUp ? 1 << inkLane : 1 << paperLane, below = kUp ? 1 << paperLane : 1 << inkLane;
  int32_t bound[4] = {0, 0, 0, 0};
  bound[inkLane] = static_cast<int32_t>(inkBound);
  bound[paperLane] = static_cast<int32_t>(paperBound);
  const __m128i limit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bound));
  const TRACECRACK* c = from;
  for (; to - c >= 4; c += 4) {
    __m128i over = _mm_set1_epi32(-1), under = over;
    for (int32_t k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[k].inkX));
      over = _mm_and_si128(over, _mm_cmpgt_epi32(v, limit));
      under = _mm_and_si128(under, _mm_cmplt_epi32(v, limit));
    }
    if ((_mm_movemask_ps(_mm_castsi128_ps(over)) & above) == above &&
        (_mm_movemask_ps(_mm_castsi128_ps(under)) & below) == below)
      continue;
    for (int32_t k = 0; k < 4; ++k)
      if (out(c[k]) && inside(c[k])) return false;
  }
  return NoneOut(c, to, out, inside);
}
#endif

}  // namespace

// The polygon's straight sides end at probes and later steps move them (straightening slight
// bends, making near-axis lines exact, restoring cut corners); along a long side that can put
// the outline a good part of a pixel beside the boundary it was traced from, so that filling
// it takes a row of pixels too many on one side and one too few on the other. Each such side
// is laid back onto the boundary: kept when it parts every crossing of the walk along it, else
// made axis-parallel where such a line parts them (a near-axis line stays exact), else fitted
// to the crossings; its corners go to where the new lines meet.
// Calls f(from, to) with each run of consecutive crossings of the walk between the points p and
// q of the contour (in walk order) whose midpoints lie along p to q more than half a step away
// from either end.
template <class F>
void TRACER::VisitCracksBetween(const RECORD* p, const RECORD* q, F&& f) const {
  const TRACECRACKS& cracks = walker.cracks;
  const int32_t walk = walker.walkLength;
  if (p->walk < 0 || q->walk < 0 || cracks.empty() || walk <= 0) return;
  const DPOINT d = q->Pos() - p->Pos();
  const double len = Length(d);
  if (!(len > 0)) return;
  const DPOINT u = d * (1.0 / len);
  const double px = p->x, py = p->y, lo = 0.5 * tolerance, hi = len - 0.5 * tolerance;
  // The crossings are measured eight at a time. A crossing's midpoint moves along u by at most a
  // diagonal step for each probe of the walk: past one far enough inside, those of the next
  // many probes need not be measured, and the crossing to measure next is looked up.
  const double reach = std::sqrt(2.0) * tolerance;
  constexpr int64_t kLookUpBeyond = 16;
  constexpr int32_t kBlock = 8;
  auto along = [&](const TRACECRACK& c) {
    return ((c.inkX + c.paperX) * 0.5 - px) * u.x + ((c.inkY + c.paperY) * 0.5 - py) * u.y;
  };
#if defined(__SSE2__)
  const __m128d half = _mm_set1_pd(0.5), ppx = _mm_set1_pd(px), ppy = _mm_set1_pd(py);
  const __m128d ux = _mm_set1_pd(u.x), uy = _mm_set1_pd(u.y), low = _mm_set1_pd(lo), high = _mm_set1_pd(hi);
#endif
  // A run is open from runFrom while the crossings are taken.
  const TRACECRACK* runFrom = nullptr;
  auto take = [&](int32_t from, int32_t to) {
    const TRACECRACK* c = cracks.From(from);
    const TRACECRACK* const stop = cracks.From(to);
    while (c != stop) {
      const int32_t n = static_cast<int32_t>(std::min<ptrdiff_t>(kBlock, stop - c));
      // Bit k: the k-th crossing of the block lies inside.
      uint32_t inside = 0;
      double t = 0;  // the last one's place along
      int32_t k = 0;
#if defined(__SSE2__)
      // Two crossings side by side, each lane as one alone.
      for (; n - k >= 2; k += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[k].inkX));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[k + 1].inkX));
        const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));  // x0 x1 y0 y1
        const __m128d mx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(sums), half), ppx), ux);
        const __m128d my = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(sums, 8)), half), ppy), uy);
        const __m128d at = _mm_add_pd(mx, my);
        inside |= static_cast<uint32_t>(_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(at, low), _mm_cmplt_pd(at, high)))) << k;
        t = _mm_cvtsd_f64(_mm_unpackhi_pd(at, at));
      }
#endif
      for (; k < n; ++k) {
        t = along(c[k]);
        inside |= static_cast<uint32_t>(t > lo && t < hi) << k;
      }
      const uint32_t all = (1u << n) - 1;
      if (inside == all) {
        if (!runFrom) runFrom = c;
      } else {
        for (k = 0; k < n; ++k) {
          if (inside >> k & 1) {
            if (!runFrom) runFrom = c + k;
          } else if (runFrom) {
            f(runFrom, c + k);
            runFrom = nullptr;
          }
        }
      }
      const int32_t index = c[n - 1].index;
      c += n;
      if (inside != all || stop - c <= kBlock) continue;
      // A hair less room than there is, against the rounding of t.
      const double room = std::min(t - lo, hi - t) - 1e-6;
      if (!(room > kLookUpBeyond * reach)) continue;
      const int64_t measureAt = int64_t{index} + static_cast<int64_t>(room / reach);
      if (measureAt > c->index) c = cracks.From(static_cast<int32_t>(std::min<int64_t>(measureAt, to)));
    }
    if (runFrom) f(runFrom, stop);
    runFrom = nullptr;
  };
  if (p->walk <= q->walk) {
    take(p->walk, q->walk);
  } else {
    take(p->walk, walk);
    take(0, q->walk);
  }
}

namespace {

// The crossings CracksBetween finds, as runs; their count.
size_t RunsBetween(const TRACER& tracer, const RECORD* p, const RECORD* q, CRACKRUNS& runs) {
  runs.clear();
  size_t count = 0;
  tracer.VisitCracksBetween(p, q, [&](const TRACECRACK* from, const TRACECRACK* to) {
    runs.push_back({from, to});
    count += static_cast<size_t>(to - from);
  });
  return count;
}

}  // namespace

// Most crossings lie on their side of the line, which is told without measuring where along
// it they are; only those that do not are measured, as the crossings near either end do not
// count. Along an axis the test needs only the crossings' rows (or columns), as whole numbers.
bool TRACER::SideParted(const RECORD* p, const RECORD* q, const DPOINT& n, double inkSign) const {
  const TRACECRACKS& cracks = walker.cracks;
  const int32_t walk = walker.walkLength;
  if (p->walk < 0 || q->walk < 0 || cracks.empty() || walk <= 0) return true;
  const DPOINT d = q->Pos() - p->Pos();
  const double len = Length(d);
  if (!(len > 0)) return true;
  const DPOINT u = d * (1.0 / len);
  const DPOINT at = p->Pos();
  const double lo = 0.5 * tolerance, hi = len - 0.5 * tolerance;
  auto inside = [&](const TRACECRACK& c) {
    const double t = ((c.inkX + c.paperX) * 0.5 - at.x) * u.x + ((c.inkY + c.paperY) * 0.5 - at.y) * u.y;
    return t > lo && t < hi;
  };
  auto parted = [&](const TRACECRACK* from, const TRACECRACK* to) {
    if (d.x == 0 || d.y == 0) {
      const bool vertical = d.x == 0;
      // Ink where s (v - at) > 0, paper where it is < 0, v the crossing's column or row.
      const int64_t s = ((vertical ? -d.y : d.x) > 0) == (inkSign > 0) ? 1 : -1;
      const double line = static_cast<double>(s) * (vertical ? at.x : at.y);
      // The floor and the ceiling of line without library calls: the truncation, stepped down or
      // up where it went the wrong way.
      const int64_t cut = static_cast<int64_t>(line);
      const int64_t inkAbove = cut - (static_cast<double>(cut) > line), paperBelow = cut + (static_cast<double>(cut) < line);
#if defined(__SSE2__)
      if (vertical)
        return s > 0 ? AxisNoneOut<true, true>(from, to, inkAbove, paperBelow, inside)
                     : AxisNoneOut<true, false>(from, to, inkAbove, paperBelow, inside);
      return s > 0 ? AxisNoneOut<false, true>(from, to, inkAbove, paperBelow, inside)
                   : AxisNoneOut<false, false>(from, to, inkAbove, paperBelow, inside);
#else
      if (vertical)
        return s > 0 ? NoneOut(from, to, AxisOut<true, true>{inkAbove, paperBelow}, inside)
                     : NoneOut(from, to, AxisOut<true, false>{inkAbove, paperBelow}, inside);
      return s > 0 ? NoneOut(from, to, AxisOut<false, true>{inkAbove, paperBelow}, inside)
                   : NoneOut(from, to, AxisOut<false, false>{inkAbove, paperBelow}, inside);
#endif
    }
    // The ink sign goes into the normal: a product's sign turns exactly with a factor's.
    const DPOINT m = n * inkSign;
    auto out = [&](const TRACECRACK& c) {
      const double di = (DPOINT{double(c.inkX), double(c.inkY)} - at).Dot(m);
      const double dp = (DPOINT{double(c.paperX), double(c.paperY)} - at).Dot(m);
      return !((di > 0) & (dp < 0));
    };
#if defined(__SSE2__)
    return LineNoneOut(from, to, at, m, out, inside);
#else
    return NoneOut(from, to, out, inside);
#endif
  };
  if (p->walk <= q->walk) return parted(cracks.From(p->walk), cracks.From(q->walk));
  return parted(cracks.From(p->walk), cracks.end()) && parted(cracks.begin(), cracks.From(q->walk));
}

void TRACER::CracksBetween(const RECORD* p, const RECORD* q, std::vector<const TRACECRACK*>& along) const {
  along.clear();
  VisitCracksBetween(p, q, [&](const TRACECRACK* from, const TRACECRACK* to) {
    for (const TRACECRACK* c = from; c != to; ++c) along.push_back(c);
  });
}

// A boundary that is one straight line in the pixels may still reach the analysis as a run of
// slightly bent edges (its steps make polygon points whose turn is too small for a corner),
// and would then be fitted as a curve that swings about it. Where one straight line parts
// every crossing of the walk along such a run, the run becomes that straight edge.
void TRACER::MergeStraightRuns() {
  scratchSeparation_.merged.clear();
  if (walker.cracks.empty() || cornerCos > 1.0) return;
  const double inkSign = hole ? 1.0 : -1.0;
  CRACKRUNS& along = scratchSeparation_.runs;
  for (EDGE* e = edges.First(); e;) {
    if (e->kind == kEdgeStraight || e->start->type == kPointSmooth) {
      e = e->Next();
      continue;
    }
    EDGE* last = e;
    int32_t n = 1;
    while (last->end->type == kPointSmooth && last->Next() && last->Next()->kind != kEdgeStraight && n < 50) {
      last = last->Next();
      ++n;
    }
    EDGE* after = last->Next();
    RECORD* p = e->start;
    RECORD* q = last->end;
    const DPOINT d = q->Pos() - p->Pos();
    const double len = Length(d);
    bool straight = n >= 2 && q->type != kPointSmooth && len >= 3 * tolerance;
    // Every point of the run lies within a step of its chord.
    for (EDGE* k = e; straight && k != last; k = k->Next())
      straight = std::fabs(Cross(d, k->end->Pos() - p->Pos())) / len <= tolerance;
    // Short runs are left to the curve fit: merging them gains little.
    straight = straight && len >= 8 * tolerance;
    if (straight) {
      straight = RunsBetween(*this, p, q, along) >= 3;
      // The boundary of a straight run keeps near its chord all along (its ends may stand a
      // little off it): a cheap test before the exact one.
      const DPOINT u = d * (1.0 / len);
      const bool alongX = AlongX(u);
      int32_t first = INT32_MAX, last = INT32_MIN;
      for (size_t r = 0; straight && r < along.size(); ++r)
        for (const TRACECRACK* c = along[r].from; straight && c != along[r].to; ++c) {
          straight = std::fabs(Cross(d, Midpoint(*c) - p->Pos())) / len <= 100 * tolerance;
          Columns(*c, alongX, first, last);
        }
      scratchSeparation_.first = first;
      scratchSeparation_.last = last;
      TRACELINE line;
      straight = straight && SeparatingLine(along, p->Pos(), u, inkSign, scratchSeparation_, line);
      if (straight) scratchSeparation_.merged.push_back({e, p->Pos(), q->Pos(), line});
    }
    if (straight) {
      while (e->Next() != after) {
        EDGE* k = e->Next();
        DeleteRecord(k->start);
        DeleteEdge(k);
        if (pointCount > 0) --pointCount;
      }
      e->end = q;
      e->kind = kEdgeStraight;
      e->handle0 = e->handle1 = {0, 0};
      e->UpdateLength();
      if (EDGE* before = edges.PrevWrap(e); before != e && before->kind != kEdgeStraight) UpdateEdge(before);
      if (EDGE* next = edges.NextWrap(e); next != e && next->kind != kEdgeStraight) UpdateEdge(next);
    }
    e = after;
  }
}

namespace {

// UpdateEdge, with the direction at a smooth end from tangent(point).
template <class Tangent>
[[gnu::always_inline]] inline void SetHandles(const TRACER& t, EDGE* e, Tangent&& tangent) {
  const LIST<RECORD>& points = t.points;
  RECORD* p = e->start;
  RECORD* q = e->end;
  if ((p->type == kPointCorner && q->type == kPointCorner) || e->kind == kEdgeStraight) return;
  // The direction at a corner end is not asked for: that end's handle follows from the other's.
  DPOINT a{0, 0}, b{0, 0};
  if (p->type == kPointTight)
    a = p->Pos() - points.PrevWrap(p)->Pos();
  else if (p->type != kPointCorner)
    a = tangent(p);
  if (q->type == kPointTight)
    b = q->Pos() - points.NextWrap(q)->Pos();
  else if (q->type != kPointCorner)
    b = tangent(q) * -1.0;
  const DPOINT d = q->Pos() - p->Pos();
  LevelAtExtreme(p->type, a);
  LevelAtExtreme(q->type, b);
  // A zero denominator comes from parallel or vanishing tangents: such an edge stays straight.
  e->handle0 = e->handle1 = {0, 0};
  if (e->kind == kEdgeInflection && p->type != kPointCorner && q->type != kPointCorner) {
    const double l = 0.33 * e->length;
    const double la = Length(a), lb = Length(b);
    if (la > 0) e->handle0 = a * (l / la);
    if (lb > 0) e->handle1 = b * (l / lb);
  } else if (q->type == kPointCorner) {
    const double den = std::fabs(2 * a.Dot(d));
    if (den == 0) return;
    e->handle0 = a * (d.Dot(d) / den);
    e->handle1 = e->handle0 - d;
  } else if (p->type == kPointCorner) {
    const double den = std::fabs(2 * b.Dot(d));
    if (den == 0) return;
    e->handle1 = b * (d.Dot(d) / den);
    e->handle0 = e->handle1 + d;
  } else {
    const double den = Cross(a, b);
    if (den == 0) return;
    e->handle0 = a * (Cross(d, b) / den);
    e->handle1 = e->handle0 - d;
  }
}

// Asks Tangent once for each point in a row: an edge's end is the next one's start. Valid
// while no point moves.
auto TangentOnce(const TRACER& t) {
  return [&t, at = static_cast<const RECORD*>(nullptr), along = DPOINT{0, 0}](const RECORD* p) mutable {
    if (p != at) {
      at = p;
      along = t.Tangent(p);
    }
    return along;
  };
}

}  // namespace

void TRACER::FitStraightEdges() {
  const TRACECRACKS& cracks = walker.cracks;
  const int32_t walk = walker.walkLength;
  if (cracks.empty() || walk <= 0) return;
  const double inkSign = hole ? 1.0 : -1.0;  // ink lies right of the walk around an outer contour
  std::vector<TRACEREFIT>& refits = scratchRefits_;
  refits.clear();
  CRACKRUNS& along = scratchSeparation_.runs;
  // The merged edges come up in list order; they are known for this pass only.
  std::vector<SEPARATIONSCRATCH::MERGED>& merged = scratchSeparation_.merged;
  struct FORGET {
    std::vector<SEPARATIONSCRATCH::MERGED>& merged;
    ~FORGET() { merged.clear(); }
  } forget{merged};
  size_t nextMerged = 0;
  for (EDGE* e = edges.First(); e; e = e->Next()) {
    const RECORD* p = e->start;
    const RECORD* q = e->end;
    const SEPARATIONSCRATCH::MERGED* const wasMerged =
        nextMerged < merged.size() && merged[nextMerged].edge == e ? &merged[nextMerged++] : nullptr;
    if (e->kind != kEdgeStraight || p->walk < 0 || q->walk < 0 || e->length < 3 * tolerance) continue;
    const DPOINT u = (q->Pos() - p->Pos()) * (1.0 / e->length);
    // The crossings between the ends in walk order, away from the corners: most sides part
    // them already, which a pass that stops at the first that is not parted tells.
    const TRACELINE current{p->Pos(), u};
    const bool parted = SideParted(p, q, DPOINT{-u.y, u.x}, inkSign);
    if (parted) continue;
    const size_t count = RunsBetween(*this, p, q, along);
    if (count < 3) continue;
    TRACELINE axis;
    const bool wasAxis = p->x == q->x || p->y == q->y;
    if (wasAxis && AxisLine(along, u, axis)) {
      refits.push_back({e, axis});
      continue;
    }
    // The parting line where the crossings keep near the least-squares line and some line parts
    // them all, else the fitted line. Where no line parts them, how far they stray does not
    // matter: it is measured only after the search found one.
    int32_t first = INT32_MAX, last = INT32_MIN;
    const TRACELINE fitted = FitLine(along, count, u, AlongX(u), first, last);
    scratchSeparation_.first = first;
    scratchSeparation_.last = last;
    // A merged edge whose ends stand where they stood has the line its merge found: the search
    // would have the same crossings, ends and columns.
    const bool known = wasMerged && wasMerged->from == p->Pos() && wasMerged->to == q->Pos();
    TRACELINE parting;
    if (known) parting = wasMerged->line;
    if ((known || SeparatingLine(along, p->Pos(), u, inkSign, scratchSeparation_, parting)) &&
        Stray(along, fitted) <= 1.5 * tolerance) {
      refits.push_back({e, parting});
      continue;
    }
    // A fit that turns the side away from its course (a few crossings round a corner) is no
    // better account of it.
    if (fitted.u.Dot(u) > 0.97) {
      const auto [byFit, byNow] = Violations(fitted, current, along, count, inkSign);
      if (byFit < byNow) refits.push_back({e, fitted});
    }
  }
  if (refits.empty()) return;

  // Each corner of a moved side goes where its two lines meet, or onto the one line that moved.
  // The sides moved in list order: the next one to come up is the only one an edge can be.
  auto project = [](const TRACELINE& l, const DPOINT& v) { return l.p + l.u * (v - l.p).Dot(l.u); };
  size_t next = 0;
  const TRACELINE* previous = refits.back().edge == edges.Last() ? &refits.back().line : nullptr;
  for (EDGE* e = edges.First(); e; e = e->Next()) {
    const TRACELINE* after = next < refits.size() && refits[next].edge == e ? &refits[next++].line : nullptr;
    const TRACELINE* before = previous;
    previous = after;
    if (!after && !before) continue;
    RECORD* r = e->start;
    const DPOINT v = r->Pos();
    DPOINT moved;
    if (after && before) {
      const double den = Cross(before->u, after->u);
      const DPOINT a = project(*before, v), b = project(*after, v);
      moved = (a + b) * 0.5;
      if (std::fabs(den) > 0.05) {
        const DPOINT w = after->p - before->p;
        const DPOINT x = before->p + before->u * (Cross(w, after->u) / den);
        if (Length(x - v) < 2 * tolerance) moved = x;
      }
    } else {
      moved = project(after ? *after : *before, v);
    }
    // The corners stay on the boundary they were traced from: no more than a step away.
    const DPOINT dv = moved - v;
    const double m = Length(dv);
    if (m > tolerance) moved = v + dv * (tolerance / m);
    r->x = static_cast<float>(moved.x);
    r->y = static_cast<float>(moved.y);
    r->moved = 1;
  }
  // Only the edges that end at a moved point change length, and only those whose handles are
  // worked out from a moved point (their ends and the points either side) change handles.
  for (EDGE* e = edges.First(); e; e = e->Next())
    if (e->start->moved || e->end->moved) e->UpdateLength();
  auto tangent = TangentOnce(*this);
  for (EDGE* e = edges.First(); e; e = e->Next())
    if (e->kind != kEdgeStraight && (e->start->moved || e->end->moved || points.PrevWrap(e->start)->moved ||
                                     points.NextWrap(e->end)->moved))
      SetHandles(*this, e, tangent);
  for (RECORD* r = points.First(); r; r = r->Next()) r->moved = 0;
}

namespace {

// A point's place as one number, equal only where x and y are each the same bits.
uint64_t PlaceBits(const RECORD* r) {
  uint32_t x, y;
  std::memcpy(&x, &r->x, sizeof x);
  std::memcpy(&y, &r->y, sizeof y);
  return static_cast<uint64_t>(y) << 32 | x;
}

}  // namespace

DPOINT TRACER::Tangent(const RECORD* p) const {
  // The direction follows from the three places and the fixed tolerance alone.
  const RECORD* prev = points.PrevWrap(p);
  const RECORD* next = points.NextWrap(p);
  const uint64_t before = PlaceBits(prev), at = PlaceBits(p), after = PlaceBits(next);
  if (p->tangentKnown && ((p->tangentBefore ^ before) | (p->tangentAt ^ at) | (p->tangentAfter ^ after)) == 0)
    return p->tangent;
  p->tangent = SmoothTangent(prev, p, next);
  p->tangentBefore = before;
  p->tangentAt = at;
  p->tangentAfter = after;
  p->tangentKnown = true;
  return p->tangent;
}

DPOINT TRACER::SmoothTangent(const RECORD* before, const RECORD* p, const RECORD* after) const {
  const DPOINT prev = before->Pos();
  const DPOINT next = after->Pos();
  const DPOINT a = p->Pos() - prev, b = next - p->Pos();
  const DPOINT chord = next - prev;
  const double a2 = a.Dot(a), b2 = b.Dot(b), c2 = chord.Dot(chord);
  if (!(a2 > 0 && b2 > 0 && c2 > 0)) return chord;
  // The circle through the three points is tangent at p along a·|b|² + b·|a|²; it follows the
  // shape where the sides are long, but a vertex sits up to half a lattice step off the
  // boundary, which tilts the circle on a short side. There the chord is steadier.
  const DPOINT circle = a * b2 + b * a2;
  const double steady = 8 * tolerance, shorter2 = std::min(a2, b2);
  if (shorter2 >= steady * steady) return circle;
  const double r2 = circle.Dot(circle);
  if (!(r2 > 0)) return chord;
#if defined(__SSE2__)
  // The two lengths' roots and the two quotients each go as one instruction for both, beside
  // the weight's root: one chain of a root and two divisions, not of a root and three.
  const __m128d lengths = _mm_sqrt_pd(_mm_set_pd(c2, r2));
  const double w = std::sqrt(shorter2) / steady;
  const __m128d f = _mm_div_pd(_mm_set_pd(1 - w, w), lengths);
  return circle * _mm_cvtsd_f64(f) + chord * _mm_cvtsd_f64(_mm_unpackhi_pd(f, f));
#else
  const double w = std::sqrt(shorter2) / steady;
  return circle * (w / std::sqrt(r2)) + chord * ((1 - w) / std::sqrt(c2));
#endif
}

double EDGE::Deviation() const {
  if (!(length > 0)) return 0;
  const DPOINT u = (end->Pos() - start->Pos()) * (1.0 / length);
  const double d0 = u.y * handle0.x - u.x * handle0.y;
  const double d1 = u.x * handle1.y - u.y * handle1.x;
  if (d1 == 0) return 0;  // the end handle runs along the chord: taken as straight
  const double g = -d0 / (2 * d1);
  return std::fabs(d0 * g * (g * (1 - g) + 1) + d1 * g * g * (2 - g));
}

int32_t TRACER::ClassifySegment(const RECORD* p, const RECORD* q) const {
  const DPOINT a = p->Pos() - points.PrevWrap(p)->Pos();
  const DPOINT b = q->Pos() - p->Pos();
  const DPOINT c = points.NextWrap(q)->Pos() - q->Pos();
  int32_t slightAB = -1, slightBC = -1;
  return Classify(a, b, c, Cross(a, b), Cross(b, c), slightAB, slightBC, p->type, q->type, sinStraighten);
}

// The tests are ClassifySegment's first four. Where neither p nor q goes, the step to q
// takes over q's sides and its answer for q, which was no.
void TRACER::RemoveRedundantPoints() {
  RECORD* p = points.First();
  RECORD* q = nullptr;
  DPOINT a, b;
  bool known = false;  // p's sides are in a and b, and p runs on neither straight nor slightly bent
  while (p) {
    if (!known) {
      q = points.NextWrap(p);
      a = p->Pos() - points.PrevWrap(p)->Pos();
      b = q->Pos() - p->Pos();
    }
    RECORD* const after = points.NextWrap(q);
    const DPOINT c = after->Pos() - q->Pos();
    int32_t k = 0;
    if (!known && Collinear(a, b))
      k = 1;
    else if (Collinear(b, c))
      k = 2;
    else if (!known && SlightBend(a, b, sinStraighten))
      k = 1;
    else if (SlightBend(b, c, sinStraighten))
      k = 2;
    if (k == 1) {
      RECORD* prev = p->Prev();
      RECORD* from = prev ? prev->Prev() : nullptr;
      RemovePoint(p);
      p = from ? from : points.First();
      known = false;
    } else if (k == 2) {
      RECORD* from = p->Prev();
      RemovePoint(q);
      p = from ? from : points.First();
      known = false;
    } else {
      p = p->Next();
      q = after;
      a = b;
      b = c;
      known = true;
    }
  }
  // Every point has been looked at with the neighbours it has now.
  bendsRemoved = true;
}

void TRACER::ClassifyCorners() {
  RECORD* p = points.First();
  if (!p) return;
  // A point's side to the next is the next point's side from it.
  const RECORD* prev = points.PrevWrap(p);
  DPOINT a = p->Pos() - prev->Pos();
  double la = Length(a);
  while (p) {
    const RECORD* next = points.NextWrap(p);
    const DPOINT b = next->Pos() - p->Pos();
    const double lb = Length(b);
    const double dot = a.Dot(b);
    // A turn of a right angle or more has a cosine of at most 0 whatever the lengths (an
    // infinite product aside, whose quotient is no number).
    const bool rightAngle = dot <= 0 && dot >= -std::numeric_limits<double>::max() && cornerCos >= 0;
    const bool corner = rightAngle | ((la * lb == 0 ? dot : dot / (la * lb)) <= cornerCos);
    // Radius of the circle through the three points, and the sagitta of the longer chord
    // (each step of the sum keeps the order of the lengths, so it is the larger sagitta).
    // Which points are tight is hard to foretell, and the answer waits on two roots and a
    // quotient: it is taken without a branch.
    const double cr = std::fabs(Cross(a, b));
    const double r = la * lb * Length(next->Pos() - prev->Pos()) / (2 * cr);
    const double l = std::max(la, lb);
    const bool tight = (cr > 0.001) & (r - std::sqrt(NotBelowZero(r * r - l * l / 4)) > tolerance);
    p->type = corner ? kPointCorner : tight ? kPointTight : kPointSmooth;
    prev = p;
    p = p->Next();
    a = b;
    la = lb;
  }
}

void TRACER::UpdateEdge(EDGE* e) const {
  SetHandles(*this, e, [this](const RECORD* p) { return Tangent(p); });
}

void TRACER::UpdateCurvedEdges() {
  auto tangent = TangentOnce(*this);
  for (EDGE* e = edges.First(); e; e = e->Next())
    if (e->kind != kEdgeStraight) SetHandles(*this, e, tangent);
}

bool TRACER::SnapToAxis(EDGE* e) {
  RECORD* p = e->start;
  RECORD* q = e->end;
  if (cornerCos > 1.0 || 3 * tolerance > e->length || p->colour == q->colour) return false;
  const double lim = 1.05 * tolerance;
  if (std::fabs(double{p->x} - q->x) < lim) {
    const float m = static_cast<float>((double{p->x} + q->x) * 0.5);
    if (m != p->x && m != q->x) {
      p->x = q->x = m;
      return true;
    }
  }
  if (std::fabs(double{p->y} - q->y) < lim) {
    const float m = static_cast<float>((double{p->y} + q->y) * 0.5);
    if (m != p->y && m != q->y) {
      p->y = q->y = m;
      return true;
    }
  }
  return false;
}

void TRACER::BuildEdges() {
  // Where no point has moved since the straight runs and slight bends were taken out, no edge
  // runs straight on or bends slightly at either end.
  bool plain = bendsRemoved;
  bendsRemoved = false;
  EDGE* previous = nullptr;
  const RECORD* before = points.Last();
  for (RECORD* p = points.First(); p; before = p, p = p->Next()) {
    RECORD* q = points.NextWrap(p);
    // A tight point between two smooth ones is a corner. Only tight points change here, to
    // corners, so no answer depends on the order or on the edges.
    if (p->type == kPointTight && before->type == kPointSmooth && q->type == kPointSmooth) p->type = kPointCorner;
    EDGE* e = NewEdge();
    e->start = p;
    e->end = q;
    e->kind = kEdgeOrdinary;
    e->UpdateLength();
    if (IsCornerOrTight(p) && IsCornerOrTight(q)) {
      e->kind = kEdgeStraight;
      if (SnapToAxis(e)) {
        plain = false;
        e->UpdateLength();
        if (previous) previous->UpdateLength();
        if (q == points.First() && edges.First()) edges.First()->UpdateLength();
      }
    }
    edges.Append(e);
    previous = e;
  }

  // The sides at an edge's end and their bend are those at the start of the edge after it,
  // which is classified next unless it is straight.
  DPOINT a, b, c;
  double ab = 0, bc = 0;
  int32_t slightAB = -1, slightBC = -1;
  bool carried = false;
  auto classify = [&](EDGE* e) __attribute__((always_inline)) {
    const RECORD* p = e->start;
    const RECORD* q = e->end;
    if (carried) {
      a = b;
      b = c;
      ab = bc;
      slightAB = slightBC;
    } else {
      a = p->Pos() - points.PrevWrap(p)->Pos();
      b = q->Pos() - p->Pos();
      ab = Cross(a, b);
      slightAB = -1;
    }
    c = points.NextWrap(q)->Pos() - q->Pos();
    bc = Cross(b, c);
    slightBC = -1;
    if (plain) return ClassifyTurns(a, b, c, ab, bc, p->type, q->type);
    return Classify(a, b, c, ab, bc, slightAB, slightBC, p->type, q->type, sinStraighten);
  };
  for (EDGE* e = edges.First(); e; e = e->Next()) {
    if (e->kind == kEdgeStraight) {
      if (edges.PrevWrap(e)->kind == kEdgeStraight) e->start->type = kPointCorner;
      carried = false;
      continue;
    }
    e->kind = classify(e);
    if (e->kind == 2) {
      EDGE* next = edges.NextWrap(e);
      if (next != e) {
        RECORD* oldEnd = e->end;
        e->end = next->end;
        DeleteRecord(oldEnd);
        DeleteEdge(next);
        e->UpdateLength();
        carried = false;
        e->kind = classify(e);
      }
    }
    carried = true;
    // The handles matter here only for the deviation at a tight end; the others are worked
    // out once the types have settled.
    if (e->start->type == kPointTight || e->end->type == kPointTight) UpdateEdge(e);
    if (e->kind == kEdgeInflection) {
      if (e->start->type == kPointTight) e->start->type = kPointCorner;
      if (e->end->type == kPointTight) e->end->type = kPointCorner;
    } else if ((e->start->type == kPointTight || e->end->type == kPointTight) && e->Deviation() > tolerance) {
      if (e->start->type == kPointTight)
        e->start->type = kPointCorner;
      else
        e->end->type = kPointCorner;
    }
  }

  MergeChamfers();
  UpdateCurvedEdges();
}

void TRACER::MergeChamfers() {
  for (EDGE* e = edges.First(); e;) {
    EDGE* next = e->Next();
    EDGE* before = edges.PrevWrap(e);
    EDGE* after = edges.NextWrap(e);
    if (before == e || after == e || before == after || before->kind != kEdgeStraight ||
        after->kind != kEdgeStraight || !(e->length > 0)) {
      e = next;
      continue;
    }
    const DPOINT a = before->start->Pos(), b = e->start->Pos(), c = e->end->Pos(), d = after->end->Pos();
    const DPOINT u = b - a, v = d - c, w = d - a;
    const double den = Cross(u, v);
    if (std::fabs(den) > 0.001) {
      const double s = Cross(w, v) / den;
      const double t = -Cross(w, u) / den;
      if (s > 1 && t > 1) {
        const float xx = static_cast<float>(a.x + s * u.x), xy = static_cast<float>(a.y + s * u.y);
        const DPOINT x{xx, xy};
        if (std::fabs(Cross(c - b, x - b)) / e->length < tolerance) {
          // The two straight lines meet within the tolerance of the cut: take the corner back.
          RECORD* corner = e->start;
          corner->x = xx;
          corner->y = xy;
          RECORD* cut = e->end;
          after->start = corner;
          DeleteRecord(cut);
          DeleteEdge(e);
          before->UpdateLength();
          after->UpdateLength();
        }
      }
    }
    e = next;
  }
}

void TRACER::MarkExtremes() {
  RECORD* const first = points.First();
  const RECORD* prev = points.Last();
  for (RECORD* p = first; p;) {
    RECORD* next = p->Next();
    if (p->type != kPointCorner) p->type = ClassifyExtreme(p, prev, next ? next : first);
    prev = p;
    p = next;
  }
  // The handles were made while these points were smooth. Where they already run within a
  // degree or so of the axis the point stands at the extreme itself, and the tangent there is
  // made exactly level (farther off, the extreme lies between points and the handles stay).
  auto level = [](int32_t type, DPOINT& h) {
    if (type == kPointTop || type == kPointBottom) {
      const double len = Length(h);
      if (std::fabs(h.y) < 0.02 * len) h = {h.x < 0 ? -len : len, 0};
    } else if (type == kPointRight || type == kPointLeft) {
      const double len = Length(h);
      if (std::fabs(h.x) < 0.02 * len) h = {0, h.y < 0 ? -len : len};
    }
  };
  for (EDGE* e = edges.First(); e; e = e->Next()) {
    if (e->kind == kEdgeStraight) continue;
    level(e->start->type, e->handle0);
    level(e->end->type, e->handle1);
  }
}

void TRACER::AdjustSharedPoint(EDGE* e1, EDGE* e2) {
  RECORD* p = e1->start;
  RECORD* m = e1->end;
  RECORD* n = e2->end;
  const DPOINT a = m->Pos() - p->Pos();
  const DPOINT b = m->Pos() - n->Pos();
  const double len1 = e1->length, len2 = e2->length;
  DPOINT shift{0, 0};
  if (p->type != kPointCorner && e1->kind != kEdgeStraight) {
    const double c1 = Cross(a, e1->handle0);
    if (c1 != 0 && len2 != 0)
      shift += b * ((Length(e1->handle0) * len1 - a.Dot(e1->handle0)) / c1 * len1 / len2);
    if (std::fabs(a.x) < 0.01)
      e1->handle1.x = 0;
    else
      e1->handle1.y = 0;
  }
  if (n->type != kPointCorner && e2->kind != kEdgeStraight) {
    const double c2 = -Cross(b, e2->handle1);
    if (c2 != 0 && len1 != 0)
      shift += a * ((Length(e2->handle1) * len2 - b.Dot(e2->handle1)) / c2 * len2 / len1);
    if (std::fabs(b.x) < 0.01)
      e2->handle0.x = 0;
    else
      e2->handle0.y = 0;
  }
  m->x = static_cast<float>(m->x + shift.x);
  m->y = static_cast<float>(m->y + shift.y);
  e1->UpdateLength();
  e2->UpdateLength();
  if (e1->kind != kEdgeStraight) e1->kind = kEdgeOrdinary;
  if (e2->kind != kEdgeStraight) e2->kind = kEdgeOrdinary;
}

RECORD* TRACER::CurveMidpoint(const EDGE* e) {
  if (e->kind == kEdgeStraight) return nullptr;
  const DPOINT p = e->start->Pos(), q = e->end->Pos();
  const DPOINT c1 = p + e->handle0 * 0.3, c2 = q + e->handle1 * 0.3;
  const DPOINT m = (p + c1 * 3 + c2 * 3 + q) * 0.125;
  RECORD* r = NewRecord();
  r->x = r->foundX = static_cast<float>(m.x);
  r->y = r->foundY = static_cast<float>(m.y);
  r->colour = e->start->colour;
  r->type = e->kind;
  return r;
}

void TRACER::SplitEdge(EDGE* e, RECORD* r) {
  // The new point stands half way along the walk between the edge's ends.
  const int32_t walk = walker.walkLength;
  if (r->walk < 0 && e->start->walk >= 0 && e->end->walk >= 0 && walk > 0) {
    const int32_t a = e->start->walk, b = e->end->walk < a ? e->end->walk + walk : e->end->walk;
    r->walk = (a + (b - a) / 2) % walk;
  }
  EDGE* f = NewEdge();
  f->start = r;
  f->end = e->end;
  e->end = r;
  f->InsertAfter(e);
  r->InsertAfter(e->start);
  e->UpdateLength();
  f->UpdateLength();
  auto tangent = TangentOnce(*this);
  SetHandles(*this, e, tangent);
  SetHandles(*this, f, tangent);
  if (r->type == kPointTop || r->type == kPointBottom) {
    e->handle1.y = 0;
    f->handle0.y = 0;
  } else if (r->type == kPointRight || r->type == kPointLeft) {
    e->handle1.x = 0;
    f->handle0.x = 0;
  }
}

void TRACER::InsertExtremes() {
  for (EDGE* e = edges.First(); e;) {
    EDGE* following = e->Next();
    EDGE* n = edges.NextWrap(e);
    if (n != e && e->IsAxisParallel() && n->IsAxisParallel()) AdjustSharedPoint(e, n);
    if (e->kind > 40)
      if (RECORD* mid = CurveMidpoint(e)) SplitEdge(e, mid);
    e = following;
  }
}
