#include "outlineview/scan_converter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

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
  // Clamped before it becomes an integer: an outline may start far below the rows.
  const double lowest = std::floor(edges_[order_[0]].y0);
  const int32_t first = lowest > 0 ? lowest < rows ? static_cast<int32_t>(lowest) : rows : 0;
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

namespace {

thread_local int64_t t_centreFillSteps = 0;

// The first column whose pixel centre lies at or right of x; 0 for all of them, `width` for
// none.
int32_t CentreColumn(double x, int32_t width) {
  const double c = std::ceil(x - 0.5);
  if (!(c > 0)) return 0;
  return c < width ? static_cast<int32_t>(c) : width;
}

// Sets pixels [a, b) of a 1-bit row.
void SetRun(uint8_t* line, int32_t a, int32_t b) {
  if (a >= b) return;
  const int32_t first = a >> 3, last = (b - 1) >> 3;
  const auto head = static_cast<uint8_t>(0xFF >> (a & 7));
  const auto tail = static_cast<uint8_t>(0xFF << (7 - ((b - 1) & 7)));
  if (first == last) {
    line[first] |= head & tail;
    return;
  }
  line[first] |= head;
  std::memset(line + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  line[last] |= tail;
}

}  // namespace

int64_t CScanConverter::CentreFillSteps() { return t_centreFillSteps; }

// A row's pixels follow from the winding left of each centre, so each crossing is counted at
// its first column and summed along the row. A steep edge keeps its column over the rows in
// which its crossing stays between the same two centres: it is visited only where its column
// changes. An edge whose column changes on most rows is placed anew on each row. Either way an
// edge costs about the lesser of its rows and its columns, never every row for a steep one.
void CScanConverter::FillCentres(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows) {
  Close();
  if (edges_.empty() || width <= 0 || rows <= 0) return;
  int64_t steps = 0;
  // Rows hold their edges' events in lists threaded through `walks`.
  struct Walk {
    int32_t next;
    int32_t last;    // the edge's last row
    int32_t column;  // where its crossing counts now, kFollow before its first row; kEachRow
                     // for an edge placed anew on each row
    int32_t ahead;   // its column at its next event when already known, else -1
  };
  constexpr int32_t kFollow = -1, kEachRow = -2;
  std::vector<int32_t> head(static_cast<size_t>(rows), -1);
  std::vector<Walk> walks(edges_.size());
  for (size_t i = 0; i < edges_.size(); ++i) {
    const Edge& e = edges_[i];
    // Rows whose centre y + 0.5 lies in [y0, y1).
    const double first = std::max(0.0, std::ceil(e.y0 - 0.5));
    const double last = std::min(rows - 1.0, std::ceil(e.y1 - 0.5) - 1);
    if (!(first <= last)) continue;
    // Following a column costs a few placements at each of its changes; a short edge is
    // followed whatever its slope, sparing its rows the pass over all their columns.
    const double changes = std::min(std::fabs(double{e.x1} - e.x0), width + 1.0);
    const int32_t start = 3 * (changes + 1) < last - first + 1 || last - first < 8 ? kFollow : kEachRow;
    const auto row = static_cast<size_t>(first);
    walks[i] = {head[row], static_cast<int32_t>(last), start, -1};
    head[row] = static_cast<int32_t>(i);
  }

  // Per column, the winding of the crossings counted there; a bit for each column holding any.
  std::vector<int32_t> count(static_cast<size_t>(width) + 1, 0);
  std::vector<uint64_t> held(static_cast<size_t>(width) / 64 + 1, 0);
  int32_t columnsHeld = 0;
  const auto add = [&](int32_t column, int32_t dir) {
    int32_t& n = count[static_cast<size_t>(column)];
    const bool was = n != 0;
    n += dir;
    if (was == (n != 0)) return;
    held[static_cast<size_t>(column) >> 6] ^= uint64_t{1} << (column & 63);
    columnsHeld += was ? -1 : 1;
  };
  const auto columnAt = [&](const Edge& e, int32_t y) {
    ++steps;
    const double yc = y + 0.5;
    return CentreColumn(e.x0 + (yc - e.y0) * (double{e.x1} - e.x0) / (double{e.y1} - e.y0), width);
  };
  // The first row after y, up to the edge's last, whose crossing counts in another column than
  // c (its column then in `ahead`); the row after the last when there is none. Columns move
  // one way along an edge, so a guess from the edge's slope is corrected by a search.
  const auto nextChange = [&](const Edge& e, int32_t y, int32_t c, int32_t last, int32_t& ahead) {
    ahead = -1;
    int32_t lo = y, hi = last + 1;
    const double dx = double{e.x1} - e.x0;
    if (hi - lo == 1 || dx == 0 || (dx > 0 ? c >= width : c <= 0)) return hi;
    int32_t probed = -1, atHi = -1;
    const auto changed = [&](int32_t r) {
      probed = columnAt(e, r);
      return probed != c;
    };
    // The centre row at which the crossing passes the boundary of column c.
    const double boundary = dx > 0 ? c + 0.5 : c - 0.5;
    const double guess = std::floor(e.y0 + (boundary - e.x0) * (double{e.y1} - e.y0) / dx - 0.5) + 1;
    const int32_t g = guess > lo + 1 ? guess < hi ? static_cast<int32_t>(guess) : hi : lo + 1;
    if (g < hi && !changed(g)) {
      lo = g;
      for (int64_t step = 1; lo + step < hi; step *= 2) {
        const auto t = static_cast<int32_t>(lo + step);
        if (changed(t)) {
          hi = t;
          atHi = probed;
          break;
        }
        lo = t;
      }
    } else {
      if (g < hi) atHi = probed;
      hi = g;
      for (int64_t step = 1; hi - step > lo; step *= 2) {
        const auto t = static_cast<int32_t>(hi - step);
        if (!changed(t)) {
          lo = t;
          break;
        }
        hi = t;
        atHi = probed;
      }
    }
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (changed(mid)) {
        hi = mid;
        atHi = probed;
      } else {
        lo = mid;
      }
    }
    if (hi <= last) ahead = atHi;
    return hi;
  };

  // The edges placed on each row, and the winding of their crossings per column on this one.
  std::vector<int32_t> eachRow, rowCount(static_cast<size_t>(width) + 1, 0);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t i = head[static_cast<size_t>(y)]; i >= 0;) {
      ++steps;
      Walk& w = walks[static_cast<size_t>(i)];
      const int32_t following = w.next;
      const Edge& e = edges_[static_cast<size_t>(i)];
      if (w.column == kEachRow) {
        eachRow.push_back(i);
      } else {
        if (w.column >= 0) add(w.column, -e.dir);
        if (y <= w.last) {
          w.column = w.ahead >= 0 ? w.ahead : columnAt(e, y);
          add(w.column, e.dir);
          const int32_t n = nextChange(e, y, w.column, w.last, w.ahead);
          if (n < rows) {
            w.next = head[static_cast<size_t>(n)];
            head[static_cast<size_t>(n)] = i;
          }
        }
      }
      i = following;
    }
    size_t keep = 0;
    int32_t lo = width + 1, hi = -1;
    for (const int32_t i : eachRow) {
      const Edge& e = edges_[static_cast<size_t>(i)];
      if (y > walks[static_cast<size_t>(i)].last) continue;
      eachRow[keep++] = i;
      const int32_t c = columnAt(e, y);
      rowCount[static_cast<size_t>(c)] += e.dir;
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    eachRow.resize(keep);
    // Pixels whose centres lie where the winding is not zero.
    uint8_t* line = bits + static_cast<ptrdiff_t>(rows - 1 - y) * rowBytes;
    int32_t winding = 0, from = 0;
    if (hi < 0) {
      // Only followed edges: their columns are read from the bits of those holding any.
      int32_t seen = 0;
      for (size_t k = 0; seen < columnsHeld; ++k) {
        ++steps;
        for (uint64_t m = held[k]; m != 0; m &= m - 1) {
          const int32_t c = static_cast<int32_t>(k * 64) + std::countr_zero(m);
          ++seen;
          const int32_t before = winding;
          winding += count[static_cast<size_t>(c)];
          if (before == 0) from = c;
          else if (winding == 0) SetRun(line, from, c);
        }
      }
      steps += seen;
      continue;
    }
    if (columnsHeld != 0) {
      size_t k = 0, j = held.size() - 1;
      while (held[k] == 0) ++k;
      while (held[j] == 0) --j;
      steps += static_cast<int64_t>(k + held.size() - j);
      lo = std::min(lo, static_cast<int32_t>(k * 64) + std::countr_zero(held[k]));
      hi = std::max(hi, static_cast<int32_t>(j * 64) + 63 - std::countl_zero(held[j]));
    }
    steps += hi - lo + 1;
    for (int32_t c = lo; c <= hi; ++c) {
      const int32_t before = winding;
      winding += count[static_cast<size_t>(c)] + rowCount[static_cast<size_t>(c)];
      rowCount[static_cast<size_t>(c)] = 0;
      if (before == 0 && winding != 0) from = c;
      else if (before != 0 && winding == 0) SetRun(line, from, c);
    }
  }
  t_centreFillSteps += steps;
}
