/*
 * Keeps an area as a list of disjoint rectangles. Add stores the parts of a new rectangle that the
 * list does not cover yet, Subtract cuts a rectangle out of those held, and both finish in Shrink,
 * which brings the count back to kMaxRects. The cutting itself is done by RectMinus.
 */
#include "platform/core/update_region.h"

#include <cstdint>
#include <limits>

namespace plat {

namespace {
int64_t Area(const Rect& r) { return r.IsEmpty() ? 0 : int64_t{r.Width()} * r.Height(); }

// `pieces` without anything `cut` covers.
void CutAway(std::vector<Rect>& pieces, const Rect& cut) {
  std::vector<Rect> out;
  for (const Rect& p : pieces)
    for (const Rect& q : RectMinus(p, cut)) out.push_back(q);
  pieces.swap(out);
}
}  // namespace

// The strips above and below take the full width of `a`, those at the sides just the height of the
// overlap, so none overlap. (0,0,10,10) minus (2,3,5,6) gives areas 30, 40, 6 and 15, together 100
// - 9.
std::vector<Rect> RectMinus(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return {};
  const Rect i = Intersect(a, b);
  if (i.IsEmpty()) return {a};
  std::vector<Rect> out;
  if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
  return out;
}

Rect UpdateRegion::Bounds() const {
  Rect b;
  for (const Rect& r : rects_) b = Union(b, r);
  return b;
}

void UpdateRegion::Add(const Rect& r) {
  if (r.IsEmpty()) return;
  std::vector<Rect> pieces{r};
  for (const Rect& e : rects_) {
    CutAway(pieces, e);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
  Shrink();
}

void UpdateRegion::Subtract(const Rect& r) {
  if (r.IsEmpty() || rects_.empty()) return;
  CutAway(rects_, r);
  Shrink();
}

void UpdateRegion::AddMoved(int32_t dx, int32_t dy, const Rect& within) {
  // Add changes rects_, so the loop needs a copy.
  const std::vector<Rect> old = rects_;
  for (Rect r : old) {
    r.Offset(dx, dy);
    Add(Intersect(r, within));
  }
}

void UpdateRegion::Shrink() {
  // Merging two rectangles into their bounding box may cut others apart; a region that keeps
  // growing that way becomes one box.
  for (int round = 0; rects_.size() > kMaxRects; ++round) {
    if (round > static_cast<int>(2 * kMaxRects)) {
      const Rect all = Bounds();
      rects_.assign(1, all);
      return;
    }
    size_t bi = 0, bj = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects_.size(); ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        // The area the joint box would cover beyond the two rectangles.
        const int64_t waste = Area(Union(rects_[i], rects_[j])) - Area(rects_[i]) - Area(rects_[j]);
        if (waste < best) best = waste, bi = i, bj = j;
      }
    const Rect box = Union(rects_[bi], rects_[bj]);
    // bj is greater than bi, so erasing it first leaves bi valid.
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bj));
    rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bi));
    // Keeps the list disjoint, but may split a neighbour and so raise the count again.
    CutAway(rects_, box);
    rects_.push_back(box);
  }
}

}  // namespace plat
