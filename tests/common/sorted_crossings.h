// The fill of pixel centres that the outline scan converter once made: every row's crossings
// sorted and walked with their winding (non-zero rule). It is the oracle of the converter's
// centre fill, which must give the same bits. Header-only, on the standard library alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace scantest {

using Contour = std::vector<std::pair<double, double>>;
using Shape = std::vector<Contour>;

// Closed polygons, y up, in pixels; row 0 of the bits is the top (y = rows - 1). Only rows y
// with y % rowStep == 0 are filled.
inline void SortedCrossingsFill(const Shape& shape, uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows,
                                int32_t rowStep = 1) {
  struct Edge {
    float x0, y0, x1, y1;
    int32_t dir;
  };
  std::vector<Edge> edges;
  for (const Contour& c : shape)
    for (size_t i = 0; i < c.size(); ++i) {
      const auto [x0, y0] = c[i];
      const auto [x1, y1] = c[(i + 1) % c.size()];
      if (y0 == y1) continue;
      if (y0 < y1)
        edges.push_back({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1), 1});
      else
        edges.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x0), static_cast<float>(y0), -1});
    }
  struct Crossing {
    double x;
    int32_t dir;
  };
  std::vector<Crossing> crossings;
  for (int32_t y = 0; y < rows; y += rowStep) {
    const double yc = y + 0.5;
    crossings.clear();
    for (const Edge& e : edges)
      if (e.y0 <= yc && yc < e.y1)
        crossings.push_back({e.x0 + (yc - e.y0) * (double{e.x1} - e.x0) / (double{e.y1} - e.y0), e.dir});
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    uint8_t* line = bits + static_cast<ptrdiff_t>(rows - 1 - y) * rowBytes;
    int32_t winding = 0;
    double from = 0;
    for (const Crossing& c : crossings) {
      const int32_t before = winding;
      winding += c.dir;
      if (before == 0 && winding != 0) from = c.x;
      if (before == 0 || winding != 0) continue;
      // Pixels whose centres lie in [from, c.x), the ends kept within the row before they
      // become integers, so that crossings far off the row stay defined.
      const auto a = static_cast<int32_t>(std::clamp(std::ceil(from - 0.5), 0.0, static_cast<double>(width)));
      const auto b = static_cast<int32_t>(std::clamp(std::ceil(c.x - 0.5), 0.0, static_cast<double>(width)));
      for (int32_t j = a; j < b; ++j) line[j >> 3] |= static_cast<uint8_t>(0x80 >> (j & 7));
    }
  }
}

// Feeds the same polygons to a converter with MoveTo, LineTo and Close.
template <class Converter>
void Feed(const Shape& shape, Converter& scan) {
  for (const Contour& c : shape) {
    if (c.empty()) continue;
    scan.MoveTo(c[0].first, c[0].second);
    for (size_t i = 1; i < c.size(); ++i) scan.LineTo(c[i].first, c[i].second);
  }
  scan.Close();
}

}  // namespace scantest
