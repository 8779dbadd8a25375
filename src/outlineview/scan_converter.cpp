#include "outlineview/scan_converter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Largest distance, in pixels, of a flattened curve from the curve.
constexpr double kFlatness = 1.0 / 128.0;
constexpr int32_t kMaxPieces = 4096;

int32_t Pieces(double bound) {
  if (!(bound > 0)) return 1;
  const double n = std::ceil(std::sqrt(bound / kFlatness));
  return n < 1 ? 1 : n > kMaxPieces ? kMaxPieces : static_cast<int32_t>(n);
}

// Integral of clamp(v, 0, 1): the area a unit-high edge at distance v leaves in a pixel.
double RampArea(double v) {
  if (v <= 0) return 0;
  if (v < 1) return 0.5 * v * v;
  return v - 0.5;
}

// Adds a piece of edge inside one row, from x = a to x = b (either order) with signed height
// h, to the row's coverage differences: after a running sum, column j holds h times the part
// of the piece's pixel area that lies left of the column's right side. Column `width` takes
// what falls beyond the last column.
void AddPiece(std::vector<double>& acc, double a, double b, double h, int32_t width, int32_t& lo, int32_t& hi) {
  double xl = std::min(a, b), xr = std::max(a, b);
  if (xl >= width) return;
  // Everything left of column 0 covers all of it.
  if (xl < 0) {
    if (xr <= 0) {
      acc[0] += h;
      lo = std::min(lo, 0);
      hi = std::max(hi, 0);
      return;
    }
    const double left = h * (0 - xl) / (xr - xl);
    acc[0] += left;
    h -= left;
    xl = 0;
  }
  // Past the last column the piece reaches no column we keep.
  if (xr > width) {
    h *= (width - xl) / (xr - xl);
    xr = width;
  }
  const int32_t jl = static_cast<int32_t>(std::floor(xl));
  const int32_t jr = std::max(jl, static_cast<int32_t>(std::ceil(xr)) - 1);
  const double span = xr - xl;
  double previous = 0;
  for (int32_t j = jl; j <= jr && j < width; ++j) {
    const double c = span > 1e-9 ? h * (RampArea(j + 1 - xl) - RampArea(j + 1 - xr)) / span
                                 : h * std::clamp(j + 1 - xl, 0.0, 1.0);
    acc[j] += c - previous;
    previous = c;
  }
  const int32_t end = std::min(jr + 1, width);
  acc[end] += h - previous;
  lo = std::min(lo, jl);
  hi = std::max(hi, end);
}

}  // namespace

void CScanConverter::MoveTo(double x, double y) {
  Close();
  startX_ = x_ = x;
  startY_ = y_ = y;
  open_ = true;
}

void CScanConverter::LineTo(double x, double y) {
  Line(x_, y_, x, y);
  x_ = x;
  y_ = y;
}

void CScanConverter::ConicTo(double cx, double cy, double x, double y) {
  const double dx = x_ - 2 * cx + x, dy = y_ - 2 * cy + y;
  const int32_t n = Pieces(0.25 * std::hypot(dx, dy));
  const double x0 = x_, y0 = y_;
  for (int32_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    if (i == n) LineTo(x, y);
    else LineTo(u * u * x0 + 2 * u * t * cx + t * t * x, u * u * y0 + 2 * u * t * cy + t * t * y);
  }
}

void CScanConverter::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  const double d1 = std::hypot(x_ - 2 * c1x + c2x, y_ - 2 * c1y + c2y);
  const double d2 = std::hypot(c1x - 2 * c2x + x, c1y - 2 * c2y + y);
  const int32_t n = Pieces(0.75 * std::max(d1, d2));
  const double x0 = x_, y0 = y_;
  for (int32_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    if (i == n) LineTo(x, y);
    else LineTo(a * x0 + b * c1x + c * c2x + d * x, a * y0 + b * c1y + c * c2y + d * y);
  }
}

void CScanConverter::Close() {
  if (open_) LineTo(startX_, startY_);
  open_ = false;
}

void CScanConverter::Line(double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  order_.clear();
  if (y0 < y1)
    edges_.push_back({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1), 1});
  else
    edges_.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x0), static_cast<float>(y0), -1});
}

void CScanConverter::SortEdges() {
  if (order_.size() == edges_.size()) return;
  order_.resize(edges_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int32_t>(i);
  std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) { return edges_[a].y0 < edges_[b].y0; });
}

void CScanConverter::FillCoverage(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows) {
  Close();
  if (edges_.empty() || width <= 0 || rows <= 0) return;
  SortEdges();
  std::vector<double> acc(static_cast<size_t>(width) + 1, 0.0);
  std::vector<int32_t> active;
  size_t next = 0;
  const int32_t first = std::max(0, static_cast<int32_t>(std::floor(edges_[order_[0]].y0)));
  for (int32_t y = first; y < rows; ++y) {
    while (next < order_.size() && edges_[order_[next]].y0 < y + 1) active.push_back(order_[next++]);
    if (active.empty()) {
      if (next == order_.size()) break;
      continue;
    }
    int32_t lo = width, hi = -1;
    size_t keep = 0;
    for (int32_t k : active) {
      const Edge& e = edges_[k];
      if (e.y1 <= y) continue;
      active[keep++] = k;
      const double ya = std::max<double>(e.y0, y), yb = std::min<double>(e.y1, y + 1);
      if (yb <= ya) continue;
      const double slope = (double{e.x1} - e.x0) / (double{e.y1} - e.y0);
      AddPiece(acc, e.x0 + (ya - e.y0) * slope, e.x0 + (yb - e.y0) * slope, (yb - ya) * e.dir, width, lo, hi);
    }
    active.resize(keep);
    if (hi < lo) continue;
    uint8_t* line = bits + static_cast<ptrdiff_t>(rows - 1 - y) * rowBytes;
    double sum = 0;
    int32_t j = lo;
    for (; j < width && (j <= hi || std::fabs(sum) > 1e-9); ++j) {
      sum += acc[j];
      acc[j] = 0;
      const double c = std::fabs(sum);
      line[j] = c >= 1 ? 255 : static_cast<uint8_t>(std::lround(c * 255));
    }
    acc[width] = 0;
  }
}

void CScanConverter::FillCentres(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows) {
  Close();
  if (edges_.empty() || width <= 0 || rows <= 0) return;
  SortEdges();
  struct Crossing {
    double x;
    int32_t dir;
  };
  std::vector<Crossing> crossings;
  std::vector<int32_t> active;
  size_t next = 0;
  const int32_t first = std::max(0, static_cast<int32_t>(std::floor(edges_[order_[0]].y0)));
  for (int32_t y = first; y < rows; ++y) {
    const double yc = y + 0.5;
    while (next < order_.size() && edges_[order_[next]].y0 <= yc) active.push_back(order_[next++]);
    if (active.empty()) {
      if (next == order_.size()) break;
      continue;
    }
    crossings.clear();
    size_t keep = 0;
    for (int32_t k : active) {
      const Edge& e = edges_[k];
      if (e.y1 <= yc) continue;
      active[keep++] = k;
      crossings.push_back({e.x0 + (yc - e.y0) * (double{e.x1} - e.x0) / (double{e.y1} - e.y0), e.dir});
    }
    active.resize(keep);
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    uint8_t* line = bits + static_cast<ptrdiff_t>(rows - 1 - y) * rowBytes;
    int32_t winding = 0;
    double from = 0;
    for (const Crossing& c : crossings) {
      const int32_t before = winding;
      winding += c.dir;
      if (before == 0 && winding != 0) from = c.x;
      if (before == 0 || winding != 0) continue;
      // Pixels whose centres lie in [from, c.x).
      const int32_t a = std::max(0, static_cast<int32_t>(std::ceil(from - 0.5)));
      const int32_t b = std::min(width, static_cast<int32_t>(std::ceil(c.x - 0.5)));
      for (int32_t j = a; j < b; ++j) line[j >> 3] |= static_cast<uint8_t>(0x80 >> (j & 7));
    }
  }
}
