/*
 * Keeps an integer polygon with bounds and area computed on demand, and answers containment and
 * distance queries on it. GetBounds and GetArea fill the caches and Invalidate empties them, so
 * code that edits the points directly must call it before the next query. Contains rejects by the
 * bounds first, and DistanceTo takes the least SegmentDistance over the closed outline.
 */
#include "editor/tools/contour.h"

#include <cmath>
#include <cstdlib>

using plat::Point;
using plat::Rect;

namespace {

// Coordinates reach 32767 and beyond: products and sums are taken in 64 bits.
int64_t Cross(Point p, Point a, Point b) {
  return (int64_t{a.y} - p.y) * (int64_t{b.x} - a.x) - (int64_t{a.x} - p.x) * (int64_t{b.y} - a.y);
}

int32_t Root(int64_t squared) { return static_cast<int32_t>(std::sqrt(static_cast<double>(squared))); }

}  // namespace

void CContour::Clear() {
  points.RemoveAll();
  Invalidate();
}

// Empty bounds and a zero area both stand for not computed yet, so a polygon whose area really is
// 0 is summed again on each call.
void CContour::Invalidate() {
  area_ = 0;
  bounds_ = {};
}

const Rect& CContour::GetBounds() const {
  if (!bounds_.IsEmpty() || points.Count() == 0) return bounds_;
  Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    if (p.x < r.left) r.left = p.x;
    if (p.x > r.right) r.right = p.x;
    if (p.y < r.top) r.top = p.y;
    if (p.y > r.bottom) r.bottom = p.y;
  }
  // One past the last pixel gives even a single point a 1 by 1 box, which the emptiness test then
  // recognises as computed.
  ++r.right;
  ++r.bottom;
  bounds_ = r;
  return bounds_;
}

bool CContour::BoundsContain(Point p) const { return GetBounds().Contains(p); }

int64_t CContour::GetArea() const {
  if (area_ != 0 || points.Count() == 0) return area_;
  int64_t sum = 0;
  Point prev = points[points.Count() - 1];
  for (const Point& p : points) {
    sum += int64_t{prev.y} * p.x - int64_t{prev.x} * p.y;
    prev = p;
  }
  area_ = sum / 2;
  return area_;
}

bool CContour::Contains(Point p) const {
  const int32_t n = points.Count();
  if (n == 0 || !BoundsContain(p)) return false;
  const Point* pts = points.Items();
  bool inside = false;
  Point a = pts[n - 1];
  for (int32_t i = 0; i < n; ++i) {
    const Point b = pts[i];
    if ((a.y > p.y) != (b.y > p.y)) {
      // The edge crosses the ray's line; only an edge reaching past p can meet the ray.
      if (a.x > p.x && b.x > p.x) {
        inside = !inside;
      } else if (a.x >= p.x || b.x >= p.x) {
        // The sign of c places the crossing left or right of p. For a (0,0), b (4,4) and p (1,2),
        // c is 4*2 - 1*4 = 4 while y rises, so the edge crosses at x 2, right of p, and toggles.
        const int64_t c = (int64_t{b.x} - a.x) * (int64_t{p.y} - a.y) - (int64_t{p.x} - a.x) * (int64_t{b.y} - a.y);
        if (c == 0) return true;
        if ((c > 0) == (b.y > a.y)) inside = !inside;
      }
    } else if (b.y == p.y) {
      // A vertex on p, or a level edge through it.
      if (b.x == p.x) return true;
      if (a.y == p.y && ((a.x <= p.x && p.x <= b.x) || (b.x <= p.x && p.x <= a.x))) return true;
    }
    a = b;
  }
  return inside;
}

void CContour::Offset(int32_t dx, int32_t dy) {
  for (Point& p : points) {
    p.x += dx;
    p.y += dy;
  }
  // A shift leaves the area as it was, so area_ is kept; bounds not yet computed stay empty.
  if (!bounds_.IsEmpty()) bounds_.Offset(dx, dy);
}

int32_t CContour::DistanceTo(Point p) const {
  const int32_t n = points.Count();
  if (n == 0) return 0;
  int32_t best = INT32_MAX;
  Point a = points[n - 1];
  for (const Point& b : points) {
    const int32_t d = SegmentDistance(p, a, b);
    if (d == 0) return 0;
    if (d < best) best = d;
    a = b;
  }
  return best;
}

int32_t PointDistance(Point a, Point b) {
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  return Root(dx * dx + dy * dy);
}

int32_t LineDistance(Point p, Point a, Point b) {
  const int32_t length = PointDistance(a, b);
  if (length == 0) return PointDistance(p, a);
  return static_cast<int32_t>(std::llabs(Cross(p, a, b)) / length);
}

int32_t SegmentDistance(Point p, Point a, Point b) {
  const int64_t abx = int64_t{b.x} - a.x, aby = int64_t{b.y} - a.y;
  const int64_t dot = (int64_t{p.x} - a.x) * abx + (int64_t{p.y} - a.y) * aby;
  // Equal end points give a dot of 0 and end here.
  if (dot <= 0) return PointDistance(p, a);
  if (dot >= abx * abx + aby * aby) return PointDistance(p, b);
  return LineDistance(p, a, b);
}
