// The baselines of the writing in a grid's bands.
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
#include "platform/core/geometry.h"
#include "imagedoc/separation/grid_lines.h"
#include "imagedoc/separation/grid_print.h"

namespace gridsep {

// The rows of a cell that belong to a printed line across it (a guide line under the letters),
// with the ragged row just above and below it. A row is of such a line when its ink reaches from
// near one side of the cell to near the other with no wide gap: a printed line lighter than the
// ink breaks into dashes when the scan is thresholded, while letters keep clear of the box's
// sides. A line lighter still leaves specks: a row is of it too when it has ink in five eighths
// of the sixteenths of the cell's width, and it and the rows beside it in both at the cell's
// sides and all but four of the others. Rows of line stacked thicker than a line are a shape,
// not a line.
std::vector<char> RowsOfLinesAcross(const CPixMap& image, const plat::Rect& cell);

// The baseline of a band's writing: FindBaseline over the pixels inside the band's cells, each
// cell moved up by its shift (which straightens a turned band), with the rows of the lines across
// each cell (`guides`, and those the cell's ink shows) holding only what crosses them. The ruled
// lines round the boxes lie outside the cells, and a guide line under the letters is no baseline:
// the letters stand on it. Rows top to last - 1 of the straightened band are measured, as
// FindBaseline measures a band. What is printed in every box (`print`, each cell's box by its
// frame in `frames`) is no writing, nor is the blur of the line under a cell framed a little
// low. None when the cells hold no writing. `stood` when the ink of at least half the written
// cells ends within a thirty-second of the band's height of it.
struct SWriting {
  int32_t baseline;
  bool stood;
};
std::optional<SWriting> WritingBaseline(const CPixMap& image, const std::vector<plat::Rect>& cells,
                                       const std::vector<int32_t>& shifts, int32_t top, int32_t last,
                                       const std::vector<const CLine*>& guides, const CPrintInside* print,
                                       const std::vector<plat::Rect>& frames);

// A band's cells with the straightened band's rows and where its writing stands in them (the
// last row when nothing is written in them), and how far down each cell's middle lies from them.
struct SBandCells {
  std::vector<plat::Rect> cells;
  std::vector<int32_t> shifts;
  int32_t top, last, baseline;
  bool written, stood;
};

// The boxes of a grid are written alike, and a row of marks that float or hang (punctuation)
// says little of where its line is: a band whose writing stands far from where the others'
// stands, for its height, takes theirs. Only the bands with writing say where that is: a grid
// filled in part would else put its written rows' baselines on the boxes' bottoms. Where three
// bands or more are `stood`, they alone say it, and a band not stood takes theirs however near
// its own lies (the foot of a comma is a few pixels under the line). Where fewer than three
// bands are written, a band not stood that lies far from where the stood ones stand takes theirs.
void AlignWithTheGrid(std::vector<SBandCells>& bands);

}  // namespace gridsep
