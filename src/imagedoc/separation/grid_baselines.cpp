// Baselines found on the writing of each band, and aligned across the grid.
#include "imagedoc/separation/grid_baselines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace gridsep {

std::vector<char> RowsOfLinesAcross(const CPixMap& image, const plat::Rect& cell) {
  constexpr int32_t kParts = 16;
  const plat::Rect& b = image.GetBounds();
  const int32_t width = cell.Width(), height = cell.Height(), slack = std::max(width / 8, 1);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  std::vector<char> line(static_cast<size_t>(height), 0), gone(static_cast<size_t>(height), 0);
  std::vector<uint16_t> parts(static_cast<size_t>(height), 0);  // the sixteenths a row inks
  std::vector<uint16_t> partOf(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) partOf[static_cast<size_t>(x)] = static_cast<uint16_t>(1u << (x * kParts / width));
  for (int32_t y = 0; y < height; ++y) {
    // The row functions take positions from the image's corner.
    image.GetRowIndices(cell.left - b.left, cell.top + y - b.top, width, row.data());
    int32_t first = -1, last = -1, widest = 0;
    for (int32_t x = 0; x < width; ++x) {
      if (!row[static_cast<size_t>(x)]) continue;
      if (first < 0) first = x;
      else widest = std::max(widest, x - last - 1);
      last = x;
      parts[static_cast<size_t>(y)] |= partOf[static_cast<size_t>(x)];
    }
    line[static_cast<size_t>(y)] = first >= 0 && first < slack && last >= width - slack && widest < slack;
  }
  if (width >= 4 * kParts)
    for (int32_t y = 0; y < height; ++y) {
      const auto at = [&](int32_t k) { return k >= 0 && k < height ? parts[static_cast<size_t>(k)] : uint16_t{0}; };
      const unsigned seen = at(y - 1) | at(y) | at(y + 1);
      const bool ends = (seen & 1u) && (seen & (1u << (kParts - 1)));
      if (std::popcount(at(y)) >= kParts * 5 / 8 && ends && std::popcount(seen) >= kParts - 4) line[static_cast<size_t>(y)] = 1;
    }
  const int32_t thickest = std::max(width / 16, 3);
  for (int32_t y = 0; y < height;) {
    if (!line[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    const int32_t start = y;
    while (y < height && line[static_cast<size_t>(y)]) ++y;
    if (y - start <= thickest) std::fill(gone.begin() + std::max(start - 1, 0), gone.begin() + std::min(y + 1, height), 1);
  }
  return gone;
}

std::optional<SWriting> WritingBaseline(const CPixMap& image, const std::vector<plat::Rect>& cells,
                                       const std::vector<int32_t>& shifts, int32_t top, int32_t last,
                                       const std::vector<const CLine*>& guides, const CPrintInside* print,
                                       const std::vector<plat::Rect>& frames) {
  plat::Rect area{INT32_MAX, top, INT32_MIN, last + 1};
  for (size_t k = 0; k < cells.size(); ++k) {
    area.left = std::min(area.left, cells[k].left), area.right = std::max(area.right, cells[k].right);
    area.top = std::min(area.top, cells[k].top - shifts[k]), area.bottom = std::max(area.bottom, cells[k].bottom - shifts[k]);
  }
  if (cells.empty() || area.IsEmpty()) return std::nullopt;
  CPixMap writing(area, 1);
  const plat::Rect& b = image.GetBounds();
  std::vector<uint8_t> row, under;
  bool written = false;
  for (size_t k = 0; k < cells.size(); ++k) {
    const plat::Rect& r = cells[k];
    if (r.IsEmpty()) continue;
    std::vector<char> gone = RowsOfLinesAcross(image, r);
    // The guides' own rows are known to the pixel; the letters standing on them keep their feet.
    for (const CLine* g : guides)
      for (int32_t y = g->Low(r.left) - 2; y < g->High(r.right - 1) + 2; ++y)
        if (y >= r.top && y < r.bottom) gone[static_cast<size_t>(y - r.top)] = 0;
    const auto isGone = [&](int32_t y) { return gone[static_cast<size_t>(y - r.top)] != 0; };
    // What is printed in every box is no writing.
    const auto leaveOutPrint = [&](int32_t y) {
      if (print)
        for (size_t i = 0; i < row.size(); ++i)
          if (row[i] && print->LeftOut(image, frames[k], r.left + static_cast<int32_t>(i), y)) row[i] = 0;
    };
    row.assign(static_cast<size_t>(r.Width()), 0);
    under.resize(row.size());
    // The line under the cell, blurred, reaches a row or two into it where the frame lies a
    // pixel or two low. Ink there that runs on down into the line, along a stretch of it, is
    // the line's: a stroke that stands on the line comes down into it from above, and grain
    // lies in specks.
    const auto leaveOutLineBelow = [&](int32_t y) {
      constexpr int32_t kLow = 2;
      if (y < r.bottom - kLow) return;
      const auto ofLine = [&](size_t i) {
        const int32_t x = r.left + static_cast<int32_t>(i);
        if (!row[i] || IsSet(image, x, r.bottom - kLow - 1)) return false;
        for (int32_t v = y + 1; v <= r.bottom + 1; ++v)
          if (!IsSet(image, x, v)) return false;
        return true;
      };
      const size_t stretch = std::max<size_t>(row.size() / 16, 1);
      for (size_t i = 0; i < row.size();) {
        if (!ofLine(i)) {
          ++i;
          continue;
        }
        size_t e = i + 1;
        while (e < row.size() && ofLine(e)) ++e;
        if (e - i >= stretch) std::fill(row.begin() + static_cast<std::ptrdiff_t>(i), row.begin() + static_cast<std::ptrdiff_t>(e), 0);
        i = e;
      }
    };
    for (int32_t y = r.top; y < r.bottom; ++y) {
      if (!isGone(y)) {
        image.GetRowIndices(r.left - b.left, y - b.top, r.Width(), row.data());
        leaveOutPrint(y);
        leaveOutLineBelow(y);
        written = written || std::any_of(row.begin(), row.end(), [](uint8_t v) { return v != 0; });
      } else {
        // A line's rows hold what crosses it (the rows either side of it both hold): a letter
        // that stands on it ends there.
        int32_t a = y, e = y;
        while (a > r.top && isGone(a)) --a;
        while (e < r.bottom - 1 && isGone(e)) ++e;
        if (isGone(a) || isGone(e)) continue;
        image.GetRowIndices(r.left - b.left, a - b.top, r.Width(), row.data());
        image.GetRowIndices(r.left - b.left, e - b.top, r.Width(), under.data());
        for (size_t i = 0; i < row.size(); ++i) row[i] = row[i] && under[i];
      }
      writing.PutRowIndices(r.left - area.left, y - shifts[k] - area.top, r.Width(), row.data());
    }
    // A guide's rows hold what crosses it: a letter that stands on it ends there.
    // So do the guides' rows, found to the pixel.
    for (const CLine* g : guides) {
      // Each column's rows of the guide and whether writing crosses it there, then written a
      // row's span at a time.
      std::vector<int32_t> los(static_cast<size_t>(r.Width())), his(los.size());
      std::vector<char> through(los.size());
      int32_t first = INT32_MAX, end = INT32_MIN;
      for (int32_t x = r.left; x < r.right; ++x) {
        const auto i = static_cast<size_t>(x - r.left);
        int32_t lo = g->Low(x) + g->Margin(), hi = g->High(x) - g->Margin();
        if (lo - 1 < r.top || hi >= r.bottom) lo = hi = 0;
        else through[i] = IsSet(image, x, lo - 1) && IsSet(image, x, hi);
        los[i] = lo, his[i] = hi;
        if (lo < hi) first = std::min(first, lo), end = std::max(end, hi);
      }
      for (int32_t y = first; y < end; ++y)
        for (int32_t x = r.left; x < r.right;) {
          const auto i = static_cast<size_t>(x - r.left);
          if (y < los[i] || y >= his[i]) {
            ++x;
            continue;
          }
          int32_t e = x + 1;
          for (; e < r.right; ++e) {
            const auto j = static_cast<size_t>(e - r.left);
            if (y < los[j] || y >= his[j] || through[j] != through[i]) break;
          }
          writing.FillRowSpan(x, e - 1, y - shifts[k], through[i] ? 1 : 0);
          x = e;
        }
    }
  }
  if (!written) return std::nullopt;
  const int32_t baseline = writing.FindBaseline(area.left, top, area.right, last);
  // Where a band's letters stand most of them end: a baseline that few cells' ink ends on is the
  // foot of a few hanging marks (a comma, a slash) or of a line, not where the band stands.
  const int32_t near = std::max((last - top) / 32, 2);
  size_t letters = 0, ending = 0;
  std::vector<int32_t> counts;  // of a cell's rows
  for (size_t k = 0; k < cells.size(); ++k) {
    const plat::Rect& r = cells[k];
    if (r.IsEmpty()) continue;
    // A letter stands on the baseline when its ink reaches down to it and all but stops there
    // (specks of grain and of print stay under it).
    const int32_t up = std::max(r.top - shifts[k], top), down = std::min(r.bottom - shifts[k], last);
    if (up >= down) continue;
    counts.clear();
    for (int32_t y = up; y < down; ++y) counts.push_back(writing.CountRowPixels(r.left, r.right - 1, y));
    // Print that runs the box's height (an upright guide) is in every row: the fewest a row holds.
    const int32_t floor = *std::min_element(counts.begin(), counts.end());
    const auto ink = [&](int32_t from, int32_t to) {
      int64_t n = 0;
      for (int32_t y = std::max(from, up); y < std::min(to, down); ++y) {
        const int32_t c = counts[static_cast<size_t>(y - up)];
        if (10 * c < 9 * r.Width()) n += c - floor;
      }
      return n;
    };
    if (ink(up, down) < 2 * near) continue;
    ++letters;
    const int64_t at = ink(baseline - near, baseline + 1);
    ending += at >= 2 * near && at >= 4 * ink(baseline + near + 1, baseline + 2 * near + 2);
  }
  return SWriting{baseline, 2 * ending >= letters};
}

void AlignWithTheGrid(std::vector<SBandCells>& bands) {
  // Boxes of another height (a second grid, rows of other boxes) are written otherwise.
  const auto alike = [](const SBandCells& a, const SBandCells& b) {
    return 8 * std::abs((a.last - a.top) - (b.last - b.top)) <= a.last - a.top;
  };
  std::vector<int32_t> aligned(bands.size());
  for (size_t k = 0; k < bands.size(); ++k) {
    SBandCells& band = bands[k];
    // The bands whose letters stand on their baselines say where the grid's writing stands,
    // when there are enough of them.
    std::vector<double> shares, stood;
    for (const SBandCells& b : bands)
      if (b.written && b.last > b.top && alike(band, b)) {
        const double share = static_cast<double>(b.baseline - b.top) / (b.last - b.top);
        shares.push_back(share);
        if (b.stood) stood.push_back(share);
      }
    const bool standing = stood.size() >= 3;
    // Too few bands to outvote one another: a band whose letters stand on no line takes where
    // the letters of those that do stand (one box's print or grain under a band's few letters).
    const bool lent = shares.size() < 3 && !band.stood && !stood.empty();
    if (standing || lent) shares = std::move(stood);
    aligned[k] = band.baseline;
    if (shares.size() < 3 && !lent) continue;
    std::nth_element(shares.begin(), shares.begin() + static_cast<ptrdiff_t>(shares.size() / 2), shares.end());
    const double expected = band.top + shares[shares.size() / 2] * (band.last - band.top);
    if ((standing && !band.stood) || 16 * std::fabs(band.baseline - expected) > band.last - band.top)
      aligned[k] = static_cast<int32_t>(std::lround(expected));
  }
  for (size_t k = 0; k < bands.size(); ++k) bands[k].baseline = aligned[k];
}

}  // namespace gridsep
