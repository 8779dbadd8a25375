// The grid separator: ruled lines followed along each line's own lean or bow, the boxes
// between them (straight or sheared), and the baselines of the writing in them.
#include "imagedoc/separation/shape_separators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

// A ruled line along a shear's axis: the positions [first, end) it covers at the content's
// middle, and how far along the axis it lies from them in each chunk (its lay): evenly
// growing offsets for a line that leans, others for one that bows.
struct SRuledLine {
  int32_t first, end;
  std::vector<int32_t> lay;
  int32_t drift = 0;   // of a straight line
  bool bowed = false;  // laid along a path instead
};

// A shear that straightens a slightly turned page along one axis: the page is cut into chunks
// of kChunk pixels across that axis, and each chunk moves along it by its offset, `drift`
// pixels from one end of the content to the other. Holds each chunk's profile along the axis.
struct SShear {
  static constexpr int32_t kChunk = 16;
  // Chunks a ruled line is followed across at one drift: about a box of a photographed sheet.
  static constexpr int32_t kStretch = 10;

  int32_t first = 0, count = 0;   // the profiles' positions along the axis
  int32_t chunkStart = 0, chunks = 0;
  double centre = 0, span = 1;    // across the axis
  std::vector<int32_t> profiles;  // chunk by chunk, `count` each
  int32_t drift = 0;

  int32_t Offset(int32_t chunk, double d) const {
    return static_cast<int32_t>(std::lround(d * (chunkStart + chunk * kChunk + (kChunk - 1) / 2.0 - centre) / span));
  }
  // The chunk holding a position across the axis.
  int32_t ChunkAt(int32_t position) const { return std::clamp((position - chunkStart) / kChunk, 0, chunks - 1); }
  // The offset at a drift of the chunk holding a position across the axis.
  int32_t OffsetAt(int32_t position, double d) const { return Offset(ChunkAt(position), d); }
  int32_t Reach(int32_t d) const { return std::max(std::abs(Offset(0, d)), std::abs(Offset(chunks - 1, d))); }
  // The largest drift tried: about 2 degrees.
  int32_t Limit() const { return static_cast<int32_t>(std::ceil(span * std::tan(2.0 * M_PI / 180.0))); }

  // The lay of a straight line at a drift.
  std::vector<int32_t> Lay(double d) const {
    std::vector<int32_t> lay(static_cast<size_t>(chunks));
    for (int32_t k = 0; k < chunks; ++k) lay[static_cast<size_t>(k)] = Offset(k, d);
    return lay;
  }
  // A line's offset at a position across the axis.
  int32_t LayAt(const std::vector<int32_t>& lay, int32_t position) const {
    return lay[static_cast<size_t>(ChunkAt(position))];
  }
  static int32_t Reach(const std::vector<int32_t>& lay) {
    int32_t reach = 0;
    for (const int32_t v : lay) reach = std::max(reach, std::abs(v));
    return reach;
  }

  // The profile along the axis after the shear; its index 0 is the position first - Reach(d).
  std::vector<int32_t> Sheared(int32_t d) const {
    const int32_t reach = Reach(d);
    std::vector<int32_t> q(static_cast<size_t>(count + 2 * reach));
    for (int32_t k = 0; k < chunks; ++k) {
      const int32_t* p = profiles.data() + static_cast<size_t>(k) * count;
      int32_t* out = q.data() + reach - Offset(k, d);
      for (int32_t i = 0; i < count; ++i) out[i] += p[i];
    }
    return q;
  }

  // The profile along a lay over positions [from, to) only.
  std::vector<int32_t> ShearedOver(const std::vector<int32_t>& lay, int32_t from, int32_t to) const {
    std::vector<int32_t> q(static_cast<size_t>(std::max(to - from, 0)));
    for (int32_t k = 0; k < chunks; ++k) {
      const int32_t* p = profiles.data() + static_cast<size_t>(k) * count;
      const int32_t shift = lay[static_cast<size_t>(k)] - first;
      for (int32_t at = std::max(from, -shift); at < std::min(to, count - shift); ++at) q[static_cast<size_t>(at - from)] += p[at + shift];
    }
    return q;
  }

  static int64_t SumOfSquares(const std::vector<int32_t>& q) {
    int64_t sum = 0;
    for (int32_t v : q) sum += int64_t{v} * v;
    return sum;
  }

  // The drift within about 2 degrees whose profile is sharpest: lines lying along the axis then
  // gather into few positions. A page that is straight as far as the shear can tell stays 0.
  void FindDrift() {
    const int32_t limit = Limit();
    if (chunks < 2 || count == 0 || limit < 1) return;
    const int64_t straight = SumOfSquares(Sheared(0));
    int64_t best = straight;
    int32_t bestDrift = 0;
    const auto consider = [&](int32_t d) {
      if (d == 0 || d < -limit || d > limit) return;
      const int64_t s = SumOfSquares(Sheared(d));
      if (s > best || (s == best && std::abs(d) < std::abs(bestDrift))) best = s, bestDrift = d;
    };
    // Coarse steps narrower than a ruled line, then the neighbours of the best.
    for (int32_t d = 3; d <= limit + 2; d += 3) consider(d), consider(-d);
    const int32_t coarse = bestDrift;
    for (int32_t d = coarse - 2; d <= coarse + 2; ++d) consider(d);
    if (best > straight + straight / 64) drift = bestDrift;
  }

  // The ruled lines along the axis. A page that does not lie flat leans each line its own way
  // and may bow it, so that no straight line gathers enough of it: a line is followed stretch
  // by stretch, straight across each at a drift within about 2 degrees, each stretch starting
  // where the one before it ends. A line lies where the best path through a position at the
  // content's middle gathers two thirds of the best path's count and `least`; it keeps a
  // straight lay where one gathers it about as sharply (the drift 0 when the shear finds it
  // straight).
  std::vector<SRuledLine> RuledLines(int32_t least) const {
    std::vector<SRuledLine> rules;
    if (count == 0 || chunks == 0) return rules;
    const SPaths paths = Follow();
    const std::vector<int32_t>& through = paths.through;
    const int32_t line = std::max(2 * *std::max_element(through.begin(), through.end()) / 3, least);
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

  // A line turned so little that it drops less than its thickness across the page: no lay
  // gathers it better than the straight one, but the rows just outside it hold a clear part of
  // it (a 32nd of its count beyond the rows two further out), which the bands beside it would
  // take in.
  bool Drops(const SRuledLine& r) const {
    const std::vector<int32_t> q = ShearedOver(r.lay, r.first - 3, r.end + 3);
    const int32_t most = *std::max_element(q.begin() + 3, q.end() - 3);
    const auto beyond = [&](size_t edge, size_t out) { return std::max(q[edge] - q[out], 0); };
    return 32 * std::max(beyond(2, 0), beyond(q.size() - 3, q.size() - 1)) > most;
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
      for (int32_t k = k0; k < k1; ++k) {
        const int32_t* p = profiles.data() + static_cast<size_t>(k) * count;
        const int32_t shift = SPaths::Step(d, k - k0, k1 - k0) - paths.pad;
        for (int32_t a = std::max(0, -shift); a < std::min(paths.size, count - shift); ++a)
          q[static_cast<size_t>(a)] += p[a + shift];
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
      rules.push_back({from + a, from + e, lay, bestDrift, bowed});
      a = e;
    }
    if (rules.size() == before) rules.push_back({runFirst, runEnd, std::move(lay), bestDrift, bowed});
  }
};

namespace {

// Set pixels of a 1-bit row's byte, bits past the image's width left out.
uint8_t RowByte(const uint8_t* row, int32_t index, int32_t width) {
  const int32_t bits = width - index * 8;
  if (bits <= 0) return 0;
  return bits >= 8 ? row[index] : static_cast<uint8_t>(row[index] & (0xff00u >> bits));
}

// Row profiles of column chunks over the content of a 1-bit image, for the shear of rows.
SShear RowShear(const CPixMap& image, const plat::Rect& c) {
  const plat::Rect& b = image.GetBounds();
  SShear s;
  s.first = c.top;
  s.count = c.Height();
  s.chunkStart = b.left + (c.left - b.left) / SShear::kChunk * SShear::kChunk;
  s.chunks = (c.right - s.chunkStart + SShear::kChunk - 1) / SShear::kChunk;
  s.centre = (c.left + c.right - 1) / 2.0;
  s.span = std::max(c.Width(), 1);
  s.profiles.assign(static_cast<size_t>(s.chunks) * s.count, 0);
  const int32_t width = b.Width(), firstByte = (s.chunkStart - b.left) / 8;
  for (int32_t y = c.top; y < c.bottom; ++y) {
    const uint8_t* row = image.RowAddress(y);
    for (int32_t k = 0; k < s.chunks; ++k) {
      const int32_t at = firstByte + 2 * k;
      s.profiles[static_cast<size_t>(k) * s.count + (y - c.top)] =
          std::popcount(RowByte(row, at, width)) + std::popcount(RowByte(row, at + 1, width));
    }
  }
  return s;
}

// Column profiles of row chunks over the content of a 1-bit image, for the shear of columns.
SShear ColumnShear(const CPixMap& image, const plat::Rect& c) {
  const plat::Rect& b = image.GetBounds();
  SShear s;
  s.first = c.left;
  s.count = c.Width();
  s.chunkStart = c.top;
  s.chunks = (c.Height() + SShear::kChunk - 1) / SShear::kChunk;
  s.centre = (c.top + c.bottom - 1) / 2.0;
  s.span = std::max(c.Height(), 1);
  s.profiles.assign(static_cast<size_t>(s.chunks) * s.count, 0);
  const int32_t width = b.Width();
  for (int32_t y = c.top; y < c.bottom; ++y) {
    const uint8_t* row = image.RowAddress(y);
    int32_t* p = s.profiles.data() + static_cast<size_t>((y - c.top) / SShear::kChunk) * s.count;
    for (int32_t i = (c.left - b.left) / 8; i * 8 < c.right - b.left; ++i)
      for (auto bits = RowByte(row, i, width); bits != 0;) {
        const int k = std::countl_zero(bits);
        const int32_t x = b.left + i * 8 + k;
        if (x >= c.left && x < c.right) ++p[x - c.left];
        bits = static_cast<uint8_t>(bits & ~(0x80u >> k));
      }
  }
  return s;
}

// A stretch of rows or columns between two ruled lines: [first, end), where `end` is the line
// after it, or the profile's end for the stretch after the last line. A band of a sheared page
// has the indices of the lines above and below it.
struct SBetween {
  int32_t first, end;
  bool trailing;
  int32_t above = 0, below = 0;
};

// The stretches between the lines of a profile (the positions whose value reaches `line`), from
// the first line on: what lies before it is never a box.
template <class At>
std::vector<SBetween> Between(const At& at, int32_t from, int32_t to, int32_t line) {
  std::vector<SBetween> out;
  int32_t p = from;
  while (p < to && at(p) < line) ++p;
  for (;;) {
    while (p < to && at(p) >= line) ++p;
    if (p == to) break;
    const int32_t first = p;
    while (p < to && at(p) < line) ++p;
    out.push_back({first, p, p == to});
  }
  return out;
}

// The runs of positions whose value reaches `line`: the lines of a profile, as [first, end).
template <class At>
std::vector<std::pair<int32_t, int32_t>> LineRuns(const At& at, int32_t from, int32_t to, int32_t line) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (int32_t p = from; p < to;) {
    if (at(p) < line) {
      ++p;
      continue;
    }
    const int32_t first = p;
    while (p < to && at(p) >= line) ++p;
    runs.emplace_back(first, p);
  }
  return runs;
}

// The grid's lines run on across a stretch `length` long when at least `least` of them, and half
// of them, still reach three quarters of the way across it within `near` positions of where they
// were found; `at` is the profile across the stretch over [from, to).
template <class At>
bool LinesRunOn(const std::vector<std::pair<int32_t, int32_t>>& lines, const At& at, int32_t from, int32_t to,
                int32_t length, int32_t near, size_t least = 2) {
  const int32_t reach = (3 * length + 3) / 4;
  size_t n = 0;
  for (const auto& [first, end] : lines) {
    for (int32_t p = std::max(first - near, from); p < std::min(end + near, to); ++p)
      if (at(p) >= reach) {
        ++n;
        break;
      }
  }
  return n >= least && 2 * n >= lines.size();
}

// Where the lines that run into a stretch [from, to) end: the position past which fewer than
// two of them, or than half of them, go on. `along(first, end)` is the ink of the line over
// [first, end) at each position of the stretch; a thresholded line may break for a few.
template <class Along>
int32_t LinesEnd(const std::vector<std::pair<int32_t, int32_t>>& lines, int32_t from, int32_t to, const Along& along) {
  constexpr int32_t kBreak = 3;
  std::vector<int32_t> ends;
  for (const auto& [first, end] : lines) {
    const std::vector<int32_t> ink = along(first, end);
    int32_t reached = from;
    for (int32_t p = from; p < to && p - reached <= kBreak; ++p)
      if (ink[static_cast<size_t>(p - from)] > 0) reached = p + 1;
    ends.push_back(reached);
  }
  const size_t need = std::max<size_t>(2, (ends.size() + 1) / 2);
  if (ends.size() < need) return from;
  std::nth_element(ends.begin(), ends.begin() + static_cast<ptrdiff_t>(need - 1), ends.end(), std::greater<>());
  return ends[need - 1];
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
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<ptrdiff_t>(sizes.size() / 2), sizes.end());
  const int32_t median = sizes[sizes.size() / 2];
  std::vector<SBetween> kept;
  for (const SBetween& s : stretches) {
    const int32_t size = s.end - s.first;
    if (2 * size < median) continue;
    if (s.trailing && (4 * size > 5 * median || !linesRunOn(s))) continue;
    kept.push_back(s);
  }
  stretches = std::move(kept);
}

// The rows of a cell that belong to a printed line across it (a guide line under the letters),
// with the ragged row just above and below it. A row is of such a line when its ink reaches from
// near one side of the cell to near the other with no wide gap: a printed line lighter than the
// ink breaks into dashes when the scan is thresholded, while letters keep clear of the box's
// sides. Rows of line stacked thicker than a line are a shape, not a line.
std::vector<char> RowsOfLinesAcross(const CPixMap& image, const plat::Rect& cell) {
  const plat::Rect& b = image.GetBounds();
  const int32_t width = cell.Width(), height = cell.Height(), slack = std::max(width / 8, 1);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  std::vector<char> line(static_cast<size_t>(height), 0), gone(static_cast<size_t>(height), 0);
  for (int32_t y = 0; y < height; ++y) {
    // The row functions take positions from the image's corner.
    image.GetRowIndices(cell.left - b.left, cell.top + y - b.top, width, row.data());
    int32_t first = -1, last = -1, widest = 0;
    for (int32_t x = 0; x < width; ++x) {
      if (!row[static_cast<size_t>(x)]) continue;
      if (first < 0) first = x;
      else widest = std::max(widest, x - last - 1);
      last = x;
    }
    line[static_cast<size_t>(y)] = first >= 0 && first < slack && last >= width - slack && widest < slack;
  }
  const int32_t thickest = std::max(width / 16, 3);
  for (int32_t y = 0; y < height;) {
    if (!line[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    const int32_t start = y;
    while (y < height && line[static_cast<size_t>(y)]) ++y;
    if (y - start <= thickest) std::fill(gone.begin() + std::max(start - 1, 0), gone.begin() + std::min(y + 1, height), 1);
  }
  return gone;
}

// The baseline of a band's writing: FindBaseline over the pixels inside the band's cells, each
// cell moved up by its shift (which straightens a turned band), without the rows of the lines
// across each cell. The ruled lines round the boxes lie outside the cells, and a guide line under
// the letters is no baseline: the letters stand on it. Rows top to last - 1 of the straightened
// band are measured, as FindBaseline measures a band. None when the cells hold no writing.
std::optional<int32_t> WritingBaseline(const CPixMap& image, const std::vector<plat::Rect>& cells,
                                       const std::vector<int32_t>& shifts, int32_t top, int32_t last) {
  plat::Rect area{INT32_MAX, top, INT32_MIN, last + 1};
  for (size_t k = 0; k < cells.size(); ++k) {
    area.left = std::min(area.left, cells[k].left), area.right = std::max(area.right, cells[k].right);
    area.top = std::min(area.top, cells[k].top - shifts[k]), area.bottom = std::max(area.bottom, cells[k].bottom - shifts[k]);
  }
  if (cells.empty() || area.IsEmpty()) return std::nullopt;
  CPixMap writing(area, 1);
  const plat::Rect& b = image.GetBounds();
  std::vector<uint8_t> row;
  bool written = false;
  for (size_t k = 0; k < cells.size(); ++k) {
    const plat::Rect& r = cells[k];
    if (r.IsEmpty()) continue;
    const std::vector<char> gone = RowsOfLinesAcross(image, r);
    row.assign(static_cast<size_t>(r.Width()), 0);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      if (gone[static_cast<size_t>(y - r.top)]) continue;
      image.GetRowIndices(r.left - b.left, y - b.top, r.Width(), row.data());
      written = written || std::any_of(row.begin(), row.end(), [](uint8_t v) { return v != 0; });
      writing.PutRowIndices(r.left - area.left, y - shifts[k] - area.top, r.Width(), row.data());
    }
  }
  if (!written) return std::nullopt;
  return writing.FindBaseline(area.left, top, area.right, last);
}

// A band's cells with the straightened band's rows and where its writing stands in them (the
// last row when nothing is written in them), and how far down each cell's middle lies from them.
struct SBandCells {
  std::vector<plat::Rect> cells;
  std::vector<int32_t> shifts;
  int32_t top, last, baseline;
  bool written;
};

// The boxes of a grid are written alike, and a row of marks that float or hang (punctuation)
// says little of where its line is: a band whose writing stands far from where the others'
// stands, for its height, takes theirs. Only the bands with writing say where that is: a grid
// filled in part would else put its written rows' baselines on the boxes' bottoms.
void AlignWithTheGrid(std::vector<SBandCells>& bands) {
  std::vector<double> shares;
  for (const SBandCells& b : bands)
    if (b.written && b.last > b.top) shares.push_back(static_cast<double>(b.baseline - b.top) / (b.last - b.top));
  if (shares.size() < 3) return;
  std::nth_element(shares.begin(), shares.begin() + static_cast<ptrdiff_t>(shares.size() / 2), shares.end());
  const double share = shares[shares.size() / 2];
  for (SBandCells& b : bands) {
    const double expected = b.top + share * (b.last - b.top);
    if (16 * std::fabs(b.baseline - expected) > b.last - b.top) b.baseline = static_cast<int32_t>(std::lround(expected));
  }
}

}  // namespace

int32_t CGridsSeparator::Separate() {
  plat::Rect c;
  if (!image || !image->GetContentBounds(c, true)) return 0;
  if (image->GetDepth() == 1) {
    // Scans are never quite straight, and a line turned a few tenths of a degree spreads over
    // more rows than it is thick: no row of it reaches the line threshold.
    const SShear rows = RowShear(*image, c);
    SShear columns = ColumnShear(*image, c);
    columns.FindDrift();
    const std::vector<SRuledLine> rules = rows.RuledLines((c.right - c.left) / 2);
    const bool leaning = std::any_of(rules.begin(), rules.end(), [&](const SRuledLine& r) {
      return std::any_of(r.lay.begin(), r.lay.end(), [](int32_t v) { return v != 0; }) || rows.Drops(r);
    });
    if (leaning || columns.drift != 0) return SeparateSheared(c, rows, rules);
  }
  const std::vector<int32_t> rows = RowProfile(c.left, c.right - 1, c.top, c.bottom);
  const std::vector<int32_t> columns = ColumnProfile(c.left, c.right, c.top, c.bottom);
  const int32_t rowLine = std::max(2 * *std::max_element(rows.begin(), rows.end()) / 3, (c.right - c.left) / 2);
  const int32_t columnLine =
      std::max(2 * *std::max_element(columns.begin(), columns.end()) / 3, (c.bottom - c.top) / 2);
  const auto rowAt = [&](int32_t y) { return rows[static_cast<size_t>(y - c.top)]; };
  const auto columnAt = [&](int32_t x) { return columns[static_cast<size_t>(x - c.left)]; };
  // A line is found where it is: two pixels either side allow for its ragged edges.
  constexpr int32_t kNear = 2;
  const std::vector<std::pair<int32_t, int32_t>> columnLines = LineRuns(columnAt, c.left, c.right, columnLine);
  const auto linesCross = [&](const SBetween& s, size_t least) {
    const std::vector<int32_t> down = ColumnProfile(c.left, c.right, s.first, s.end);
    const auto at = [&](int32_t x) { return down[static_cast<size_t>(x - c.left)]; };
    return LinesRunOn(columnLines, at, c.left, c.right, s.end - s.first, kNear, least);
  };
  std::vector<SBetween> bands = Between(rowAt, c.top, c.bottom, rowLine);
  // Boxes apart with labels under them leave bands of labels between their rows, as wide as a
  // row of boxes when the rows lie half a box apart: only the columns of line crossing a band
  // make it one of boxes (a single column drawn without its right line has one). Below the last
  // line they end the band where no closing line was drawn, above whatever is written under it.
  std::erase_if(bands, [&](const SBetween& s) { return !s.trailing && !linesCross(s, 1); });
  if (!bands.empty() && bands.back().trailing) {
    SBetween& last = bands.back();
    last.end = LinesEnd(columnLines, last.first, last.end, [&](int32_t first, int32_t end) {
      return RowProfile(std::max(first - kNear, c.left), std::min(end + kNear, c.right) - 1, last.first, last.end);
    });
    if (last.end <= last.first) bands.pop_back();
  }
  KeepBoxes(bands, [&](const SBetween& s) { return linesCross(s, 2); });
  std::vector<SBetween> boxes = Between(columnAt, c.left, c.right, columnLine);
  KeepBoxes(boxes, [&](const SBetween& s) {
    const std::vector<int32_t> across = RowProfile(s.first, s.end - 1, c.top, c.bottom);
    const auto at = [&](int32_t y) { return across[static_cast<size_t>(y - c.top)]; };
    return LinesRunOn(LineRuns(rowAt, c.top, c.bottom, rowLine), at, c.top, c.bottom, s.end - s.first, kNear);
  });
  const bool baselines = CreateBaselines();
  std::vector<SBandCells> found;
  for (const SBetween& band : bands) {
    const int32_t bandTop = band.first, last = band.end - 1;
    std::vector<plat::Rect> cells;
    for (const SBetween& box : boxes) {
      const int32_t first = box.first, k = box.end;
      if (HasEnoughInk(first, k - 1, bandTop, last)) cells.push_back(plat::Rect{first, bandTop, k - 1, last});
    }
    if (cells.empty()) continue;
    std::vector<int32_t> shifts(cells.size(), 0);
    const std::optional<int32_t> writing =
        baselines ? WritingBaseline(*image, cells, shifts, bandTop, last) : std::nullopt;
    found.push_back({std::move(cells), std::move(shifts), bandTop, last, writing.value_or(last), writing.has_value()});
  }
  if (baselines) AlignWithTheGrid(found);
  for (const SBandCells& band : found)
    for (const plat::Rect& r : band.cells) AddBandCell(r.left, r.top, r.right, r.bottom, band.baseline);
  return 1;
}

int32_t CGridsSeparator::SeparateSheared(const plat::Rect& c, const SShear& rowShear, const std::vector<SRuledLine>& rules) {
  // Positions along the row shear are rows at the content's middle column. Each ruled line
  // lies along its own lay (a page that does not lie flat leans and bows each its own way): a
  // band's top row at column x is its first position plus the line above's offset at x, its
  // last row its last position plus the line below's. A photographed sheet is seen a little in
  // perspective, its vertical lines leaning each their own way, so the columns are found
  // within each band, where no line leans by more than a pixel or two.
  //
  // The shear's rounding and the ragged edges of a thresholded line leave up to this much of a
  // line beside the rows found to be line; beside a column of line, up to kLean more columns
  // hold the rest of a line that leans across the band.
  constexpr int32_t kInset = 2, kLean = 6;
  const plat::Rect& b = image->GetBounds();
  const auto layAt = [&](int32_t line, int32_t x) { return rowShear.LayAt(rules[static_cast<size_t>(line)].lay, x); };
  const auto topAt = [&](const SBetween& s, int32_t x) { return s.first + layAt(s.above, x); };
  const auto lastAt = [&](const SBetween& s, int32_t x) { return s.end - 1 + layAt(s.below, x); };
  // How far a band's rows lie below its positions at column x: halfway between its lines'.
  const auto shiftAt = [&](const SBetween& s, int32_t x) {
    const SRuledLine &above = rules[static_cast<size_t>(s.above)], &below = rules[static_cast<size_t>(s.below)];
    if (!above.bowed && !below.bowed) return rowShear.OffsetAt(x, (above.drift + below.drift) / 2.0);
    return static_cast<int32_t>(std::lround((layAt(s.above, x) + layAt(s.below, x)) / 2.0));
  };
  // Set pixels of each column over the band's rows `inset` rows in from its lines, as they lie
  // at that column.
  const auto columnsOver = [&](const SBetween& s, int32_t inset) {
    std::vector<int32_t> p(static_cast<size_t>(c.Width()), 0);
    for (int32_t x0 = c.left; x0 < c.right; x0 += SShear::kChunk) {
      const int32_t x1 = std::min(x0 + SShear::kChunk, c.right);
      const int32_t y0 = std::max(topAt(s, x0) + inset, b.top), y1 = std::min(lastAt(s, x0) - inset + 1, b.bottom);
      if (y0 >= y1) continue;
      const std::vector<int32_t> part = ColumnProfile(x0, x1, y0, y1);
      std::copy(part.begin(), part.end(), p.begin() + (x0 - c.left));
    }
    return p;
  };
  // The column threshold of a band, as the page's is of the content.
  const auto lineOf = [](const std::vector<int32_t>& p, int32_t height) {
    return std::max((2 * *std::max_element(p.begin(), p.end()) + 2) / 3, height / 2);
  };
  // The bands between the lines, and the one after the last line down to the content's end.
  std::vector<SBetween> bands;
  for (size_t k = 0; k < rules.size(); ++k) {
    const bool trailing = k + 1 == rules.size();
    const size_t next = trailing ? k : k + 1;
    const int32_t end = trailing ? c.bottom + SShear::Reach(rules[k].lay) : rules[next].first;
    if (rules[k].end < end)
      bands.push_back({rules[k].end, end, trailing, static_cast<int32_t>(k), static_cast<int32_t>(next)});
  }
  // The columns of line of the band above the last one reach on down across it; with no band
  // above it, its own run across it. A line leaning up to about 2 degrees moves a column in 28
  // rows: marks a few columns beside the lines of a small grid are no lines.
  const std::optional<SBetween> above =
      bands.size() >= 2 ? std::optional<SBetween>(bands[bands.size() - 2]) : std::nullopt;
  const auto linesOf = [&](const SBetween& over) {
    const std::vector<int32_t> up = columnsOver(over, 0);
    const auto upAt = [&](int32_t x) { return up[static_cast<size_t>(x - c.left)]; };
    return LineRuns(upAt, c.left, c.right, lineOf(up, over.end - over.first));
  };
  const auto nearOf = [&](const SBetween& over, const SBetween& s) {
    return std::min(kLean, 2 + (over.end - over.first + s.end - s.first) / 28);
  };
  // They end the band after the last line, above what is written under a row drawn without
  // its closing line.
  if (!bands.empty() && bands.back().trailing) {
    const SBetween s = bands.back();
    const SBetween& over = above ? *above : s;
    const int32_t near = nearOf(over, s);
    bands.back().end = LinesEnd(linesOf(over), s.first, s.end, [&](int32_t first, int32_t end) {
      // The ink beside the line on each row of the band, as the band lies there.
      const int32_t shift = rowShear.OffsetAt((first + end) / 2, s.below);
      std::vector<int32_t> ink(static_cast<size_t>(s.end - s.first), 0);
      const int32_t y0 = std::max(s.first + shift, b.top), y1 = std::min(s.end + shift, b.bottom);
      if (y0 < y1) {
        const std::vector<int32_t> part =
            RowProfile(std::max(first - near, c.left), std::min(end + near, c.right) - 1, y0, y1);
        std::copy(part.begin(), part.end(), ink.begin() + (y0 - shift - s.first));
      }
      return ink;
    });
    if (bands.back().end <= s.first) bands.pop_back();
  }
  KeepBoxes(bands, [&](const SBetween& s) {
    const SBetween& over = above ? *above : s;
    const std::vector<int32_t> down = columnsOver(s, 0);
    const auto at = [&](int32_t x) { return down[static_cast<size_t>(x - c.left)]; };
    return LinesRunOn(linesOf(over), at, c.left, c.right, s.end - s.first, nearOf(over, s));
  });
  const bool baselines = CreateBaselines();
  std::vector<SBandCells> found;
  for (const SBetween& band : bands) {
    // Within the rows clear of the band's own lines: beside a column of line, only what is left
    // of a leaning line then holds ink.
    const std::vector<int32_t> columns = columnsOver(band, kInset);
    const int32_t columnLine = lineOf(columns, band.end - band.first - 2 * kInset);
    const auto columnAt = [&](int32_t x) { return columns[static_cast<size_t>(x - c.left)]; };
    std::vector<SBetween> boxes = Between(columnAt, c.left, c.right, columnLine);
    KeepBoxes(boxes, [&](const SBetween& s) {
      // The band's own lines, just above and below it, run on across the stretch.
      const int32_t middle = (s.first + s.end) / 2, top = topAt(band, middle), last = lastAt(band, middle);
      const int32_t y0 = std::max(top - 2 * kLean, b.top), y1 = std::min(last + 2 * kLean + 1, b.bottom);
      if (y0 >= y1) return false;
      const std::vector<int32_t> across = RowProfile(s.first, s.end - 1, y0, y1);
      const auto at = [&](int32_t y) { return across[static_cast<size_t>(y - y0)]; };
      const std::vector<std::pair<int32_t, int32_t>> own{{top - 1, top}, {last + 1, last + 2}};
      return LinesRunOn(own, at, y0, y1, s.end - s.first, kLean);
    });
    std::vector<plat::Rect> cells;
    std::vector<int32_t> shifts;
    for (const SBetween& box : boxes) {
      // The upright rectangle inside the box's four lines; a bowed line may turn inside a box,
      // so every chunk across it bounds the rectangle.
      int32_t first = box.first, end = box.end - 1;
      for (int32_t n = 0; n < kLean && first < end && columnAt(first) > 0; ++n) ++first;
      for (int32_t n = 0; n < kLean && end > first && columnAt(end) > 0 && !box.trailing; ++n) --end;
      int32_t highest = INT32_MIN, lowest = INT32_MAX;
      for (int32_t x = first;; x = std::min(x + SShear::kChunk, end)) {
        highest = std::max(highest, topAt(band, x)), lowest = std::min(lowest, lastAt(band, x));
        if (x == end) break;
      }
      const int32_t cellLeft = std::max(first + 1, b.left), cellRight = std::min(end - 1, b.right - 1);
      const int32_t cellTop = std::max(highest + kInset, b.top), cellBottom = std::min(lowest - kInset, b.bottom - 1);
      if (cellLeft > cellRight || cellTop > cellBottom) continue;
      if (!HasEnoughInk(cellLeft, cellRight, cellTop, cellBottom + 1)) continue;
      cells.push_back(plat::Rect{cellLeft, cellTop, cellRight + 1, cellBottom + 1});
      shifts.push_back(shiftAt(band, (cellLeft + cellRight) / 2));
    }
    if (cells.empty()) continue;
    // Found on the straightened band; each cell takes it where the band lies at its middle.
    const int32_t top = band.first + kInset, last = band.end - 1 - kInset;
    const std::optional<int32_t> writing = baselines ? WritingBaseline(*image, cells, shifts, top, last) : std::nullopt;
    found.push_back({std::move(cells), std::move(shifts), top, last, writing.value_or(last), writing.has_value()});
  }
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
