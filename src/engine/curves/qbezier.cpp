/*
 * Evaluates, bounds, cuts and hit-tests a quadratic curve with start s, control c and end e.
 * Points, normals and extremes come straight from the quadratic, whereas flattening, hit tests and
 * splitting at a line first convert it with AsCubic and work on the cubic's steps. Cuts are
 * computed in doubles and rounded to integer points, so repeated cutting adds up rounding.
 */
#include "engine/core/rects.h"
#include "engine/outline/segment_steps.h"
#include "engine/outline/segments.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool OutOfRange(const IPOINT& p) {
  return p.x >= kSegmentCoordinateLimit || p.x <= -kSegmentCoordinateLimit || p.y >= kSegmentCoordinateLimit ||
         p.y <= -kSegmentCoordinateLimit;
}

DPOINT Lerp(const IPOINT& a, const IPOINT& b, double t) {
  return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

IPOINT Half(const IPOINT& p) { return {p.x / 2, p.y / 2}; }

// Takes 64 bits because twice a coordinate plus another may not fit in 32; the division truncates,
// so 20 becomes 6.
int32_t Third(int64_t v) { return static_cast<int32_t>(v / 3); }

// Widens [lo, hi] by the quadratic's extreme on one axis.
void WidenByExtreme(int32_t s, int32_t c, int32_t e, int32_t& lo, int32_t& hi) {
  // With the control between the ends on this axis the curve does not turn back, so the ends
  // already bound it.
  if (c >= lo && c <= hi) return;
  const double d = double(s) - 2.0 * c + e;
  if (d == 0) return;
  const double t = (double(s) - c) / d;
  if (!(t > 0 && t < 1)) return;
  // For s = 0, c = 10, e = 0, d is -20, t is 0.5 and v is 5, which widens 0..0 to 0..5. Rounding
  // goes outward so that the curve stays inside.
  const double v = s + 2 * (double(c) - s) * t + d * t * t;
  if (v < lo) lo = static_cast<int32_t>(std::floor(v));
  if (v > hi) hi = static_cast<int32_t>(std::ceil(v));
}

// The parameter of the extreme on one axis, or -1.
double ExtremeParam(int32_t s, int32_t c, int32_t e) {
  const double d = double(s) - 2.0 * c + e;
  if (d == 0) return -1;
  const double t = (double(s) - c) / d;
  // Extremes within a tenth of either end count as none.
  return t > 0.1 && t < 0.9 ? t : -1;
}

}  // namespace

bool QBEZIER::IsOutOfRange() const { return OutOfRange(s) || OutOfRange(c) || OutOfRange(e); }

DPOINT QBEZIER::Evaluate(double t) const {
  double u = 1 - t, a = u * u, b = 2 * t * u, d = t * t;
  return {a * s.x + b * c.x + d * e.x, a * s.y + b * c.y + d * e.y};
}

double QBEZIER::XAt(double t) const { return Evaluate(t).x; }

DPOINT QBEZIER::NormalAt(double t) const {
  double u = 1 - t;
  double dx = 2 * u * (double(c.x) - s.x) + 2 * t * (double(e.x) - c.x);
  double dy = 2 * u * (double(c.y) - s.y) + 2 * t * (double(e.y) - c.y);
  return NormalizeVector({dy, -dx});
}

// When the control coincides with the end in question, the chord gives the direction; it is zero
// only if all three points coincide. EndDirection points from e back into the curve.
IPOINT QBEZIER::StartDirection() const { return c != s ? c - s : e - s; }
IPOINT QBEZIER::EndDirection() const { return c != e ? c - e : s - e; }

double QBEZIER::ChordLength() const { return std::sqrt(double(s.SquaredDistance(e))); }

BEZIER QBEZIER::AsCubic() const {
  return {s,
          {Third(2 * int64_t{c.x} + s.x), Third(2 * int64_t{c.y} + s.y)},
          {Third(2 * int64_t{c.x} + e.x), Third(2 * int64_t{c.y} + e.y)},
          e};
}

int32_t QBEZIER::FlattenAsCubic(IPOINT* out, int32_t maxSteps) const { return AsCubic().Flatten(out, maxSteps); }

int32_t QBEZIER::FlattenStepsAsCubic(STEPPOINT* out, int32_t maxSteps) const {
  return AsCubic().FlattenSteps(out, maxSteps);
}

int32_t QBEZIER::FlattenHalf(IPOINT* out, int32_t maxSteps) const {
  return QBEZIER{Half(s), Half(c), Half(e)}.FlattenAsCubic(out, maxSteps);
}

int32_t QBEZIER::FlattenStepsHalf(STEPPOINT* out, int32_t maxSteps) const {
  return QBEZIER{Half(s), Half(c), Half(e)}.FlattenStepsAsCubic(out, maxSteps);
}

// De Casteljau's construction: (0,0), (10,20), (20,0) at 0.5 gives a = (5,10), b = (15,10) and the
// cut (10,10). SplitRight computes the cut by the same formula, so both pieces meet at the same
// rounded point.
QBEZIER QBEZIER::SplitLeft(double t) const {
  const DPOINT a = Lerp(s, c, t), b = Lerp(c, e, t);
  return {s, RoundPoint(a), RoundPoint(a * (1 - t) + b * t)};
}

QBEZIER QBEZIER::SplitRight(double t) const {
  const DPOINT a = Lerp(s, c, t), b = Lerp(c, e, t);
  return {RoundPoint(a * (1 - t) + b * t), RoundPoint(b), e};
}

QBEZIER QBEZIER::Sub(double t1, double t2) const {
  const bool exchanged = t1 > t2;
  const double lo = exchanged ? t2 : t1, hi = exchanged ? t1 : t2;
  QBEZIER piece = SplitLeft(hi);
  // The left piece runs over 0..1 again, so lo must be rescaled: for 0.2 and 0.8 the second cut is
  // at 0.25. When hi is 0 the piece has already shrunk to s, and the test avoids dividing by zero.
  if (hi != 0) piece = piece.SplitRight(lo / hi);
  if (exchanged) std::swap(piece.s, piece.e);
  return piece;
}

IRECT QBEZIER::ControlBox() const {
  IRECT r;
  r.Set(s, e);
  r.IncludePoint(c);
  return r;
}

// Between ControlBox and Bounds in tightness: cutting at 0.5 shows that the curve lies within s,
// the two midpoints and e, apart from rounding.
IRECT QBEZIER::Box() const {
  IRECT r;
  r.Set(s, e);
  if (r.Contains(c)) return r;
  r.IncludePoint(RoundPoint((ToDPoint(s) + ToDPoint(c)) * 0.5));
  r.IncludePoint(RoundPoint((ToDPoint(c) + ToDPoint(e)) * 0.5));
  return r;
}

IRECT QBEZIER::Bounds() const {
  IRECT r;
  r.Set(s, e);
  WidenByExtreme(s.x, c.x, e.x, r.left, r.right);
  WidenByExtreme(s.y, c.y, e.y, r.top, r.bottom);
  return r;
}

// Fills t1 first and leaves unused places at -1. Extremes at most 0.1 apart count as one, keeping
// the x one: 0.3 and 0.35 give 0.3 and -1, while 0.7 and 0.4 give 0.4 and 0.7.
void QBEZIER::ExtremeParams(double* t1, double* t2) const {
  *t1 = *t2 = -1;
  const double tx = ExtremeParam(s.x, c.x, e.x), ty = ExtremeParam(s.y, c.y, e.y);
  if (tx >= 0) *t1 = tx;
  if (ty < 0) return;
  if (tx < 0) {
    *t1 = ty;
  } else if (std::fabs(ty - tx) > 0.1) {
    *t1 = std::min(tx, ty);
    *t2 = std::max(tx, ty);
  }
}

bool QBEZIER::HitTest(HITRECORD& hit, int32_t maxSteps) const {
  // Counted before the box test, so that rejected segments also advance the index.
  ++hit.index;
  if (OutsideHitBox(ControlBox(), hit)) return false;
  STEPPOINT pts[kFlattenMaxPoints + 1];
  const int32_t n = StepsFromStart(AsCubic(), pts, maxSteps);
  return hit.NearestOnQuadSteps(*this, pts, n);
}

bool QBEZIER::SplitAtSegment(const SPLITCALLBACK& callback, const ILINE& line, int32_t maxSteps) const {
  // The line is doubled before it is compared with the curve, whose coordinates are used as
  // stored.
  const ILINE doubled{line.start * 2, line.end * 2};
  if (MissesBox(ControlBox(), doubled, callback)) return false;
  STEPPOINT pts[kFlattenMaxPoints + 1];
  const int32_t n = StepsFromStart(AsCubic(), pts, maxSteps);
  const double total = pts[n].step;
  // Turns a crossing on piece k into a share of the whole step range: halfway between steps 10 and
  // 20 of 40 gives 15 / 40 = 0.375.
  auto crossingAt = [&](int32_t k, const DPOINT& at) {
    const double r = ILINE{{pts[k].x, pts[k].y}, {pts[k + 1].x, pts[k + 1].y}}.Ratio(at);
    return (pts[k].step + r * (pts[k + 1].step - pts[k].step)) / total;
  };
  return SplitStepsAtSegment(pts, n, doubled, callback, crossingAt);
}
