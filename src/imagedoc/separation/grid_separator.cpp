// The grid separator: the ruled lines across the page and upright, each found over the whole
// page and followed along its own lean or bow, the boxes between them, and the baselines of the
// writing in them.
#include "imagedoc/separation/shape_separators.h"

#include <algorithm>
#include <climits>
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
  CGridPage page(work, *across, *down, c, std::move(rows), std::move(columns), rowGap, columnGap);
  page.KeepLinesOfTheGrid();
  page.FindLinesPastTheLast();
  page.FindShortRows();
  page.FindBandsAndBoxes(std::max(minInk, 8));
  page.FindOwnLines();
  page.MergeGuides(std::max(minInk, 8));

  const bool baselines = CreateBaselines();
  std::vector<SBandCells> found;
  std::vector<char> onlyPrint;  // of each band found
  bool written = false;         // a band's boxes hold writing besides their print
  const std::vector<CLine>& rowLines = page.Rows();
  std::vector<SBandBoxes> boxes;
  for (const SBetween& band : page.Bands()) boxes.push_back(page.FramesOf(band));
  std::vector<CPrintInside> prints = page.PrintOf(boxes);
  for (size_t b = 0; b < page.Bands().size(); ++b) {
    const SBetween& band = page.Bands()[b];
    std::vector<plat::Rect> cells, frames;
    std::vector<int32_t> shifts;
    CPrintInside& print = prints[b];
    bool bandOnlyPrint = false;
    page.CellsOf(
        band, std::max(columnGap, rowGap), std::max(minInk, 8),
        [&](const plat::Rect& part) { return HasEnoughInk(part.left, part.right, part.top, part.bottom); },
        boxes[b], cells, shifts, frames, print, bandOnlyPrint);
    written = written || print.Any();
    if (cells.empty()) continue;
    onlyPrint.push_back(bandOnlyPrint);
    // Found on the straightened band; each cell takes it where the band lies at its middle.
    const int32_t top = band.first, last = band.end - 1;
    std::vector<const CLine*> guides;
    for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g) guides.push_back(&rowLines[g]);
    const std::optional<SWriting> writing =
        baselines ? WritingBaseline(work, cells, shifts, top, last, guides, print.Any() ? &print : nullptr, frames)
                  : std::nullopt;
    found.push_back({std::move(cells), std::move(shifts), top, last, writing ? writing->baseline : last,
                     writing.has_value(), writing && writing->stood});
  }
  // A row of a template left unwritten holds the print every box holds, as do the written rows;
  // a page whose every box holds the same mark and nothing else is written alike.
  if (written)
    for (size_t k = found.size(); k-- > 0;)
      if (onlyPrint[k]) found.erase(found.begin() + static_cast<ptrdiff_t>(k));
  checkVisits_ = page.CheckVisits();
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
