// The corners and edges of a box: where its lines meet, round or square, and what a blurred
// scan leaves of them beside a cell.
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

namespace gridsep {

// A box's side that runs through the middle of the stretch [from, to) between the lines across
// and stops short of them, each within a quarter of the stretch, where a rounded corner's arc
// joins it to them: its ink at the middle goes on, its gaps bridged, to each end, and there on
// through the arc. The stem of a letter stands free of the lines.
bool MeetsThroughCorners(const CPixMap& image, const CLine& l, int32_t from, int32_t to);

// The furthest in a line's edge lies along [from, to) of a cell's side, its position `at` each
// (`low`: the side's first positions are further in the greater; else the smaller). An edge
// further in over a few positions only (where a letter's corner touches the line, or the scan's
// blur thickens it a pixel between the places a letter touches) does not bound the cell: the
// furthest in that holds along a stretch of positions does. Near the ends, where the lines across
// meet it and a leaning line steps in, every position bounds it but one alone (a corner the blur
// fills).
template <class At>
int32_t InnerBound(const At& at, int32_t from, int32_t to, bool low) {
  constexpr int32_t kStretch = 12;
  // A side one position long has no neighbour to outvote it.
  if (to - from <= 1) return at(from);
  std::vector<int32_t> v;
  for (int32_t p = from; p < to; ++p) v.push_back(low ? at(p) : -at(p));
  const auto n = static_cast<int32_t>(v.size());
  const auto value = [&](int32_t q) { return q < 0 || q >= n ? INT32_MIN : v[static_cast<size_t>(q)]; };
  int32_t most = INT32_MIN;
  for (int32_t p = 0; p < n; ++p) {
    if (p < kStretch || p >= n - kStretch) {
      most = std::max(most, std::min(value(p), std::max(value(p - 1), value(p + 1))));
      continue;
    }
    int32_t least = INT32_MAX;
    for (int32_t q = p; q < std::min(p + kStretch, n - kStretch); ++q) least = std::min(least, v[static_cast<size_t>(q)]);
    most = std::max(most, least);
  }
  return low ? most : -most;
}

// What a blurred scan leaves of a line beside a cell (grain on its edge, the corners it rounds
// where lines meet) lies along the cell's side, on the line and going on no further in: that
// side moves in. A letter that touches the line goes on in.
void ClearStrays(const CPixMap& work, plat::Rect& cell);

// A box's corners rounded bulge into the rectangle inside its lines: the sides move in past their
// arcs, but for a side that writing crosses away from the corners (a descender through the
// bottom: helper lines meeting in a corner look like an arc). `right`, `below`: the box has those
// lines.
void InsetPastCorners(const CPixMap& work, plat::Rect& cell, bool right, bool below);

}  // namespace gridsep
