// Finishing a separation: merging the pieces of one glyph, rows and reading order, baselines
// and one em size.
//
// Rows are found from per-scan-line sums over the cells a line crosses, and baselines from
// the cells a row takes. Both are swept: cells sorted by their top enter a scan line's active
// set and leave it below their bottom, so a page costs its cells' heights, not rows x cells.

#include <algorithm>
#include <array>
#include <cstring>
#include <bit>
#include <cmath>
#include <numeric>

#include "foundation/numbers.h"
#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/threshold.h"

namespace {

// A cell's rectangle, with x and y exchanged for vertical order.
plat::Rect Oriented(const plat::Rect& r, bool horizontal) {
  return horizontal ? r : plat::Rect{r.top, r.left, r.bottom, r.right};
}

// Set bits of every byte: the baseline x86-64 target has no population-count instruction.
constexpr auto kBitsInByte = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[static_cast<size_t>(v)] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(v)));
  return t;
}();
inline int32_t Bits8(uint32_t byte) { return kBitsInByte[byte & 0xff]; }

// Sets bits [x0, x1) of a packed row.
void SetBitRun(uint8_t* row, int32_t x0, int32_t x1) {
  if (x0 >= x1) return;
  const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const auto m0 = static_cast<uint8_t>(0xffu >> (x0 & 7));
  const auto m1 = static_cast<uint8_t>(0xffu << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    row[b0] = static_cast<uint8_t>(row[b0] | (m0 & m1));
    return;
  }
  row[b0] = static_cast<uint8_t>(row[b0] | m0);
  if (b1 > b0 + 1) std::memset(row + b0 + 1, 0xff, static_cast<size_t>(b1 - b0 - 1));
  row[b1] = static_cast<uint8_t>(row[b1] | m1);
}

// 64 pixels of a 1-bit image from absolute column x on, the first in the high bit; pixels
// outside the image read as clear.
uint64_t Get64(const CPixMap& image, int32_t y, int64_t x) {
  const plat::Rect& b = image.GetBounds();
  if (y < b.top || y >= b.bottom) return 0;
  const int64_t rel = x - b.left;
  const int64_t width = b.right - b.left;
  if (rel >= width || rel + 64 <= 0) return 0;
  const uint8_t* row = image.RowAddress(y);
  const int64_t rowBytes = image.GetRowBytes();
  const int64_t first = rel >= 0 ? rel / 8 : -((-rel + 7) / 8);
  const int shift = static_cast<int>(rel - first * 8);
  uint64_t hi = 0;
  uint32_t extra = 0;
  if (first >= 0 && first + 9 <= rowBytes) {
    for (int k = 0; k < 8; ++k) hi = hi << 8 | row[first + k];
    extra = row[first + 8];
  } else {
    for (int64_t k = first; k < first + 8; ++k) hi = hi << 8 | (k >= 0 && k < rowBytes ? row[k] : 0);
    extra = first + 8 >= 0 && first + 8 < rowBytes ? row[first + 8] : 0;
  }
  uint64_t v = shift == 0 ? hi : hi << shift | extra >> (8 - shift);
  // Padding bits past the width, and columns before the image, are not pixels.
  const int64_t lowInvalid = std::max<int64_t>(0, -rel);
  const int64_t highValid = std::min<int64_t>(64, width - rel);
  const uint64_t keepHigh = highValid >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> highValid);
  const uint64_t keepLow = lowInvalid >= 64 ? 0 : ~uint64_t{0} >> lowInvalid;
  return v & keepHigh & keepLow;
}

// Ors the source's pixels of row y, columns [x0, x1), into the destination, gated by the mask
// when one is given. All three are 1-bit images.
void OrSpan(CPixMap& dest, const CPixMap& source, const CPixMap* mask, int32_t y, int32_t x0, int32_t x1) {
  uint8_t* d = dest.RowAddress(y);
  const int32_t left = dest.GetBounds().left;
  for (int32_t x = x0; x < x1;) {
    const int32_t rel = x - left;
    const int32_t bit = rel & 7;
    const int32_t n = std::min(64 - bit, x1 - x);
    uint64_t v = Get64(source, y, x - bit);
    if (mask) v &= Get64(*mask, y, x - bit);
    // Bits bit .. bit + n - 1 of the word, from the high end.
    const uint64_t keep = (~uint64_t{0} >> bit) & ~(n + bit >= 64 ? 0 : ~uint64_t{0} >> (bit + n));
    v &= keep;
    uint8_t* out = d + (rel >> 3);
    const int32_t bytes = (bit + n + 7) / 8;
    for (int32_t k = 0; k < bytes; ++k) out[k] = static_cast<uint8_t>(out[k] | (v >> (56 - 8 * k)));
    x += n;
  }
}

// Set pixels of a packed row over bit columns [x0, x1), with whole bytes counted through a
// byte prefix table.
int32_t CountBitsIn(const uint8_t* row, const std::vector<int32_t>& prefix, int32_t x0, int32_t x1) {
  if (x0 >= x1) return 0;
  const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint32_t m0 = 0xffu >> (x0 & 7);
  const uint32_t m1 = (0xffu << (7 - ((x1 - 1) & 7))) & 0xffu;
  if (b0 == b1) return Bits8(row[b0] & m0 & m1);
  return Bits8(row[b0] & m0) + (prefix[static_cast<size_t>(b1)] - prefix[static_cast<size_t>(b0) + 1]) +
         Bits8(row[b1] & m1);
}

// Two cells to merge, by their 0-based positions.
struct INTERSECTINGCELLPAIR {
  int32_t first, second;
  friend auto operator<=>(const INTERSECTINGCELLPAIR&, const INTERSECTINGCELLPAIR&) = default;
};

// Cells ordered by their top, for sweeps down the scan lines.
std::vector<int32_t> ByTop(const std::vector<plat::Rect>& rects) {
  std::vector<int32_t> order(rects.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return rects[static_cast<size_t>(a)].top < rects[static_cast<size_t>(b)].top; });
  return order;
}

// A rectangle of the cells' rows, top to bottom exclusive, left to right exclusive.
struct SSpan {
  int32_t top, bottom, left, right;
};

// Sums of the scan lines of a range, the first at index 0.
struct SLineSums {
  int64_t* full;
  int64_t* low;
  int32_t* crossed;
  int64_t* ink;
};

// The sums of scan lines [y0, y1) from the shrunk and whole rectangles that meet them: the
// shrunk ones on a scan line are kept in order of their left edges, their union as runs, and
// nothing changes between two rows where a rectangle begins or ends.
void SweepLines(std::vector<SSpan> shrunk, std::vector<SSpan> whole, int32_t h, int32_t y0, int32_t y1,
                const SLineSums& out) {
  const auto byTop = [](std::vector<SSpan>& v) {
    std::sort(v.begin(), v.end(), [](const SSpan& a, const SSpan& b) { return a.top < b.top; });
  };
  byTop(shrunk);
  byTop(whole);
  std::vector<SSpan> onShrunk, onWhole;
  size_t nextShrunk = 0, nextWhole = 0;
  std::vector<std::pair<int32_t, int32_t>> runs;
  std::vector<int64_t> before;  // covered length before each run
  const auto leftOrder = [](const SSpan& a, const SSpan& b) { return a.left < b.left || (a.left == b.left && a.right < b.right); };
  for (int32_t y = y0; y < y1;) {
    bool changed = false;
    // Whole rectangles may begin above the range.
    for (; nextShrunk < shrunk.size() && shrunk[nextShrunk].top <= y; ++nextShrunk) {
      onShrunk.insert(std::upper_bound(onShrunk.begin(), onShrunk.end(), shrunk[nextShrunk], leftOrder), shrunk[nextShrunk]);
      changed = true;
    }
    for (; nextWhole < whole.size() && whole[nextWhole].top <= y; ++nextWhole)
      onWhole.insert(std::upper_bound(onWhole.begin(), onWhole.end(), whole[nextWhole], leftOrder), whole[nextWhole]);
    changed |= std::erase_if(onShrunk, [y](const SSpan& s) { return s.bottom <= y; }) > 0;
    std::erase_if(onWhole, [y](const SSpan& s) { return s.bottom <= y; });
    int32_t next = y1;
    if (nextShrunk < shrunk.size()) next = std::min(next, shrunk[nextShrunk].top);
    if (nextWhole < whole.size()) next = std::min(next, whole[nextWhole].top);
    for (const SSpan& s : onShrunk) next = std::min(next, s.bottom);
    for (const SSpan& s : onWhole) next = std::min(next, s.bottom);
    if (changed) {
      // The union of the coverage on these rows, as runs with the length covered before each.
      runs.clear();
      for (const SSpan& s : onShrunk) {
        if (!runs.empty() && s.left <= runs.back().second)
          runs.back().second = std::max(runs.back().second, s.right);
        else
          runs.emplace_back(s.left, s.right);
      }
      before.assign(runs.size() + 1, 0);
      for (size_t k = 0; k < runs.size(); ++k) before[k + 1] = before[k] + (runs[k].second - runs[k].first);
    }
    const int64_t lineInk = before.empty() ? 0 : before.back();
    // Covered length left of x. The rectangles come in order of their left edges, so the run
    // looked for moves mostly forward from the last one.
    size_t run = 0;
    const auto coveredBefore = [&](int32_t x) -> int64_t {
      while (run + 1 < runs.size() && runs[run + 1].first <= x) ++run;
      while (run > 0 && runs[run].first > x) --run;
      if (runs[run].first > x) return 0;
      return before[run] + std::min(x, runs[run].second) - runs[run].first;
    };
    int64_t full = 0, low = 0;
    for (const SSpan& s : onWhole) {
      const int64_t count = runs.empty() ? 0 : coveredBefore(s.right) - coveredBefore(s.left);
      const int32_t cellHeight = s.bottom - s.top;
      if (h > 0 && cellHeight < h)
        low += count * cellHeight;
      else
        full += count;
    }
    for (int32_t i = y - y0; i < next - y0; ++i) {
      out.full[i] = full;
      out.low[i] = low;
      out.crossed[i] = static_cast<int32_t>(onWhole.size());
      out.ink[i] = lineInk;
    }
    y = next;
  }
}

// The mean height over the heights within half of the plain mean of them, at least 1; 0 when
// there are none, or none is within.
int32_t TypicalHeight(const std::vector<int32_t>& heights) {
  if (heights.empty()) return 0;
  double sum = 0.0;
  for (int32_t h : heights) sum += h;
  const double m = sum / static_cast<double>(heights.size());
  double inRange = 0.0;
  int32_t n = 0;
  for (int32_t h : heights) {
    if (h >= 0.5 * m && h <= 1.5 * m) {
      inRange += h;
      ++n;
    }
  }
  if (n == 0) return 0;
  const auto h = static_cast<int32_t>(inRange / n);
  return h == 0 ? 1 : h;
}

}  // namespace

std::unique_ptr<CPixMap> CShapesList::MakeCoverageImage(const plat::Rect& rect) const {
  return MakeCoverage(rect, true);
}

std::unique_ptr<CPixMap> CShapesList::MakeCoverage(const plat::Rect& rect, bool horizontal) const {
  auto coverage = std::make_unique<CPixMap>(rect, 1);
  if (!coverage->HasPixels()) return coverage;
  for (const CShapesInfo* cell : cells_) {
    plat::Rect r = Oriented(cell->bounds, horizontal);
    if (r.IsEmpty()) continue;
    if (r.Width() > 1 && r.Height() > 1) r.Inflate(-1, -1);
    r = plat::Intersect(r, rect);
    for (int32_t y = r.top; y < r.bottom; ++y) SetBitRun(coverage->RowAddress(y), r.left - rect.left, r.right - rect.left);
  }
  return coverage;
}

int32_t CShapesList::AverageCellHeight() const {
  std::vector<int32_t> heights;
  heights.reserve(cells_.size());
  for (const CShapesInfo* cell : cells_) heights.push_back(cell->bounds.bottom - cell->bounds.top);
  return TypicalHeight(heights);
}

// What rows are found from: over the content of the coverage, its pixel count and its rows and
// columns without one, and per scan line the pixels of the cells it crosses (at full weight,
// and times the cell's height for cells lower than the typical one) and how many it crosses.
struct CShapesList::SRowProfiles {
  plat::Rect content;
  int64_t inked = 0;
  int32_t emptyRows = 0, emptyColumns = 0;
  std::vector<int64_t> full, low;
  std::vector<int32_t> crossed;

  void Size(const plat::Rect& c) {
    content = c;
    full.assign(static_cast<size_t>(c.Height()), 0);
    low.assign(static_cast<size_t>(c.Height()), 0);
    crossed.assign(static_cast<size_t>(c.Height()), 0);
  }
  void Add(int32_t i, int32_t count, int32_t cellHeight, int32_t h) {
    if (h > 0 && cellHeight < h)
      low[static_cast<size_t>(i)] += int64_t{count} * cellHeight;
    else
      full[static_cast<size_t>(i)] += count;
    ++crossed[static_cast<size_t>(i)];
  }
};

void CShapesList::FindRows(const CPixMap& coverage, bool horizontal) {
  rows_.RemoveAll();
  gridRows_.reset();
  SRowProfiles p;
  plat::Rect content;
  if (!coverage.GetContentBounds(content, true)) return;
  p.Size(content);
  p.inked = coverage.CountPixelsInRect(content, p.emptyColumns, p.emptyRows);
  const int32_t height = content.Height();
  const int32_t h = AverageCellHeight();
  std::vector<plat::Rect> rects;
  rects.reserve(cells_.size());
  for (const CShapesInfo* cell : cells_) rects.push_back(Oriented(cell->bounds, horizontal));
  const std::vector<int32_t> order = ByTop(rects);
  std::vector<int32_t> active;
  size_t next = 0;
  const int32_t left = coverage.GetBounds().left;
  std::vector<int32_t> prefix(static_cast<size_t>(coverage.GetRowBytes()) + 1);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t y = content.top + i;
    while (next < order.size() && rects[static_cast<size_t>(order[next])].top <= y) active.push_back(order[next++]);
    std::erase_if(active, [&](int32_t k) { return rects[static_cast<size_t>(k)].bottom <= y; });
    if (active.empty()) continue;
    const uint8_t* row = coverage.RowAddress(y);
    for (int32_t b = 0; b < coverage.GetRowBytes(); ++b)
      prefix[static_cast<size_t>(b) + 1] = prefix[static_cast<size_t>(b)] + Bits8(row[b]);
    for (int32_t k : active) {
      const plat::Rect& r = rects[static_cast<size_t>(k)];
      if (r.IsEmpty() || r.left >= content.right || r.right <= content.left) continue;
      p.Add(i, CountBitsIn(row, prefix, std::max(r.left, content.left) - left, std::min(r.right, content.right) - left),
            r.Height(), h);
    }
  }
  RowsFromProfiles(p, h);
  AssignCellsToRows(horizontal);
}

// What rows were last found from, kept by the merge between its passes.
struct CShapesList::SRowsOfCells {
  SRowProfiles p;
  std::vector<int64_t> ink;  // covered pixels of each scan line
  int32_t h = 0;
  bool valid = false;
};

void CShapesList::FindRowsOfCells(const plat::Rect& area, bool horizontal) {
  // The cells are read once: they lie apart in memory, and a long page's do not stay in cache.
  std::vector<plat::Rect> rects;
  rects.reserve(cells_.size());
  for (const CShapesInfo* cell : cells_) rects.push_back(cell->bounds);
  std::vector<int32_t> rows;
  if (!FindRowsOfRects(rects, area, horizontal, nullptr, nullptr, rows)) return;
  for (size_t k = 0; k < cells_.size(); ++k) cells_[k]->row = rows[k];
}

bool CShapesList::FindRowsOfRects(const std::vector<plat::Rect>& rects, const plat::Rect& area, bool horizontal,
                                  SRowsOfCells* last, const std::vector<char>* changed, std::vector<int32_t>& rows) {
  // The same profiles as FindRows over MakeCoverage(area), from the rectangles: the coverage
  // of a scan line is the union of the shrunk rectangles on it.
  rows_.RemoveAll();
  gridRows_.reset();
  std::vector<SSpan> shrunk, whole;
  std::vector<int32_t> heights;
  std::vector<std::pair<int32_t, int32_t>> dirty;  // scan lines of the changed cells
  heights.reserve(rects.size());
  plat::Rect content;
  for (size_t k = 0; k < rects.size(); ++k) {
    const plat::Rect& b = rects[k];
    heights.push_back(b.bottom - b.top);
    const plat::Rect r = Oriented(b, horizontal);
    if (r.IsEmpty()) continue;
    whole.push_back({r.top, r.bottom, r.left, r.right});
    if (changed && (*changed)[k]) dirty.emplace_back(r.top, r.bottom);
    plat::Rect c = r;
    if (c.Width() > 1 && c.Height() > 1) c.Inflate(-1, -1);
    c = plat::Intersect(c, area);
    if (c.IsEmpty()) continue;
    shrunk.push_back({c.top, c.bottom, c.left, c.right});
    content = plat::Union(content, c);
  }
  SRowsOfCells own;
  SRowsOfCells& state = last ? *last : own;
  if (content.IsEmpty()) {
    state.valid = false;
    return false;
  }
  const int32_t h = TypicalHeight(heights);
  // With the same typical height and content, a scan line no changed cell is on sums as it did.
  const bool again = changed && state.valid && state.h == h && state.p.content == content;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (again) {
    std::sort(dirty.begin(), dirty.end());
    for (auto [top, bottom] : dirty) {
      top = std::max(top, content.top);
      bottom = std::min(bottom, content.bottom);
      if (top >= bottom) continue;
      if (!ranges.empty() && top <= ranges.back().second)
        ranges.back().second = std::max(ranges.back().second, bottom);
      else
        ranges.emplace_back(top, bottom);
    }
  } else {
    state.p = SRowProfiles{};
    state.p.Size(content);
    state.ink.assign(static_cast<size_t>(content.Height()), 0);
    ranges.emplace_back(content.top, content.bottom);
  }
  SRowProfiles& p = state.p;
  state.h = h;
  state.valid = true;
  // Columns of the content under no rectangle.
  {
    std::vector<std::pair<int32_t, int32_t>> xs;
    for (const SSpan& s : shrunk) xs.emplace_back(s.left, s.right);
    std::sort(xs.begin(), xs.end());
    int64_t covered = 0;
    int32_t end = INT32_MIN;
    for (const auto& [l, r] : xs) {
      if (r <= end) continue;
      covered += r - std::max(l, end);
      end = r;
    }
    p.emptyColumns = static_cast<int32_t>(content.Width() - covered);
  }
  std::erase_if(whole, [&](const SSpan& s) { return s.left >= content.right || s.right <= content.left; });
  // The rectangles that meet each range of scan lines.
  std::vector<std::vector<SSpan>> shrunkOn(ranges.size()), wholeOn(ranges.size());
  const auto distribute = [&](const std::vector<SSpan>& spans, std::vector<std::vector<SSpan>>& on) {
    for (const SSpan& s : spans) {
      auto r = std::upper_bound(ranges.begin(), ranges.end(), s.top,
                                [](int32_t y, const std::pair<int32_t, int32_t>& range) { return y < range.second; });
      for (; r != ranges.end() && r->first < s.bottom; ++r) on[static_cast<size_t>(r - ranges.begin())].push_back(s);
    }
  };
  distribute(shrunk, shrunkOn);
  distribute(whole, wholeOn);
  for (size_t r = 0; r < ranges.size(); ++r) {
    const size_t first = static_cast<size_t>(ranges[r].first - content.top);
    SweepLines(std::move(shrunkOn[r]), std::move(wholeOn[r]), h, ranges[r].first, ranges[r].second,
               {p.full.data() + first, p.low.data() + first, p.crossed.data() + first, state.ink.data() + first});
  }
  p.inked = 0;
  p.emptyRows = 0;
  for (int64_t v : state.ink) {
    p.inked += v;
    p.emptyRows += v == 0;
  }
  RowsFromProfiles(p, h);
  rows = RowsOf(rects, horizontal);
  return true;
}

void CShapesList::RowsFromProfiles(const SRowProfiles& p, int32_t h) {
  const plat::Rect& content = p.content;
  const int32_t height = content.Height();
  const int32_t occupiedWidth = content.Width() - p.emptyColumns;
  const double density = static_cast<double>(p.inked) / (static_cast<double>(height - p.emptyRows) * occupiedWidth);
  const std::vector<int64_t>& full = p.full;
  const std::vector<int64_t>& low = p.low;
  std::vector<int32_t> crossed = p.crossed;
  std::vector<int32_t> ink(static_cast<size_t>(height));
  int32_t mostCrossed = 0;
  for (int32_t i = 0; i < height; ++i) {
    const size_t s = static_cast<size_t>(i);
    const double g = h > 0 ? static_cast<double>(full[s] * h + low[s]) / h : static_cast<double>(full[s]);
    double p = NearestHalfDown(100.0 * g / (occupiedWidth * density));
    p = std::min(p, 100.0);
    ink[s] = p < 5.0 ? 0 : static_cast<int32_t>(p);
    mostCrossed = std::max(mostCrossed, crossed[s]);
  }
  if (mostCrossed > 0) {
    for (int32_t& c : crossed) {
      c = c * 100 / mostCrossed;
      if (c < 20) c = 0;
    }
    for (int32_t j = 1; j + 1 < height; ++j) {
      const size_t s = static_cast<size_t>(j);
      ink[s] = static_cast<int32_t>(NearestHalfDown((ink[s - 1] + 2.0 * ink[s] + ink[s + 1]) / 4.0));
    }
    for (int32_t i = 0; i < height; ++i) {
      const size_t s = static_cast<size_t>(i);
      const auto v = static_cast<int32_t>(NearestHalfDown(std::sqrt(static_cast<double>(crossed[s]) * ink[s])));
      ink[s] = v < 20 ? 0 : v;
    }
    std::vector<int32_t> bounds;
    for (int32_t i = 0; i < height;) {
      if (ink[static_cast<size_t>(i)] == 0) {
        ++i;
        continue;
      }
      int32_t end = i;
      while (end < height && ink[static_cast<size_t>(end)] != 0) ++end;
      bounds.push_back(i + content.top);
      bounds.push_back(end + content.top);
      i = end;
    }
    // Rows much lower than a neighbour, and closer to it than their own height, join it.
    const auto rowHeight = [&](size_t k) { return bounds[2 * k + 1] - bounds[2 * k]; };
    size_t k = 0;
    while (2 * k + 1 < bounds.size()) {
      const size_t pairs = bounds.size() / 2;
      const int32_t K = rowHeight(k);
      bool toNext = false, toPrevious = false;
      int32_t L = 0, N = 0;
      if (k + 1 < pairs) {
        const int32_t M = rowHeight(k + 1);
        L = bounds[2 * k + 2] - bounds[2 * k + 1];
        toNext = K < M / 2 && L < M / 2 && L < K;
      }
      if (k > 0) {
        const int32_t O = rowHeight(k - 1);
        N = bounds[2 * k] - bounds[2 * k - 1];
        toPrevious = K < O / 2 && N < O / 2 && N < K;
      }
      if (toNext && toPrevious) {
        toNext = L < N;
        toPrevious = !toNext;
      }
      if (toNext) {
        bounds.erase(bounds.begin() + static_cast<ptrdiff_t>(2 * k + 1), bounds.begin() + static_cast<ptrdiff_t>(2 * k + 3));
        k = k > 0 ? k - 1 : 0;
      } else if (toPrevious) {
        bounds.erase(bounds.begin() + static_cast<ptrdiff_t>(2 * k - 1), bounds.begin() + static_cast<ptrdiff_t>(2 * k + 1));
        k = k >= 2 ? k - 2 : 0;
      } else {
        ++k;
      }
    }
    for (int32_t b : bounds) rows_.Insert(b);
  }
}

void CShapesList::AssignCellsToRows(bool horizontal) {
  // A row of a turned or bowed grid drifts further than the gap between two rows: the row
  // bounds' straight ranges would put one row's cells into the next.
  if (const SGridRows* grid = GridRows(); grid && horizontal) {
    for (CShapesInfo* cell : cells_) cell->row = grid->RowOf(cell->bounds);
    return;
  }
  std::vector<plat::Rect> rects;
  rects.reserve(cells_.size());
  for (const CShapesInfo* cell : cells_) rects.push_back(cell->bounds);
  const std::vector<int32_t> rows = RowsOf(rects, horizontal);
  for (size_t k = 0; k < cells_.size(); ++k) cells_[k]->row = rows[k];
}

std::vector<int32_t> CShapesList::RowsOf(const std::vector<plat::Rect>& rects, bool horizontal) const {
  std::vector<int32_t> rows(rects.size(), -1);
  const std::vector<int32_t>& b = rows_.Items();
  const int32_t pairs = rows_.GetRowCount();
  if (pairs == 0) return rows;
  const auto takes = [&](int32_t r, int32_t cs, int32_t ce) {
    const int32_t rs = b[static_cast<size_t>(2 * r)], re = b[static_cast<size_t>(2 * r + 1)];
    const int64_t g = std::min<int64_t>(ce, int64_t{re} + 1) - std::max(rs, cs);
    if (g <= 0) return false;
    return (cs >= rs && int64_t{re} + 1 >= ce) || g >= (int64_t{re} + 1 - rs + 1) / 2 ||
           g >= (int64_t{ce} - cs + 1) / 2;
  };
  // Bounds in order (as rows are found) let each cell look only at the rows it overlaps;
  // bounds loaded in any other order are searched whole.
  const bool ordered = std::is_sorted(b.begin(), b.begin() + 2 * pairs);
  std::vector<int32_t> starts, ends;
  if (ordered) {
    for (int32_t r = 0; r < pairs; ++r) {
      starts.push_back(b[static_cast<size_t>(2 * r)]);
      ends.push_back(b[static_cast<size_t>(2 * r + 1)]);
    }
  }
  for (size_t k = 0; k < rects.size(); ++k) {
    const plat::Rect o = Oriented(rects[k], horizontal);
    const int32_t cs = o.top, ce = o.bottom;
    int32_t first = 0, last = pairs;
    if (ordered) {
      // Overlap needs rs < ce and re + 1 > cs.
      last = static_cast<int32_t>(std::lower_bound(starts.begin(), starts.end(), ce) - starts.begin());
      first = static_cast<int32_t>(std::lower_bound(ends.begin(), ends.end(), cs) - ends.begin());
    }
    for (int32_t r = last - 1; r >= first; --r) {
      if (takes(r, cs, ce)) {
        rows[k] = r;
        break;
      }
    }
  }
  return rows;
}

void CShapesList::SetBaselinesToBottoms() {
  for (int32_t k : TargetCells()) {
    CShapesInfo* cell = cells_[static_cast<size_t>(k - 1)];
    cell->baseline = cell->bounds.bottom;
  }
  Touch();
}

namespace {

// The baseline of the cells a row takes, and the cells themselves.
struct SRowTake {
  std::vector<int32_t> taken;  // 0-based positions
  double baseline = 0.0;
};

SRowTake TakeRow(const std::vector<CShapesInfo*>& cells, const std::vector<int32_t>& candidates, int32_t top,
                 int32_t end, const CPixMap& image) {
  SRowTake result;
  plat::Rect mask;
  for (int32_t k : candidates) {
    const CShapesInfo& cell = *cells[static_cast<size_t>(k)];
    const plat::Rect& c = cell.bounds;
    if (!(end >= c.top && c.bottom >= top)) continue;
    if (std::min(c.bottom, end) - std::max(c.top, top) <= (c.bottom - c.top) / 3) continue;
    plat::Rect part{c.left, std::max(c.top, top), c.right, std::min(c.bottom, end)};
    if (part.IsEmpty() || !image.GetContentBounds(part, false)) continue;
    mask = plat::Union(mask, part);
    result.taken.push_back(k);
  }
  if (result.taken.empty()) return result;
  plat::Rect grown = mask;
  grown.Inflate(1, 1);
  CPixMap pixels(grown, 1);
  for (int32_t k : result.taken) {
    const CShapesInfo& cell = *cells[static_cast<size_t>(k)];
    const plat::Rect r = plat::Intersect(cell.bounds, grown);
    const CPixMap* own = cell.image && cell.image->HasPixels() ? cell.image.get() : nullptr;
    for (int32_t y = r.top; y < r.bottom; ++y) OrSpan(pixels, image, own, y, r.left, r.right);
  }
  result.baseline = pixels.FindBaseline(mask.left, mask.top, mask.right, mask.bottom);
  return result;
}

}  // namespace

void CShapesList::SetRowBaseline(int32_t r, int32_t top, int32_t end, bool selectedOnly, const CPixMap& image) {
  std::vector<int32_t> all(cells_.size());
  std::iota(all.begin(), all.end(), 0);
  std::unique_ptr<CPixMap> mono;
  const CPixMap* work = &image;
  if (image.GetDepth() != 1) {
    mono = image.MakeMask(1);
    work = mono.get();
  }
  const SRowTake take = TakeRow(cells_, all, top, end, *work);
  for (int32_t k : take.taken) {
    CShapesInfo* cell = cells_[static_cast<size_t>(k)];
    cell->row = r;
    if (!selectedOnly || IsSelected(k + 1)) cell->baseline = take.baseline;
  }
  Touch();
}

void CShapesList::FindRowBaselines(const CPixMap& image) {
  for (CShapesInfo* cell : cells_) cell->row = -1;
  std::unique_ptr<CPixMap> mono;
  const CPixMap* work = &image;
  if (image.GetDepth() != 1) {
    mono = image.MakeMask(1);
    work = mono.get();
  }
  const bool selectedOnly = HasSelection();
  const std::vector<int32_t>& b = rows_.Items();
  const int32_t pairs = rows_.GetRowCount();
  const bool ordered = std::is_sorted(b.begin(), b.begin() + 2 * pairs);
  std::vector<plat::Rect> rects;
  for (const CShapesInfo* cell : cells_) rects.push_back(cell->bounds);
  const std::vector<int32_t> order = ByTop(rects);
  std::vector<int32_t> active, all;
  if (!ordered) {
    all.resize(cells_.size());
    std::iota(all.begin(), all.end(), 0);
  }
  size_t next = 0;
  for (int32_t r = 0; r < pairs; ++r) {
    const int32_t top = b[static_cast<size_t>(2 * r)];
    // Bounds read from a file may lie anywhere; past the last row they all act alike.
    const auto end = static_cast<int32_t>(std::min<int64_t>(int64_t{b[static_cast<size_t>(2 * r + 1)]} + 1, INT32_MAX));
    if (ordered) {
      // A row meets the cells with top <= end and bottom >= top; both ends only grow.
      while (next < order.size() && rects[static_cast<size_t>(order[next])].top <= end) active.push_back(order[next++]);
      std::erase_if(active, [&](int32_t k) { return rects[static_cast<size_t>(k)].bottom < top; });
    }
    const SRowTake take = TakeRow(cells_, ordered ? active : all, top, end, *work);
    for (int32_t k : take.taken) {
      CShapesInfo* cell = cells_[static_cast<size_t>(k)];
      cell->row = r;
      if (!selectedOnly || IsSelected(k + 1)) cell->baseline = take.baseline;
    }
  }
  Touch();
}

void CShapesList::SortCells(const CPixMap* image, bool horizontal) {
  if (image && !(horizontal && GridRows())) {
    // Vertical order works on the coverage transposed, the coverage of the exchanged cells.
    FindRowsOfCells(Oriented(image->GetBounds(), horizontal), horizontal);
  } else {
    AssignCellsToRows(horizontal);
  }
  if (cells_.size() > 1) {
    // The reading order: by row (no row first), then across (cells without a row by their
    // centre down the page first); equal records keep the list's order.
    // The row is kept in the key: the comparisons would otherwise reach into every cell.
    struct SYMBOLPOSINFO {
      CShapesInfo* cell;
      int32_t row, cx, cy;
      bool selected;
    };
    std::vector<SYMBOLPOSINFO> keys;
    keys.reserve(cells_.size());
    for (int32_t i = 1; i <= GetCount(); ++i) {
      CShapesInfo* cell = cells_[static_cast<size_t>(i - 1)];
      keys.push_back({cell, cell->row, (cell->bounds.left + cell->bounds.right) / 2, (cell->bounds.top + cell->bounds.bottom) / 2,
                      IsSelected(i)});
    }
    std::stable_sort(keys.begin(), keys.end(), [horizontal](const SYMBOLPOSINFO& a, const SYMBOLPOSINFO& b) {
      if (a.row != b.row) return a.row < b.row;
      const int32_t across = horizontal ? a.cx : a.cy, acrossB = horizontal ? b.cx : b.cy;
      if (a.row == -1) {
        const int32_t down = horizontal ? a.cy : a.cx, downB = horizontal ? b.cy : b.cx;
        if (down != downB) return down < downB;
      }
      return across < acrossB;
    });
    ExtractCells(GetCount(), 1);
    for (const SYMBOLPOSINFO& k : keys) {
      cells_.push_back(k.cell);
      FitSelection();
      selection_.SetBit(GetCount(), k.selected);
    }
  }
  Touch();
}

void CShapesList::MergeOverlappingCells(const CPixMap* image) {
  MergeOverlappingCells(image, SSeparationOptions::FromSettings());
}

bool CShapesList::MergeOverlappingCells(const CPixMap* image, const SSeparationOptions& o) {
  const bool intersections = o.MergeCells && o.IntersectionArea < 100;
  const bool underlay = o.MergeUnderlaying && o.UnderlayingArea < 100;
  mergeWork_ = {};
  if ((!intersections && !underlay) || !image) return false;
  // After the first pass only the cells that took others in can meet anew: two cells that
  // were both left alone met no test then, and meet none now unless their rows moved. So a
  // pass looks at the changed cells alone (and the rows at their scan lines alone), and a
  // page whose merges make new overlaps costs little more than one that merges once.
  SRowsOfCells rowsState;
  std::vector<char> changed;
  std::vector<int32_t> lastRows;
  // The rectangles and rows are read from the cells once and follow the merges: the cells lie
  // apart in memory, and reading them in every pass and in the sorts' comparisons made a long
  // page cost more per cell than a short one. The rows go into the cells at the end.
  std::vector<plat::Rect> rects;
  std::vector<int32_t> rowOf;
  rects.reserve(cells_.size());
  rowOf.reserve(cells_.size());
  for (const CShapesInfo* cell : cells_) {
    rects.push_back(cell->bounds);
    rowOf.push_back(cell->row);
  }
  for (bool first = true;; first = false) {
    ++mergeWork_.passes;
    std::vector<int32_t> found;
    if (FindRowsOfRects(rects, image->GetBounds(), true, &rowsState, first ? nullptr : &changed, found))
      rowOf = std::move(found);
    const int32_t n = GetCount();
    std::vector<INTERSECTINGCELLPAIR> pairs;
    std::vector<char> marked(static_cast<size_t>(n), 0);
    std::vector<int32_t> heights;
    heights.reserve(static_cast<size_t>(n));
    for (const plat::Rect& r : rects) heights.push_back(r.bottom - r.top);
    const auto rect = [&](int32_t k) -> const plat::Rect& { return rects[static_cast<size_t>(k)]; };
    // Pairs are tested as written, but only among cells that can meet: members of one group
    // (a band of the page, or a row), as neighbours by left edge or, when only the changed
    // cells need looking at, each changed one against the others. They are then taken in the
    // order a scan of all pairs would find them.
    const auto pairsIn = [&](std::vector<std::vector<int32_t>>& groups, bool changedOnly, const auto& meet) {
      std::vector<INTERSECTINGCELLPAIR> found;
      for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<int32_t>& members = groups[g];
        const auto test = [&](int32_t a, int32_t c) {
          ++mergeWork_.tests;
          if (meet(g, rect(a), rect(c))) found.push_back({std::min(a, c), std::max(a, c)});
        };
        if (changedOnly) {
          for (int32_t a : members)
            if (changed[static_cast<size_t>(a)])
              for (int32_t c : members)
                if (c != a && (!changed[static_cast<size_t>(c)] || a < c)) test(a, c);
          continue;
        }
        std::stable_sort(members.begin(), members.end(), [&](int32_t a, int32_t b) { return rect(a).left < rect(b).left; });
        for (size_t p = 0; p < members.size(); ++p)
          for (size_t q = p + 1; q < members.size() && rect(members[q]).left <= rect(members[p]).right; ++q)
            test(members[p], members[q]);
      }
      std::sort(found.begin(), found.end());
      return found;
    };
    if (intersections) {
      int64_t top = INT64_MAX, bottom = INT64_MIN;
      for (int32_t k = 0; k < n; ++k) {
        if (rect(k).IsEmpty()) continue;
        top = std::min<int64_t>(top, rect(k).top);
        bottom = std::max<int64_t>(bottom, rect(k).bottom);
      }
      const int64_t band = std::max(16, 2 * TypicalHeight(heights));
      const int64_t count = top <= bottom ? (bottom - top + band - 1) / band : 0;
      std::vector<std::vector<int32_t>> bands(static_cast<size_t>(count));
      const auto bandOf = [&](int64_t y) { return static_cast<size_t>((y - top) / band); };
      for (int32_t k = 0; k < n; ++k)
        if (!rect(k).IsEmpty())
          for (size_t b = bandOf(rect(k).top); b <= bandOf(rect(k).bottom - 1); ++b) bands[b].push_back(k);
      // A pair is taken in the band of the lower of its two tops, so once.
      pairs = pairsIn(bands, !first, [&](size_t b, const plat::Rect& a, const plat::Rect& c) {
        if (bandOf(std::max(a.top, c.top)) != b) return false;
        const plat::Rect i = plat::Intersect(a, c);
        if (i.IsEmpty()) return false;
        const int64_t m = std::min(int64_t{a.Height()} * a.Width(), int64_t{c.Height()} * c.Width());
        return int64_t{i.Height()} * i.Width() * 100 / m >= o.IntersectionArea;
      });
      for (const auto& [k, l] : pairs) marked[static_cast<size_t>(k)] = marked[static_cast<size_t>(l)] = 1;
    }
    if (underlay) {
      std::vector<std::vector<int32_t>> byRow(static_cast<size_t>(std::max(rows_.GetRowCount(), 0)));
      for (int32_t k = 0; k < n; ++k) {
        const int32_t row = rowOf[static_cast<size_t>(k)];
        if (row >= 0 && row < static_cast<int32_t>(byRow.size()) && !marked[static_cast<size_t>(k)] &&
            rect(k).right > rect(k).left)
          byRow[static_cast<size_t>(row)].push_back(k);
      }
      const std::vector<INTERSECTINGCELLPAIR> stacked =
          pairsIn(byRow, !first && rows_.Items() == lastRows, [&](size_t, const plat::Rect& a, const plat::Rect& c) {
            if (!(c.right >= a.left && a.right >= c.left)) return false;
            const int64_t overlap = int64_t{std::min(a.right, c.right)} - std::max(a.left, c.left);
            const int64_t narrower = std::min(a.right - a.left, c.right - c.left);
            return overlap * 100 / narrower >= o.UnderlayingArea;
          });
      pairs.insert(pairs.end(), stacked.begin(), stacked.end());
    }
    if (pairs.empty()) {
      for (size_t k = 0; k < cells_.size(); ++k) cells_[k]->row = rowOf[k];
      return true;
    }
    // Each merge is MergeCells (a, b) on the list as the merges before it left it: the cell
    // further down the list goes into the one above it, and a later pair naming it names the
    // cell it went into. Positions keep the cells' order, so the cells are followed by their
    // first index (a union by the lower index); renumbering the pairs left after each merge
    // made a page of specks take seconds.
    std::vector<int32_t> into(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) into[static_cast<size_t>(k)] = k;
    mergeWork_.pairs += static_cast<int64_t>(pairs.size());
    const auto cellOf = [&](int32_t k) {
      ++mergeWork_.steps;
      while (into[static_cast<size_t>(k)] != k) {
        ++mergeWork_.steps;
        into[static_cast<size_t>(k)] = into[static_cast<size_t>(into[static_cast<size_t>(k)])];
        k = into[static_cast<size_t>(k)];
      }
      return k;
    };
    std::vector<char> removed(static_cast<size_t>(n), 0), grew(static_cast<size_t>(n), 0);
    for (const auto& [first, second] : pairs) {
      const int32_t x = cellOf(first), y = cellOf(second);
      if (x == y) continue;
      const int32_t keep = std::min(x, y), gone = std::max(x, y);
      cells_[static_cast<size_t>(keep)]->Unite(*cells_[static_cast<size_t>(gone)]);
      rects[static_cast<size_t>(keep)] = cells_[static_cast<size_t>(keep)]->bounds;
      removed[static_cast<size_t>(gone)] = 1;
      grew[static_cast<size_t>(keep)] = 1;
      into[static_cast<size_t>(gone)] = keep;
    }
    changed.clear();
    size_t kept = 0;
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
      if (removed[k]) continue;
      changed.push_back(grew[k]);
      rects[kept] = rects[k];
      rowOf[kept++] = rowOf[k];
    }
    rects.resize(kept);
    rowOf.resize(kept);
    lastRows = rows_.Items();
    RemoveMarkedCells(removed);
  }
}

void CShapesList::RemoveMarkedCells(const std::vector<char>& removed) {
  // As RemoveCells for each of them in turn: the selection and the active cell follow the
  // cells that stay, the marked cell is cleared.
  const int32_t n = GetCount();
  const CBitArray old = selection_;
  const bool anySelected = HasSelection();
  std::vector<CShapesInfo*> kept;
  kept.reserve(cells_.size());
  int32_t active = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (removed[static_cast<size_t>(k)]) {
      FreeCell(cells_[static_cast<size_t>(k)]);
      continue;
    }
    kept.push_back(cells_[static_cast<size_t>(k)]);
    if (activeCell == k + 1) active = static_cast<int32_t>(kept.size());
  }
  cells_ = std::move(kept);
  if (anySelected) {
    selection_.ClearAll();
    int32_t j = 0;
    for (int32_t k = 0; k < n; ++k) {
      if (removed[static_cast<size_t>(k)]) continue;
      ++j;
      if (old.GetBit(k + 1)) selection_.SetBit(j, true);
    }
  }
  activeCell = active;
  markedCell = 0;
  Touch();
}

void CShapesList::FinishSeparation(const CPixMap* image, bool mergeAllowed, bool baselinesSet) {
  FinishSeparation(image, mergeAllowed, baselinesSet, SSeparationOptions::FromSettings());
}

void CShapesList::FinishSeparation(const CPixMap* image, bool mergeAllowed, bool baselinesSet,
                                   const SSeparationOptions& o, bool rowsSet) {
  if (cells_.empty()) return;
  // The last pass of the merge found the rows of the cells as they stay; the sort would find
  // them again.
  const bool rowsFound = rowsSet || (mergeAllowed && o.SmartSplit && MergeOverlappingCells(image, o));
  SortCells(rowsFound ? nullptr : image, true);
  if (!baselinesSet) {
    if (o.CreateBaselines && image)
      FindRowBaselines(*image);
    else
      SetBaselinesToBottoms();
  }
  const double em = std::trunc(EstimateEmSize(false));
  for (CShapesInfo* cell : cells_) cell->scale = em;
  Touch();
}

void CShapesList::RebuildRowsAndBaselines(const CPixMap& image) {
  if (cells_.empty()) return;
  // The rows found again from where the cells lie would merge a turned grid's rows, and every
  // pixel of a row measured would put baselines on what is printed inside the boxes.
  if (GridRows()) {
    SortCells(nullptr, true);
    FindGridBaselinesAgain(image, *this);
    Touch();
    return;
  }
  std::unique_ptr<CPixMap> mono;
  const CPixMap* work = &image;
  if (image.GetDepth() != 1) {
    mono = std::make_unique<CPixMap>(image.GetBounds(), 1);
    SColorThreshold settings;
    settings.Threshold = threshold;
    settings.ThrMode = thresholdMode;
    settings.ThrColor = static_cast<uint32_t>(thresholdColor);
    image.ConvertInto(*mono, settings);
    if (inverted) mono->Invert();
    work = mono.get();
  }
  SortCells(work, true);
  FindRowBaselines(*work);
}

void CShapesList::AdjustBaselinesToOutline(const COutlineContour& outline, double resolution) {
  // The baseline B of the cells over U moved to the mean height of the outline's points near
  // it, measured at s pixels to the em.
  const auto adjusted = [&](const plat::Rect& u, double s, double b) {
    if (s <= 0.0 || u.IsEmpty()) return b;
    const SPixelBox box{u.left, u.top, u.right, u.bottom};
    if (auto part = outline.ExtractInRect(resolution, box, s, u.left, static_cast<int32_t>(b), false, 1000.0))
      b += part->AverageY(s);
    return b;
  };
  for (int32_t r = 0; r < rows_.GetRowCount(); ++r) {
    std::vector<CShapesInfo*> row;
    plat::Rect u;
    double scales = 0.0;
    for (CShapesInfo* cell : cells_) {
      if (cell->row != r) continue;
      row.push_back(cell);
      u = plat::Union(u, cell->bounds);
      scales += cell->scale;
    }
    if (row.empty() || u.IsEmpty()) continue;
    const double s = scales / static_cast<double>(row.size());
    // A row that leans gave each cell its own baseline: one for the row would lift the cells
    // at its low end off their letters.
    const bool one = std::all_of(row.begin(), row.end(), [&](const CShapesInfo* cell) {
      return std::trunc(cell->baseline) == std::trunc(row.back()->baseline);
    });
    if (one) {
      const double b = adjusted(u, s, std::trunc(row.back()->baseline));
      for (CShapesInfo* cell : row) cell->baseline = b;
    } else {
      for (CShapesInfo* cell : row) cell->baseline = adjusted(cell->bounds, s, std::trunc(cell->baseline));
    }
  }
  Touch();
}
