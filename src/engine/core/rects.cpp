/*
 * Merges, clips, grows and orders axis-aligned boxes by taking minima and maxima side by side.
 * Boxes that collect points start from the inverted empty value and take in one point at a time,
 * while rectangles built from two corners are sorted by IRECT::Set. Intersect and Inflate can turn
 * a rectangle inside out and then replace it by the one empty value, so that a later union gains
 * nothing from it.
 */
#include "engine/core/rects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

template <typename Box, typename Point>
void GrowBox(Box& b, const Point& p) {
  b.xMin = std::min(b.xMin, p.x);
  b.yMin = std::min(b.yMin, p.y);
  b.xMax = std::max(b.xMax, p.x);
  b.yMax = std::max(b.yMax, p.y);
}

}  // namespace

void BOUNDS::Include(PACKEDPOINT p) { GrowBox(*this, p); }

bool BOUNDS::Intersects(const BOUNDS& o) const {
  return !(o.xMax < xMin || o.xMin > xMax || o.yMax < yMin || o.yMin > yMax);
}

BOUNDS BOUNDS::FromCorners(const IRECT& r) {
  // The casts keep only the low 16 bits, so the corners must already fit int16: 40000 would arrive
  // as -25536.
  return FromPoints({static_cast<int16_t>(r.left), static_cast<int16_t>(r.top)},
                    {static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom)});
}

BOUNDS BOUNDS::FromPoints(PACKEDPOINT a, PACKEDPOINT b) {
  BOUNDS box;
  box.SetEmpty();
  box.Include(a);
  box.Include(b);
  return box;
}

void BOUNDS::Union(const BOUNDS& other) {
  xMin = std::min(xMin, other.xMin);
  yMin = std::min(yMin, other.yMin);
  xMax = std::max(xMax, other.xMax);
  yMax = std::max(yMax, other.yMax);
}

void IBOUNDS::Include(const IPOINT& p) { GrowBox(*this, p); }

void IRECT::Set(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  left = std::min(x1, x2);
  right = std::max(x1, x2);
  top = std::min(y1, y2);
  bottom = std::max(y1, y2);
}

IRECT IRECT::FromBounds(const BOUNDS& b) {
  IRECT r;
  r.Set(b.xMin, b.yMin, b.xMax, b.yMax);
  return r;
}

IRECT IRECT::Normalized() const {
  IRECT r;
  r.Set(left, top, right, bottom);
  return r;
}

void IRECT::SetOffset(const IRECT& other, const IPOINT& offset) {
  left = other.left + offset.x;
  right = other.right + offset.x;
  top = other.top + offset.y;
  bottom = other.bottom + offset.y;
}

void IRECT::IncludePoint(const IPOINT& p) {
  left = std::min(left, p.x);
  top = std::min(top, p.y);
  right = std::max(right, p.x);
  bottom = std::max(bottom, p.y);
}

IRECT IRECT::UnionWithPoint(const IPOINT& p) const {
  IRECT r = *this;
  r.IncludePoint(p);
  return r;
}

IRECT IRECT::Union(const IRECT& o) const {
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

IRECT IRECT::Intersection(const IRECT& a, const IRECT& b) {
  IRECT r = a;
  r.Intersect(b);
  return r;
}

void IRECT::Intersect(const IRECT& other) {
  left = std::max(left, other.left);
  top = std::max(top, other.top);
  right = std::min(right, other.right);
  bottom = std::min(bottom, other.bottom);
  // Without the reset, 0..5 clipped to 10..20 would stay as left 10, right 5, and a later Union
  // would take those sides in as real ones.
  if (IsEmpty()) *this = Empty();
}

void IRECT::Inflate(int32_t a) {
  // The sums are 64-bit so that they cannot overflow before the clamp. With a = -3 the span 0..4
  // becomes 3..1 and turns empty, while a = -2 leaves the single value 2.
  int64_t l = int64_t{left} - a, t = int64_t{top} - a, r = int64_t{right} + a, b = int64_t{bottom} + a;
  if (r < l || b < t) {
    *this = Empty();
    return;
  }
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  left = clamp32(l);
  top = clamp32(t);
  right = clamp32(r);
  bottom = clamp32(b);
}

double IRECT::DiagonalLength() const {
  double dx = double(right) - left, dy = double(bottom) - top;
  return std::sqrt(dx * dx + dy * dy);
}
