// 1-bit pictures for the tracing and rasterising tests.
#pragma once

#include "pixmap/core/pix_map.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace outlinetest {

// Rows of '#' (ink) and anything else (paper), over bounds starting at (left, top).
inline std::unique_ptr<CPixMap> Picture(const std::vector<std::string>& rows, int32_t left = 0,
                                        int32_t top = 0) {
  const int32_t h = static_cast<int32_t>(rows.size());
  const int32_t w = h ? static_cast<int32_t>(rows[0].size()) : 0;
  auto p = std::make_unique<CPixMap>(plat::Rect{left, top, left + w, top + h}, 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[y][x] == '#') p->SetPixel(left + x, top + y, 1);
  return p;
}

inline std::unique_ptr<CPixMap> RandomPicture(int32_t w, int32_t h, double density, uint32_t seed) {
  auto p = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 1);
  std::mt19937 rng(seed);
  std::bernoulli_distribution ink(density);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (ink(rng)) p->SetPixel(x, y, 1);
  return p;
}

inline bool InkAt(const CPixMap& p, int32_t x, int32_t y) {
  const plat::Rect& b = p.GetBounds();
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return false;
  return p.GetPixel(x, y) != 0;
}

// A page ruled into a grid of square cells (2-pixel rules every pitch pixels), optionally
// with a small ring in each cell: every other contour lies inside the grid's outline.
inline std::unique_ptr<CPixMap> GriddedPage(int32_t cells, int32_t pitch, bool rings) {
  const int32_t side = cells * pitch + 2;
  auto p = std::make_unique<CPixMap>(plat::Rect{0, 0, side, side}, 1);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int32_t cx = x % pitch, cy = y % pitch;
      const bool rule = cx < 2 || cy < 2;
      const bool ring = rings && cx >= 4 && cx < 9 && cy >= 4 && cy < 9 && !(cx == 6 && cy == 6);
      if (rule || ring) p->SetPixel(x, y, 1);
    }
  return p;
}

// Pixels that differ between two 1-bit pictures over the union of their bounds.
inline int64_t CountDifferences(const CPixMap& a, const CPixMap& b) {
  const plat::Rect r = plat::Union(a.GetBounds(), b.GetBounds());
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) n += InkAt(a, x, y) != InkAt(b, x, y);
  return n;
}

}  // namespace outlinetest
