/*
 * Supplies the rounding and the vector arithmetic behind the three point types. Packed results are
 * computed in a wider type and then cut to 16 bits by Wrap16, while scaling and rotation work in
 * doubles and round at the end. The transformations about a packed centre convert it and call the
 * versions that take a DPOINT centre, so both kinds share one formula.
 */
#include "engine/core/points.h"

#include "engine/core/coded_buffer.h"
#include "foundation/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

int32_t RoundToInt32Saturated(double v) {
  double r = NearestHalfDown(v);
  // NaN must be caught first: it fails both range tests below and would reach the cast, which is
  // undefined for it.
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Saturation happens at 32 bits and wrapping at 16, so 40000.0 becomes -25536.
int16_t RoundToInt16(double v) { return Wrap16(RoundToInt32(v)); }

// A wide difference wraps: 30000 - (-30000) is 60000, stored as -5536.
PACKEDPOINT PACKEDPOINT::operator-(const PACKEDPOINT& o) const { return {Wrap16(x - o.x), Wrap16(y - o.y)}; }

PACKEDPOINT& PACKEDPOINT::operator+=(const PACKEDPOINT& o) {
  x = Wrap16(x + o.x);
  y = Wrap16(y + o.y);
  return *this;
}

// Unsigned multiplication avoids signed overflow, and the low 16 bits of the product are the same
// either way.
PACKEDPOINT PACKEDPOINT::operator*(int32_t k) const {
  return {Wrap16(static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(k))),
          Wrap16(static_cast<int32_t>(static_cast<uint32_t>(y) * static_cast<uint32_t>(k)))};
}

PACKEDPOINT PACKEDPOINT::operator/(int32_t n) const {
  if (n == 0) return *this;
  return {Wrap16(x / n), Wrap16(y / n)};
}

bool PACKEDPOINT::IsParallel(const PACKEDPOINT& o) const {
  // The tolerance grows with the lengths. For (100, 0) and (100, 1) the cross product is 100 and
  // 200 < 201, so they count as parallel; with (100, 2) it is 400 against 202 and they do not. Two
  // zero vectors need the separate test, since 0 < 0 fails.
  int64_t sum = std::abs(int32_t{x}) + std::abs(int32_t{y}) + std::abs(int32_t{o.x}) + std::abs(int32_t{o.y});
  return 2 * std::llabs(Cross(o)) < sum || sum == 0;
}

int64_t PACKEDPOINT::SquaredDistance(const PACKEDPOINT& o) const { return (*this - o).SquaredLength(); }

long double PACKEDPOINT::Distance(const PACKEDPOINT& o) const {
  return std::sqrt(static_cast<long double>(SquaredDistance(o)));
}

void PACKEDPOINT::Save(CODEDBUFFER& buffer) const {
  buffer.PutNumber(x);
  buffer.PutNumber(y);
}

PACKEDPOINT ScalePacked(PACKEDPOINT p, double f) { return {RoundToInt16(p.x * f), RoundToInt16(p.y * f)}; }

// The differences are taken as int and do not wrap, unlike those of operator-, so points at
// opposite ends of the range are not near.
bool PointsNear(PACKEDPOINT a, PACKEDPOINT b, int32_t tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

DPOINT NormalizeShortVector(PACKEDPOINT v) { return NormalizeVector(ToDPoint(v)); }

namespace {

// A zero vector normalises to (0, 0), so its dot product of 0 is what meets the limit.
int32_t CompareFloatUnitDot(PACKEDPOINT a, PACKEDPOINT b, double limit) {
  const DPOINT u = NormalizeShortVector(a), v = NormalizeShortVector(b);
  const double dot = u.x * v.x + u.y * v.y;
  return dot < limit ? -1 : dot > limit ? 1 : 0;
}

}  // namespace

// The squared cosine from integers settles every case further than a billionth from the
// limit, far beyond the float computation's rounding; the rest take that computation.
int32_t CompareUnitDot(PACKEDPOINT a, PACKEDPOINT b, double limit) {
  const int64_t ab = int64_t{a.x} * b.x + int64_t{a.y} * b.y;
  const int64_t aa = int64_t{a.x} * a.x + int64_t{a.y} * a.y, bb = int64_t{b.x} * b.x + int64_t{b.y} * b.y;
  // Zero vectors would divide by zero below, and a zero product has no sign to compare. The
  // negated test also sends a NaN limit this way.
  if (aa == 0 || bb == 0 || ab == 0 || !(std::abs(limit) >= 1e-6)) return CompareFloatUnitDot(a, b, limit);
  const int32_t sign = ab > 0 ? 1 : -1;
  // On opposite sides of zero the cosine's sign decides.
  if ((ab > 0) != (limit > 0)) return sign;
  const double square = static_cast<double>(ab) * static_cast<double>(ab) /
                        (static_cast<double>(aa) * static_cast<double>(bb));
  const double limitSquare = limit * limit;
  // Cosine and limit share a sign: the larger square is the one further from zero.
  if (square > limitSquare * (1 + 1e-9)) return sign;
  // With a shared negative sign the smaller square is the larger cosine: (-3, 4) and (1, 0)
  // against -0.8 give 0.36 < 0.64, so the answer is 1, as -0.6 lies above -0.8.
  if (square < limitSquare * (1 - 1e-9)) return -sign;
  return CompareFloatUnitDot(a, b, limit);
}

PACKEDPOINT ScaleAbout(PACKEDPOINT p, const DPOINT& f, const DPOINT& c) {
  return {RoundToInt16(c.x + (p.x - c.x) * f.x), RoundToInt16(c.y + (p.y - c.y) * f.y)};
}

PACKEDPOINT SlantAbout(PACKEDPOINT p, const DPOINT& s, const DPOINT& c) {
  // The clamp comes before the cast because converting a double outside the int32 range is
  // undefined.
  auto trunc16 = [](double v) {
    return Wrap16(static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)));
  };
  // Both axes read the original p, so the x shift does not feed into y. With slant (0.25, 0) about
  // the origin, (10, 20) becomes (15, 20).
  return {trunc16(p.x + (p.y - c.y) * s.x), trunc16(p.y + (p.x - c.x) * s.y)};
}

// A positive sine turns the x axis towards the y axis: sine 1 and cosine 0 take (10, 0) about the
// origin to (0, 10).
PACKEDPOINT RotateAbout(PACKEDPOINT p, double sine, double cosine, const DPOINT& c) {
  double dx = p.x - c.x, dy = p.y - c.y;
  return {RoundToInt16(c.x + dx * cosine - dy * sine), RoundToInt16(c.y + dx * sine + dy * cosine)};
}

PACKEDPOINT ScaleAbout(PACKEDPOINT p, const DPOINT& f, PACKEDPOINT c) { return ScaleAbout(p, f, ToDPoint(c)); }
PACKEDPOINT SlantAbout(PACKEDPOINT p, const DPOINT& s, PACKEDPOINT c) { return SlantAbout(p, s, ToDPoint(c)); }
PACKEDPOINT RotateAbout(PACKEDPOINT p, double sine, double cosine, PACKEDPOINT c) {
  return RotateAbout(p, sine, cosine, ToDPoint(c));
}

int64_t IPOINT::SquaredDistance(const IPOINT& o) const {
  int64_t dx = int64_t{x} - o.x, dy = int64_t{y} - o.y;
  return dx * dx + dy * dy;
}

double IPOINT::Distance(const IPOINT& o) const { return std::sqrt(static_cast<double>(SquaredDistance(o))); }

IPOINT ScalePoint(const IPOINT& p, double f) { return {RoundToInt32(p.x * f), RoundToInt32(p.y * f)}; }

double DPOINT::Distance(const DPOINT& o) const {
  double dx = x - o.x, dy = y - o.y;
  return std::sqrt(dx * dx + dy * dy);
}

DPOINT NormalizeVector(const DPOINT& v) {
  double length = std::sqrt(v.x * v.x + v.y * v.y);
  // Without this test a zero vector would divide 0 by 0 and yield NaN.
  if (length == 0) return {0, 0};
  return {v.x / length, v.y / length};
}

IPOINT RoundPoint(const DPOINT& p) { return {RoundToInt32(p.x), RoundToInt32(p.y)}; }

PACKEDPOINT RoundPointPacked(const DPOINT& p) { return {RoundToInt16(p.x), RoundToInt16(p.y)}; }

double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

bool RangesOverlap(int32_t a, int32_t b, int32_t c, int32_t d) {
  // The larger lower end is held against the smaller upper end, so touching counts: 0 .. 5 and 9
  // .. 5 overlap at 5, while 0 .. 4 and 5 .. 9 do not.
  return std::max(std::min(a, b), std::min(c, d)) <= std::min(std::max(a, b), std::max(c, d));
}
