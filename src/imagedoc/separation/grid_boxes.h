// The stretches between a grid's lines, and which of them are boxes.
// Private to the separation folder.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pixmap/core/pix_map.h"
#include "imagedoc/separation/grid_lines.h"
#include "imagedoc/separation/grid_print.h"
#include "platform/core/geometry.h"

namespace gridsep {

// A stretch of rows or columns between two ruled lines: [first, end) at the content's middle,
// where `end` is the line after it (`after`), or where the lines upright to them end for the
// stretch after the last line.
struct SBetween {
  int32_t first, end;
  bool trailing;
  size_t before = 0, after = 0;
};

// Whether a line runs on beside an upright line, on either side of it: a line across the boxes
// of a row shorter than the others meets only their sides, and an upright line that ends on a
// line is no ink of it.
bool Meets(const CLine& line, const CLine& upright);

// Where most of the lines `upright` that `last` meets end beyond it (going on to `limit` at
// most): the position, at the content's middle, past which fewer than two of them, or than
// half of them, go on.
int32_t LinesEnd(const std::vector<const CLine*>& upright, const CLine& last, int32_t limit);

// The stretches between consecutive lines, and the one after the last line as far as `end`
// says (none where it says the last line's own end).
template <class End>
std::vector<SBetween> Between(const std::vector<CLine>& lines, const End& end) {
  std::vector<SBetween> out;
  for (size_t k = 0; k + 1 < lines.size(); ++k)
    if (lines[k].end < lines[k + 1].first) out.push_back({lines[k].end, lines[k + 1].first, false, k, k + 1});
  if (!lines.empty()) {
    const int32_t e = end();
    if (e > lines.back().end) out.push_back({lines.back().end, e, true, lines.size() - 1, lines.size() - 1});
  }
  return out;
}

// Keeps the stretches shaped like the grid's boxes. Two close parallel lines with a narrow
// stretch between them are one ruled pair (the edges of two boxes apart on the sheet), not a
// box. The stretch after the last line is a box where the closing line was not drawn: when it
// is no bigger than a box and the grid's lines run on into it (notes and marks under a grid
// are not boxes); with no box closed on both sides (one row or column of boxes), when the
// lines run on into it.
template <class RunsOn>
void KeepBoxes(std::vector<SBetween>& stretches, const RunsOn& linesRunOn) {
  std::vector<int32_t> sizes;
  for (const SBetween& s : stretches)
    if (!s.trailing) sizes.push_back(s.end - s.first);
  if (sizes.empty()) {
    std::erase_if(stretches, [&](const SBetween& s) { return !linesRunOn(s); });
    return;
  }
  const int32_t median = Median(sizes);
  std::vector<SBetween> kept;
  for (const SBetween& s : stretches) {
    const int32_t size = s.end - s.first;
    if (2 * size < median) continue;
    if (s.trailing && (4 * size > 5 * median || !linesRunOn(s))) continue;
    kept.push_back(s);
  }
  stretches = std::move(kept);
}

// The boxes of a band: each box's frame (the rectangle inside its lines), and the rectangle of
// each box that may hold a cell with the frame it lies in.
struct SBandBoxes {
  std::vector<plat::Rect> frames;
  std::vector<std::pair<plat::Rect, size_t>> framed;
};

// A page's grid: its lines across (rows) and upright (columns), the bands between the rows, the
// boxes between the columns, and each band's own upright lines where its boxes are not the
// page's. The lines keep pointing at the shears they were found along, and at `down`.
class CGridPage {
public:
  // The boxes of a band: between two upright lines that both cross it, next to each other among
  // the page's lines and its own, or after the page's last line where the lines across run on.
  struct SBox {
    const CLine* left;
    const CLine* right;  // none after the last line
    int32_t end;         // where a box after the last line ends, at the content's middle
  };

  CGridPage(const CPixMap& work, const CPixMap& across, const CPixMap& down, const plat::Rect& content,
            std::vector<CLine> rows, std::vector<CLine> columns, int32_t rowGap, int32_t columnGap);

  // Keeps the lines of the grid only, upright and across.
  void KeepLinesOfTheGrid();
  // The line on top of the last written row's boxes where the boxes past them are printed too
  // light to keep.
  void FindLinesPastTheLast();
  // The lines across of rows of fewer boxes than the page's (a row of three under rows of
  // five, a lone box), where the rows found leave room for them.
  void FindShortRows();
  // The upright lines of columns of boxes missing from some rows (a row of three under rows of
  // five), too weak for the page's search of the page's `shear`.
  void FindShortColumns(const SShear& shear);
  // The bands between the rows and the boxes between the columns, the upright guides inside
  // the boxes left out (`least`: the fewest pixels of writing).
  void FindBandsAndBoxes(int32_t least);
  // Each band's own upright lines, kept where the band beside it has them too, or beside the
  // page's boxes where they bound boxes as wide as the page's.
  void FindOwnLines();
  // Merges the bands a guide across the boxes splits (`least`: the fewest pixels of writing).
  void MergeGuides(int32_t least);
  std::vector<SBox> BoxesOf(const SBetween& band) const;
  // The frames of a band's boxes.
  SBandBoxes FramesOf(const SBetween& band) const;
  // What is printed inside each band's boxes; `pages`, where asked for: for each band, the print
  // pooled over all the page's boxes of its size where that was looked for.
  std::vector<CPrintInside> PrintOf(const std::vector<SBandBoxes>& bands,
                                    std::vector<CPrintInside>* pages = nullptr) const;
  // Each band's print with what most of the page's other bands of its size print inside their
  // boxes, and what the page's boxes of its size hold (`pages`, as PrintOf gives it): what a box
  // holds is weighed against it, as the threshold breaks print in a band's few boxes at places
  // of their own.
  std::vector<CPrintInside> WeighedPrint(const std::vector<SBandBoxes>& bands, const std::vector<CPrintInside>& print,
                                         const std::vector<CPrintInside>& pages = {}) const;
  // The labels printed in each band's boxes: each frame's labels' bounds (`least`: the fewest
  // pixels of writing).
  std::vector<std::vector<std::vector<plat::Rect>>> LabelsOf(const std::vector<SBandBoxes>& bands,
                                                             int32_t least) const;
  // The cells of a band's boxes, each with how far down the band lies across it and its box's
  // frame, given what is printed inside the band's boxes (and that `weighed` with the other
  // bands' print); `onlyPrint` where its boxes hold what they all hold and nothing else (an
  // unwritten row of a template, or the same mark in each), and then the print is none. A box
  // holding its `labels` (of each frame) alone holds no letter.
  void CellsOf(const SBetween& band, int32_t gap, int32_t least, const std::function<bool(const plat::Rect&)>& hasInk,
               const SBandBoxes& boxes, const std::vector<std::vector<plat::Rect>>& labels,
               std::vector<plat::Rect>& cells, std::vector<int32_t>& shifts,
               std::vector<plat::Rect>& frames, CPrintInside& print, const CPrintInside& weighed,
               bool& onlyPrint) const;

  const std::vector<CLine>& Rows() const { return rows_; }
  const std::vector<SBetween>& Bands() const { return bands_; }
  // The pixels the check of the cells looked at.
  int64_t CheckVisits() const { return checkVisits_; }

private:
  bool RunsAcross(const CLine& l, const std::vector<CLine>& upright, const SBetween& s) const;
  void KeepLinesOfTheGrid(std::vector<CLine>& lines, const std::vector<CLine>& upright);
  bool Crosses(const CLine& upright, const SBetween& band) const { return RunsAcross(upright, rows_, band); }
  bool CrossedBy(const SBetween& band, size_t least) const;
  bool Paired(size_t b, const CLine& l) const;
  std::vector<CLine> LinesBeside(const SBetween& band, int32_t top, int32_t bottom, int32_t usualThickness);
  std::vector<char> UprightGuides(int32_t least) const;

  const CPixMap& work_;
  const CPixMap& across_;
  const CPixMap& down_;
  plat::Rect c_;
  std::vector<CLine> rows_, columns_;
  std::vector<CLine> uprightGuides_;  // upright lines printed inside the boxes
  std::vector<int32_t> shortRows_;    // where the lines across of rows shorter than the page's lie
  int32_t rowGap_, columnGap_;
  std::vector<SBetween> bands_, boxes_;
  std::vector<std::unique_ptr<SShear>> bandShears_, trailingShears_;
  std::vector<std::vector<CLine>> own_;
  std::map<size_t, std::vector<const CLine*>> ownKept_;  // each band's own lines, by the line above it
  mutable int64_t checkVisits_ = 0;
};

}  // namespace gridsep
