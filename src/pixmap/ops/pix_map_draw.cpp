// Drawing primitives: blended pixels, plain and anti-aliased lines, anti-aliased ellipses and
// the scan-line polygon filler. Lines compute each step's pixel directly from the step number
// (the same pixels the incremental walks give), so that only the steps that fall inside the
// image are visited, however far outside the end points lie.
#include "foundation/array.h"
#include "foundation/numbers.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Steps j in [0, last] at which c0 + s j (s = +1 or -1) lies in [lo, hi]; false when none.
bool StepRange(int64_t c0, int s, int64_t lo, int64_t hi, int64_t last, int64_t& jlo, int64_t& jhi) {
  if (s > 0) {
    jlo = lo - c0;
    jhi = hi - c0;
  } else {
    jlo = c0 - hi;
    jhi = c0 - lo;
  }
  jlo = std::max<int64_t>(jlo, 0);
  jhi = std::min<int64_t>(jhi, last);
  return jlo <= jhi;
}

inline int Sign(int64_t v) { return v < 0 ? -1 : 1; }

// Bresenham's line from (x0, y0) to (x1, y1), both ends included: along the major axis step j
// moves the minor coordinate by floor((2 d j + D - 1) / 2D), which is where the error walk
// (first error 2d - D, a minor step whenever the error is positive) puts it.
template <class Plot>
void WalkLine(const plat::Rect& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Plot&& plot) {
  const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = Sign(x1 - x0), sy = Sign(y1 - y0);
  const bool yMajor = dx < dy;
  const int64_t D = yMajor ? dy : dx, d = yMajor ? dx : dy;
  if (D == 0) {
    plot(x0, y0);
    return;
  }
  int64_t jlo, jhi;
  const bool inside = yMajor ? StepRange(y0, sy, clip.top, int64_t{clip.bottom} - 1, D, jlo, jhi)
                             : StepRange(x0, sx, clip.left, int64_t{clip.right} - 1, D, jlo, jhi);
  if (!inside) return;
  for (int64_t j = jlo; j <= jhi; ++j) {
    const int64_t minor = (2 * d * j + D - 1) / (2 * D);
    if (yMajor)
      plot(x0 + sx * minor, y0 + sy * j);
    else
      plot(x0 + sx * j, y0 + sy * minor);
  }
}

// Wu-style line with 8-bit coverage; both ends at full coverage. plot(x, y, coverage).
template <class Plot>
void WalkAntialiasedLine(const plat::Rect& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                         Plot&& plot) {
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  plot(x0, y0, 255);
  const int64_t dx = std::abs(x1 - x0), dy = y1 - y0;
  const int sx = Sign(x1 - x0);
  int64_t jlo, jhi;
  if (dy == 0 || dx == 0 || dx == dy) {
    // Straight runs at full coverage: the next dx (or dy) pixels after the start.
    const int64_t steps = std::max(dx, dy);
    const bool ok = dx != 0 ? StepRange(x0, sx, clip.left, int64_t{clip.right} - 1, steps, jlo, jhi)
                            : StepRange(y0, 1, clip.top, int64_t{clip.bottom} - 1, steps, jlo, jhi);
    if (!ok) return;
    for (int64_t k = std::max<int64_t>(jlo, 1); k <= jhi; ++k)
      plot(x0 + (dx != 0 ? sx * k : 0), y0 + (dy != 0 ? k : 0), 255);
    return;
  }
  // The 16-bit accumulator after k steps is the low half of k f; its carries are the minor
  // steps taken.
  if (dx > dy) {
    const int64_t f = dy * 65536 / dx;
    if (StepRange(x0, sx, clip.left, int64_t{clip.right} - 1, dx - 1, jlo, jhi)) {
      for (int64_t k = std::max<int64_t>(jlo, 1); k <= jhi; ++k) {
        const int64_t a = k * f;
        const uint8_t c = static_cast<uint8_t>(a >> 8);
        const int64_t x = x0 + sx * k, y = y0 + (a >> 16);
        plot(x, y, static_cast<uint8_t>(255 - c));
        plot(x, y + 1, c);
      }
    }
  } else {
    const int64_t f = dx * 65536 / dy;
    if (StepRange(y0, 1, clip.top, int64_t{clip.bottom} - 1, dy - 1, jlo, jhi)) {
      for (int64_t k = std::max<int64_t>(jlo, 1); k <= jhi; ++k) {
        const int64_t a = k * f;
        const uint8_t c = static_cast<uint8_t>(a >> 8);
        const int64_t x = x0 + sx * (a >> 16), y = y0 + k;
        plot(x, y, static_cast<uint8_t>(255 - c));
        plot(x + sx, y, c);
      }
    }
  }
  plot(x1, y1, 255);
}

bool Inside(const plat::Rect& r, int64_t x, int64_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Calls f(i) for every i in [0, n) with centre + i or centre - i in [lo, hi), in ascending order.
template <class F>
void ForEachOffsetInside(int64_t centre, int64_t lo, int64_t hi, int64_t n, F&& f) {
  // The offsets that reach the range to the right, and those that reach it to the left.
  struct Span {
    int64_t first, last;
  };
  Span a{std::max<int64_t>(lo - centre, 0), std::min<int64_t>(hi - 1 - centre, n - 1)};
  Span b{std::max<int64_t>(centre - (hi - 1), 0), std::min<int64_t>(centre - lo, n - 1)};
  if (b.first < a.first) std::swap(a, b);
  const bool hasA = a.first <= a.last, hasB = b.first <= b.last;
  if (hasA && hasB && b.first <= a.last + 1) {
    a.last = std::max(a.last, b.last);
    for (int64_t i = a.first; i <= a.last; ++i) f(i);
    return;
  }
  if (hasA)
    for (int64_t i = a.first; i <= a.last; ++i) f(i);
  if (hasB)
    for (int64_t i = b.first; i <= b.last; ++i) f(i);
}

// Edge of the polygon filler, walked from its upper end down one scan line at a time.
struct Edge {
  int64_t x;
  int64_t top;
  int64_t rowsLeft;
  int64_t error;
  int64_t errorStep;
  int64_t errorReset;
  int64_t wholeStep;
  int32_t xSign;
  int32_t winding;

  // k scan lines at once; the error stays in [-errorReset, 0) after every step.
  void Advance(int64_t k) {
    rowsLeft -= k;
    const int64_t v = error + k * errorStep;
    const int64_t crossings = v >= 0 ? v / errorReset + 1 : 0;
    error = v - crossings * errorReset;
    x += k * wholeStep + crossings * xSign;
  }
};

Edge MakeEdge(plat::Point a, plat::Point b) {
  Edge e{};
  e.winding = a.y > b.y ? 1 : -1;
  if (a.y > b.y) std::swap(a, b);
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  e.x = a.x;
  e.top = a.y;
  e.rowsLeft = dy;
  e.xSign = dx < 0 ? -1 : 1;
  e.error = dx < 0 ? -dy : -1;
  e.errorStep = std::abs(dx) % dy;
  e.errorReset = dy;
  e.wholeStep = (std::abs(dx) / dy) * e.xSign;
  return e;
}

}  // namespace

void CPixMap::SetPixelIfInside(int32_t x, int32_t y, uint32_t value) {
  if (pixels != nullptr && bounds.Contains(plat::Point{x, y})) SetPixel(x, y, value);
}

void CPixMap::BlendPixel(int32_t x, int32_t y, uint8_t coverage, SColorRGBA colour) {
  if (pixels == nullptr || !bounds.Contains(plat::Point{x, y})) return;
  if (directValues && depth <= 8) {
    // Coverage accumulates; the colour plays no part.
    const uint32_t v = GetPixel(x, y);
    const uint32_t blended = (coverage * 255u + (255u - coverage) * v) / 255u;
    SetPixel(x, y, std::min(blended, (1u << depth) - 1));
    return;
  }
  SColorRGBA c = PixelToColor(GetPixel(x, y));
  c.OverAtOpacity(colour, coverage);
  SetPixel(x, y, ColorToPixel(c));
}

void CPixMap::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, bool antialias) {
  if (antialias && value != kColorEmpty && (depth == 32 || (directValues && depth > 1))) {
    DrawAntialiasedLine(x0, y0, x1, y1, PixelToColor(value));
    return;
  }
  if (y0 == y1) {
    FillRowSpan(x0, x1, y0, value);
  } else if (x0 == x1) {
    FillColumnSpan(y0, y1, x0, value);
  } else if (pixels != nullptr) {
    WalkLine(bounds, x0, y0, x1, y1, [&](int64_t x, int64_t y) {
      if (Inside(bounds, x, y)) SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), value);
    });
  }
}

void CPixMap::DrawAntialiasedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, SColorRGBA colour) {
  if (pixels == nullptr) return;
  WalkAntialiasedLine(bounds, x0, y0, x1, y1, [&](int64_t x, int64_t y, uint8_t c) {
    if (Inside(bounds, x, y)) BlendPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c, colour);
  });
}

void CPixMap::DrawLineMax8(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  if (pixels == nullptr || depth != 8) return;
  WalkLine(bounds, x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    if (Inside(bounds, x, y)) RaiseByte(static_cast<int32_t>(x), static_cast<int32_t>(y), value);
  });
}

void CPixMap::DrawAntialiasedLineMax8(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  if (pixels == nullptr || depth != 8) return;
  WalkAntialiasedLine(bounds, x0, y0, x1, y1, [&](int64_t x, int64_t y, uint8_t c) {
    if (Inside(bounds, x, y))
      RaiseByte(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint8_t>(value * c / 255));
  });
}

void CPixMap::DrawPolyline(const plat::Point* points, int32_t n, uint32_t value, bool open) {
  if (n < 2) return;
  for (int32_t i = 0; i + 1 < n; ++i)
    DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, value, true);
  if (!open) DrawLine(points[0].x, points[0].y, points[n - 1].x, points[n - 1].y, value, true);
}

bool CPixMap::FillPolygon(const plat::Point* points, const int32_t* counts, int32_t polygonCount,
                          bool evenOdd, uint32_t value) {
  int64_t total = 0;
  for (int32_t k = 0; k < polygonCount; ++k) total += std::max(counts[k], 0);
  if (total < 2) return true;
  // Small polygons keep their edges on the stack.
  constexpr int64_t kLocal = 50;
  Edge local[kLocal];
  std::unique_ptr<Edge[]> heap;
  Edge* edges = local;
  if (total >= kLocal) {
    heap.reset(new (std::nothrow) Edge[static_cast<size_t>(total)]);
    if (heap == nullptr) return false;
    edges = heap.get();
  }
  int64_t edgeCount = 0;
  const plat::Point* p = points;
  for (int32_t k = 0; k < polygonCount; ++k) {
    const int32_t n = std::max(counts[k], 0);
    for (int32_t i = 0; i < n; ++i) {
      const plat::Point a = p[i], b = p[(i + 1) % n];
      if (a.y != b.y) edges[edgeCount++] = MakeEdge(a, b);
    }
    p += n;
  }
  if (edgeCount == 0 || pixels == nullptr) return true;
  std::vector<Edge*> pending(static_cast<size_t>(edgeCount));
  for (int64_t i = 0; i < edgeCount; ++i) pending[static_cast<size_t>(i)] = &edges[i];
  std::stable_sort(pending.begin(), pending.end(), [](const Edge* a, const Edge* b) {
    return a->top != b->top ? a->top < b->top : a->x < b->x;
  });
  std::vector<Edge*> active;
  size_t next = 0;
  const auto byX = [](const Edge* a, const Edge* b) { return a->x < b->x; };
  // Scan lines above the image are skipped in one jump per edge.
  int64_t y = std::max<int64_t>(pending[0]->top, bounds.top);
  while (y < bounds.bottom && (next < pending.size() || !active.empty())) {
    if (active.empty() && next < pending.size()) y = std::max(y, pending[next]->top);
    if (y >= bounds.bottom) break;
    while (next < pending.size() && pending[next]->top <= y) {
      Edge* e = pending[next++];
      if (e->top < y) {
        if (e->rowsLeft <= y - e->top) continue;
        e->Advance(y - e->top);
      }
      active.insert(std::upper_bound(active.begin(), active.end(), e, byX), e);
    }
    // Spans from each left edge to its partner, the right end excluded.
    int32_t wind = 0;
    const Edge* start = nullptr;
    for (size_t i = 0; i < active.size(); ++i) {
      const Edge* e = active[i];
      int64_t right = 0;
      bool closes = false;
      if (evenOdd) {
        if (i % 2 == 0) {
          start = e;
        } else {
          right = e->x;
          closes = true;
        }
      } else {
        if (wind == 0) start = e;
        wind += e->winding;
        if (wind == 0) {
          right = e->x;
          closes = true;
        }
      }
      if (closes && start->x < right) {
        const auto clampX = [](int64_t v) {
          return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        DrawLine(clampX(start->x), static_cast<int32_t>(y), clampX(right - 1), static_cast<int32_t>(y), value,
                 true);
      }
    }
    // On to the next scan line, ended edges dropped in place.
    size_t kept = 0;
    for (Edge* e : active) {
      if (e->rowsLeft <= 1) continue;
      e->Advance(1);
      active[kept++] = e;
    }
    active.resize(kept);
    std::stable_sort(active.begin(), active.end(), byX);
    ++y;
  }
  return true;
}

void CPixMap::PlotSymmetric4(int32_t dx, int32_t dy, int32_t cx, int32_t cy, uint8_t coverage) {
  const SColorRGBA c = foreColor;
  const auto blend = [&](int64_t x, int64_t y) {
    if (Inside(bounds, x, y)) BlendPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), coverage, c);
  };
  if (dx == 0 && dy == 0) {
    blend(cx, cy);
  } else if (dy == 0) {
    blend(int64_t{cx} + dx, cy);
    blend(int64_t{cx} - dx, cy);
  } else if (dx == 0) {
    blend(cx, int64_t{cy} + dy);
    blend(cx, int64_t{cy} - dy);
  } else {
    blend(int64_t{cx} + dx, int64_t{cy} + dy);
    blend(int64_t{cx} - dx, int64_t{cy} + dy);
    blend(int64_t{cx} + dx, int64_t{cy} - dy);
    blend(int64_t{cx} - dx, int64_t{cy} - dy);
  }
}

void CPixMap::DrawAntialiasedEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     bool outlineOnly) {
  const int64_t rx = (int64_t{right} - left) / 2, ry = (int64_t{bottom} - top) / 2;
  if (rx <= 0 || ry <= 0 || pixels == nullptr) return;
  const int64_t cx = (int64_t{left} + right) / 2, cy = (int64_t{top} + bottom) / 2;
  if (cx < INT32_MIN || cx > INT32_MAX || cy < INT32_MIN || cy > INT32_MAX) return;
  const auto offset = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const auto edge = [](int64_t r, int64_t i, int64_t other) {
    const double q = static_cast<double>(i) / static_cast<double>(r);
    return static_cast<int64_t>(NearestHalfDown(static_cast<double>(other) * std::sqrt(1 - q * q) * 256));
  };
  // Only columns (then rows) that can reach the image are walked.
  ForEachOffsetInside(cx, bounds.left, bounds.right, rx, [&](int64_t i) {
    const int64_t v = edge(rx, i, ry);
    const int64_t h = v >> 8;
    PlotSymmetric4(offset(i), offset(h + 1), static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                   static_cast<uint8_t>(v & 255));
    PlotSymmetric4(offset(i), offset(h), static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                   static_cast<uint8_t>(255 - (v & 255)));
  });
  ForEachOffsetInside(cy, bounds.top, bounds.bottom, ry, [&](int64_t i) {
    const int64_t v = edge(ry, i, rx);
    const int64_t l = v >> 8;
    PlotSymmetric4(offset(l + 1), offset(i), static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                   static_cast<uint8_t>(v & 255));
    if (outlineOnly) {
      PlotSymmetric4(offset(l), offset(i), static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                     static_cast<uint8_t>(255 - (v & 255)));
      return;
    }
    // The centre row once: a second pass would blend a translucent colour twice.
    DrawAntialiasedLine(offset(cx - l), offset(cy - i), offset(cx + l), offset(cy - i), foreColor);
    if (i != 0)
      DrawAntialiasedLine(offset(cx - l), offset(cy + i), offset(cx + l), offset(cy + i), foreColor);
  });
}

uint8_t StampCoverage(uint8_t brush, uint8_t opacity, uint8_t dest) {
  const uint32_t c = uint32_t{brush} * opacity / 255;
  return static_cast<uint8_t>((c * 255 + uint32_t{dest} * (255 - c)) / 255);
}

void CPixMap::FloodFillSpan(int32_t x, int32_t y, uint32_t oldValue, uint32_t newValue, bool diagonal,
                            ARRAY<plat::Rect>* runs, plat::Rect& area) {
  if (pixels == nullptr || !bounds.Contains(plat::Point{x, y}) || oldValue == newValue) return;
  // Seeds wait on a stack of their own rather than on the call stack: a large area would
  // recurse once per run.
  std::vector<plat::Point> seeds{{x, y}};
  while (!seeds.empty()) {
    const plat::Point s = seeds.back();
    seeds.pop_back();
    if (GetPixel(s.x, s.y) != oldValue) continue;
    int32_t l = s.x, r = s.x;
    while (l > bounds.left && GetPixel(l - 1, s.y) == oldValue) --l;
    while (r + 1 < bounds.right && GetPixel(r + 1, s.y) == oldValue) ++r;
    FillRowSpan(l, r, s.y, newValue);
    const plat::Rect run{l, s.y, r + 1, s.y + 1};
    if (runs != nullptr) runs->Append(run);
    area = plat::Union(area, run);
    const int32_t from = diagonal ? std::max(l - 1, bounds.left) : l;
    const int32_t to = diagonal ? std::min(r + 1, bounds.right - 1) : r;
    for (const int32_t ny : {s.y - 1, s.y + 1}) {
      if (ny < bounds.top || ny >= bounds.bottom) continue;
      // One seed per run of the old value along the neighbouring row.
      for (int32_t nx = from; nx <= to; ++nx)
        if (GetPixel(nx, ny) == oldValue && (nx == from || GetPixel(nx - 1, ny) != oldValue))
          seeds.push_back(plat::Point{nx, ny});
    }
  }
}

void CPixMap::StrokeBrush(const CPixMap& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          uint8_t opacity) {
  if (pixels == nullptr || depth != 8 || !brush.HasPixels() || brush.depth != 8) return;
  const int32_t bw = brush.Width(), bh = brush.Height();
  std::vector<uint8_t> brushRow(static_cast<size_t>(bw)), row(static_cast<size_t>(bw));
  const auto stamp = [&](int64_t cx, int64_t cy, uint8_t coverage) {
    const uint8_t o = static_cast<uint8_t>(uint32_t{opacity} * coverage / 255);
    const int64_t left = cx - bw / 2, top = cy - bh / 2;
    if (o == 0 || left >= bounds.right || left + bw <= bounds.left || top >= bounds.bottom ||
        top + bh <= bounds.top)
      return;
    for (int32_t k = 0; k < bh; ++k) {
      const int64_t ay = top + k;
      if (ay < bounds.top || ay >= bounds.bottom) continue;
      const auto rx = static_cast<int32_t>(left - bounds.left), ry = static_cast<int32_t>(ay - bounds.top);
      brush.GetRowBytes8(0, k, bw, brushRow.data());
      GetRowBytes8(rx, ry, bw, row.data());
      for (int32_t i = 0; i < bw; ++i) row[i] = StampCoverage(brushRow[i], o, row[i]);
      PutRowBytes8(rx, ry, bw, row.data());
    }
  };
  WalkAntialiasedLine(plat::Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, x0, y0, x1, y1, stamp);
}

void CPixMap::StrokeStamp(const CPixMap& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          bool antialias) {
  if (pixels == nullptr || depth != 8 || !brush.HasPixels()) return;
  const int32_t bw = brush.Width(), bh = brush.Height();
  std::vector<uint8_t> brushRow(static_cast<size_t>(bw));
  for (int32_t k = 0; k < bh; ++k) {
    brush.GetRowBytes8(0, k, bw, brushRow.data());
    for (int32_t i = 0; i < bw; ++i) {
      const uint8_t b = brushRow[i];
      if (b == 0) continue;
      const int32_t dx = i - bw / 2, dy = k - bh / 2;
      if (antialias)
        DrawAntialiasedLineMax8(x0 + dx, y0 + dy, x1 + dx, y1 + dy, b);
      else
        DrawLineMax8(x0 + dx, y0 + dy, x1 + dx, y1 + dy, b);
    }
  }
}
