// The ruled lines inside a cell.
#include "imagedoc/separation/grid_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace gridsep {

SLinesInside LinesInside(const CPixMap& image, const plat::Rect& r, int32_t gap) {
  constexpr int32_t kSide = 3;
  const int32_t w = r.Width(), h = r.Height();
  SLinesInside out;
  if (w <= 2 * kSide || h <= 2 * kSide) return out;
  std::vector<int32_t> last(static_cast<size_t>(w), INT32_MIN), covered(static_cast<size_t>(w), 0);
  std::vector<char> full(static_cast<size_t>(h), 0);
  // Adds a set pixel at p to a run whose last set pixel was at `before`.
  const auto cover = [&](int32_t& before, int32_t& sum, int32_t p, int32_t bridged) {
    sum += before != INT32_MIN && p - before - 1 <= bridged ? p - before : 1;
    before = p;
  };
  const int32_t down = std::max(gap, h / 8), along = std::max(gap, w / 8);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    int32_t before = INT32_MIN, sum = 0;
    EachSetPixel(image, r, y, [&](int32_t x) {
      const auto i = static_cast<size_t>(x - r.left);
      cover(last[i], covered[i], y, down);
      cover(before, sum, x, along);
    });
    full[static_cast<size_t>(y - r.top)] = 20 * sum >= 17 * w;
  }
  const auto runs = [&](const auto& isFull, int32_t n, int32_t origin, std::vector<std::pair<int32_t, int32_t>>& into) {
    for (int32_t k = kSide; k < n - kSide;) {
      if (!isFull(k)) {
        ++k;
        continue;
      }
      const int32_t start = k;
      while (k < n - kSide && isFull(k)) ++k;
      into.emplace_back(origin + start, origin + k);
    }
  };
  runs([&](int32_t i) { return 20 * covered[static_cast<size_t>(i)] >= 17 * h; }, w, r.left, out.upright);
  runs([&](int32_t i) { return full[static_cast<size_t>(i)] != 0; }, h, r.top, out.across);
  return out;
}

}  // namespace gridsep
