// The grid rule by profiles, as the separator first had it: ruled lines are the rows and
// columns of the content whose set pixels reach two thirds of the fullest one's and half the
// content's extent, and a cell is each stretch between two ruled columns inside each band between
// two ruled rows. The sheets' tests hold the grid separator to it: on a sheet where this rule
// gives one whole cell per box, so must the separator. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"

namespace profilerule {

// The cells of a 1-bit mask (set pixels are ink) by the profile rule, finished as the Separate
// Shapes action finishes a separation.
inline void Separate(const CPixMap& mask, CShapesList& list, const SAutosplitOptions& o) {
  list.DeleteAllCells();
  plat::Rect c;
  if (!mask.GetContentBounds(c, true)) return;
  const int32_t minInk = o.SkipNoise ? std::max(1, o.NoiseArea) : 1;
  std::vector<int32_t> rows, columns;
  for (int32_t y = c.top; y < c.bottom; ++y) rows.push_back(mask.CountRowPixels(c.left, c.right - 1, y));
  for (int32_t x = c.left; x < c.right; ++x) columns.push_back(mask.CountColumnPixels(c.top, c.bottom - 1, x));
  const int32_t rowLine = std::max(2 * *std::max_element(rows.begin(), rows.end()) / 3, c.Width() / 2);
  const int32_t columnLine = std::max(2 * *std::max_element(columns.begin(), columns.end()) / 3, c.Height() / 2);
  const auto rowAt = [&](int32_t y) { return rows[static_cast<size_t>(y - c.top)]; };
  const auto columnAt = [&](int32_t x) { return columns[static_cast<size_t>(x - c.left)]; };
  const auto enoughInk = [&](int32_t left, int32_t right, int32_t top, int32_t last) {
    int64_t ink = 0;
    for (int32_t y = top; y < last && ink < minInk; ++y) ink += mask.CountRowPixels(left, right, y);
    return minInk <= 1 || ink >= minInk;
  };
  int32_t y = c.top;
  while (y < c.bottom && rowAt(y) < rowLine) ++y;
  while (y < c.bottom) {
    while (y < c.bottom && rowAt(y) >= rowLine) ++y;
    if (y == c.bottom) break;
    const int32_t bandTop = y;
    while (y < c.bottom && rowAt(y) < rowLine) ++y;
    const int32_t last = y - 1;
    const int32_t baseline = o.CreateBaselines ? mask.FindBaseline(c.left, bandTop, c.right, last) : last;
    int32_t x = c.left;
    while (x < c.right && columnAt(x) < columnLine) ++x;
    for (;;) {
      while (x < c.right && columnAt(x) >= columnLine) ++x;
      if (x == c.right) break;
      const int32_t first = x;
      while (x < c.right && columnAt(x) < columnLine) ++x;
      if (list.GetCount() < CShapesSeparator::kMaxBandCells && enoughInk(first, x - 1, bandTop, last))
        list.AddCell(std::make_unique<CShapesInfo>(plat::Rect{first, bandTop, x - 1, last}, baseline, 0.0, 0.0));
    }
  }
  list.FinishSeparation(&mask, false, true, SSeparationOptions::Of(o));
}

}  // namespace profilerule
