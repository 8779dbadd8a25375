// The engine's points and vectors in three precisions: PACKEDPOINT (int16, as stored in
// nodes; arithmetic wraps at 16 bits), IPOINT (int32, as segments travel through iterator
// chains) and DPOINT (double, for geometry). Doubles become integers as ceil(v - 0.5).
#pragma once

#include <cmath>
#include <cstdint>

class CODEDBUFFER;
struct DPOINT;
struct IPOINT;

// The saturating path of RoundToInt32: NaN, and results outside the int32 range.
int32_t RoundToInt32Saturated(double v);
// ceil(v - 0.5), saturated to the int32 range (NaN gives 0). Inline: it runs per point when
// outlines are scaled. Truncation and a step up where it fell short stand in for ceil, a
// library call where no rounding instruction may be used; where the truncation could
// overflow, the saturating path answers.
inline int32_t RoundToInt32(double v) {
  const double d = v - 0.5;
  if (d > -2147483648.0 && d <= 2147483646.0) {
    const int32_t t = static_cast<int32_t>(d);
    return t + (static_cast<double>(t) < d);
  }
  return RoundToInt32Saturated(v);
}
// The same rounding, keeping the low 16 bits of the result.
int16_t RoundToInt16(double v);
// The low 16 bits of v, as stored coordinates keep them.
inline int16_t Wrap16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

struct PACKEDPOINT {
  int16_t x;
  int16_t y;

  void Clear() { x = y = 0; }
  void Set(int16_t nx, int16_t ny) {
    x = nx;
    y = ny;
  }
  bool operator==(const PACKEDPOINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const PACKEDPOINT& o) const { return !(*this == o); }
  PACKEDPOINT operator-(const PACKEDPOINT& o) const;
  PACKEDPOINT& operator+=(const PACKEDPOINT& o);
  PACKEDPOINT operator*(int32_t k) const;
  // Each coordinate divided with truncation; a division by 0 leaves the point as it is.
  PACKEDPOINT operator/(int32_t n) const;

  int64_t SquaredLength() const { return int64_t{x} * x + int64_t{y} * y; }
  int64_t Dot(const PACKEDPOINT& o) const { return int64_t{x} * o.x + int64_t{y} * o.y; }
  int64_t Cross(const PACKEDPOINT& o) const { return int64_t{x} * o.y - int64_t{y} * o.x; }
  // Nearly parallel as int16 vectors: 2 |cross| < |u.x| + |u.y| + |v.x| + |v.y|. A zero
  // vector is parallel to everything.
  bool IsParallel(const PACKEDPOINT& o) const;
  // dx and dy are taken as int16 differences.
  int64_t SquaredDistance(const PACKEDPOINT& o) const;
  long double Distance(const PACKEDPOINT& o) const;

  void Save(CODEDBUFFER& buffer) const;
};

// Each coordinate ceil(v * f - 0.5), stored as int16.
PACKEDPOINT ScalePacked(PACKEDPOINT p, double f);
// |a.x - b.x| <= tolerance and |a.y - b.y| <= tolerance.
bool PointsNear(PACKEDPOINT a, PACKEDPOINT b, int32_t tolerance);
// (x, y) / its length; (0, 0) stays (0, 0).
DPOINT NormalizeShortVector(PACKEDPOINT v);
// -1, 0 or 1 as the dot product of NormalizeShortVector(a) and NormalizeShortVector(b),
// computed in doubles, is below, at or above the limit; mostly without the square roots.
int32_t CompareUnitDot(PACKEDPOINT a, PACKEDPOINT b, double limit);
// Scales about a centre by the factors f.x and f.y, rounded.
PACKEDPOINT ScaleAbout(PACKEDPOINT p, const DPOINT& f, PACKEDPOINT centre);
// (x + (y - c.y) s.x, y + (x - c.x) s.y), each truncated toward zero.
PACKEDPOINT SlantAbout(PACKEDPOINT p, const DPOINT& s, PACKEDPOINT centre);
// Rotates about a centre by the angle whose sine and cosine are given, rounded.
PACKEDPOINT RotateAbout(PACKEDPOINT p, double sine, double cosine, PACKEDPOINT centre);
// The same about a centre between units.
PACKEDPOINT ScaleAbout(PACKEDPOINT p, const DPOINT& f, const DPOINT& centre);
PACKEDPOINT SlantAbout(PACKEDPOINT p, const DPOINT& s, const DPOINT& centre);
PACKEDPOINT RotateAbout(PACKEDPOINT p, double sine, double cosine, const DPOINT& centre);

struct IPOINT {
  int32_t x;
  int32_t y;

  bool operator==(const IPOINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const IPOINT& o) const { return !(*this == o); }
  IPOINT operator+(const IPOINT& o) const { return {x + o.x, y + o.y}; }
  IPOINT operator-(const IPOINT& o) const { return {x - o.x, y - o.y}; }
  IPOINT& operator+=(const IPOINT& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  IPOINT operator*(int32_t n) const { return {x * n, y * n}; }
  // Truncating; a division by 0 leaves the point as it is.
  IPOINT operator/(int32_t n) const { return n ? IPOINT{x / n, y / n} : *this; }

  int64_t Dot(const IPOINT& o) const { return int64_t{x} * o.x + int64_t{y} * o.y; }
  int64_t Cross(const IPOINT& o) const { return int64_t{x} * o.y - int64_t{y} * o.x; }
  int64_t SquaredLength() const { return Dot(*this); }
  int64_t SquaredDistance(const IPOINT& o) const;
  double Distance(const IPOINT& o) const;
};

inline IPOINT ToIPoint(PACKEDPOINT p) { return {p.x, p.y}; }
// Both coordinates of b are at least those of a.
inline bool AtLeast(const IPOINT& a, const IPOINT& b) { return b.x >= a.x && b.y >= a.y; }
// (round(x f), round(y f)).
IPOINT ScalePoint(const IPOINT& p, double f);

struct DPOINT {
  double x;
  double y;

  void Set(double nx, double ny) {
    x = nx;
    y = ny;
  }
  bool operator==(const DPOINT& o) const { return x == o.x && y == o.y; }
  DPOINT operator+(const DPOINT& o) const { return {x + o.x, y + o.y}; }
  DPOINT operator-(const DPOINT& o) const { return {x - o.x, y - o.y}; }
  DPOINT& operator+=(const DPOINT& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  DPOINT& operator-=(const DPOINT& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  DPOINT operator*(double f) const { return {x * f, y * f}; }
  DPOINT& operator*=(double f) {
    x *= f;
    y *= f;
    return *this;
  }
  DPOINT operator/(int32_t n) const { return {x / n, y / n}; }
  double Dot(const DPOINT& o) const { return x * o.x + y * o.y; }
  double Distance(const DPOINT& o) const;
};

inline DPOINT ToDPoint(PACKEDPOINT p) { return {double(p.x), double(p.y)}; }
inline DPOINT ToDPoint(const IPOINT& p) { return {double(p.x), double(p.y)}; }
// v / |v|; the zero vector stays zero.
DPOINT NormalizeVector(const DPOINT& v);
IPOINT RoundPoint(const DPOINT& p);
PACKEDPOINT RoundPointPacked(const DPOINT& p);
// 1.0, -1.0 or 0.0.
double Sign(double v);
// The closed ranges [min(a, b), max(a, b)] and [min(c, d), max(c, d)] share a point.
bool RangesOverlap(int32_t a, int32_t b, int32_t c, int32_t d);
