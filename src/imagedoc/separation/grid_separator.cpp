// The grid separator: the ruled lines across the page and upright, each found over the whole
// page and followed along its own lean or bow, the boxes between them, and the baselines of the
// writing in them.
#include "imagedoc/separation/shape_separators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/grid_baselines.h"
#include "imagedoc/separation/grid_boxes.h"
#include "imagedoc/separation/grid_check.h"
#include "imagedoc/separation/grid_corners.h"
#include "imagedoc/separation/grid_lines.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

using namespace gridsep;

int32_t CGridsSeparator::Separate() {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return 0;
  std::unique_ptr<CPixMap> oneBit;
  if (image->GetDepth() != 1) oneBit = image->MakeMask(1);
  const CPixMap& work = oneBit ? *oneBit : *image;
  // Scans are never quite straight, and a page photographed does not lie flat: every line is
  // followed along its own lean or bow, the upright ones as the ones across. A line runs across
  // the page; a letter, however tall, stands in one box. Lines are found with the short gaps
  // along them bridged (dashes, a line faded into pieces): a few percent of a small box.
  // A dashed line's gaps are its own: those along the likeliest lines are bridged too.
  const int32_t gap = std::clamp(std::max(c.Width(), c.Height()) / 150, 2, 10);
  const int32_t gapAlong = std::max(gap, DashGap(work, c, true)), gapDown = std::max(gap, DashGap(work, c, false));
  const std::unique_ptr<CPixMap> across = Bridged(work, c, gapAlong, true), down = Bridged(work, c, gapDown, false);
  const SShear rowShear = RowShear(*across, c), columnShear = ColumnShear(*down, c);
  std::vector<CLine> rows = LinesOf(*across, rowShear, true, c.left, c.right, c.Width() / 2);
  std::vector<CLine> columns = LinesOf(*down, columnShear, false, c.top, c.bottom, c.Height() / 2);
  const int32_t rowGap = GapAcross(columns, gapAlong), columnGap = GapAcross(rows, gapDown);
  for (CLine& l : rows) l.Bridge(rowGap);
  for (CLine& l : columns) l.Bridge(columnGap);
  const auto all = [](const std::vector<CLine>& lines) {
    std::vector<const CLine*> out;
    for (const CLine& l : lines) out.push_back(&l);
    return out;
  };

  // A line runs across a stretch between two lines upright to it, or beyond the last, where it
  // runs through seven eighths of it, its gaps bridged: the stem of a letter as tall as three
  // quarters of its box is no line.
  const auto runsAcross = [&](const CLine& l, const std::vector<CLine>& upright, const SBetween& s) {
    const int32_t at = l.Middle(), from = upright[s.before].High(at);
    const int32_t to = s.trailing ? s.end + upright[s.before].Lay(at) : upright[s.after].Low(at);
    if (to <= from) return false;
    if (8 * l.RunsThrough(from, to) >= 7 * (to - from)) return true;
    return !s.trailing && MeetsThroughCorners(work, l, from, to);
  };
  // A ruled line runs across the boxes it bounds, a row or column of them long; the stems of
  // letters that stand in line lie across none of them, or a few.
  const auto keepLinesOfTheGrid = [&](std::vector<CLine>& lines, const std::vector<CLine>& upright) {
    if (upright.empty()) return;
    const std::vector<SBetween> stretches = Between(upright, [&] { return upright.back().end; });
    std::vector<size_t> across;
    for (const CLine& l : lines)
      across.push_back(static_cast<size_t>(
          std::count_if(stretches.begin(), stretches.end(), [&](const SBetween& s) { return runsAcross(l, upright, s); })));
    const size_t most = across.empty() ? 0 : *std::max_element(across.begin(), across.end());
    if (most == 0) return;
    // The stems of letters written in the same place in box after box (all against one side)
    // stack into a line far thicker than the grid's, through some of its boxes only.
    std::vector<int32_t> thick;
    for (const CLine& l : lines) thick.push_back(l.Thickness());
    const int32_t usual = thick.empty() ? 0 : Median(thick);
    std::vector<CLine> kept;
    for (size_t k = 0; k < lines.size(); ++k)
      if (2 * across[k] >= most && (across[k] == most || lines[k].Thickness() <= 3 * std::max(usual, 2)))
        kept.push_back(std::move(lines[k]));
    lines = std::move(kept);
  };
  keepLinesOfTheGrid(columns, rows);
  keepLinesOfTheGrid(rows, columns);
  const auto crosses = [&](const CLine& upright, const SBetween& band) { return runsAcross(upright, rows, band); };
  // Boxes apart with labels under them leave bands of labels between their rows, as wide as a
  // row of boxes when the rows lie half a box apart: a band is one of boxes where half the
  // upright lines, and one at least, cross it; below the last line, where two of them do (a row
  // drawn without its closing line).
  const auto crossedBy = [&](const SBetween& band, size_t least) {
    size_t n = 0;
    for (const CLine& l : columns) n += crosses(l, band);
    return n >= least && 2 * n >= columns.size();
  };
  std::vector<SBetween> bands = Between(rows, [&] { return LinesEnd(all(columns), rows.back(), c.bottom); });
  std::erase_if(bands, [&](const SBetween& s) { return !s.trailing && !crossedBy(s, 1); });
  std::vector<SBetween> boxes = Between(columns, [&] { return LinesEnd(all(rows), columns.back(), c.right); });
  KeepBoxes(boxes, [&](const SBetween& s) {
    size_t n = 0;
    for (const CLine& l : rows) n += runsAcross(l, columns, s);
    return n >= 2 && 2 * n >= rows.size();
  });
  // Lines across beside one upright line (a notebook's margin) bound no box.
  if (columns.size() < 2) boxes.clear();

  // Rows of boxes of another width than the others, or a second grid under the first, have
  // upright lines of their own, too short to tell from letters over the whole page: each band's
  // own are looked for in it, and kept where they run across it (a letter's stem stands free of
  // the lines across) and the band beside it has them too (a letter stands in one box).
  std::vector<int32_t> thicknesses;
  for (const CLine& l : columns) thicknesses.push_back(l.Thickness());
  const int32_t usualThickness = thicknesses.empty() ? 0 : Median(thicknesses);
  std::vector<std::unique_ptr<SShear>> bandShears;
  std::vector<std::vector<CLine>> own(bands.size());
  for (size_t b = 0; b < bands.size() && columns.size() >= 2; ++b) {
    const SBetween& band = bands[b];
    if (band.trailing) continue;
    const CLine &above = rows[band.before], &below = rows[band.after];
    int32_t top = INT32_MIN, bottom = INT32_MAX;
    for (int32_t x = c.left; x < c.right; x += SShear::kChunk) top = std::max(top, above.High(x)), bottom = std::min(bottom, below.Low(x));
    if (bottom - top < 2 * SShear::kChunk) continue;
    // Where the page's lines bound boxes about as wide as they are tall, the band has none of its
    // own.
    const int32_t middle = (top + bottom) / 2;
    std::vector<int32_t> at;
    for (const CLine& l : columns)
      if (crosses(l, band)) at.push_back(l.At(middle));
    std::sort(at.begin(), at.end());
    int32_t widest = 0;
    for (size_t k = 1; k < at.size(); ++k) widest = std::max(widest, at[k] - at[k - 1]);
    // A guide across the boxes splits a band in two: the boxes are as tall as the bands beside.
    int32_t tall = bottom - top;
    for (const size_t n : {b - 1, b + 1})
      if (n < bands.size() && (bands[n].after == band.before || bands[n].before == band.after))
        tall = std::max(tall, bands[n].end - bands[n].first);
    if (at.size() >= 2 && 2 * widest <= 3 * tall) continue;
    bandShears.push_back(std::make_unique<SShear>(ColumnShear(*down, {c.left, top, c.right, bottom})));
    std::vector<CLine> lines = LinesOf(*down, *bandShears.back(), false, top, bottom, (bottom - top) / 2);
    for (CLine& l : lines) l.Bridge(columnGap);
    // A line a quarter of a box or less beside one of the page's is a letter's stem against it
    // (or that line found again).
    const int32_t near = (bottom - top) / 4;
    std::erase_if(lines, [&](const CLine& l) {
      if (l.Thickness() > 3 * std::max(usualThickness, 2)) return true;
      for (const CLine& p : columns)
        if (std::abs(p.At(middle) - l.At(middle)) <= near && crosses(p, band)) return true;
      return !runsAcross(l, rows, band);
    });
    own[b] = std::move(lines);
  }
  // A band's own line has one in the band above or below it, where the two bands meet.
  const auto paired = [&](size_t b, const CLine& l) {
    for (const size_t n : {b - 1, b + 1}) {
      if (n >= bands.size() || (n < b ? bands[n].after != bands[b].before : bands[b].after != bands[n].before)) continue;
      const int32_t y = n < b ? bands[b].first : bands[b].end;
      for (const CLine& o : own[n])
        if (std::abs(o.At(y) - l.At(y)) <= kSameLine) return true;
    }
    return false;
  };
  // Each band's own lines, by the line above it.
  std::map<size_t, std::vector<const CLine*>> ownKept;
  for (size_t b = 0; b < bands.size(); ++b)
    for (const CLine& l : own[b])
      if (paired(b, l)) ownKept[bands[b].before].push_back(&l);
  // The boxes of a band: between two upright lines that both cross it, next to each other among
  // the page's lines and its own, or after the page's last line where the lines across run on.
  struct SBox {
    const CLine* left;
    const CLine* right;  // none after the last line
    int32_t end;         // where a box after the last line ends, at the content's middle
  };
  const auto boxesOf = [&](const SBetween& band) {
    const int32_t middle = (band.first + band.end) / 2;
    std::vector<std::pair<int32_t, const CLine*>> upright;  // where each lies in the band, page lines first
    const auto ownOf = ownKept.find(band.before);
    const bool owns = ownOf != ownKept.end() && !ownOf->second.empty();
    // A band with lines of its own is a grid of its own: the page's lines that do not cross it
    // are another grid's. In a band without, such a line is one faded or cut there.
    for (const CLine& l : columns)
      if (!owns || crosses(l, band)) upright.emplace_back(l.At(middle), &l);
    const auto isPage = [&](const CLine* l) { return l >= columns.data() && l < columns.data() + columns.size(); };
    if (owns)
      for (const CLine* l : ownOf->second) upright.emplace_back(l->At(middle), l);
    std::stable_sort(upright.begin(), upright.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
    const auto kept = [&](const CLine* l, const CLine* r) {
      if (owns || !isPage(l) || !isPage(r)) return true;
      const auto before = static_cast<size_t>(l - columns.data()), after = static_cast<size_t>(r - columns.data());
      return std::any_of(boxes.begin(), boxes.end(), [&](const SBetween& s) { return !s.trailing && s.before == before && s.after == after; });
    };
    std::vector<SBox> out;
    std::vector<int32_t> widths;
    for (size_t k = 0; k + 1 < upright.size(); ++k) {
      const CLine *l = upright[k].second, *r = upright[k + 1].second;
      if ((isPage(l) && !crosses(*l, band)) || (isPage(r) && !crosses(*r, band)) || !kept(l, r)) continue;
      out.push_back({l, r, 0});
      widths.push_back(upright[k + 1].first - upright[k].first);
    }
    // Two close lines of a double rule are no box.
    if (owns && !widths.empty()) {
      std::vector<int32_t> sorted = widths;
      const int32_t median = Median(sorted);
      for (size_t k = out.size(); k-- > 0;)
        if (2 * widths[k] < median) out.erase(out.begin() + static_cast<ptrdiff_t>(k));
    }
    if (!upright.empty() && upright.back().second == &columns.back() && crosses(columns.back(), band))
      for (const SBetween& s : boxes)
        if (s.trailing) out.push_back({&columns.back(), nullptr, s.end});
    return out;
  };

  // A line across every box of a row, between lines across that bound boxes about as tall as
  // wide, which the writing lies on (it crosses it, or stands on it or hangs from it with nothing
  // of its own on the other side) in most of them and is on both sides of apart in few: a guide
  // printed inside the boxes. The box is one band from the line above it to the line below.
  std::vector<char> guide(bands.size(), 0);  // the line under band k is a guide
  for (size_t k = 0; k + 1 < bands.size(); ++k) {
    const SBetween &upper = bands[k], &lower = bands[k + 1];
    if (upper.trailing || upper.after != lower.before) continue;
    const CLine& g = rows[upper.after];
    const std::vector<SBox> row = boxesOf(upper);
    std::vector<int32_t> widths;
    for (const SBox& box : row)
      if (box.right) widths.push_back(box.right->At(g.Middle()) - box.left->At(g.Middle()));
    if (widths.empty()) continue;
    const int32_t wide = Median(widths), upperHigh = upper.end - upper.first, lowerHigh = lower.end - lower.first;
    if (10 * std::min(upperHigh, lowerHigh) > 7 * wide || 5 * (upperHigh + lowerHigh) > 8 * wide) continue;
    size_t written = 0, on = 0, apart = 0;
    for (const SBox& box : row) {
      if (!box.right || !runsAcross(*box.left, rows, lower) || !runsAcross(*box.right, rows, lower)) continue;
      const int32_t x0 = box.left->High(g.first), x1 = box.right->Low(g.first);
      const int32_t top = rows[upper.before].High((x0 + x1) / 2);
      const int32_t bottom = lower.trailing ? lower.end : rows[lower.after].Low((x0 + x1) / 2);
      const SAbout about = WritingAbout(
          work, false, x0, x1, top, bottom, [&](int32_t x) { return g.Low(x); }, [&](int32_t x) { return g.High(x); },
          std::max(minInk, 8));
      written += about.written, on += about.on, apart += about.apart;
    }
    guide[k] = written > 0 && 2 * on >= written && 4 * apart <= written;
  }
  {
    std::vector<SBetween> merged;
    for (size_t k = 0; k < bands.size(); ++k) {
      if (k > 0 && guide[k - 1]) {
        merged.back().end = bands[k].end, merged.back().after = bands[k].after, merged.back().trailing = bands[k].trailing;
        continue;
      }
      merged.push_back(bands[k]);
    }
    bands = std::move(merged);
  }
  KeepBoxes(bands, [&](const SBetween& s) { return crossedBy(s, 2); });

  const bool baselines = CreateBaselines();
  std::vector<SBandCells> found;
  bool twoBoxes = false;  // a cell that holds two boxes' letters and cannot be split
  for (const SBetween& band : bands) {
    const CLine& above = rows[band.before];
    const CLine* below = band.trailing ? nullptr : &rows[band.after];
    // The band's rows at a column: [top, bottom).
    const auto topAt = [&](int32_t x) { return above.High(x); };
    const auto bottomAt = [&](int32_t x) { return below ? below->Low(x) : band.end + above.Lay(x); };
    // How far down the band lies across a cell from where it lies at the content's middle: its
    // lines' mean there, over the middle half of the cell's columns (a letter that touches a line
    // moves it at a few).
    const auto shiftAt = [&](int32_t from, int32_t to) {
      const auto topDown = [&](int32_t x) { return above.High(x) - above.Margin() - above.end; };
      std::vector<int32_t> down;
      for (int32_t x = from; x < to; ++x)
        down.push_back(topDown(x) + (below ? below->Low(x) + below->Margin() - below->first : topDown(x)));
      std::sort(down.begin(), down.end());
      int64_t sum = 0;
      const size_t a = down.size() / 4, b = std::max(a + 1, down.size() - down.size() / 4);
      for (size_t k = a; k < b; ++k) sum += down[k];
      return static_cast<int32_t>(std::lround(static_cast<double>(sum) / static_cast<double>(b - a) / 2.0));
    };
    std::vector<plat::Rect> cells;
    std::vector<int32_t> shifts;
    for (const SBox& box : boxesOf(band)) {
      const CLine& left = *box.left;
      const CLine* right = box.right;
      const auto leftAt = [&](int32_t y) { return left.High(y); };
      const auto rightAt = [&](int32_t y) { return right ? right->Low(y) : box.end + left.Lay(y); };
      // The upright rectangle inside the box's lines: every pixel along a line bounds it, as a
      // line that bows may turn inside a box. Found from the lines at the box's middle, then
      // again from the rectangle found.
      int32_t x0 = leftAt((band.first + band.end) / 2), x1 = rightAt((band.first + band.end) / 2);
      int32_t y0 = 0, y1 = 0;
      for (int32_t pass = 0; pass < 2 && x0 < x1; ++pass) {
        y0 = InnerBound(topAt, x0, x1, true), y1 = InnerBound(bottomAt, x0, x1, false);
        if (y0 >= y1) break;
        x0 = InnerBound(leftAt, y0, y1, true), x1 = InnerBound(rightAt, y0, y1, false);
      }
      if (x0 >= x1 || y0 >= y1) continue;
      // A letter that touches a line keeps what it has beside it.
      if (left.Touched(y0, y1, true)) x0 -= left.Margin();
      if (right && right->Touched(y0, y1, false)) x1 += right->Margin();
      if (above.Touched(x0, x1, true)) y0 -= above.Margin();
      if (below && below->Touched(x0, x1, false)) y1 += below->Margin();
      plat::Rect inside{x0, y0, x1, y1};
      ClearStrays(work, inside);
      InsetPastCorners(work, inside, right != nullptr, below != nullptr);
      x0 = inside.left, y0 = inside.top, x1 = inside.right, y1 = inside.bottom;
      if (x0 >= x1 || y0 >= y1) continue;
      // A cell ends a column before the line after it and a row before the line under it, but
      // for writing that reaches them.
      if (x1 - x0 > 1 && work.CountColumnPixels(y0, y1 - 1, x1 - 1) == 0) --x1;
      if (y1 - y0 > 1 && work.CountRowPixels(x0, x1 - 1, y1 - 1) == 0) --y1;
      // The band's own lines, above or below the box, run across it: the gap between two boxes
      // apart is none.
      const auto ruled = [&](const CLine* l) { return l && 2 * l->RunsThrough(x0, x1) >= x1 - x0; };
      if (!ruled(&above) && !ruled(below)) continue;
      const plat::Rect r{std::max(x0, c.left), std::max(y0, c.top), std::min(x1, c.right), std::min(y1, c.bottom)};
      if (r.IsEmpty()) continue;
      // A cell is never two boxes' letters with a ruled line between them that no writing
      // crosses: such a cell splits along an upright line; one along a line across, other than
      // the band's guides, leaves the page without cells.
      const auto isGuide = [&](int32_t a, int32_t e, int32_t x) {
        for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g)
          if (a < rows[g].High(x) && e > rows[g].Low(x)) return true;
        return false;
      };
      std::vector<plat::Rect> parts = Apart(work, r, std::max(columnGap, rowGap), std::max(minInk, 8), isGuide, twoBoxes);
      std::sort(parts.begin(), parts.end(), [](const plat::Rect& u, const plat::Rect& v) { return u.left < v.left; });
      for (const plat::Rect& part : parts) {
        if (part.IsEmpty() || !HasEnoughInk(part.left, part.right, part.top, part.bottom)) continue;
        cells.push_back(part);
        shifts.push_back(shiftAt(part.left, part.right));
      }
    }
    if (cells.empty()) continue;
    // Found on the straightened band; each cell takes it where the band lies at its middle.
    const int32_t top = band.first, last = band.end - 1;
    std::vector<const CLine*> guides;
    for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g) guides.push_back(&rows[g]);
    const std::optional<int32_t> writing =
        baselines ? WritingBaseline(work, cells, shifts, top, last, guides) : std::nullopt;
    found.push_back({std::move(cells), std::move(shifts), top, last, writing.value_or(last), writing.has_value()});
  }
  if (twoBoxes) return 1;
  if (baselines) AlignWithTheGrid(found);
  std::vector<std::vector<plat::Rect>> rowsOfCells;
  for (SBandCells& band : found) {
    for (size_t k = 0; k < band.cells.size(); ++k) {
      const plat::Rect& r = band.cells[k];
      AddBandCell(r.left, r.top, r.right, r.bottom, band.baseline + band.shifts[k]);
    }
    rowsOfCells.push_back(std::move(band.cells));
  }
  SetRowsOfBands(rowsOfCells);
  return 1;
}

void CGridsSeparator::SetRowsOfBands(const std::vector<std::vector<plat::Rect>>& bands) {
  // The drift along a row may be more than the gap between two rows of cells, so the rows
  // cannot be found again from where the cells lie across the page. Each row reaches down to
  // halfway between the lowest middle of its cells and the highest middle of the next row's.
  if (bands.empty()) return;
  // The highest and the lowest middle of a band's cells.
  const auto middles = [](const std::vector<plat::Rect>& band) {
    int32_t highest = INT32_MAX, lowest = INT32_MIN;
    for (const plat::Rect& r : band) {
      const int32_t m = (r.top + r.bottom) / 2;
      highest = std::min(highest, m), lowest = std::max(lowest, m);
    }
    return std::pair{highest, lowest};
  };
  std::vector<int32_t> bounds;
  int32_t start = INT32_MAX;
  for (const plat::Rect& r : bands.front()) start = std::min(start, r.top);
  bounds.push_back(start);
  for (size_t k = 1; k < bands.size(); ++k) {
    const int32_t split = (middles(bands[k - 1]).second + middles(bands[k]).first) / 2;
    bounds.push_back(std::max(split, bounds.back() + 1));
  }
  int32_t end = INT32_MIN;
  for (const plat::Rect& r : bands.back()) end = std::max(end, r.bottom);
  bounds.push_back(std::max(end, bounds.back() + 1));
  CRowList& rows = list->Rows();
  rows.RemoveAll();
  for (size_t k = 0; k + 1 < bounds.size(); ++k) rows.Insert(bounds[k]), rows.Insert(bounds[k + 1]);
  rowsFound = true;
}
