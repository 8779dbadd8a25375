// The grid separator: the ruled lines across the page and upright, each found over the whole
// page and followed along its own lean or bow, the boxes between them, and the baselines of the
// writing in them.
#include "imagedoc/separation/shape_separators.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "imagedoc/separation/grid_baselines.h"
#include "imagedoc/separation/grid_boxes.h"
#include "imagedoc/separation/grid_lines.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

using namespace gridsep;

// A band that holds cells: the cells the separation makes of its boxes, with how far down the
// band lies across each and each one's box, and what is printed inside its boxes.
struct CGridsSeparator::SBand {
  SBetween band;
  std::vector<plat::Rect> cells, frames;
  std::vector<int32_t> shifts;
  CPrintInside print;
};

// The lines point at the shears and the grid at the images: a page is never moved.
struct CGridsSeparator::SPage {
  plat::Rect content;
  std::unique_ptr<CPixMap> oneBit, across, down;
  const CPixMap* work = nullptr;
  SShear rowShear, columnShear;
  std::optional<CGridPage> grid;
  std::vector<SBand> bands;  // down the page
};

namespace {

// Where a band lies at a column: from the middle of its line above to that of its line below.
std::pair<int32_t, int32_t> BandAt(const std::vector<CLine>& rows, const SBetween& band, int32_t x) {
  const CLine& above = rows[band.before];
  return {above.At(x), band.trailing ? band.end + above.Lay(x) : rows[band.after].At(x)};
}

// Where a band's writing stands in the cells given: found on the straightened band, each cell
// moved up as far as the band lies down across it.
SBandCells BandWriting(const CPixMap& work, const std::vector<CLine>& rows, const SBetween& band,
                       const CPrintInside& print, std::vector<plat::Rect> cells, std::vector<int32_t> shifts,
                       const std::vector<plat::Rect>& frames, bool baselines) {
  const int32_t top = band.first, last = band.end - 1;
  std::vector<const CLine*> guides;
  for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g) guides.push_back(&rows[g]);
  const std::optional<SWriting> writing =
      baselines ? WritingBaseline(work, cells, shifts, top, last, guides, print.Any() ? &print : nullptr, frames)
                : std::nullopt;
  return {std::move(cells), std::move(shifts), top, last, writing ? writing->baseline : last, writing.has_value(),
          writing && writing->stood};
}

// A box of a band as a cell the separation did not make finds it: the columns it owns (to
// halfway to the boxes beside it), the rectangle inside its lines, and how far down the band
// lies across it; the separation's own for a box it made a cell of.
struct SBoxAcross {
  int32_t from, to;
  plat::Rect frame;
  int32_t shift;
};

std::vector<SBoxAcross> BoxesAcross(const CGridPage& grid, const SBetween& band, const std::vector<plat::Rect>& cells,
                                    const std::vector<int32_t>& shifts, const std::vector<plat::Rect>& frames) {
  const std::vector<CLine>& rows = grid.Rows();
  const CLine& above = rows[band.before];
  const CLine* below = band.trailing ? nullptr : &rows[band.after];
  const int32_t middle = (band.first + band.end) / 2;
  std::vector<SBoxAcross> out;
  for (const CGridPage::SBox& box : grid.BoxesOf(band)) {
    const int32_t x0 = box.left->High(middle), x1 = box.right ? box.right->Low(middle) : box.end + box.left->Lay(middle);
    if (x0 >= x1) continue;
    const int32_t x = (x0 + x1) / 2;
    SBoxAcross b{x0, x1, {x0, above.High(x), x1, below ? below->Low(x) : band.end + above.Lay(x)},
                 (above.Lay(x) + (below ? below->Lay(x) : above.Lay(x))) / 2};
    for (size_t k = 0; k < cells.size(); ++k) {
      const int32_t m = (cells[k].left + cells[k].right) / 2;
      if (m >= x0 && m < x1) {
        b.frame = frames[k], b.shift = shifts[k];
        break;
      }
    }
    out.push_back(b);
  }
  for (size_t k = 0; k + 1 < out.size(); ++k) out[k].to = out[k + 1].from = (out[k].to + out[k + 1].from) / 2;
  if (!out.empty()) out.front().from = INT32_MIN, out.back().to = INT32_MAX;
  return out;
}

}  // namespace

int32_t SGridRows::At(const std::vector<int32_t>& line, int32_t x) const {
  if (line.empty()) return 0;
  const int64_t along = int64_t{x} - left;
  if (along <= 0) return line.front();
  const auto k = static_cast<size_t>(along / step);
  if (k + 1 >= line.size()) return line.back();
  const double t = static_cast<double>(along - static_cast<int64_t>(k) * step) / step;
  return static_cast<int32_t>(std::lround(line[k] + t * (line[k + 1] - line[k])));
}

int32_t SGridRows::RowOf(const plat::Rect& cell) const {
  const auto x = static_cast<int32_t>((int64_t{cell.left} + cell.right) / 2);
  const int64_t y = (int64_t{cell.top} + cell.bottom) / 2;
  int32_t nearest = -1;
  int64_t closest = INT64_MAX;
  for (int32_t r = 0; r < Rows(); ++r) {
    const int64_t top = Top(r, x), bottom = Bottom(r, x);
    const int64_t off = y < top ? top - y : y >= bottom ? y - bottom + 1 : 0;
    if (off == 0) return r;
    if (off < closest) closest = off, nearest = r;
  }
  return nearest;
}

std::unique_ptr<CGridsSeparator::SPage> CGridsSeparator::ReadPage() const {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return nullptr;
  auto page = std::make_unique<SPage>();
  page->content = c;
  if (image->GetDepth() != 1) page->oneBit = image->MakeMask(1);
  const CPixMap& work = page->oneBit ? *page->oneBit : *image;
  page->work = &work;
  // Scans are never quite straight, and a page photographed does not lie flat: every line is
  // followed along its own lean or bow, the upright ones as the ones across. A line runs across
  // the page; a letter, however tall, stands in one box. Lines are found with the short gaps
  // along them bridged (dashes, a line faded into pieces): a few percent of a small box.
  // A dashed line's gaps are its own: those along the likeliest lines are bridged too.
  const int32_t gap = std::clamp(std::max(c.Width(), c.Height()) / 150, 2, 10);
  const int32_t gapAlong = std::max(gap, DashGap(work, c, true)), gapDown = std::max(gap, DashGap(work, c, false));
  page->across = Bridged(work, c, gapAlong, true), page->down = Bridged(work, c, gapDown, false);
  page->rowShear = RowShear(*page->across, c), page->columnShear = ColumnShear(*page->down, c);
  std::vector<CLine> rows = LinesOf(*page->across, page->rowShear, true, c.left, c.right, c.Width() / 2);
  std::vector<CLine> columns = LinesOf(*page->down, page->columnShear, false, c.top, c.bottom, c.Height() / 2);
  const int32_t rowGap = GapAcross(columns, gapAlong), columnGap = GapAcross(rows, gapDown);
  for (CLine& l : rows) l.Bridge(rowGap);
  for (CLine& l : columns) l.Bridge(columnGap);
  CGridPage& grid =
      page->grid.emplace(work, *page->across, *page->down, c, std::move(rows), std::move(columns), rowGap, columnGap);
  grid.KeepLinesOfTheGrid();
  grid.FindLinesPastTheLast();
  grid.FindShortRows();
  grid.FindShortColumns(page->columnShear);
  grid.FindBandsAndBoxes(std::max(minInk, 8));
  grid.FindOwnLines();
  grid.MergeGuides(std::max(minInk, 8));

  std::vector<char> onlyPrint;  // of each band found
  bool written = false;         // a band's boxes hold writing besides their print
  std::vector<SBandBoxes> boxes;
  for (const SBetween& band : grid.Bands()) boxes.push_back(grid.FramesOf(band));
  std::vector<CPrintInside> pagePrints;
  std::vector<CPrintInside> prints = grid.PrintOf(boxes, &pagePrints);
  const std::vector<CPrintInside> weighed = grid.WeighedPrint(boxes, prints, pagePrints);
  const std::vector<std::vector<std::vector<plat::Rect>>> labels = grid.LabelsOf(boxes, std::max(minInk, 8));
  for (size_t b = 0; b < grid.Bands().size(); ++b) {
    const SBetween& band = grid.Bands()[b];
    SBand found{band, {}, {}, {}, std::move(prints[b])};
    bool bandOnlyPrint = false;
    grid.CellsOf(
        band, std::max(columnGap, rowGap), std::max(minInk, 8),
        [&](const plat::Rect& part) { return HasEnoughInk(part.left, part.right, part.top, part.bottom); },
        boxes[b], labels[b], found.cells, found.shifts, found.frames, found.print, weighed[b], bandOnlyPrint);
    written = written || found.print.Any() || found.print.Marked();
    if (found.cells.empty()) continue;
    onlyPrint.push_back(bandOnlyPrint);
    page->bands.push_back(std::move(found));
  }
  // A row of a template left unwritten holds the print every box holds, as do the written rows;
  // a page whose every box holds the same mark and nothing else is written alike.
  if (written)
    for (size_t k = page->bands.size(); k-- > 0;)
      if (onlyPrint[k]) page->bands.erase(page->bands.begin() + static_cast<ptrdiff_t>(k));
  return page;
}

int32_t CGridsSeparator::Separate() {
  const std::unique_ptr<SPage> page = ReadPage();
  if (!page) return 0;
  checkVisits_ = page->grid->CheckVisits();
  const bool baselines = CreateBaselines();
  const std::vector<CLine>& rowLines = page->grid->Rows();
  // The list holds so many cells and no more: rows and baselines are measured from the cells it
  // holds, as Search Baselines finds them again.
  size_t room = static_cast<size_t>(std::max(kMaxBandCells - list->GetCount(), 0));
  for (size_t k = 0; k < page->bands.size(); ++k) {
    SBand& b = page->bands[k];
    if (room == 0) {
      page->bands.resize(k);
      break;
    }
    if (b.cells.size() > room) b.cells.resize(room), b.shifts.resize(room), b.frames.resize(room);
    room -= b.cells.size();
  }
  std::vector<SBandCells> found;
  for (const SBand& b : page->bands)
    found.push_back(BandWriting(*page->work, rowLines, b.band, b.print, b.cells, b.shifts, b.frames, baselines));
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
  if (keepRows_ && rowsFound) {
    // Each row's band sampled along the page as its lines lie.
    auto kept = std::make_shared<SGridRows>();
    kept->options = *keepRows_;
    kept->left = page->content.left;
    for (const SBand& b : page->bands) {
      std::vector<int32_t>& tops = kept->tops.emplace_back();
      std::vector<int32_t>& bottoms = kept->bottoms.emplace_back();
      for (int32_t x = page->content.left; x - kept->step < page->content.right; x += kept->step) {
        const auto [top, bottom] = BandAt(rowLines, b.band, x);
        tops.push_back(top), bottoms.push_back(bottom);
      }
    }
    list->SetGridRows(std::move(kept));
  }
  return 1;
}

void CGridsSeparator::FindBaselinesAgain(CShapesList& list, const SGridRows& kept) const {
  const std::unique_ptr<SPage> page = ReadPage();
  if (!page) return;
  const std::vector<CLine>& rowLines = page->grid->Rows();
  const plat::Rect& c = page->content;
  // The separation's own cells as it made them stay with the band that made them, in its order,
  // though a piece's middle may lie past the band's line on a turned page: a band left as it was
  // is measured as it was. Each pairs a band's cell with the list's (0-based).
  std::vector<std::vector<std::pair<size_t, int32_t>>> made(page->bands.size());
  std::vector<char> own(static_cast<size_t>(list.GetCount()), 0);
  for (size_t b = 0; b < page->bands.size(); ++b)
    for (size_t k = 0; k < page->bands[b].cells.size(); ++k)
      for (int32_t i = 0; i < list.GetCount(); ++i)
        if (!own[static_cast<size_t>(i)] && list.GetCell(i + 1)->bounds == page->bands[b].cells[k]) {
          own[static_cast<size_t>(i)] = 1;
          made[b].emplace_back(k, i);
          break;
        }
  // Any other cell (moved, or made by hand) goes to the band its row lies in: the one the row
  // shares the most of its height with along the page.
  std::vector<std::vector<int32_t>> others(page->bands.size());
  std::vector<std::optional<size_t>> bandOfRow(static_cast<size_t>(std::max(kept.Rows(), 0)));
  std::vector<char> looked(bandOfRow.size(), 0);
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const int32_t r = list.GetCell(i + 1)->row;
    if (own[static_cast<size_t>(i)] || r < 0 || r >= kept.Rows()) continue;
    std::optional<size_t>& band = bandOfRow[static_cast<size_t>(r)];
    if (!looked[static_cast<size_t>(r)]) {
      looked[static_cast<size_t>(r)] = 1;
      int64_t most = 0;
      for (size_t b = 0; b < page->bands.size(); ++b) {
        int64_t shared = 0;
        for (int32_t x = c.left; x - kept.step < c.right; x += kept.step) {
          const auto [top, bottom] = BandAt(rowLines, page->bands[b].band, x);
          shared += std::max(0, std::min(bottom, kept.Bottom(r, x)) - std::max(top, kept.Top(r, x)));
        }
        if (shared > most) most = shared, band = b;
      }
    }
    if (band) others[*band].push_back(i);
  }
  std::vector<SBandCells> found;
  std::vector<std::vector<int32_t>> foundCells;  // the list's cells of each band found, by position
  std::vector<std::vector<int32_t>> cellShifts;  // and how far down the band lies across each
  for (size_t b = 0; b < page->bands.size(); ++b) {
    if (made[b].empty() && others[b].empty()) continue;
    const SBand& band = page->bands[b];
    std::vector<plat::Rect> cells, frames;
    std::vector<int32_t> shifts, order, shiftOf;
    for (const auto& [k, i] : made[b]) {
      cells.push_back(band.cells[k]), shifts.push_back(band.shifts[k]), frames.push_back(band.frames[k]);
      order.push_back(i), shiftOf.push_back(band.shifts[k]);
    }
    // Any other is measured as the separation measures a cell: inside its boxes' lines, box by
    // box, each part with its box's print.
    const std::vector<SBoxAcross> boxes =
        others[b].empty() ? std::vector<SBoxAcross>{} : BoxesAcross(*page->grid, band.band, band.cells, band.shifts, band.frames);
    for (const int32_t i : others[b]) {
      const plat::Rect& r = list.GetCell(i + 1)->bounds;
      const int32_t middle = (r.left + r.right) / 2;
      int32_t shift = boxes.empty() ? 0 : boxes.front().shift;
      for (const SBoxAcross& box : boxes) {
        const plat::Rect part = plat::Intersect(r, box.frame);
        if (middle >= box.from && middle < box.to) shift = box.shift;
        if (part.IsEmpty()) continue;
        cells.push_back(part), shifts.push_back(box.shift), frames.push_back(box.frame);
      }
      if (boxes.empty()) cells.push_back(r), shifts.push_back(0), frames.push_back(r);
      order.push_back(i), shiftOf.push_back(shift);
    }
    found.push_back(BandWriting(*page->work, rowLines, band.band, band.print, std::move(cells), std::move(shifts),
                                frames, true));
    foundCells.push_back(std::move(order));
    cellShifts.push_back(std::move(shiftOf));
  }
  AlignWithTheGrid(found);
  for (size_t b = 0; b < found.size(); ++b)
    for (size_t k = 0; k < foundCells[b].size(); ++k)
      list.ModifyCell(foundCells[b][k])->baseline = found[b].baseline + cellShifts[b][k];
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
