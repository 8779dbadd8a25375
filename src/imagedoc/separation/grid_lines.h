// The ruled lines of a grid: the shears that straighten a turned page, the lines found along
// them and followed along their own lean or bow, and how they are fit to the ink.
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

namespace gridsep {

// A ruled line along a shear's axis: the positions [first, end) it covers at the content's
// middle, and how far along the axis it lies from them in each chunk (its lay): evenly
// growing offsets for a line that leans, others for one that bows.
struct SRuledLine {
  int32_t first, end;
  std::vector<int32_t> lay;
  bool bowed = false;  // laid along a path, not straight
};

// A shear that straightens a slightly turned page along one axis: the page is cut into chunks
// of kChunk pixels across that axis, and each chunk moves along it by its offset, a drift of d
// pixels from one end of the content to the other. Holds each chunk's profile along the axis.
struct SShear {
  static constexpr int32_t kChunk = 16;
  // Chunks a ruled line is followed across at one drift: about a box of a photographed sheet.
  static constexpr int32_t kStretch = 10;

  int32_t first = 0, count = 0;   // the profiles' positions along the axis
  int32_t chunkStart = 0, chunks = 0;
  double centre = 0, span = 1;    // across the axis
  std::vector<int32_t> profiles;  // chunk by chunk, `count` each

  int32_t Offset(int32_t chunk, double d) const {
    return static_cast<int32_t>(std::lround(d * (chunkStart + chunk * kChunk + (kChunk - 1) / 2.0 - centre) / span));
  }
  // The chunk holding a position across the axis.
  int32_t ChunkAt(int32_t position) const { return std::clamp((position - chunkStart) / kChunk, 0, chunks - 1); }
  // The largest drift tried: about 2 degrees.
  int32_t Limit() const { return static_cast<int32_t>(std::ceil(span * std::tan(2.0 * M_PI / 180.0))); }

  // The lay of a straight line at a drift.
  std::vector<int32_t> Lay(double d) const {
    std::vector<int32_t> lay(static_cast<size_t>(chunks));
    for (int32_t k = 0; k < chunks; ++k) lay[static_cast<size_t>(k)] = Offset(k, d);
    return lay;
  }
  // The profile along a lay over positions [from, to) only.
  std::vector<int32_t> ShearedOver(const std::vector<int32_t>& lay, int32_t from, int32_t to) const {
    std::vector<int32_t> q(static_cast<size_t>(std::max(to - from, 0)));
    for (int32_t k = 0; k < chunks; ++k) {
      const int32_t* p = profiles.data() + static_cast<size_t>(k) * count;
      const int32_t shift = lay[static_cast<size_t>(k)] - first;
      const int32_t end = std::min(to, count - shift);
      for (int32_t at = std::max(from, -shift); at < end; ++at) q[static_cast<size_t>(at - from)] += p[at + shift];
    }
    return q;
  }

  static int64_t SumOfSquares(const std::vector<int32_t>& q) {
    int64_t sum = 0;
    for (int32_t v : q) sum += int64_t{v} * v;
    return sum;
  }

  // The ruled lines along the axis. A page that does not lie flat leans each line its own way
  // and may bow it, so that no straight line gathers enough of it: a line is followed stretch
  // by stretch, straight across each at a drift within about 2 degrees, each stretch starting
  // where the one before it ends. A line lies where the best path through a position at the
  // content's middle gathers two thirds of the best path's count (unless `weaker`) and `least`;
  // it keeps a straight lay where one gathers it about as sharply.
  std::vector<SRuledLine> RuledLines(int32_t least, bool weaker = false) const {
    std::vector<SRuledLine> rules;
    if (count == 0 || chunks == 0) return rules;
    // The paths are dear and the same for each search of the shear's lines.
    if (!followed_) followed_ = std::make_shared<const SPaths>(Follow());
    const SPaths& paths = *followed_;
    const std::vector<int32_t>& through = paths.through;
    const int32_t line =
        weaker ? least : std::max(2 * *std::max_element(through.begin(), through.end()) / 3, least);
    if (line <= 0) return rules;
    const int32_t from = first - paths.pad;
    for (size_t i = 0; i < through.size();) {
      if (through[i] < line) {
        ++i;
        continue;
      }
      size_t peak = i, e = i;
      for (; e < through.size() && through[e] >= line; ++e)
        if (through[e] > through[peak]) peak = e;
      Refine(from + static_cast<int32_t>(i), from + static_cast<int32_t>(e),
             Centred(paths.joints, paths.middle, from + static_cast<int32_t>(peak) - first, paths.Lay(peak)), line,
             rules);
      i = e;
    }
    // Two runs that their lays brought together are one line.
    std::sort(rules.begin(), rules.end(), [](const SRuledLine& a, const SRuledLine& b) { return a.first < b.first; });
    std::vector<SRuledLine> merged;
    for (SRuledLine& r : rules) {
      if (!merged.empty() && r.first <= merged.back().end) merged.back().end = std::max(merged.back().end, r.end);
      else merged.push_back(std::move(r));
    }
    return merged;
  }

private:
  // Paths across the chunks, straight across each stretch and joined where stretches meet,
  // through positions from `pad` before the profiles' first. For each joint and position: the
  // most a path gathers before it and after it, and the drift across the stretch before and
  // after it along those paths; for each position at the content's middle chunk, the most a
  // path through it gathers, and where that path crosses the middle's stretch.
  struct SPaths {
    std::vector<int32_t> joints;  // the chunks where the stretches start, then `chunks`
    int32_t pad = 0, size = 0;    // positions a joint has
    int32_t middle = 0, stretch = 0;  // the middle chunk and its stretch
    std::vector<int32_t> before, after;  // joint by joint, `size` each
    std::vector<int8_t> came, goes;
    std::vector<int32_t> through, enters;
    std::vector<int8_t> crosses;

    // The offset in a stretch's chunk (its index there, of `width`) of a path that drifts d.
    static int32_t Step(int32_t d, int32_t index, int32_t width) {
      return static_cast<int32_t>(std::lround(d * (index + 0.5) / width));
    }
    // The lay of the best path through a position at the middle chunk.
    std::vector<int32_t> Lay(size_t position) const {
      const size_t n = static_cast<size_t>(size), s = static_cast<size_t>(stretch);
      std::vector<int32_t> at(joints.size());
      at[s] = enters[position], at[s + 1] = enters[position] + crosses[position];
      for (size_t j = s; j > 0; --j) at[j - 1] = at[j] - came[j * n + static_cast<size_t>(at[j])];
      for (size_t j = s + 1; j + 1 < joints.size(); ++j) at[j + 1] = at[j] + goes[j * n + static_cast<size_t>(at[j])];
      std::vector<int32_t> lay(static_cast<size_t>(joints.back()));
      for (size_t j = 0; j + 1 < joints.size(); ++j)
        for (int32_t k = joints[j]; k < joints[j + 1]; ++k)
          lay[static_cast<size_t>(k)] = at[j] + Step(at[j + 1] - at[j], k - joints[j], joints[j + 1] - joints[j]) -
                                        static_cast<int32_t>(position);
      return lay;
    }
  };

  // A path along a line thicker than a pixel keeps to one side of it wherever that is as
  // straight: each stretch moves to the middle of the line's rows about it there (each joint
  // halfway between its stretches' moves), and the path's offset at the middle chunk stays 0.
  // `at` is the profiles' index of the path at the middle chunk.
  std::vector<int32_t> Centred(const std::vector<int32_t>& joints, int32_t middle, int32_t at,
                               std::vector<int32_t> lay) const {
    constexpr int32_t kAround = 6;
    const size_t stretches = joints.size() - 1;
    std::vector<double> moves(stretches, 0.0);
    for (size_t s = 0; s < stretches; ++s) {
      std::array<int64_t, 2 * kAround + 1> q{};
      for (int32_t k = joints[s]; k < joints[s + 1]; ++k)
        for (int32_t t = -kAround; t <= kAround; ++t) {
          const int32_t y = at + lay[static_cast<size_t>(k)] + t;
          if (y >= 0 && y < count) q[static_cast<size_t>(t + kAround)] += profiles[static_cast<size_t>(k) * count + y];
        }
      // The rows of the line about the path: those holding half the path's own row.
      const int64_t half = q[kAround] / 2;
      if (half == 0) continue;
      int32_t a = 0, e = 0;
      while (a > -kAround && q[static_cast<size_t>(a - 1 + kAround)] >= half) --a;
      while (e < kAround && q[static_cast<size_t>(e + 1 + kAround)] >= half) ++e;
      int64_t sum = 0, weighted = 0;
      for (int32_t t = a; t <= e; ++t) {
        const int64_t v = q[static_cast<size_t>(t + kAround)];
        sum += v, weighted += t * v;
      }
      moves[s] = static_cast<double>(weighted) / static_cast<double>(sum);
    }
    const auto joint = [&](size_t j) {
      return j == 0 ? moves[0] : j == stretches ? moves[stretches - 1] : (moves[j - 1] + moves[j]) / 2;
    };
    for (size_t s = 0; s < stretches; ++s) {
      const int32_t width = joints[s + 1] - joints[s];
      for (int32_t k = joints[s]; k < joints[s + 1]; ++k)
        lay[static_cast<size_t>(k)] +=
            static_cast<int32_t>(std::lround(joint(s) + (joint(s + 1) - joint(s)) * (k - joints[s] + 0.5) / width));
    }
    const int32_t centre = lay[static_cast<size_t>(middle)];
    for (int32_t& v : lay) v -= centre;
    return lay;
  }

  mutable std::shared_ptr<const SPaths> followed_;

  SPaths Follow() const {
    SPaths paths;
    const int32_t stretches = std::max((chunks + kStretch / 2) / kStretch, 1);
    for (int32_t s = 0; s <= stretches; ++s) paths.joints.push_back(s * chunks / stretches);
    // The steepest drift across a stretch: about 2 degrees.
    const auto steepest = [&](size_t s) {
      const int32_t width = paths.joints[s + 1] - paths.joints[s];
      return chunks < 2 ? 0 : static_cast<int32_t>(std::ceil(width * kChunk * std::tan(2.0 * M_PI / 180.0)));
    };
    const size_t joints = paths.joints.size();
    for (size_t s = 0; s + 1 < joints; ++s) paths.pad += steepest(s);
    paths.size = count + 2 * paths.pad;
    paths.middle = std::clamp(static_cast<int32_t>((centre - chunkStart) / kChunk), 0, chunks - 1);
    while (paths.joints[static_cast<size_t>(paths.stretch) + 1] <= paths.middle) ++paths.stretch;
    const size_t n = static_cast<size_t>(paths.size);
    paths.before.assign(joints * n, 0), paths.after.assign(joints * n, 0);
    paths.came.assign(joints * n, 0), paths.goes.assign(joints * n, 0);
    // What a stretch's path gathers from each position at a drift.
    std::vector<int32_t> q(n);
    const auto gathered = [&](size_t s, int32_t d) {
      std::fill(q.begin(), q.end(), 0);
      const int32_t k0 = paths.joints[s], k1 = paths.joints[s + 1];
      // The bounds held apart from the sums, which the compiler cannot tell from them.
      int32_t* into = q.data();
      const int32_t size = paths.size, counted = count;
      for (int32_t k = k0; k < k1; ++k) {
        const int32_t* p = profiles.data() + static_cast<size_t>(k) * counted;
        const int32_t shift = SPaths::Step(d, k - k0, k1 - k0) - paths.pad;
        const int32_t a1 = std::min(size, counted - shift);
        for (int32_t a = std::max(0, -shift); a < a1; ++a) into[a] += p[a + shift];
      }
    };
    // Drifts from the least: a path keeps the straightest way among equals.
    const auto drifts = [&](size_t s) {
      std::vector<int32_t> d{0};
      for (int32_t k = 1; k <= steepest(s); ++k) d.push_back(k), d.push_back(-k);
      return d;
    };
    // Each (position, drift) of a stretch's path from position to position + drift.
    const auto each = [&](int32_t d, const auto& take) {
      for (size_t a = 0; a < n; ++a) {
        const int64_t b = static_cast<int64_t>(a) + d;
        if (b >= 0 && b < static_cast<int64_t>(n)) take(a, static_cast<size_t>(b));
      }
    };
    for (size_t s = 0; s + 1 < joints; ++s) {
      int32_t* into = paths.before.data() + (s + 1) * n;
      std::fill(into, into + n, -1);
      for (const int32_t d : drifts(s)) {
        gathered(s, d);
        each(d, [&](size_t a, size_t b) {
          const int32_t v = paths.before[s * n + a] + q[a];
          if (v > into[b]) into[b] = v, paths.came[(s + 1) * n + b] = static_cast<int8_t>(d);
        });
      }
    }
    for (size_t s = joints - 1; s-- > 0;) {
      int32_t* into = paths.after.data() + s * n;
      std::fill(into, into + n, -1);
      for (const int32_t d : drifts(s)) {
        gathered(s, d);
        each(d, [&](size_t a, size_t b) {
          const int32_t v = q[a] + paths.after[(s + 1) * n + b];
          if (v > into[a]) into[a] = v, paths.goes[s * n + a] = static_cast<int8_t>(d);
        });
      }
    }
    // The paths through the middle chunk's positions.
    const size_t s = static_cast<size_t>(paths.stretch);
    const int32_t k0 = paths.joints[s], width = paths.joints[s + 1] - k0;
    paths.through.assign(n, -1), paths.enters.assign(n, 0), paths.crosses.assign(n, 0);
    for (const int32_t d : drifts(s)) {
      gathered(s, d);
      const int32_t step = SPaths::Step(d, paths.middle - k0, width);
      each(d, [&](size_t a, size_t b) {
        const int64_t y = static_cast<int64_t>(a) + step;
        if (y < 0 || y >= static_cast<int64_t>(n)) return;
        const int32_t v = paths.before[s * n + a] + q[a] + paths.after[(s + 1) * n + b];
        const auto at = static_cast<size_t>(y);
        if (v > paths.through[at])
          paths.through[at] = v, paths.enters[at] = static_cast<int32_t>(a), paths.crosses[at] = static_cast<int8_t>(d);
      });
    }
    return paths;
  }

  // The lines of a run of positions found along a path: laid straight where a drift gathers
  // them about as sharply as the path (0 unless clearly sharper), and each run of positions
  // along that lay that reaches `line` a line of its own: lines a few positions apart (the
  // edges of two boxes) gather into one run of paths.
  void Refine(int32_t runFirst, int32_t runEnd, std::vector<int32_t> path, int32_t line,
              std::vector<SRuledLine>& rules) const {
    constexpr int32_t kPad = 4;
    const int32_t from = runFirst - kPad, to = runEnd + kPad, limit = chunks < 2 ? 0 : Limit();
    const auto most = [&](const std::vector<int32_t>& lay) {
      const std::vector<int32_t> q = ShearedOver(lay, from, to);
      return q.empty() ? 0 : *std::max_element(q.begin(), q.end());
    };
    // The straight drift that gathers the line into one position best, in steps narrower than
    // a line, then the sharpest of its neighbours (0 unless clearly sharper), judged over the
    // positions that reach `line` at any of those drifts about the best one.
    std::vector<int32_t> envelope(static_cast<size_t>(to - from), 0), drifts(envelope.size(), 0);
    for (int32_t d = 0; d <= limit + 1; d += 2)
      for (const int32_t signed_ : {d, -d}) {
        const int32_t at = std::clamp(signed_, -limit, limit);
        const std::vector<int32_t> q = ShearedOver(Lay(at), from, to);
        for (size_t k = 0; k < q.size(); ++k)
          if (q[k] > envelope[k]) envelope[k] = q[k], drifts[k] = at;
      }
    int32_t lineFrom = from, lineTo = to;
    const auto peak = static_cast<int32_t>(std::max_element(envelope.begin(), envelope.end()) - envelope.begin());
    const int32_t coarse = drifts[static_cast<size_t>(peak)];
    if (envelope[static_cast<size_t>(peak)] >= line) {
      int32_t a = peak, e = peak;
      while (a > 0 && envelope[static_cast<size_t>(a - 1)] >= line) --a;
      while (e < to - from && envelope[static_cast<size_t>(e)] >= line) ++e;
      lineFrom = from + a - kPad, lineTo = from + e + kPad;
    }
    const auto sharpest = [&](const std::vector<int32_t>& lay) {
      return SumOfSquares(ShearedOver(lay, lineFrom, lineTo));
    };
    const int64_t straight = sharpest(Lay(0));
    int64_t best = straight;
    int32_t bestDrift = 0;
    for (int32_t d = coarse - 1; d <= coarse + 1; ++d) {
      if (d == 0 || std::abs(d) > limit) continue;
      const int64_t s = sharpest(Lay(d));
      if (s > best || (s == best && std::abs(d) < std::abs(bestDrift))) best = s, bestDrift = d;
    }
    if (best <= straight + straight / 64) best = straight, bestDrift = 0;
    // A line that a straight lay gathers into one position nearly as well as the path is
    // straight enough: the path only keeps to the line's thickness.
    std::vector<int32_t> lay = Lay(bestDrift);
    const bool bowed = 16 * int64_t{most(lay)} < 15 * int64_t{most(path)};
    if (bowed) lay = std::move(path);
    const std::vector<int32_t> q = ShearedOver(lay, from, to);
    const size_t before = rules.size();
    for (int32_t a = 0; a < to - from;) {
      if (q[static_cast<size_t>(a)] < line) {
        ++a;
        continue;
      }
      int32_t e = a;
      while (e < to - from && q[static_cast<size_t>(e)] >= line) ++e;
      rules.push_back({from + a, from + e, lay, bowed});
      a = e;
    }
    if (rules.size() == before) rules.push_back({runFirst, runEnd, std::move(lay), bowed});
  }
};

// Lines found apart that lie this close are one.
constexpr int32_t kSameLine = 6;

// The middle of the values (the higher of two), which it reorders.
int32_t Median(std::vector<int32_t>& values);

// The length most of the lengths lie within a step of (the shortest of equals): where letters
// touch a line along much of it, the median is of the line and the letters together.
int32_t MostAbout(const std::vector<int32_t>& lengths);

// Set pixels of a 1-bit row's byte, bits past the image's width left out.
inline uint8_t RowByte(const uint8_t* row, int32_t index, int32_t width) {
  const int32_t bits = width - index * 8;
  if (bits <= 0) return 0;
  return bits >= 8 ? row[index] : static_cast<uint8_t>(row[index] & (0xff00u >> bits));
}

// Each set pixel of a 1-bit image's row y within the content, left to right: take(x).
template <class Take>
void EachSetPixel(const CPixMap& image, const plat::Rect& c, int32_t y, const Take& take) {
  const plat::Rect& b = image.GetBounds();
  const uint8_t* row = image.RowAddress(y);
  for (int32_t i = (c.left - b.left) / 8; i * 8 < c.right - b.left; ++i)
    for (auto bits = RowByte(row, i, b.Width()); bits != 0;) {
      const int k = std::countl_zero(bits);
      const int32_t x = b.left + i * 8 + k;
      if (x >= c.left && x < c.right) take(x);
      bits = static_cast<uint8_t>(bits & ~(0x80u >> k));
    }
}

// Row profiles of column chunks over the content of a 1-bit image, for the shear of rows.
SShear RowShear(const CPixMap& image, const plat::Rect& c);

// Column profiles of row chunks over the content of a 1-bit image, for the shear of columns.
SShear ColumnShear(const CPixMap& image, const plat::Rect& c);

// PixelEquals(x, y, 1) of a 1-bit image, inline: the lines' fits and the cells' sides read
// every pixel along them.
[[gnu::always_inline]] inline bool IsSet(const CPixMap& image, int32_t x, int32_t y) {
  const plat::Rect& b = image.GetBounds();
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return false;
  const int32_t at = x - b.left;
  return (image.RowAddress(y)[at >> 3] >> (7 - (at & 7))) & 1;
}

// The gaps of the dashes of the likeliest ruled lines along the rows (`across`) or the columns
// of the content, bridged with a pixel to spare, or 0 where they are whole: the positions across
// whose ink (with a pixel either side, as a line leans) holds at least two fifths of the fullest
// one's and runs through a fifth of the content, the fullest of them, each with the gaps along it
// that a dash leaves (a letter's are wider; a whole line has none); where two or more, and a
// third of them at least, are dashed, the middle of their gaps.
int32_t DashGap(const CPixMap& image, const plat::Rect& c, bool across);

// The image with the gaps of up to `gap` pixels between set pixels filled along its rows
// (`across`) or its columns, over the content: a dashed line, or one faded into pieces, holds the
// ink of a whole one.
std::unique_ptr<CPixMap> Bridged(const CPixMap& image, const plat::Rect& c, int32_t gap, bool across);

// A ruled line as it lies on the page: the positions along its shear's axis it covers at each
// position across it, and where along it its ink runs. At each position the line is the run of
// ink about where its lay puts it; where a letter touches it, the run goes on into the letter,
// and the line is its thickness from the run's end that lies where the lay says: a letter that
// touches a line loses nothing to it, and a crisp line covers exactly the pixels it inks.
class CLine {
public:
  CLine(const CPixMap& image, const SShear& shear, const SRuledLine& rule, bool across, int32_t from, int32_t to)
      : first(rule.first), end(rule.end), bowed(rule.bowed), shear_(&shear), lay_(rule.lay), from_(from), across_(across) {
    const auto n = static_cast<size_t>(std::max(to - from, 0));
    low_.assign(n, 0), high_.assign(n, 0), ink_.assign(n, 0);
    const auto set = [&](int32_t t, int32_t q) { return across ? IsSet(image, t, q) : IsSet(image, q, t); };
    // Runs longer than this are another line crossing this one.
    constexpr int32_t kReach = 64;
    std::vector<int32_t> lengths;
    bool blurred = false;
    size_t uneven = 0;
    touched_.assign(n, 0), reached_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const auto t = static_cast<int32_t>(i) + from;
      const int32_t a = first + Lay(t), b = end + Lay(t);
      int32_t seed = a - 1;
      while (seed < b + 1 && !set(t, seed)) ++seed;
      if (seed == b + 1) continue;
      int32_t lo = seed, hi = seed + 1;
      while (lo > seed - kReach && set(t, lo - 1)) --lo;
      while (hi < seed + kReach && set(t, hi)) ++hi;
      ink_[i] = 1, low_[i] = lo, high_[i] = hi;
      lengths.push_back(hi - lo);
    }
    int32_t thickness = end - first;
    if (!lengths.empty()) {
      thickness = Median(lengths);
      if (const int32_t most = MostAbout(lengths); most < thickness - 1) thickness = most;
      // Measured far thicker than its ink gathers (letters written against it along most of
      // it): as thick as it runs where they leave it bare, its blur a pixel or two past that.
      if (const int32_t breadth = end - first; thickness > 2 * breadth + 2) {
        std::vector<int32_t> bare;
        for (const int32_t l : lengths)
          if (l <= breadth + 2) bare.push_back(l);
        if (!bare.empty()) thickness = Median(bare);
      }
      const auto thicker = std::count(lengths.begin(), lengths.end(), thickness + 1);
      blurred = 10 * thicker > static_cast<int64_t>(lengths.size());
    }
    // A crisp line's ink is as thick all along it: a pixel more is a letter touching it. A
    // blurred one is often a pixel thicker. Each position's edges as offsets from its lay; a
    // position without ink takes the nearest one's.
    std::vector<int32_t> offLow(n, INT32_MIN), offHigh(n, INT32_MIN);
    for (size_t i = 0; i < n; ++i) {
      // Ink much thinner than the line is not the line (a letter's stroke where it ends).
      if (!ink_[i] || high_[i] - low_[i] < thickness - 1) continue;
      const auto t = static_cast<int32_t>(i) + from;
      const int32_t a = first + Lay(t), b = end + Lay(t);
      int32_t lo = low_[i], hi = high_[i];
      if (hi - lo > thickness + (blurred ? 1 : 0)) {
        const int32_t atLow = std::abs(lo - a), atHigh = std::abs(hi - b);
        // A pixel more than the line, on its own beside it, is grain on its edge; one that goes
        // on, a step further out here or beside, is a letter's.
        const auto goesOn = [&](int32_t q) { return set(t - 1, q) || set(t, q) || set(t + 1, q); };
        const bool letter = hi - lo > thickness + 1 || (atLow <= atHigh ? goesOn(hi) : goesOn(lo - 1));
        if (std::min(atLow, atHigh) > 2) {
          lo = a, hi = b, reached_[i] = letter;
        } else if (letter) {
          if (atLow <= atHigh) hi = lo + thickness, touched_[i] = 2;
          else lo = hi - thickness, touched_[i] = 1;
        }
      }
      offLow[i] = lo - a, offHigh[i] = hi - b;
      uneven += !touched_[i] && hi - lo != thickness;
    }
    // A line is as thick all along it, but where letters touch it: writing leaning on a line
    // says nothing of it. Nor do strokes written along it that hide it, reaching out on both
    // sides, over a stretch at least twice as long as they reach out on either side (a stroke
    // across the line hides less of it than it reaches out), where they hide under half the line.
    const auto hides = [&](size_t i) {
      const auto t = static_cast<int32_t>(i) + from;
      return ink_[i] && !touched_[i] && std::abs(high_[i] - low_[i] - thickness) > 2 && first + Lay(t) - low_[i] > 2 &&
             high_[i] - (end + Lay(t)) > 2;
    };
    size_t inked = 0, untouched = 0, even = 0, hidden = 0;
    for (size_t i = 0; i < n;) {
      if (!hides(i)) {
        inked += ink_[i];
        if (ink_[i] && !touched_[i]) ++untouched, even += std::abs(high_[i] - low_[i] - thickness) <= 2;
        ++i;
        continue;
      }
      size_t e = i;
      int64_t out = 0;  // how far the strokes reach out on the farther side, summed
      for (; e < n && hides(e); ++e) {
        const auto t = static_cast<int32_t>(e) + from;
        out += std::max(first + Lay(t) - low_[e], high_[e] - (end + Lay(t)));
      }
      const auto along = static_cast<int64_t>(e - i);
      inked += e - i, untouched += e - i;
      if (along * along >= 2 * out) hidden += e - i;
      i = e;
    }
    if (hidden > 0 && 2 * hidden <= inked && untouched > hidden) untouched -= hidden;
    if (untouched > 0) even_ = static_cast<double>(even) / static_cast<double>(untouched);
    std::vector<char> fitted(n);
    for (size_t i = 0; i < n; ++i) fitted[i] = offLow[i] != INT32_MIN;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t k = 0; k < n; ++k) {
        const size_t i = pass == 0 ? k : n - 1 - k, before = pass == 0 ? i - 1 : i + 1;
        if (offLow[i] == INT32_MIN && k > 0 && offLow[before] != INT32_MIN) offLow[i] = offLow[before], offHigh[i] = offHigh[before];
      }
    // A line that leans, even by a pixel across the page, or that the scan blurred and grained,
    // has pixels along its edges that it only partly covers, which the threshold sets or not:
    // what lies next to it keeps a pixel away, but for a letter that touches it. A line leans
    // where its edges step, so the edges most of each eighth of it has differ; a blurred one is
    // more than a few percent of its length thicker or thinner.
    bool ragged = blurred || 32 * uneven > lengths.size() ||
                  std::any_of(lay_.begin(), lay_.end(), [&](int32_t v) { return v != lay_.front(); });
    std::optional<std::pair<int32_t, int32_t>> common;
    for (size_t part = 0; part < 8 && !ragged; ++part) {
      std::map<std::pair<int32_t, int32_t>, size_t> edges;
      size_t measured = 0;
      for (size_t i = part * n / 8; i < (part + 1) * n / 8; ++i)
        if (fitted[i]) ++measured, ++edges[{offLow[i], offHigh[i]}];
      if (measured < 16) continue;
      const auto most = std::max_element(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      if (common && *common != most->first) ragged = true;
      common = most->first;
    }
    margin_ = ragged ? 1 : 0;
    thickness_ = thickness;
    for (size_t i = 0; i < n; ++i) {
      const auto t = static_cast<int32_t>(i) + from;
      low_[i] = first + Lay(t) + (offLow[i] == INT32_MIN ? 0 : offLow[i]);
      high_[i] = end + Lay(t) + (offHigh[i] == INT32_MIN ? 0 : offHigh[i]);
    }
  }

  // The positions along the axis the line covers at a position across it, [Low, High), with
  // the margin what lies next to it keeps.
  int32_t Low(int32_t across) const { return low_[Index(across)] - margin_; }
  int32_t High(int32_t across) const { return high_[Index(across)] + margin_; }
  int32_t Margin() const { return margin_; }
  // A letter touches it along [a, b), on the side of lower positions or of higher ones. Two
  // letters against it from both sides hide both its edges; another line crossing it does too,
  // but over no more than its own breadth.
  bool Touched(int32_t a, int32_t b, bool higher) const {
    int32_t reached = 0;
    for (int32_t t = a; t < b; ++t) {
      const auto i = Index(t);
      if (touched_[i] == (higher ? 2 : 1)) return true;
      reached = reached_[i] ? reached + 1 : 0;
      if (reached > 2 * thickness_ + 2) return true;
    }
    return false;
  }
  // How far along the axis it lies at a position across it from where it lies at the middle.
  int32_t Lay(int32_t across) const { return lay_[static_cast<size_t>(shear_->ChunkAt(across))]; }
  // The position across the axis it lies at, at the content's middle.
  int32_t Middle() const { return (first + end) / 2; }
  // The position across the axis it lies at, at a position along it.
  int32_t At(int32_t along) const { return Middle() + Lay(along); }
  // A ruled line is as thick all along it, but where other lines cross it or letters touch it;
  // a path through the strokes of a row of letters is not.
  double Even() const { return even_; }
  // How thick its ink runs across it, most of its length.
  int32_t Thickness() const { return thickness_; }
  // The positions [a, b) across it (at the content's middle) laid as it is.
  SRuledLine Part(int32_t a, int32_t b) const { return {a, b, lay_, bowed}; }
  // The share of its length along which it lies on another line.
  double SharedWith(const CLine& other) const {
    size_t shared = 0;
    for (size_t i = 0; i < low_.size(); ++i)
      shared += low_[i] < other.high_[i] && other.low_[i] < high_[i];  // without margins
    return low_.empty() ? 0 : static_cast<double>(shared) / static_cast<double>(low_.size());
  }

  // A line dashed, or faded into pieces, runs on through gaps no wider than `gap`.
  void Bridge(int32_t gap) {
    std::vector<char> bridged(ink_);
    int32_t last = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(ink_.size()); ++i) {
      if (!ink_[static_cast<size_t>(i)]) continue;
      if (last >= 0 && i - last - 1 <= gap) std::fill(bridged.begin() + last + 1, bridged.begin() + i, 1);
      last = i;
    }
    sums_.assign(bridged.size() + 1, 0);
    for (size_t i = 0; i < bridged.size(); ++i) sums_[i + 1] = sums_[i] + bridged[i];
    gap_ = gap;
  }
  // How many positions along [a, b) the line runs through, its gaps bridged.
  int32_t RunsThrough(int32_t a, int32_t b) const {
    const auto n = static_cast<int32_t>(ink_.size());
    const int32_t i = std::clamp(a - from_, 0, n), j = std::clamp(b - from_, 0, n);
    return j > i ? sums_[static_cast<size_t>(j)] - sums_[static_cast<size_t>(i)] : 0;
  }
  // Where the line ends going on from `a` towards `b` (either way): past its last ink before a
  // gap wider than it bridges.
  int32_t EndFrom(int32_t a, int32_t b) const {
    const int32_t step = b >= a ? 1 : -1;
    int32_t reached = a;
    for (int32_t t = a; t != b && std::abs(t - reached) <= gap_ + 1; t += step) {
      const int32_t i = t - from_;
      if (i >= 0 && i < static_cast<int32_t>(ink_.size()) && ink_[static_cast<size_t>(i)]) reached = t + step;
    }
    return reached;
  }

  // Whether ink at `end`, a position along the line where its run stops, goes on through ink
  // within `reach` of the line to `target` along it: the arc of a rounded corner that joins the
  // line across there.
  bool JoinsThroughCorner(const CPixMap& image, int32_t end, int32_t target, int32_t reach) const {
    const int32_t step = target >= end ? 1 : -1, lo = Low(end) - reach, hi = High(end) + reach;
    const int32_t along = std::abs(target - end) + 1;
    std::vector<char> seen(static_cast<size_t>(hi - lo) * along, 0);
    std::vector<std::pair<int32_t, int32_t>> todo;
    const auto visit = [&](int32_t t, int32_t q) {
      const int32_t k = (t - end) * step;
      if (k < 0 || k >= along || q < lo || q >= hi) return;
      char& s = seen[static_cast<size_t>(k) * (hi - lo) + (q - lo)];
      if (s || !(across_ ? IsSet(image, t, q) : IsSet(image, q, t))) return;
      s = 1;
      todo.emplace_back(t, q);
    };
    // Where the arc begins it may already have left the line by a pixel or two.
    for (int32_t q = Low(end) - 2; q < High(end) + 2; ++q) visit(end, q);
    while (!todo.empty()) {
      const auto [t, q] = todo.back();
      todo.pop_back();
      if (t == target) return true;
      // A scan made one bit breaks a thin arc here and there: a pixel's gap is bridged.
      for (int32_t dt = -2; dt <= 2; ++dt)
        for (int32_t dq = -2; dq <= 2; ++dq) visit(t + dt, q + dq);
    }
    return false;
  }

  int32_t first, end;  // at the content's middle
  bool bowed;

private:
  size_t Index(int32_t across) const {
    return static_cast<size_t>(std::clamp(across - from_, 0, static_cast<int32_t>(low_.size()) - 1));
  }

  const SShear* shear_;
  std::vector<int32_t> lay_, low_, high_;
  int32_t from_;
  bool across_;
  std::vector<char> ink_;
  std::vector<int32_t> sums_;
  int32_t gap_ = 0;
  double even_ = 1;
  int32_t margin_ = 0, thickness_ = 0;
  std::vector<char> touched_, reached_;  // the side a letter touches, letters on both sides
};

// The lines of a shear, with what each covers and where its ink runs (along [from, to)); with
// `weaker`, every one that gathers `least`, however much stronger the strongest is; those
// that lie on lines `known` already ([first, end) at the content's middle) are not followed.
std::vector<CLine> LinesOf(const CPixMap& image, const SShear& shear, bool across, int32_t from, int32_t to,
                           int32_t least, bool weaker = false,
                           const std::function<bool(int32_t, int32_t)>& known = nullptr);

// The gap a line bridges: a few percent of the boxes between the lines upright to it (the
// median distance between those), and twice what the line search bridged, as a scan made 1 bit
// widens the gaps of a dashed or faded line; never an eighth of a box, which a letter leaves to
// the line above or below it.
int32_t GapAcross(const std::vector<CLine>& upright, int32_t searched);

}  // namespace gridsep
