// The invalid part of a window: a few disjoint rectangles rather than one bounding box, so
// that two small corners of a large view repaint only themselves. Beyond a handful of
// rectangles the closest pair is merged, and a region that would still grow becomes its
// bounding box.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/geometry.h"

namespace plat {

class UpdateRegion {
public:
  static constexpr size_t kMaxRects = 8;

  void Add(const Rect& r);
  void Subtract(const Rect& r);
  void Clear() { rects_.clear(); }
  bool IsEmpty() const { return rects_.empty(); }
  Rect Bounds() const;
  // Disjoint, none empty.
  const std::vector<Rect>& Rects() const { return rects_; }
  // Every rectangle moved by (dx, dy) and cut to `within`, kept beside the ones there.
  void AddMoved(int32_t dx, int32_t dy, const Rect& within);

private:
  void Shrink();

  std::vector<Rect> rects_;
};

// What is left of `a` outside `b`: up to four disjoint rectangles.
std::vector<Rect> RectMinus(const Rect& a, const Rect& b);

}  // namespace plat
