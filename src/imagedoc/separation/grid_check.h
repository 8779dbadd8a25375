// The check of each cell: what the writing does about a line inside it, and a cell parted
// where it holds two boxes' writing.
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
#include <tuple>
#include <utility>
#include <vector>

#include "pixmap/core/pix_map.h"
#include "platform/core/geometry.h"
#include "imagedoc/separation/grid_lines.h"

namespace gridsep {

// What the writing in a box does about a line through it: it lies on it (a stroke crosses it,
// or a letter stands on it or hangs from it with no writing of its own on the other side), it
// stands on both sides of it apart (the letters of two boxes), and whether there is writing at
// all. Positions u run along the line, v across it (`upright`: u is y and v is x); the box is
// [u0, u1) x [v0, v1) and the line covers [low(u), high(u)) across. Pieces of fewer than
// `least` pixels are specks. The largest piece on each side: the most it spans either way.
struct SAbout {
  bool on = false, apart = false, written = false;
  int32_t before = 0, after = 0;
};
template <class Low, class High>
SAbout WritingAbout(const CPixMap& image, bool upright, int32_t u0, int32_t u1, int32_t v0, int32_t v1, const Low& low,
                    const High& high, int32_t least) {
  SAbout about;
  const int32_t w = u1 - u0, h = v1 - v0;
  if (w <= 2 || h <= 2) return about;
  const auto set = [&](int32_t u, int32_t v) { return upright ? IsSet(image, v, u) : IsSet(image, u, v); };
  std::vector<int32_t> lows(static_cast<size_t>(w)), highs(static_cast<size_t>(w));
  for (int32_t u = u0; u < u1; ++u) lows[static_cast<size_t>(u - u0)] = low(u), highs[static_cast<size_t>(u - u0)] = high(u);
  const auto lowAt = [&](int32_t u) { return lows[static_cast<size_t>(u - u0)]; };
  const auto highAt = [&](int32_t u) { return highs[static_cast<size_t>(u - u0)]; };
  // Each pixel's piece (0: none); pieces are found without the line's pixels.
  std::vector<int32_t> piece(static_cast<size_t>(w) * h, 0);
  const auto at = [&](int32_t u, int32_t v) -> int32_t& { return piece[static_cast<size_t>(v - v0) * w + (u - u0)]; };
  const auto loose = [&](int32_t u, int32_t v) {
    return u >= u0 && u < u1 && v >= v0 && v < v1 && !at(u, v) && (v < lowAt(u) || v >= highAt(u)) && set(u, v);
  };
  struct SPiece {
    int32_t pixels = 0;
    bool after = false, touches = false;
    int32_t u0 = INT32_MAX, u1 = INT32_MIN, v0 = INT32_MAX, v1 = INT32_MIN;
  };
  std::vector<SPiece> pieces(1);
  // Where pieces touch the line, from before it and after it.
  std::vector<char> touchBefore(static_cast<size_t>(w), 0), touchAfter(static_cast<size_t>(w), 0);
  std::vector<std::pair<int32_t, int32_t>> todo;
  for (int32_t v = v0; v < v1; ++v)
    for (int32_t u = u0; u < u1; ++u) {
      if (!loose(u, v)) continue;
      const auto id = static_cast<int32_t>(pieces.size());
      pieces.emplace_back();
      SPiece& p = pieces.back();
      p.after = v >= highAt(u);
      at(u, v) = id;
      todo.emplace_back(u, v);
      while (!todo.empty()) {
        const auto [a, b] = todo.back();
        todo.pop_back();
        ++p.pixels;
        p.u0 = std::min(p.u0, a), p.u1 = std::max(p.u1, a), p.v0 = std::min(p.v0, b), p.v1 = std::max(p.v1, b);
        if (!p.after && b >= lowAt(a) - 2) p.touches = true, touchBefore[static_cast<size_t>(a - u0)] = 1;
        if (p.after && b < highAt(a) + 2) p.touches = true, touchAfter[static_cast<size_t>(a - u0)] = 1;
        // Where the line steps across from one position to the next, a diagonal neighbour lies
        // on its other side: a piece stays on its own.
        for (int32_t db = -1; db <= 1; ++db)
          for (int32_t da = -1; da <= 1; ++da)
            if (loose(a + da, b + db) && (b + db >= highAt(a + da)) == p.after)
              at(a + da, b + db) = id, todo.emplace_back(a + da, b + db);
      }
    }
  bool crossed = false;
  for (int32_t i = 0; i < w && !crossed; ++i)
    if (touchBefore[static_cast<size_t>(i)])
      for (int32_t j = std::max(i - 1, 0); j <= std::min(i + 1, w - 1); ++j) crossed = crossed || touchAfter[static_cast<size_t>(j)];
  bool ownBefore = false, ownAfter = false, onBefore = false, onAfter = false;
  for (const SPiece& p : pieces) {
    if (p.pixels < least) continue;
    about.written = true;
    (p.after ? (p.touches ? onAfter : ownAfter) : (p.touches ? onBefore : ownBefore)) = true;
    int32_t& largest = p.after ? about.after : about.before;
    largest = std::max({largest, p.u1 - p.u0 + 1, p.v1 - p.v0 + 1});
  }
  about.on = crossed || (onBefore && !ownAfter && !onAfter) || (onAfter && !ownBefore && !onBefore);
  about.apart = !crossed && (ownBefore || onBefore) && (ownAfter || onAfter);
  return about;
}

// The ruled lines inside a cell: runs of its columns (upright) and of its rows whose ink, its
// gaps up to `gap` or an eighth of the cell bridged (a line too broken to be found), reaches
// through most of it, clear of its sides, [first, end) each. One pass over the cell's set pixels.
struct SLinesInside {
  std::vector<std::pair<int32_t, int32_t>> upright, across;
};
SLinesInside LinesInside(const CPixMap& image, const plat::Rect& r, int32_t gap, int64_t& visits);

// A cell cut across the lines [first, end) that run through it upright (or across, `upright`
// false), in order: each line is weighed against the writing on its two sides within the part
// it lies in, and `split(about, first, end)` says whether the part is cut there. The part's
// pixels are labelled once each way, not once a line: a cell of many strokes costs its area a
// few times. `visits` counts the pixels looked at.
std::vector<plat::Rect> SplitAlong(const CPixMap& image, const plat::Rect& part, bool upright,
                                   const std::vector<std::pair<int32_t, int32_t>>& lines, int32_t least,
                                   const std::function<bool(const SAbout&)>& split, int64_t& visits);

// The cell as the parts that hold one box's writing each: split along a ruled line inside it
// that writing stands on both sides of apart. A line across is a box's bottom that the grid's
// search missed only where it is as thin as a printed line (`thickest`; a pen stroke across a
// narrow strip fills it as well) and not one of the band's guides (`isGuide(first, end, x)`), and
// the cell splits there only where both sides hold writing of a letter's size (a piece `letter`
// pixels long or tall): else the doubt is this cell's alone, and it stays whole. No line
// `isPrint(first, end, upright)` says is printed inside every box splits it. The upright lines
// part the cell first, then the lines across each part.
template <class IsGuide, class IsPrint>
std::vector<plat::Rect> Apart(const CPixMap& work, const plat::Rect& r, int32_t gap, int32_t least, int32_t thickest,
                              int32_t letter, const IsGuide& isGuide, const IsPrint& isPrint, int64_t& visits) {
  std::vector<std::pair<int32_t, int32_t>> upright;
  for (const auto& [a, e] : LinesInside(work, r, gap, visits).upright)
    if (!isPrint(a, e, true)) upright.emplace_back(a, e);
  std::vector<plat::Rect> parts;
  for (const plat::Rect& q :
       SplitAlong(work, r, true, upright, least, [](const SAbout& about) { return about.apart; }, visits)) {
    std::vector<std::pair<int32_t, int32_t>> across;
    for (const auto& [a, e] : LinesInside(work, q, gap, visits).across)
      if (e - a <= thickest && !isGuide(a, e, (q.left + q.right) / 2) && !isPrint(a, e, false)) across.emplace_back(a, e);
    for (const plat::Rect& p : SplitAlong(
             work, q, false, across, least,
             [&](const SAbout& about) { return about.apart && std::min(about.before, about.after) >= letter; }, visits))
      parts.push_back(p);
  }
  std::sort(parts.begin(), parts.end(),
            [](const plat::Rect& u, const plat::Rect& v) { return std::tie(u.left, u.top) < std::tie(v.left, v.top); });
  return parts;
}

}  // namespace gridsep
