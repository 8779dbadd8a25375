/*
 * Turns the ink of a 1-bit bitmap into closed polygons along pixel boundaries. TracePixels clears
 * the outline and runs Trace, which has CollectEdges build one sorted list of horizontal edges and
 * one of vertical ones. LinkEdges then walks from list to list, using up each edge as it goes, and
 * reports corners through the virtual MoveTo and LineTo, which COCPixelTracer stores as outline
 * points. Lookup searches by bisection, so both lists must stay sorted by line and start while the
 * walks run.
 */
#include "outlineview/pixel_tracer.h"

#include "engine/core/bit_scan.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>

namespace {

// f gets the first and last pixel of each run, both inclusive: the row 01101 gives (1, 2) and (4,
// 4). The loop relies on NextPixelWithBit answering width when nothing is found.
template <class F>
void ForEachRun(const uint8_t* row, int32_t width, F&& f) {
  int32_t c = NextPixelWithBit(row, 0, width, true);
  while (c < width) {
    const int32_t end = NextPixelWithBit(row, c, width, false);
    f(c, end - 1);
    c = NextPixelWithBit(row, end, width, true);
  }
}

using Edge = CPixelTracer::Edge;

bool KeyLess(const Edge& e, int32_t line, int32_t from) {
  return e.line < line || (e.line == line && e.from < from);
}

Edge* Lookup(std::vector<Edge>& edges, int32_t line, int32_t from) {
  auto it = std::lower_bound(edges.begin(), edges.end(), 0,
                             [&](const Edge& e, int) { return KeyLess(e, line, from); });
  if (it == edges.end() || it->line != line || it->from != from) return nullptr;
  return &*it;
}

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// Orders the edges by line (stably, in a counting pass) and each line's edges by start.
void SortByLineAndStart(std::vector<Edge>& edges, int32_t lines) {
  std::vector<int32_t> start(static_cast<size_t>(lines) + 2, 0);
  for (const Edge& e : edges) ++start[static_cast<size_t>(e.line) + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<Edge> sorted(edges.size());
  std::vector<int32_t> next(start.begin(), start.end() - 1);
  for (const Edge& e : edges) sorted[static_cast<size_t>(next[static_cast<size_t>(e.line)]++)] = e;
  for (int32_t l = 0; l < lines; ++l)
    std::sort(
        sorted.begin() + start[static_cast<size_t>(l)], sorted.begin() + start[static_cast<size_t>(l) + 1],
        [](const Edge& a, const Edge& b) { return a.from < b.from || (a.from == b.from && a.to < b.to); });
  edges.swap(sorted);
}

}  // namespace

int32_t FindNextSetBit(int32_t position, const uint8_t* bits, int32_t length) {
  const int32_t p = NextPixelWithBit(bits, position < 0 ? 0 : position + 1, length, true);
  return p < length ? p : -1;
}

int32_t CPixelTracer::CollectEdges(std::vector<Edge>* buffer, bool horizontal) const {
  if (!buffer) {
    int32_t raw = 0;
    for (int32_t i = 0; i < height_; ++i) ForEachRun(Row(i), width_, [&](int32_t, int32_t) { raw += 2; });
    return raw;
  }
  std::vector<Edge>& edges = *buffer;
  edges.clear();
  for (int32_t i = 0; i < height_; ++i) {
    ForEachRun(Row(i), width_, [&](int32_t c, int32_t b) {
      if (horizontal) {
        edges.push_back({i, c, b + 1, -1});
        edges.push_back({i + 1, b + 1, c, -1});
      } else {
        edges.push_back({c, i + 1, i, -1});
        edges.push_back({b + 1, i, i + 1, -1});
      }
    });
  }
  const int32_t lines = (horizontal ? height_ : width_) + 1;
  const int32_t cells = (horizontal ? width_ : height_) + 1;
  SortByLineAndStart(edges, lines);

  // Opposite edges over the same cells cancel; what is left of each direction is cut into
  // maximal runs.
  std::vector<int8_t> counter(static_cast<size_t>(cells), 0);
  // Results overwrite the vector from its front. A line's edges are all read into the counters
  // first, and a line never yields more edges than it had, so write cannot pass gEnd.
  size_t write = 0;
  for (size_t g = 0; g < edges.size();) {
    const int32_t line = edges[g].line;
    size_t gEnd = g;
    int32_t lo = cells, hi = 0;
    for (; gEnd < edges.size() && edges[gEnd].line == line; ++gEnd) {
      const Edge& e = edges[gEnd];
      const int32_t a = std::min(e.from, e.to), z = std::max(e.from, e.to);
      lo = std::min(lo, a);
      hi = std::max(hi, z);
      // With a run 1 to 2 above the line and 2 to 3 below it, cell 2 gets -1 and +1 and drops out,
      // leaving 3 to 4 rightward and 2 to 1 leftward.
      const int8_t add = e.from < e.to ? 1 : -1;
      for (int32_t k = a; k < z; ++k)
        if (counter[static_cast<size_t>(k)] != add)
          counter[static_cast<size_t>(k)] = static_cast<int8_t>(counter[static_cast<size_t>(k)] + add);
    }
    for (int32_t k = lo; k < hi;) {
      if (counter[static_cast<size_t>(k)] != 1) {
        ++k;
        continue;
      }
      const int32_t s = k;
      while (k < hi && counter[static_cast<size_t>(k)] == 1) ++k;
      edges[write++] = {line, s, k, -1};
    }
    for (int32_t k = hi - 1; k >= lo;) {
      if (counter[static_cast<size_t>(k)] != -1) {
        --k;
        continue;
      }
      const int32_t e = k + 1;
      while (k >= lo && counter[static_cast<size_t>(k)] == -1) --k;
      edges[write++] = {line, e, k + 1, -1};
    }
    std::fill(counter.begin() + lo, counter.begin() + std::max(lo, hi), int8_t{0});
    g = gEnd;
  }
  edges.resize(write);
  // Forward runs were written before backward ones, so the starts are out of order again.
  SortByLineAndStart(edges, lines);

  // Two edges leaving one point along one line (ink touching at a corner) share a record.
  size_t out = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    if (out > 0 && edges[out - 1].line == edges[i].line && edges[out - 1].from == edges[i].from &&
        edges[out - 1].second < 0) {
      // Sorting put the smaller end first, so to holds the left or upper end and second the right
      // or lower one.
      edges[out - 1].second = edges[i].to;
      continue;
    }
    edges[out++] = edges[i];
  }
  edges.resize(out);
  return static_cast<int32_t>(out);
}

void CPixelTracer::LinkEdges(std::vector<Edge>& vertical, std::vector<Edge>& horizontal, double sx, double sy,
                             int32_t ox, int32_t oy) {
  std::vector<IPOINT> corners;
  // Set once, by the first edge walked, and kept for all polygons. That edge lies on the topmost
  // line with ink, where edges only run right, so it is 1.
  int32_t turn = 0;
  size_t search = 0;
  bool wrapped = false;
  for (;;) {
    // A start edge has exactly one end left; records with two are met by the walks.
    Edge* start = nullptr;
    for (; search < horizontal.size(); ++search) {
      Edge& e = horizontal[search];
      if ((e.to >= 0) != (e.second >= 0)) {
        start = &e;
        ++search;
        break;
      }
    }
    if (!start) {
      // A second pass finds what records with two ends left behind, should a walk have
      // taken only one of them.
      if (wrapped) break;
      wrapped = true;
      search = 0;
      continue;
    }
    if (start->to < 0) std::swap(start->to, start->second);
    int32_t keyLine = start->line, keyFrom = start->from;
    int32_t end = start->to;
    start->to = -1;
    bool onHorizontal = true;
    corners.clear();
    corners.push_back({keyFrom, keyLine});
    for (;;) {
      const int32_t d = Sign(end - keyFrom);
      if (turn == 0) turn = d;
      corners.push_back(onHorizontal ? IPOINT{end, keyLine} : IPOINT{keyLine, end});
      const int32_t nextLine = end, nextFrom = keyLine;
      keyLine = nextLine;
      keyFrom = nextFrom;
      onHorizontal = !onHorizontal;
      Edge* e = Lookup(onHorizontal ? horizontal : vertical, keyLine, keyFrom);
      // With no end left here the walk is back at its first corner, which has just been pushed
      // again.
      if (!e || (e->to < 0 && e->second < 0)) break;
      if (e->to < 0) {
        end = e->second;
        e->second = -1;
      } else if (e->second < 0) {
        end = e->to;
        e->to = -1;
      } else {
        // At a corner left by two edges the signs work out to a left turn as seen in the bitmap,
        // toward the ink that touches diagonally. Heading down (d = 1) with to on the left, t is
        // -1, so second, on the right, is taken.
        int32_t t = Sign(e->to - keyFrom);
        if (!onHorizontal) t = -t;
        if (d != turn) t = -t;
        if (t == turn) {
          end = e->to;
          e->to = -1;
        } else {
          end = e->second;
          e->second = -1;
        }
      }
    }
    auto report = [&](const IPOINT& p, bool move) {
      const int32_t x = RoundToInt32((int64_t{p.x} + ox) * sx);
      const int32_t y = RoundToInt32((int64_t{p.y} + oy) * sy);
      if (move)
        MoveTo(x, y);
      else
        LineTo(x, y);
    };
    report(corners[0], true);
    for (size_t i = 1; i < corners.size(); ++i) report(corners[i], false);
  }
}

void CPixelTracer::Trace(double sx, double sy, int32_t ox, int32_t oy) {
  if (!bits_ || width_ <= 0 || height_ <= 0) return;
  if (CollectEdges(nullptr, true) == 0) return;
  std::vector<Edge> horizontal, vertical;
  CollectEdges(&horizontal, true);
  CollectEdges(&vertical, false);
  if (horizontal.empty() && vertical.empty()) return;
  Reserve(static_cast<int32_t>(horizontal.size() + vertical.size()));
  LinkEdges(vertical, horizontal, sx, sy, ox, oy);
}

void COCPixelTracer::MoveTo(int32_t x, int32_t y) { target_.AddPoint(kOutlineMove, x, y); }

void COCPixelTracer::LineTo(int32_t x, int32_t y) { target_.AddPoint(kOutlineLine, x, y); }

// Each polygon repeats its first corner, and has at least four edges.
void COCPixelTracer::Reserve(int32_t count) { target_.Reserve(target_.PointCount() + count + count / 4 + 1); }

void COutlineContour::TracePixels(const CPixMap& pixmap, double pixelsPerEmX, double pixelsPerEmY, double em,
                                  bool flipY) {
  Clear();
  em_ = em;
  if (pixmap.GetDepth() != 1 || !pixmap.HasPixels()) return;
  const plat::Rect& b = pixmap.GetBounds();
  COCPixelTracer tracer(*this, pixmap.GetPixels(), pixmap.Width(), pixmap.Height(), pixmap.GetRowBytes());
  const double sx = em / pixelsPerEmX;
  // A negative sy turns y upward and so also reverses the sense in which the polygons run.
  const double sy = flipY ? -em / pixelsPerEmY : em / pixelsPerEmY;
  tracer.Trace(sx, sy, b.left, b.top);
}
