// Corners and strays beside the cells of a grid.
#include "imagedoc/separation/grid_corners.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace gridsep {
namespace {

// Pixels beside a cell's rectangle that may be of its lines.
constexpr int32_t kBeside = 5;

// The ink joined to the lines beside a rectangle's corner (x, y), followed from within kBeside
// pixels out of the rectangle into it along (dx, dy), as far as `extent` each way and where
// `within(u, v)`: `reached(u, v)` for each of its pixels inside the rectangle.
template <class Within, class Reached>
void FollowFromBeside(const CPixMap& image, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t extent,
                      const Within& within, const Reached& reached) {
  const int32_t size = extent + kBeside;
  std::vector<char> seen(static_cast<size_t>(size) * size, 0);
  std::vector<std::pair<int32_t, int32_t>> todo;
  const auto visit = [&](int32_t u, int32_t v) {
    if (u < -kBeside || v < -kBeside || u >= extent || v >= extent || (u >= 0 && v >= 0 && !within(u, v))) return;
    char& s = seen[static_cast<size_t>(v + kBeside) * size + (u + kBeside)];
    if (s || !IsSet(image, x + dx * u, y + dy * v)) return;
    s = 1;
    todo.emplace_back(u, v);
  };
  for (int32_t v = -kBeside; v < extent; ++v)
    for (int32_t u = -kBeside; u < extent; ++u)
      if (u < 0 || v < 0) visit(u, v);
  while (!todo.empty()) {
    const auto [u, v] = todo.back();
    todo.pop_back();
    if (u >= 0 && v >= 0) reached(u, v);
    for (int32_t du = -1; du <= 1; ++du)
      for (int32_t dv = -1; dv <= 1; ++dv) visit(u + du, v + dv);
  }
}

// A rectangle whose corner already lies within a rounded corner's curve (a side found a little
// inside the line where its arc begins) holds the end of the arc: ink joined to the lines on
// both sides of the corner that goes no further in. Writing that touches a line there goes on
// in. How far the rectangle moves in to clear it, from its corner (x, y) along (dx, dy); none
// where the lines meet square.
int32_t CutArcDepth(const CPixMap& image, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t most) {
  const int32_t reach = std::min(most, 4 * kBeside);
  // Mostly the rectangle's edges by the corner are clear and there is nothing to follow.
  bool edged = false;
  for (int32_t k = 0; k < reach && !edged; ++k) edged = IsSet(image, x, y + dy * k) || IsSet(image, x + dx * k, y);
  if (!edged) return 0;
  bool far = false, alongSide = false, alongAcross = false;
  int32_t depth = 0;
  FollowFromBeside(
      image, x, y, dx, dy, reach, [&](int32_t u, int32_t v) { return u + v < reach; },
      [&](int32_t u, int32_t v) {
        far = far || u + v >= reach - 1;
        alongSide = alongSide || u == 0;
        alongAcross = alongAcross || v == 0;
        depth = std::max(depth, std::min(u, v) + 1);
      });
  return far || !alongSide || !alongAcross ? 0 : depth;
}

// How far a box's rounded corner reaches into the rectangle inside its lines, from the
// rectangle's corner (x, y) inwards along (dx, dy): none where the lines meet square. Where
// they do not, the side and the line across stop short of the corner by about its radius, and
// the arc that joins them, with whatever touches it, is the ink within that reach joined to the
// lines beside the rectangle; the rectangle clears it when it moves in as far as the arc's
// pixels lie from both sides. `most`: the furthest a corner is looked for.
int32_t CornerDepth(const CPixMap& image, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t most) {
  const auto set = [&](int32_t u, int32_t v) { return IsSet(image, x + dx * u, y + dy * v); };
  // Where the side and the line across begin, going away from the corner along their inner edges.
  const auto begins = [&](bool side) {
    for (int32_t k = 0; k < most; ++k)
      for (int32_t o = 1; o <= kBeside; ++o)
        if (side ? set(-o, k) : set(k, -o)) return k;
    return most;
  };
  // Both stop short of a rounded corner, about as far; a dashed line may begin in a gap at a
  // square one.
  const int32_t side = begins(true), across = begins(false), reach = std::max(side, across);
  if (std::min(side, across) <= 2) return CutArcDepth(image, x, y, dx, dy, most);
  if (2 * std::min(side, across) < reach || reach >= most) return 0;
  int32_t depth = 0;
  FollowFromBeside(
      image, x, y, dx, dy, reach + 2, [](int32_t, int32_t) { return true; },
      [&](int32_t u, int32_t v) {
        if (u + v <= reach + 2) depth = std::max(depth, std::min(u, v) + 1);
      });
  return depth;
}

}  // namespace

bool MeetsThroughCorners(const CPixMap& image, const CLine& l, int32_t from, int32_t to) {
  const int32_t middle = (from + to) / 2, reach = (to - from) / 4;
  if (l.RunsThrough(middle, middle + 1) == 0) return false;
  const int32_t top = l.EndFrom(middle, from - 1) + 1, bottom = l.EndFrom(middle, to) - 1;
  const auto meets = [&](int32_t end, int32_t target, int32_t shortBy) {
    return shortBy <= 0 || (shortBy <= reach && l.JoinsThroughCorner(image, end, target, reach));
  };
  return meets(top, from - 1, top - from) && meets(bottom, to, to - 1 - bottom);
}

void ClearStrays(const CPixMap& work, plat::Rect& cell) {
  int32_t &x0 = cell.left, &y0 = cell.top, &x1 = cell.right, &y1 = cell.bottom;
  for (int32_t pass = 0; pass < 2 && x0 + 2 < x1 && y0 + 2 < y1; ++pass) {
    const auto inked = [&](int32_t x, int32_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1 && IsSet(work, x, y); };
    const auto stray = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
      return IsSet(work, x, y) && IsSet(work, x + dx, y + dy) && !inked(x - dx - dy, y - dy - dx) &&
             !inked(x - dx, y - dy) && !inked(x - dx + dy, y - dy + dx);
    };
    // A side's strays by its middle and its ends, and whether writing reaches it: a letter
    // that touches the line would lose its edge to the side moving in for grain beside it,
    // which is a pixel off the line. Where two lines meet, a corner's stray goes with either
    // side: with one the writing does not reach.
    // `first` and `last`: how long the run of strays is from each end (a line that leans
    // into the cell at a corner leaves one along the side).
    struct SSide {
      int32_t first = 0, last = 0;
      bool middle = false, written = false;
    };
    const auto look = [&](int32_t from, int32_t to, const auto& strayAt, const auto& setAt) {
      constexpr int32_t kCorner = 3;
      SSide side;
      std::vector<char> strays(static_cast<size_t>(std::max(to - from, 0)));
      for (int32_t p = from; p < to; ++p) strays[static_cast<size_t>(p - from)] = strayAt(p);
      const auto n = static_cast<int32_t>(strays.size());
      const auto runFrom = [&](int32_t start, int32_t step) {
        int32_t p = start;
        while (p >= 0 && p < n && std::abs(p - start) < kCorner && !strays[static_cast<size_t>(p)]) p += step;
        int32_t run = 0;
        for (; p >= 0 && p < n && strays[static_cast<size_t>(p)]; p += step) ++run;
        return run;
      };
      side.first = runFrom(0, 1), side.last = runFrom(n - 1, -1);
      for (int32_t p = from; p < to; ++p) {
        const int32_t i = p - from;
        if (i < kCorner + side.first || i >= n - kCorner - side.last) continue;
        if (strays[static_cast<size_t>(i)]) side.middle = true;
        else if (setAt(p)) side.written = true;
      }
      return side;
    };
    // Writing goes on in from the side a stroke's width at least; a speck of dust does not.
    const auto deep = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
      for (int32_t k = 0; k < 4; ++k)
        if (!inked(x + k * dx, y + k * dy)) return false;
      return true;
    };
    const std::array<SSide, 4> sides{  // left, top, right, bottom
        look(y0, y1, [&](int32_t y) { return stray(x0, y, -1, 0); }, [&](int32_t y) { return deep(x0, y, 1, 0); }),
        look(x0, x1, [&](int32_t x) { return stray(x, y0, 0, -1); }, [&](int32_t x) { return deep(x, y0, 0, 1); }),
        look(y0, y1, [&](int32_t y) { return stray(x1 - 1, y, 1, 0); }, [&](int32_t y) { return deep(x1 - 1, y, -1, 0); }),
        look(x0, x1, [&](int32_t x) { return stray(x, y1 - 1, 0, 1); }, [&](int32_t x) { return deep(x, y1 - 1, 0, -1); })};
    std::array<bool, 4> in{};
    for (size_t k = 0; k < 4; ++k)
      in[k] = !sides[k].written && (sides[k].middle || sides[k].first > 0 || sides[k].last > 0);
    // The corners: (a side, its end there) twice.
    const std::array<std::array<std::pair<size_t, bool>, 2>, 4> corners{{
        {{{0, false}, {1, false}}}, {{{2, false}, {1, true}}}, {{{0, true}, {3, false}}}, {{{2, true}, {3, true}}}}};
    // Ink in a corner that goes no further in is the lines' meeting, rounded by the blur.
    const auto filled = [&](bool right, bool bottom) {
      constexpr int32_t kFill = 3;
      const int32_t cx = right ? x1 - 1 : x0, cy = bottom ? y1 - 1 : y0, dx = right ? -1 : 1, dy = bottom ? -1 : 1;
      bool any = false;
      for (int32_t v = 0; v <= kFill; ++v)
        for (int32_t u = 0; u <= kFill; ++u) {
          const bool set = inked(cx + dx * u, cy + dy * v);
          if (u == kFill || v == kFill) {
            if (set) return false;
          } else {
            any = any || set;
          }
        }
      return any;
    };
    for (size_t k = 0; k < corners.size(); ++k) {
      const auto& corner = corners[k];
      const auto run = [&](const std::pair<size_t, bool>& s) { return s.second ? sides[s.first].last : sides[s.first].first; };
      const size_t a = corner[0].first, b = corner[1].first;
      const int32_t runA = run(corner[0]), runB = run(corner[1]);
      if ((runA == 0 && runB == 0 && !filled(k & 1, k & 2)) || in[a] || in[b]) continue;
      // Strays along one side go with that side; a corner's few with the sides the writing
      // does not reach.
      if (runA > 1 || runB > 1) {
        in[runA >= runB ? a : b] = true;
      } else if (sides[a].written && sides[b].written) {
        in[runA > 0 ? a : b] = true;
      } else {
        in[a] = !sides[a].written, in[b] = !sides[b].written;
      }
    }
    if (!in[0] && !in[1] && !in[2] && !in[3]) break;
    x0 += in[0], y0 += in[1], x1 -= in[2], y1 -= in[3];
  }
}

void InsetPastCorners(const CPixMap& work, plat::Rect& cell, bool right, bool below) {
  int32_t &x0 = cell.left, &y0 = cell.top, &x1 = cell.right, &y1 = cell.bottom;
  if (x0 < x1 && y0 < y1) {
    int32_t in[4] = {0, 0, 0, 0};  // left, top, right, bottom
    for (const int32_t corner : {0, 1, 2, 3}) {
      const bool onRight = corner & 1, onBottom = corner & 2;
      if ((onRight && !right) || (onBottom && !below)) continue;
      const int32_t depth = CornerDepth(work, onRight ? x1 - 1 : x0, onBottom ? y1 - 1 : y0, onRight ? -1 : 1,
                                        onBottom ? -1 : 1, std::min(x1 - x0, y1 - y0) / 3);
      int32_t& side = in[onRight ? 2 : 0];
      int32_t& end = in[onBottom ? 3 : 1];
      side = std::max(side, depth), end = std::max(end, depth);
    }
    // An arc lies within its depth of its corner along the row or column where the side stops;
    // a stroke two pixels wide through there further from the corners is writing that goes on
    // past it (a descender), and keeps the side where it was.
    const auto goesOn = [&](bool upright, int32_t kept, int32_t cut, int32_t from, int32_t to) {
      int32_t run = 0;
      for (int32_t p = from; p < to; ++p) {
        const bool both =
            upright ? IsSet(work, kept, p) && IsSet(work, cut, p) : IsSet(work, p, kept) && IsSet(work, p, cut);
        run = both ? run + 1 : 0;
        if (run >= 2) return true;
      }
      return false;
    };
    if (in[0] && goesOn(true, x0 + in[0], x0 + in[0] - 1, y0 + in[0] + 2, y1 - in[0] - 2)) in[0] = 0;
    if (in[2] && goesOn(true, x1 - in[2] - 1, x1 - in[2], y0 + in[2] + 2, y1 - in[2] - 2)) in[2] = 0;
    if (in[1] && goesOn(false, y0 + in[1], y0 + in[1] - 1, x0 + in[1] + 2, x1 - in[1] - 2)) in[1] = 0;
    if (in[3] && goesOn(false, y1 - in[3] - 1, y1 - in[3], x0 + in[3] + 2, x1 - in[3] - 2)) in[3] = 0;
    x0 += in[0], y0 += in[1], x1 -= in[2], y1 -= in[3];
  }
}

}  // namespace gridsep
