// Boxes and rectangles of the engine: BOUNDS (int16 box of node points), IBOUNDS (int32 box)
// and IRECT (int32 rectangle, kept normalised). Their empty values have the minimum above the
// maximum, so the first point taken in becomes the whole box.
#pragma once

#include "engine/core/points.h"

#include <cstdint>

struct IRECT;

struct BOUNDS {
  static constexpr int16_t kEmptyMin = 32767;
  static constexpr int16_t kEmptyMax = -32767;

  int16_t xMin, yMin, xMax, yMax;

  void SetEmpty() {
    xMin = yMin = kEmptyMin;
    xMax = yMax = kEmptyMax;
  }
  bool IsEmpty() const { return xMin > xMax || yMin > yMax; }
  void Include(PACKEDPOINT p);
  bool Contains(PACKEDPOINT p) const { return xMin <= p.x && p.x <= xMax && yMin <= p.y && p.y <= yMax; }
  // Touching boxes intersect.
  bool Intersects(const BOUNDS& o) const;
  // The box of the rectangle's two corners, taken as int16.
  static BOUNDS FromCorners(const IRECT& r);
  // The box spanned by two points, or by two corners in any order.
  static BOUNDS FromPoints(PACKEDPOINT a, PACKEDPOINT b);
  void Set(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { *this = FromPoints({x1, y1}, {x2, y2}); }
  // Grows the box to hold the other one; the empty box adds nothing.
  void Union(const BOUNDS& other);
  // Moves a box that is not empty.
  void Offset(int32_t dx, int32_t dy);
  void Offset(PACKEDPOINT d) { Offset(d.x, d.y); }
};

struct IBOUNDS {
  static constexpr int32_t kEmptyMin = 0x7fffffff;
  static constexpr int32_t kEmptyMax = -0x7fffffff;

  int32_t xMin = kEmptyMin, yMin = kEmptyMin, xMax = kEmptyMax, yMax = kEmptyMax;

  void SetEmpty() {
    xMin = yMin = kEmptyMin;
    xMax = yMax = kEmptyMax;
  }
  void Include(const IPOINT& p);
};

struct IRECT {
  static constexpr int32_t kEmptyLow = 0x7fffffff;
  static constexpr int32_t kEmptyHigh = -0x7fffffff;

  int32_t left, top, right, bottom;

  static IRECT Empty() { return {kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh}; }
  void SetEmpty() { *this = Empty(); }
  void Clear() { left = top = right = bottom = 0; }
  // The normalised rectangle of two corners.
  void Set(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Set(const IPOINT& a, const IPOINT& b) { Set(a.x, a.y, b.x, b.y); }
  static IRECT FromBounds(const BOUNDS& b);
  IRECT Normalized() const;
  // This rectangle moved by the point.
  void SetOffset(const IRECT& other, const IPOINT& offset);
  bool IsEmpty() const { return right < left || bottom < top; }
  bool Contains(const IPOINT& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
  bool Excludes(const IPOINT& p) const { return !Contains(p); }
  bool ContainsX(int32_t x) const { return left <= x && x <= right; }
  bool OutsideX(int32_t x) const { return !ContainsX(x); }
  bool OutsideY(int32_t y) const { return !(top <= y && y <= bottom); }
  void IncludePoint(const IPOINT& p);
  IRECT UnionWithPoint(const IPOINT& p) const;
  IRECT Union(const IRECT& other) const;
  // The overlap of a and b; the empty rectangle when they do not overlap.
  static IRECT Intersection(const IRECT& a, const IRECT& b);
  // Clips to other; no overlap leaves the empty rectangle.
  void Intersect(const IRECT& other);
  // Every side outward by a (inward for a negative a); turning over leaves the empty rectangle.
  void Inflate(int32_t a);
  double DiagonalLength() const;
};
