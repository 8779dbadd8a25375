// The ruled lines inside a cell.
#include "imagedoc/separation/grid_check.h"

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

SLinesInside LinesInside(const CPixMap& image, const plat::Rect& r, int32_t gap, int64_t& visits) {
  constexpr int32_t kSide = 3;
  const int32_t w = r.Width(), h = r.Height();
  SLinesInside out;
  if (w <= 2 * kSide || h <= 2 * kSide) return out;
  visits += int64_t{w} * h;
  std::vector<int32_t> last(static_cast<size_t>(w), INT32_MIN), covered(static_cast<size_t>(w), 0);
  std::vector<char> full(static_cast<size_t>(h), 0);
  // Adds a set pixel at p to a run whose last set pixel was at `before`.
  const auto cover = [&](int32_t& before, int32_t& sum, int32_t p, int32_t bridged) {
    sum += before != INT32_MIN && p - before - 1 <= bridged ? p - before : 1;
    before = p;
  };
  const int32_t down = std::max(gap, h / 8), along = std::max(gap, w / 8);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    int32_t before = INT32_MIN, sum = 0;
    EachSetPixel(image, r, y, [&](int32_t x) {
      const auto i = static_cast<size_t>(x - r.left);
      cover(last[i], covered[i], y, down);
      cover(before, sum, x, along);
    });
    full[static_cast<size_t>(y - r.top)] = 20 * sum >= 17 * w;
  }
  const auto runs = [&](const auto& isFull, int32_t n, int32_t origin, std::vector<std::pair<int32_t, int32_t>>& into) {
    for (int32_t k = kSide; k < n - kSide;) {
      if (!isFull(k)) {
        ++k;
        continue;
      }
      const int32_t start = k;
      while (k < n - kSide && isFull(k)) ++k;
      into.emplace_back(origin + start, origin + k);
    }
  };
  runs([&](int32_t i) { return 20 * covered[static_cast<size_t>(i)] >= 17 * h; }, w, r.left, out.upright);
  runs([&](int32_t i) { return full[static_cast<size_t>(i)] != 0; }, h, r.top, out.across);
  return out;
}

namespace {

// The pieces of a part's set pixels as its columns (or rows) are taken in one at a time, one way
// across: each pixel joins the pieces of its neighbours already taken (8-connected). What a
// line's check needs of the pieces taken in is kept as they grow: how many are specks, the most
// any piece of writing spans, and which pieces reach the last two positions taken (those that
// touch a line right after them).
class CSweep {
public:
  CSweep(const CPixMap& image, const plat::Rect& part, bool upright, int32_t least, int64_t& visits)
      : image_(image), upright_(upright), least_(least), visits_(visits) {
    s0_ = upright ? part.top : part.left;
    s1_ = upright ? part.bottom : part.right;
    const auto n = static_cast<size_t>(s1_ - s0_) + 2;
    last_.assign(n, 0), now_.assign(n, 0);
    Reset();
  }

  void Reset() {
    std::fill(last_.begin(), last_.end(), 0), std::fill(now_.begin(), now_.end(), 0);
    parent_.assign(1, 0), pixels_.assign(1, 0), low_.assign(1, {}), high_.assign(1, {}), mark_.assign(1, 0);
    written_ = 0, largest_ = 0;
  }

  // Takes in position t across the lines (a column for upright lines).
  void Add(int32_t t) {
    std::swap(last_, now_);
    visits_ += s1_ - s0_;
    for (int32_t s = s0_; s < s1_; ++s) {
      const size_t i = static_cast<size_t>(s - s0_) + 1;
      now_[i] = 0;
      if (!(upright_ ? IsSet(image_, t, s) : IsSet(image_, s, t))) continue;
      int32_t piece = 0;
      for (const int32_t n : {now_[i - 1], last_[i - 1], last_[i], last_[i + 1]}) {
        if (n == 0) continue;
        const int32_t root = Find(n);
        piece = piece == 0 ? root : Unite(piece, root);
      }
      if (piece == 0) {
        piece = static_cast<int32_t>(parent_.size());
        parent_.push_back(piece), pixels_.push_back(0), mark_.push_back(0);
        low_.push_back({t, s}), high_.push_back({t, s});
      }
      now_[i] = piece;
      Count(piece, -1);
      ++pixels_[static_cast<size_t>(piece)];
      auto& lo = low_[static_cast<size_t>(piece)];
      auto& hi = high_[static_cast<size_t>(piece)];
      lo = {std::min(lo[0], t), std::min(lo[1], s)}, hi = {std::max(hi[0], t), std::max(hi[1], s)};
      Count(piece, 1);
    }
  }

  // What was taken in, seen from a line right after the last position taken.
  struct SSide {
    bool written = false, on = false, own = false;
    int32_t largest = 0;
    std::vector<char> touch;  // positions along the line where a piece touches it
  };
  SSide Side() {
    SSide side;
    side.touch.assign(static_cast<size_t>(s1_ - s0_), 0);
    ++stamp_;
    int32_t touching = 0;
    for (size_t i = 1; i + 1 < now_.size(); ++i)
      for (const int32_t n : {now_[i], last_[i]}) {
        if (n == 0) continue;
        side.touch[i - 1] = 1;
        const int32_t root = Find(n);
        if (mark_[static_cast<size_t>(root)] == stamp_) continue;
        mark_[static_cast<size_t>(root)] = stamp_;
        touching += pixels_[static_cast<size_t>(root)] >= least_;
      }
    side.written = written_ > 0, side.on = touching > 0, side.own = written_ > touching, side.largest = largest_;
    return side;
  }

private:
  int32_t Find(int32_t p) {
    while (parent_[static_cast<size_t>(p)] != p) {
      parent_[static_cast<size_t>(p)] = parent_[static_cast<size_t>(parent_[static_cast<size_t>(p)])];
      p = parent_[static_cast<size_t>(p)];
    }
    return p;
  }
  int32_t Unite(int32_t a, int32_t b) {
    if (a == b) return a;
    Count(a, -1), Count(b, -1);
    const auto ia = static_cast<size_t>(a), ib = static_cast<size_t>(b);
    parent_[ib] = a;
    pixels_[ia] += pixels_[ib];
    low_[ia] = {std::min(low_[ia][0], low_[ib][0]), std::min(low_[ia][1], low_[ib][1])};
    high_[ia] = {std::max(high_[ia][0], high_[ib][0]), std::max(high_[ia][1], high_[ib][1])};
    Count(a, 1);
    return a;
  }
  // Adds (or takes away) a piece's share of what is kept of the writing.
  void Count(int32_t p, int32_t sign) {
    const auto i = static_cast<size_t>(p);
    if (pixels_[i] < least_) return;
    written_ += sign;
    if (sign > 0) largest_ = std::max({largest_, high_[i][0] - low_[i][0] + 1, high_[i][1] - low_[i][1] + 1});
  }

  const CPixMap& image_;
  bool upright_;
  int32_t least_;
  int64_t& visits_;
  int32_t s0_ = 0, s1_ = 0;
  std::vector<int32_t> last_, now_;  // the pieces of the last two positions taken, a slot either side
  std::vector<int32_t> parent_, pixels_, mark_;
  std::vector<std::array<int32_t, 2>> low_, high_;  // across and along
  int32_t written_ = 0, largest_ = 0, stamp_ = 0;
};

}  // namespace

std::vector<plat::Rect> SplitAlong(const CPixMap& image, const plat::Rect& part, bool upright,
                                   const std::vector<std::pair<int32_t, int32_t>>& lines, int32_t least,
                                   const std::function<bool(const SAbout&)>& split, int64_t& visits) {
  const int32_t t0 = upright ? part.left : part.top, t1 = upright ? part.right : part.bottom;
  if (lines.empty() || part.Width() <= 2 || part.Height() <= 2) return {part};
  std::vector<std::pair<int32_t, int32_t>> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  // What lies after each line, to the part's end: one sweep back.
  std::vector<CSweep::SSide> after(sorted.size());
  {
    CSweep back(image, part, upright, least, visits);
    int32_t t = t1 - 1;
    for (size_t k = sorted.size(); k-- > 0;) {
      while (t >= sorted[k].second) back.Add(t--);
      after[k] = back.Side();
    }
  }
  // What lies before each, from the last cut: one sweep on, begun again at each cut.
  std::vector<plat::Rect> parts;
  const auto piece = [&](int32_t a, int32_t e) {
    return upright ? plat::Rect{a, part.top, e, part.bottom} : plat::Rect{part.left, a, part.right, e};
  };
  CSweep on(image, part, upright, least, visits);
  int32_t from = t0, t = t0;
  for (size_t k = 0; k < sorted.size(); ++k) {
    const auto [a, e] = sorted[k];
    if (a < from + 1 || e > t1) continue;
    while (t < a) on.Add(t++);
    const CSweep::SSide before = on.Side();
    const CSweep::SSide& beyond = after[k];
    SAbout about;
    bool crossed = false;
    const auto n = static_cast<int32_t>(before.touch.size());
    for (int32_t i = 0; i < n && !crossed; ++i)
      if (before.touch[static_cast<size_t>(i)])
        for (int32_t j = std::max(i - 1, 0); j <= std::min(i + 1, n - 1); ++j) crossed = crossed || beyond.touch[static_cast<size_t>(j)];
    about.written = before.written || beyond.written;
    about.on = crossed || (before.on && !beyond.own && !beyond.on) || (beyond.on && !before.own && !before.on);
    about.apart = !crossed && (before.own || before.on) && (beyond.own || beyond.on);
    about.ownBefore = before.own, about.ownAfter = beyond.own;
    about.before = before.largest, about.after = beyond.largest;
    if (!split(about)) continue;
    parts.push_back(piece(from, a));
    from = t = e;
    on.Reset();
  }
  parts.push_back(piece(from, t1));
  return parts;
}

}  // namespace gridsep
