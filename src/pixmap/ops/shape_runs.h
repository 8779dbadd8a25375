// The 4-connected shapes of a 1-bit image as runs of set pixels joined row to row, numbered in
// the order of their first pixel (row by row), as the shape walker finds them. A page is
// mostly paper: its runs take far less work than the walker's byte per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/geometry.h"

class CPixMap;

class CShapeRuns {
public:
  explicit CShapeRuns(const CPixMap& image);

  int32_t ShapeCount() const { return static_cast<int32_t>(count_.size()); }
  int64_t PixelCount(int32_t shape) const { return count_[static_cast<size_t>(shape)]; }
  // Absolute bounds.
  plat::Rect Bounds(int32_t shape) const {
    plat::Rect r = box_[static_cast<size_t>(shape)];
    r.Offset(bounds_.left, bounds_.top);
    return r;
  }
  // f(shape, absolute y, absolute first x, absolute end x) for every run, row by row.
  template <class F>
  void ForEachRun(F&& f) const {
    ForEachRunRelative([&](int32_t s, int32_t y, int32_t x0, int32_t x1) {
      f(s, bounds_.top + y, bounds_.left + x0, bounds_.left + x1);
    });
  }

private:
  void AddRun(int32_t x0, int32_t x1);
  void FindRuns(const uint8_t* row, int32_t width);
  int32_t Find(int32_t i);
  void Join(int32_t a, int32_t b);
  void JoinToRowAbove(int32_t y);
  void Number();

  template <class F>
  void ForEachRunRelative(F&& f) const {
    for (int32_t y = 0; y + 1 < static_cast<int32_t>(rowStart_.size()); ++y)
      for (int32_t i = rowStart_[static_cast<size_t>(y)]; i < rowStart_[static_cast<size_t>(y) + 1]; ++i)
        f(shape_[static_cast<size_t>(i)], y, x0_[static_cast<size_t>(i)], x1_[static_cast<size_t>(i)]);
  }

  plat::Rect bounds_;
  std::vector<int32_t> rowStart_, x0_, x1_, parent_, shape_;
  std::vector<int64_t> count_;
  std::vector<plat::Rect> box_;  // relative
};
