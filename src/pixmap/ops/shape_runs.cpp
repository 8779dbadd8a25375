/*
 * Splits each row of the bitmap into half-open runs of set bits, then merges touching runs with a
 * union-find over run indexes. The constructor goes row by row: FindRuns appends to the parallel
 * arrays x0_, x1_ and parent_ before JoinToRowAbove links the new runs to those of the previous
 * row. Number comes last, as it needs the finished links to give each run its shape and to total
 * pixels and boxes.
 */
#include "pixmap/ops/shape_runs.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "pixmap/core/pix_map.h"

CShapeRuns::CShapeRuns(const CPixMap& image) : bounds_(image.GetBounds()) {
  const int32_t width = bounds_.Width(), height = bounds_.Height();
  rowStart_.reserve(static_cast<size_t>(height) + 1);
  for (int32_t y = 0; y < height; ++y) {
    rowStart_.push_back(static_cast<int32_t>(x0_.size()));
    FindRuns(image.RowAddress(bounds_.top + y), width);
    JoinToRowAbove(y);
  }
  rowStart_.push_back(static_cast<int32_t>(x0_.size()));
  Number();
}

void CShapeRuns::AddRun(int32_t x0, int32_t x1) {
  parent_.push_back(static_cast<int32_t>(x0_.size()));
  x0_.push_back(x0);
  x1_.push_back(x1);
}

// Runs of a row of `width` pixels, the leftmost in the top bit of its byte; padding bits
// past the width are not looked at.
void CShapeRuns::FindRuns(const uint8_t* row, int32_t width) {
  const int32_t bytes = (width + 7) / 8;
  bool inRun = false;
  int32_t start = 0;
  for (int32_t at = 0; at < bytes; at += 8) {
    uint64_t w = 0;
    const int32_t n = std::min(8, bytes - at);
    if (n == 8) {
      std::memcpy(&w, row + at, 8);
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    } else {
      for (int32_t k = 0; k < n; ++k) w |= uint64_t{row[at + k]} << (56 - 8 * k);
    }
    const int32_t base = at * 8;
    // Clearing the padding also closes a run at the width: at width 70 the second word keeps 6
    // bits, so a run reaching the edge ends at 64 + 6.
    if (const int32_t valid = width - base; valid < 64) w &= ~uint64_t{0} << (64 - valid);
    if (!inRun && w == 0) continue;
    if (inRun && w == ~uint64_t{0}) continue;
    for (int p = 0; p < 64;) {
      const uint64_t rest = (inRun ? ~w : w) << p;
      if (rest == 0) break;
      p += std::countl_zero(rest);
      if (inRun) AddRun(start, base + p);
      else start = base + p;
      inRun = !inRun;
    }
  }
  // A run is still open here only when the width is a multiple of 64, with no cleared bit to end
  // it.
  if (inRun) AddRun(start, width);
}

int32_t CShapeRuns::Find(int32_t i) {
  while (parent_[static_cast<size_t>(i)] != i) {
    const int32_t up = parent_[static_cast<size_t>(parent_[static_cast<size_t>(i)])];
    parent_[static_cast<size_t>(i)] = up;
    i = up;
  }
  return i;
}

// The earlier run stays the root, so a shape's root is its first run.
void CShapeRuns::Join(int32_t a, int32_t b) {
  a = Find(a);
  b = Find(b);
  if (a < b) parent_[static_cast<size_t>(b)] = a;
  else if (b < a) parent_[static_cast<size_t>(a)] = b;
}

// Runs of row y that share a column with runs of the row above belong to their shapes.
void CShapeRuns::JoinToRowAbove(int32_t y) {
  if (y == 0) return;
  int32_t i = rowStart_[static_cast<size_t>(y) - 1];
  const int32_t iEnd = rowStart_[static_cast<size_t>(y)];
  int32_t j = iEnd;
  const auto jEnd = static_cast<int32_t>(x0_.size());
  while (i < iEnd && j < jEnd) {
    const auto a = static_cast<size_t>(i), b = static_cast<size_t>(j);
    // Ends are exclusive, so runs that meet only at a corner stay apart: [0, 3) above [3, 5) tests
    // 3 < 3.
    if (x0_[a] < x1_[b] && x0_[b] < x1_[a]) Join(i, j);
    // The run that ends first can meet nothing further right; on equal ends neither can, so either
    // may advance.
    if (x1_[a] < x1_[b]) ++i;
    else ++j;
  }
}

void CShapeRuns::Number() {
  const size_t runs = x0_.size();
  shape_.resize(runs);
  for (size_t i = 0; i < runs; ++i) {
    const int32_t root = Find(static_cast<int32_t>(i));
    int32_t s;
    // A root has the lowest index of its shape, so its number is set before any other run of the
    // shape reads it.
    if (static_cast<size_t>(root) == i) {
      s = static_cast<int32_t>(count_.size());
      count_.push_back(0);
      box_.push_back(plat::Rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
    } else {
      s = shape_[static_cast<size_t>(root)];
    }
    shape_[i] = s;
  }
  ForEachRunRelative([&](int32_t s, int32_t y, int32_t x0, int32_t x1) {
    count_[static_cast<size_t>(s)] += x1 - x0;
    plat::Rect& r = box_[static_cast<size_t>(s)];
    r.left = std::min(r.left, x0);
    r.right = std::max(r.right, x1);
    r.top = std::min(r.top, y);
    r.bottom = std::max(r.bottom, y + 1);
  });
}
