// Finishing a separation: merging the pieces of one glyph, rows and reading order, baselines
// and one em size.
//
// Rows are found from per-scan-line sums over the cells a line crosses, and baselines from
// the cells a row takes. Both are swept: cells sorted by their top enter a scan line's active
// set and leave it below their bottom, so a page costs its cells' heights, not rows x cells.

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "foundation/numbers.h"
#include "imagedoc/shapes_list.h"
#include "outlineview/outline_contour.h"
#include "pixmap/pix_map.h"
#include "pixmap/threshold.h"

namespace {

// A cell's rectangle, with x and y exchanged for vertical order.
plat::Rect Oriented(const plat::Rect& r, bool horizontal) {
  // The exchange is its own inverse: {10, 20, 30, 60} becomes {20, 10, 60, 30}, and a second pass
  // gives the first rectangle back.
  return horizontal ? r : plat::Rect{r.top, r.left, r.bottom, r.right};
}

// Eight pixels of a 1-bit image from absolute column x on (the first in the high bit); pixels
// outside the image read as clear.
uint8_t Get8(const CPixMap& image, int32_t y, int32_t x) {
  const plat::Rect& b = image.GetBounds();
  if (y < b.top || y >= b.bottom) return 0;
  const int64_t rel = int64_t{x} - b.left;
  const int64_t width = b.right - b.left;
  if (rel >= width || rel + 8 <= 0) return 0;
  const uint8_t* row = image.RowAddress(y);
  const int64_t rowBytes = image.GetRowBytes();
  // Division rounds towards minus infinity, so a window that begins left of the image still gets a
  // shift from 0 to 7: rel -3 gives byte -1 and shift 5. Plain division would give byte 0 and a
  // negative shift.
  const int64_t byte = rel >= 0 ? rel / 8 : -((-rel + 7) / 8);
  const int shift = static_cast<int>(rel - byte * 8);
  const uint32_t hi = byte >= 0 && byte < rowBytes ? row[byte] : 0;
  const uint32_t lo = byte + 1 >= 0 && byte + 1 < rowBytes ? row[byte + 1] : 0;
  // The window can straddle two bytes, so both are joined into 16 bits, shifted up, and the upper
  // byte of the pair is kept.
  uint32_t v = ((hi << 8 | lo) << shift) >> 8 & 0xff;
  // Clears window pixels that fall outside the image, padding bits at the row's end included. With
  // width 10 and rel 5 only 5 pixels are valid, so the mask is 0xff << 3; with rel -3 the first 3
  // are dropped by 0xff >> 3.
  const int64_t lowInvalid = std::max<int64_t>(0, -rel);
  const int64_t highValid = std::min<int64_t>(8, width - rel);
  v &= (0xffu >> lowInvalid) & (0xffu << (8 - highValid));
  return static_cast<uint8_t>(v);
}

// Ors the source's pixels of row y, columns [x0, x1), into the destination, gated by the mask
// when one is given. All three are 1-bit images.
void OrSpan(CPixMap& dest, const CPixMap& source, const CPixMap* mask, int32_t y, int32_t x0, int32_t x1) {
  // Only reads are bounds-checked, in Get8. The caller must keep y and [x0, x1) within the
  // destination.
  uint8_t* d = dest.RowAddress(y);
  const int32_t left = dest.GetBounds().left;
  for (int32_t x = x0; x < x1;) {
    const int32_t rel = x - left;
    const int32_t bit = rel & 7;
    const int32_t n = std::min(8 - bit, x1 - x);
    // Reading starts at the destination's byte boundary, not at x, so the eight pixels line up
    // with the destination byte even when the images have different left edges. The mask m then
    // keeps just the n pixels wanted: a span from rel 5 to 20 goes in pieces of 3, 8 and 4.
    uint32_t v = Get8(source, y, x - bit);
    if (mask) v &= Get8(*mask, y, x - bit);
    const uint32_t m = (0xffu >> bit) & (0xffu << (8 - bit - n));
    d[rel >> 3] = static_cast<uint8_t>(d[rel >> 3] | (v & m));
    x += n;
  }
}

// Set pixels of a packed row over bit columns [x0, x1), with whole bytes counted through a
// byte prefix table.
int32_t CountBitsIn(const uint8_t* row, const std::vector<int32_t>& prefix, int32_t x0, int32_t x1) {
  // prefix[k] holds the set bits in the bytes before k. For [5, 20) the first byte is masked with
  // 0x07, the last with 0xf0, and prefix[2] - prefix[1] adds the byte between, at most 3 + 8 + 4 =
  // 15 pixels.
  if (x0 >= x1) return 0;
  const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint32_t m0 = 0xffu >> (x0 & 7);
  const uint32_t m1 = (0xffu << (7 - ((x1 - 1) & 7))) & 0xffu;
  if (b0 == b1) return std::popcount(row[b0] & m0 & m1);
  return std::popcount(row[b0] & m0) + (prefix[static_cast<size_t>(b1)] - prefix[static_cast<size_t>(b0) + 1]) +
         std::popcount(row[b1] & m1);
}

// Cells ordered by their top, for sweeps down the scan lines.
std::vector<int32_t> ByTop(const std::vector<plat::Rect>& rects) {
  std::vector<int32_t> order(rects.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so cells with equal tops stay in list order and the sweep gives the same result on
  // each run.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return rects[static_cast<size_t>(a)].top < rects[static_cast<size_t>(b)].top; });
  return order;
}

}  // namespace

std::unique_ptr<CPixMap> CShapesList::MakeCoverageImage(const plat::Rect& rect) const {
  return MakeCoverage(rect, true);
}

// Paints the cells' rectangles, not their ink. For vertical order the caller must pass a rectangle
// already exchanged, since the cells are exchanged before they are clipped to it.
std::unique_ptr<CPixMap> CShapesList::MakeCoverage(const plat::Rect& rect, bool horizontal) const {
  auto coverage = std::make_unique<CPixMap>(rect, 1);
  if (!coverage->HasPixels()) return coverage;
  for (const CShapesInfo* cell : cells_) {
    plat::Rect r = Oriented(cell->bounds, horizontal);
    if (r.IsEmpty()) continue;
    // Shrinking by a pixel on each side keeps a gap between cells that touch, so neighbouring rows
    // don't run together. A cell over columns 0 to 9 paints 1 to 8. Cells one pixel wide or high
    // are left whole, or they would vanish.
    if (r.Width() > 1 && r.Height() > 1) r.Inflate(-1, -1);
    r = plat::Intersect(r, rect);
    for (int32_t y = r.top; y < r.bottom; ++y) coverage->FillRowSpan(r.left, r.right - 1, y, 1);
  }
  return coverage;
}

// A mean with outliers left out: a second pass averages only heights from half to one and a half
// times the first mean. Heights 10, 10, 10 and 50 have mean 20, so 50 is dropped and the result is
// 10. Zero means no cell counted; a smaller average than 1 is raised to 1 to keep the two cases
// apart.
int32_t CShapesList::AverageCellHeight() const {
  if (cells_.empty()) return 0;
  double sum = 0.0;
  for (const CShapesInfo* cell : cells_) sum += cell->bounds.bottom - cell->bounds.top;
  const double m = sum / static_cast<double>(cells_.size());
  double inRange = 0.0;
  int32_t n = 0;
  for (const CShapesInfo* cell : cells_) {
    const int32_t h = cell->bounds.bottom - cell->bounds.top;
    if (h >= 0.5 * m && h <= 1.5 * m) {
      inRange += h;
      ++n;
    }
  }
  if (n == 0) return 0;
  const auto h = static_cast<int32_t>(inRange / n);
  return h == 0 ? 1 : h;
}

// Builds a profile of ink per scan line, smooths it, combines it with the number of cells crossed,
// and takes its non-zero runs as rows. Small runs then join a close neighbour, and the cells are
// assigned to what remains. With horizontal false the coverage must come from exchanged cells, and
// scan lines then stand for columns of the page.
void CShapesList::FindRows(const CPixMap& coverage, bool horizontal) {
  rows_.RemoveAll();
  plat::Rect content;
  if (!coverage.GetContentBounds(content, true)) return;
  int32_t emptyColumns = 0, emptyRows = 0;
  const int32_t inked = coverage.CountPixelsInRect(content, emptyColumns, emptyRows);
  const int32_t height = content.Height();
  const int32_t occupiedWidth = content.Width() - emptyColumns;
  // Density times occupiedWidth is the mean ink of a non-empty line, which is what the lines are
  // measured against below. Content that isn't empty has at least one occupied row and column, so
  // neither divisor is zero.
  const double density = inked / (static_cast<double>(height - emptyRows) * occupiedWidth);
  const int32_t h = AverageCellHeight();

  // Per scan line: counts of cells at full weight (U), counts times heights of the cells
  // lower than h (S, weighed by 1 / h below), and the cells crossed.
  std::vector<int64_t> full(static_cast<size_t>(height)), low(static_cast<size_t>(height));
  std::vector<int32_t> crossed(static_cast<size_t>(height));
  std::vector<plat::Rect> rects;
  rects.reserve(cells_.size());
  for (const CShapesInfo* cell : cells_) rects.push_back(Oriented(cell->bounds, horizontal));
  const std::vector<int32_t> order = ByTop(rects);
  std::vector<int32_t> active;
  size_t next = 0;
  const int32_t left = coverage.GetBounds().left;
  // One entry more than the row has bytes; entry 0 stays zero as the base of the running sum.
  std::vector<int32_t> prefix(static_cast<size_t>(coverage.GetRowBytes()) + 1);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t y = content.top + i;
    while (next < order.size() && rects[static_cast<size_t>(order[next])].top <= y) active.push_back(order[next++]);
    // Bottoms are exclusive, so a cell leaves on the line equal to its bottom. This must come
    // before the test for an empty set, which skips the row's prefix sums.
    std::erase_if(active, [&](int32_t k) { return rects[static_cast<size_t>(k)].bottom <= y; });
    if (active.empty()) continue;
    const uint8_t* row = coverage.RowAddress(y);
    for (int32_t b = 0; b < coverage.GetRowBytes(); ++b)
      prefix[static_cast<size_t>(b) + 1] = prefix[static_cast<size_t>(b)] + std::popcount(row[b]);
    for (int32_t k : active) {
      const plat::Rect& r = rects[static_cast<size_t>(k)];
      if (r.IsEmpty() || r.left >= content.right || r.right <= content.left) continue;
      // The row's bits start at the coverage's left edge, hence the subtraction. Counting goes
      // cell by cell, so a pixel under two overlapping cells counts twice.
      const int32_t count = CountBitsIn(row, prefix, std::max(r.left, content.left) - left,
                                        std::min(r.right, content.right) - left);
      const int32_t cellHeight = r.bottom - r.top;
      // Low cells such as dots weigh in proportion to their height, so they hardly form rows of
      // their own. With h = 20, a cell 5 high with 8 pixels on the line adds 40 here, and 40 / 20
      // = 2 after the division. The sums stay whole numbers until then.
      if (h > 0 && cellHeight < h)
        low[static_cast<size_t>(i)] += int64_t{count} * cellHeight;
      else
        full[static_cast<size_t>(i)] += count;
      ++crossed[static_cast<size_t>(i)];
    }
  }

  std::vector<int32_t> ink(static_cast<size_t>(height));
  int32_t mostCrossed = 0;
  for (int32_t i = 0; i < height; ++i) {
    const size_t s = static_cast<size_t>(i);
    const double g = h > 0 ? static_cast<double>(full[s] * h + low[s]) / h : static_cast<double>(full[s]);
    // Ink as a percentage of the mean line, capped at 100 so that dense lines don't dominate. With
    // 200 pixels on 10 non-empty lines the mean is 20: a line of 12 gives 60, and one of 30 gives
    // 100. Values under 5 count as blank.
    double p = NearestHalfDown(100.0 * g / (occupiedWidth * density));
    p = std::min(p, 100.0);
    ink[s] = p < 5.0 ? 0 : static_cast<int32_t>(p);
    mostCrossed = std::max(mostCrossed, crossed[s]);
  }
  if (mostCrossed > 0) {
    for (int32_t& c : crossed) {
      // Crossings become a percentage of the busiest line's. If that line crosses 30 cells, one
      // crossing 5 gives 16 and is cleared, while one crossing 6 gives 20 and stays.
      c = c * 100 / mostCrossed;
      if (c < 20) c = 0;
    }
    // Smooths in place from the top, so ink[s - 1] is already smoothed and ink spreads downwards:
    // 0, 80, 0, 0 becomes 0, 40, 10, 0. A separate output buffer or another direction would move
    // the row bounds. The first and last lines keep their values.
    for (int32_t j = 1; j + 1 < height; ++j) {
      const size_t s = static_cast<size_t>(j);
      ink[s] = static_cast<int32_t>(NearestHalfDown((ink[s - 1] + 2.0 * ink[s] + ink[s + 1]) / 4.0));
    }
    for (int32_t i = 0; i < height; ++i) {
      const size_t s = static_cast<size_t>(i);
      // The geometric mean needs both measures: a line with either at zero is a gap, whatever
      // smoothing spread into it. Crossings 25 with ink 16 give 20 and stay; with ink 9 they give
      // 15 and break the row.
      const auto v = static_cast<int32_t>(NearestHalfDown(std::sqrt(static_cast<double>(crossed[s]) * ink[s])));
      ink[s] = v < 20 ? 0 : v;
    }
    // Flat list of start and end pairs in rising order, ends exclusive: row k is at 2k and 2k + 1.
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
        // The row must be under half the neighbour's height, and the gap both under half that
        // height and under the row's own. A row 100 to 106 before one at 109 to 139 has height 6
        // and gap 3, so they join as 100 to 139.
        toNext = K < M / 2 && L < M / 2 && L < K;
      }
      if (k > 0) {
        const int32_t O = rowHeight(k - 1);
        N = bounds[2 * k] - bounds[2 * k - 1];
        toPrevious = K < O / 2 && N < O / 2 && N < K;
      }
      if (toNext && toPrevious) {
        // When both neighbours qualify the nearer one wins, and equal gaps go to the previous row.
        toNext = L < N;
        toPrevious = !toNext;
      }
      if (toNext) {
        // Removing this row's end and the next one's start fuses the pairs. The index steps back
        // because the joined row is taller, so the row before it may now qualify to join. Each
        // join removes a pair, so the loop ends.
        bounds.erase(bounds.begin() + static_cast<ptrdiff_t>(2 * k + 1), bounds.begin() + static_cast<ptrdiff_t>(2 * k + 3));
        k = k > 0 ? k - 1 : 0;
      } else if (toPrevious) {
        // Here the joined row is k - 1, so the row to look at again is k - 2.
        bounds.erase(bounds.begin() + static_cast<ptrdiff_t>(2 * k - 1), bounds.begin() + static_cast<ptrdiff_t>(2 * k + 1));
        k = k >= 2 ? k - 2 : 0;
      } else {
        ++k;
      }
    }
    for (int32_t b : bounds) rows_.Insert(b);
  }
  AssignCellsToRows(horizontal);
}

// Gives each cell the index of a row in rows_, or -1 when none takes it. It uses rectangles alone,
// while FindRowBaselines later assigns rows again by ink.
void CShapesList::AssignCellsToRows(bool horizontal) {
  for (CShapesInfo* cell : cells_) cell->row = -1;
  const std::vector<int32_t>& b = rows_.Items();
  const int32_t pairs = rows_.GetRowCount();
  if (pairs == 0) return;
  const auto takes = [&](int32_t r, int32_t cs, int32_t ce) {
    const int32_t rs = b[static_cast<size_t>(2 * r)], re = b[static_cast<size_t>(2 * r + 1)];
    // The row's end is stretched by one line for these tests, in 64 bits so that the addition
    // can't overflow. A cell is taken if it lies inside, or if the overlap reaches half the row or
    // half the cell, rounded up. For row 100 to 130 and cell 120 to 140 the overlap is 11: short
    // of the row's 16, but enough for the cell's 10.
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
  for (CShapesInfo* cell : cells_) {
    const plat::Rect o = Oriented(cell->bounds, horizontal);
    const int32_t cs = o.top, ce = o.bottom;
    int32_t first = 0, last = pairs;
    if (ordered) {
      // Overlap needs rs < ce and re + 1 > cs.
      last = static_cast<int32_t>(std::lower_bound(starts.begin(), starts.end(), ce) - starts.begin());
      // For whole numbers re + 1 > cs is the same as re >= cs, which is what lower_bound finds.
      // Both searches rely on sorted bounds.
      first = static_cast<int32_t>(std::lower_bound(ends.begin(), ends.end(), cs) - ends.begin());
    }
    // Searching from the last row back means that a cell two rows would take goes to the later
    // one.
    for (int32_t r = last - 1; r >= first; --r) {
      if (takes(r, cs, ce)) {
        cell->row = r;
        break;
      }
    }
  }
}

void CShapesList::SetBaselinesToBottoms() {
  // Target positions count from 1, cells_ from 0. Bottoms are exclusive, so the baseline lands
  // just below the cell's last line.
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

// Picks the candidates that belong to the row, draws their pixels into one scratch image and lets
// that image find a common baseline. The image must be 1-bit, as OrSpan reads it bit by bit. With
// nothing taken the baseline stays 0, and callers don't apply it because they loop over the taken
// cells.
SRowTake TakeRow(const std::vector<CShapesInfo*>& cells, const std::vector<int32_t>& candidates, int32_t top,
                 int32_t end, const CPixMap& image) {
  SRowTake result;
  plat::Rect mask;
  for (int32_t k : candidates) {
    const CShapesInfo& cell = *cells[static_cast<size_t>(k)];
    const plat::Rect& c = cell.bounds;
    if (!(end >= c.top && c.bottom >= top)) continue;
    // More than a third of the cell must lie in the row, with the third rounded down: a cell 30
    // high needs at least 11 lines.
    if (std::min(c.bottom, end) - std::max(c.top, top) <= (c.bottom - c.top) / 3) continue;
    plat::Rect part{c.left, std::max(c.top, top), c.right, std::min(c.bottom, end)};
    if (part.IsEmpty() || !image.GetContentBounds(part, false)) continue;
    mask = plat::Union(mask, part);
    result.taken.push_back(k);
  }
  if (result.taken.empty()) return result;
  // One pixel of margin on each side of the searched area. Cells are clipped to this rectangle
  // below, which keeps OrSpan's writes inside the scratch image.
  plat::Rect grown = mask;
  grown.Inflate(1, 1);
  CPixMap pixels(grown, 1);
  for (int32_t k : result.taken) {
    const CShapesInfo& cell = *cells[static_cast<size_t>(k)];
    const plat::Rect r = plat::Intersect(cell.bounds, grown);
    // A cell's own image gates what is copied, so a neighbour's ink that reaches into its
    // rectangle doesn't affect the baseline. Without one the whole rectangle counts.
    const CPixMap* own = cell.image && cell.image->HasPixels() ? cell.image.get() : nullptr;
    for (int32_t y = r.top; y < r.bottom; ++y) OrSpan(pixels, image, own, y, r.left, r.right);
  }
  result.baseline = pixels.FindBaseline(mask.left, mask.top, mask.right, mask.bottom);
  return result;
}

}  // namespace

// Handles one row given by its bounds and leaves the rows of cells it doesn't take alone. The end
// is used as passed, whereas FindRowBaselines adds 1 to the stored end. Taken cells get the row
// number even when selectedOnly keeps their baseline from changing.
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

// Needs rows_ to be filled already. Rows are cleared and taken anew by ink; a cell that two rows
// take ends with the later row, and one that none takes has row -1 and keeps its old baseline.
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
    const int32_t end = b[static_cast<size_t>(2 * r + 1)] + 1;
    if (ordered) {
      // A row meets the cells with top <= end and bottom >= top; both ends only grow.
      while (next < order.size() && rects[static_cast<size_t>(order[next])].top <= end) active.push_back(order[next++]);
      // The active set carries over from row to row, which holds only while the bounds rise;
      // otherwise TakeRow gets the whole list. Here a cell stays while its bottom equals the row's
      // top, matching TakeRow's inclusive test.
      std::erase_if(active, [&](int32_t k) { return rects[static_cast<size_t>(k)].bottom < top; });
      // Back to list order, so TakeRow sees candidates in the same order as when it gets the whole
      // list.
      std::sort(active.begin(), active.end());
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

// Puts the cells in reading order. With an image the rows are found anew, though only its bounds
// are used here, not its pixels; without one the rows already stored are kept and cells are just
// assigned to them.
void CShapesList::SortCells(const CPixMap* image, bool horizontal) {
  if (image) {
    // Vertical order: the coverage transposed, which is the coverage of the exchanged cells.
    std::unique_ptr<CPixMap> coverage = MakeCoverage(Oriented(image->GetBounds(), horizontal), horizontal);
    FindRows(*coverage, horizontal);
  } else {
    AssignCellsToRows(horizontal);
  }
  if (cells_.size() > 1) {
    // Selection is stored by position, so each cell's flag travels with it through the sort and is
    // set again at its new place.
    struct SKey {
      CShapesInfo* cell;
      int32_t cx, cy;
      bool selected;
    };
    std::vector<SKey> keys;
    keys.reserve(cells_.size());
    for (int32_t i = 1; i <= GetCount(); ++i) {
      CShapesInfo* cell = cells_[static_cast<size_t>(i - 1)];
      keys.push_back({cell, (cell->bounds.left + cell->bounds.right) / 2, (cell->bounds.top + cell->bounds.bottom) / 2,
                      IsSelected(i)});
    }
    // Cells order by row, then by centre along the row. Row -1 sorts first, so cells without a row
    // lead the list, ordered by position down the page and then across.
    std::stable_sort(keys.begin(), keys.end(), [horizontal](const SKey& a, const SKey& b) {
      if (a.cell->row != b.cell->row) return a.cell->row < b.cell->row;
      const int32_t across = horizontal ? a.cx : a.cy, acrossB = horizontal ? b.cx : b.cy;
      if (a.cell->row == -1) {
        const int32_t down = horizontal ? a.cy : a.cx, downB = horizontal ? b.cy : b.cx;
        if (down != downB) return down < downB;
      }
      return across < acrossB;
    });
    // The cells must survive being taken out, because the keys hold the same pointers and put them
    // back.
    ExtractCells(GetCount(), 1);
    for (const SKey& k : keys) {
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

// Works in rounds until no pair qualifies: a merged cell has larger bounds that may meet further
// cells, and the rows have to be found again for it. A threshold of 100 or more switches its test
// off.
void CShapesList::MergeOverlappingCells(const CPixMap* image, const SSeparationOptions& o) {
  const bool intersections = o.MergeCells && o.IntersectionArea < 100;
  const bool underlay = o.MergeUnderlaying && o.UnderlayingArea < 100;
  if ((!intersections && !underlay) || !image) return;
  for (;;) {
    FindRows(*MakeCoverageImage(image->GetBounds()), true);
    const int32_t n = GetCount();
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<char> marked(static_cast<size_t>(n), 0);
    // Candidates come from a sweep over the cells sorted by left edge; each pair is then
    // tested as written, and the pairs are taken in the order of a scan of all pairs.
    std::vector<int32_t> byLeft(static_cast<size_t>(n));
    std::iota(byLeft.begin(), byLeft.end(), 0);
    const auto rect = [&](int32_t k) -> const plat::Rect& { return cells_[static_cast<size_t>(k)]->bounds; };
    std::stable_sort(byLeft.begin(), byLeft.end(), [&](int32_t a, int32_t b) { return rect(a).left < rect(b).left; });
    if (intersections) {
      for (size_t p = 0; p < byLeft.size(); ++p) {
        const plat::Rect& a = rect(byLeft[p]);
        if (a.IsEmpty()) continue;
        // With cells sorted by left edge, the first one starting at or beyond a.right ends the
        // search, as later ones can't overlap either.
        for (size_t q = p + 1; q < byLeft.size() && rect(byLeft[q]).left < a.right; ++q) {
          const plat::Rect& b = rect(byLeft[q]);
          const plat::Rect i = plat::Intersect(a, b);
          if (i.IsEmpty()) continue;
          const int64_t m = std::min(int64_t{a.Height()} * a.Width(), int64_t{b.Height()} * b.Width());
          // Overlap as a percentage of the smaller cell's area: 5 x 4 pixels shared with a 10 x 10
          // cell give 20. The products are 64-bit, and m is above zero because the intersection
          // isn't empty.
          if (int64_t{i.Height()} * i.Width() * 100 / m < o.IntersectionArea) continue;
          pairs.emplace_back(std::min(byLeft[p], byLeft[q]), std::max(byLeft[p], byLeft[q]));
        }
      }
      std::sort(pairs.begin(), pairs.end());
      for (const auto& [k, l] : pairs) marked[static_cast<size_t>(k)] = marked[static_cast<size_t>(l)] = 1;
    }
    if (underlay) {
      std::vector<std::pair<int32_t, int32_t>> stacked;
      for (size_t p = 0; p < byLeft.size(); ++p) {
        const int32_t j = byLeft[p];
        const plat::Rect& a = rect(j);
        const int32_t row = cells_[static_cast<size_t>(j)]->row;
        // Cells already in an intersecting pair sit out this test for the round. Cells without a
        // row do too, since two of them having -1 says nothing about sharing a line.
        if (marked[static_cast<size_t>(j)] || row == -1 || a.right <= a.left) continue;
        for (size_t q = p + 1; q < byLeft.size() && rect(byLeft[q]).left <= a.right; ++q) {
          const int32_t l = byLeft[q];
          const plat::Rect& b = rect(l);
          if (marked[static_cast<size_t>(l)] || cells_[static_cast<size_t>(l)]->row != row || b.right <= b.left) continue;
          if (!(b.right >= a.left && a.right >= b.left)) continue;
          const int64_t overlap = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
          const int64_t narrower = std::min(a.right - a.left, b.right - b.left);
          // Only the horizontal overlap counts, so pieces one above the other in a row can merge,
          // such as a dot and its stem. Columns 0 to 10 and 8 to 12 share 2 of the narrower 4,
          // which gives 50.
          if (overlap * 100 / narrower < o.UnderlayingArea) continue;
          stacked.emplace_back(std::min(j, l), std::max(j, l));
        }
      }
      std::sort(stacked.begin(), stacked.end());
      pairs.insert(pairs.end(), stacked.begin(), stacked.end());
    }
    if (pairs.empty()) return;
    for (size_t p = 0; p < pairs.size(); ++p) {
      const int32_t a = std::min(pairs[p].first, pairs[p].second);
      const int32_t b = std::max(pairs[p].first, pairs[p].second);
      MergeCells(a, b);
      // Merging puts the result at a and removes position b, so the pairs still to come are
      // renumbered: b becomes a, and higher positions drop by one. After merging (1, 3), the pair
      // (3, 5) turns into (1, 4).
      for (size_t q = p + 1; q < pairs.size();) {
        for (int32_t* v : {&pairs[q].first, &pairs[q].second}) {
          if (*v == b)
            *v = a;
          else if (*v > b)
            --*v;
        }
        if (pairs[q].first == pairs[q].second) {
          // A pair whose ends have become the same cell is replaced by the last one. The index
          // stays put, because the pair moved in hasn't been renumbered yet.
          pairs[q] = pairs.back();
          pairs.pop_back();
        } else {
          ++q;
        }
      }
    }
  }
}

void CShapesList::FinishSeparation(const CPixMap* image, bool mergeAllowed, bool baselinesSet) {
  FinishSeparation(image, mergeAllowed, baselinesSet, SSeparationOptions::FromSettings());
}

// The order matters: merging changes which cells there are, sorting finds the rows, and
// FindRowBaselines reads those rows. Baselines set beforehand are kept, but cells are still sorted
// and scaled.
void CShapesList::FinishSeparation(const CPixMap* image, bool mergeAllowed, bool baselinesSet,
                                   const SSeparationOptions& o) {
  if (cells_.empty()) return;
  if (mergeAllowed && o.SmartSplit) MergeOverlappingCells(image, o);
  SortCells(image, true);
  if (!baselinesSet) {
    if (o.CreateBaselines && image)
      FindRowBaselines(*image);
    else
      SetBaselinesToBottoms();
  }
  // One whole-number em size goes to all cells, whatever their row.
  const double em = std::trunc(EstimateEmSize(false));
  for (CShapesInfo* cell : cells_) cell->scale = em;
  Touch();
}

void CShapesList::RebuildRowsAndBaselines(const CPixMap& image) {
  if (cells_.empty()) return;
  std::unique_ptr<CPixMap> mono;
  const CPixMap* work = &image;
  if (image.GetDepth() != 1) {
    // Deeper images are converted with the list's own threshold settings and inversion, unlike the
    // plain mask FindRowBaselines would make. The same bounds keep cell coordinates valid. A 1-bit
    // image is used as it stands, without inversion.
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

// Shifts each row's baseline by the average height of the outline found in the row's area. Cells
// without a row are left alone.
void CShapesList::AdjustBaselinesToOutline(const COutlineContour& outline, double resolution) {
  for (int32_t r = 0; r < rows_.GetRowCount(); ++r) {
    plat::Rect u;
    double scales = 0.0;
    int32_t n = 0;
    double start = 0.0;
    for (const CShapesInfo* cell : cells_) {
      if (cell->row != r) continue;
      u = plat::Union(u, cell->bounds);
      scales += cell->scale;
      // The last cell of the row in list order decides the starting baseline; the scale is the
      // mean over the row.
      start = std::trunc(cell->baseline);
      ++n;
    }
    if (n == 0 || u.IsEmpty()) continue;
    const double s = scales / n;
    double b = start;
    if (s > 0.0) {
      const SPixelBox box{u.left, u.top, u.right, u.bottom};
      // The starting baseline is passed as the vertical origin, so the average is an offset to add
      // to it. If nothing is extracted, or the scale isn't positive, the row gets the truncated
      // starting value.
      if (auto part = outline.ExtractInRect(resolution, box, s, u.left, static_cast<int32_t>(start), false, 1000.0))
        b += part->AverageY(s);
    }
    for (CShapesInfo* cell : cells_)
      if (cell->row == r) cell->baseline = b;
  }
  Touch();
}
