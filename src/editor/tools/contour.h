// CContour: the integer point polygon the polygon gestures collect, with its bounds and area
// kept until the points change, and the integer distances the tools' hit tests use.
#pragma once

#include <cstdint>

#include "foundation/array.h"
#include "platform/core/geometry.h"

class CContour {
public:
  CContour() : points(0, 10) {}
  virtual ~CContour() = default;
  CContour(CContour&&) noexcept = default;
  CContour& operator=(CContour&&) noexcept = default;

  void Clear();
  // After the points were changed directly.
  void Invalidate();
  int32_t Count() const { return points.Count(); }
  const plat::Point* Points() const { return points.Items(); }
  void Append(plat::Point p) { points.Append(&p); Invalidate(); }

  // The pixel box of the points (right and bottom one past); empty without points.
  const plat::Rect& GetBounds() const;
  bool BoundsContain(plat::Point p) const;
  // Half the shoelace sum, truncated towards zero; its sign is the orientation.
  int64_t GetArea() const;
  // Even-odd rule along a horizontal ray; a point on an edge or a vertex is inside.
  bool Contains(plat::Point p) const;
  void Offset(int32_t dx, int32_t dy);
  // The smallest distance to the closed outline; 0 on it and for no points.
  int32_t DistanceTo(plat::Point p) const;

  ARRAY<plat::Point> points;

private:
  mutable plat::Rect bounds_{};
  mutable int64_t area_ = 0;
};

// Integer distances: between two points, from p to the line through a and b, and from p to the
// segment from a to b (all truncated).
int32_t PointDistance(plat::Point a, plat::Point b);
int32_t LineDistance(plat::Point p, plat::Point a, plat::Point b);
int32_t SegmentDistance(plat::Point p, plat::Point a, plat::Point b);
