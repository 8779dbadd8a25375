// The grid separator: the ruled lines across the page and upright, each found over the whole
// page and followed along its own lean or bow, the boxes between them, and the baselines of the
// writing in them.
#include "imagedoc/separation/shape_separators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/numbers.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"

namespace {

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
  // content's middle gathers two thirds of the best path's count and `least`; it keeps a
  // straight lay where one gathers it about as sharply.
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
int32_t Median(std::vector<int32_t>& values) {
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// The length most of the lengths lie within a step of (the shortest of equals): where letters
// touch a line along much of it, the median is of the line and the letters together.
int32_t MostAbout(const std::vector<int32_t>& lengths) {
  const int32_t longest = *std::max_element(lengths.begin(), lengths.end());
  std::vector<size_t> count(static_cast<size_t>(longest) + 2, 0);
  for (const int32_t v : lengths) ++count[static_cast<size_t>(v)];
  int32_t best = lengths.front();
  size_t most = 0;
  for (int32_t v = 1; v <= longest; ++v) {
    const size_t around = count[static_cast<size_t>(v - 1)] + count[static_cast<size_t>(v)] + count[static_cast<size_t>(v + 1)];
    if (count[static_cast<size_t>(v)] > 0 && around > most) most = around, best = v;
  }
  return best;
}

// Set pixels of a 1-bit row's byte, bits past the image's width left out.
uint8_t RowByte(const uint8_t* row, int32_t index, int32_t width) {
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
// The set bits of each byte: without a population-count instruction in the target, a table
// is faster than the library's call.
constexpr std::array<uint8_t, 256> kBitsIn = [] {
  std::array<uint8_t, 256> bits{};
  for (size_t k = 0; k < bits.size(); ++k) bits[k] = static_cast<uint8_t>(std::popcount(k));
  return bits;
}();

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
          kBitsIn[RowByte(row, at, width)] + kBitsIn[RowByte(row, at + 1, width)];
    }
  }
  return s;
}

// Column profiles of row chunks over the content of a 1-bit image, for the shear of columns.
SShear ColumnShear(const CPixMap& image, const plat::Rect& c) {
  SShear s;
  s.first = c.left;
  s.count = c.Width();
  s.chunkStart = c.top;
  s.chunks = (c.Height() + SShear::kChunk - 1) / SShear::kChunk;
  s.centre = (c.top + c.bottom - 1) / 2.0;
  s.span = std::max(c.Height(), 1);
  s.profiles.assign(static_cast<size_t>(s.chunks) * s.count, 0);
  for (int32_t y = c.top; y < c.bottom; ++y) {
    int32_t* p = s.profiles.data() + static_cast<size_t>((y - c.top) / SShear::kChunk) * s.count;
    EachSetPixel(image, c, y, [&](int32_t x) { ++p[x - c.left]; });
  }
  return s;
}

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
int32_t DashGap(const CPixMap& image, const plat::Rect& c, bool across) {
  constexpr int32_t kWidest = 24, kCandidates = 8;
  const int32_t n = across ? c.Height() : c.Width(), length = across ? c.Width() : c.Height();
  std::vector<int32_t> count(static_cast<size_t>(n), 0);
  if (across) {
    for (int32_t y = c.top; y < c.bottom; ++y) count[static_cast<size_t>(y - c.top)] = image.CountRowPixels(c.left, c.right - 1, y);
  } else {
    // Every fourth row tells the likeliest columns apart.
    for (int32_t y = c.top; y < c.bottom; y += 4) EachSetPixel(image, c, y, [&](int32_t x) { count[static_cast<size_t>(x - c.left)] += 4; });
  }
  std::vector<std::pair<int32_t, int32_t>> peaks;  // (count, position)
  const int32_t fullest = n > 0 ? *std::max_element(count.begin(), count.end()) : 0;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t v = count[static_cast<size_t>(p)];
    const bool peak = (p == 0 || v >= count[static_cast<size_t>(p - 1)]) && (p + 1 == n || v > count[static_cast<size_t>(p + 1)]);
    if (peak && 5 * v >= 2 * fullest && 5 * v >= length) peaks.emplace_back(v, p);
  }
  std::sort(peaks.begin(), peaks.end(), std::greater<>());
  if (peaks.size() > kCandidates) peaks.resize(kCandidates);
  std::vector<int32_t> typical;
  for (const auto& [v, p] : peaks) {
    std::vector<int32_t> gaps, dashes;
    int32_t last = -1, start = -1;
    for (int32_t t = 0; t < length; ++t) {
      bool inked = false;
      for (int32_t d = -1; d <= 1 && !inked; ++d)
        inked = across ? IsSet(image, c.left + t, c.top + p + d) : IsSet(image, c.left + p + d, c.top + t);
      if (!inked) continue;
      if (last >= 0 && t - last - 1 > 0) {
        if (t - last - 1 <= kWidest) gaps.push_back(t - last - 1);
        if (start >= 0) dashes.push_back(last + 1 - start);
        start = t;
      }
      if (start < 0) start = t;
      last = t;
    }
    if (gaps.size() < 4 || dashes.size() < 3) continue;
    // A dash line's gaps are alike and so are its dashes; the gaps of a line faded into pieces,
    // or of letters in line, are not.
    const auto alike = [](std::vector<int32_t>& v, int32_t& high) {
      std::sort(v.begin(), v.end());
      high = v[v.size() * 4 / 5];
      return high <= 2 * v[v.size() / 5] + 1;
    };
    int32_t high = 0, longest = 0;
    if (alike(gaps, high) && alike(dashes, longest)) typical.push_back(high);
  }
  if (typical.size() < 2 || 3 * typical.size() < peaks.size()) return 0;
  return Median(typical) + 1;
}

// The image with the gaps of up to `gap` pixels between set pixels filled along its rows
// (`across`) or its columns, over the content: a dashed line, or one faded into pieces, holds the
// ink of a whole one.
std::unique_ptr<CPixMap> Bridged(const CPixMap& image, const plat::Rect& c, int32_t gap, bool across) {
  auto out = std::make_unique<CPixMap>(image, true);
  if (across) {
    for (int32_t y = c.top; y < c.bottom; ++y) {
      int32_t last = INT32_MIN / 2;
      EachSetPixel(image, c, y, [&](int32_t x) {
        if (x - last > 1 && x - last - 1 <= gap) out->FillRowSpan(last + 1, x - 1, y, 1);
        last = x;
      });
    }
  } else {
    std::vector<int32_t> last(static_cast<size_t>(c.Width()), INT32_MIN / 2);
    for (int32_t y = c.top; y < c.bottom; ++y)
      EachSetPixel(image, c, y, [&](int32_t x) {
        int32_t& l = last[static_cast<size_t>(x - c.left)];
        if (y - l > 1 && y - l - 1 <= gap) out->FillColumnSpan(l + 1, y - 1, x, 1);
        l = y;
      });
  }
  return out;
}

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
    touched_.assign(n, 0);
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
          lo = a, hi = b;
        } else if (letter) {
          if (atLow <= atHigh) hi = lo + thickness, touched_[i] = 2;
          else lo = hi - thickness, touched_[i] = 1;
        }
      }
      offLow[i] = lo - a, offHigh[i] = hi - b;
      uneven += !touched_[i] && hi - lo != thickness;
    }
    // A line is as thick all along it, but where letters touch it: writing leaning on a line
    // says nothing of it.
    size_t untouched = 0, even = 0;
    for (size_t i = 0; i < n; ++i)
      if (ink_[i] && !touched_[i]) ++untouched, even += std::abs(high_[i] - low_[i] - thickness) <= 2;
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
  // A letter touches it along [a, b), on the side of lower positions or of higher ones.
  bool Touched(int32_t a, int32_t b, bool higher) const {
    for (int32_t t = a; t < b; ++t)
      if (touched_[Index(t)] == (higher ? 2 : 1)) return true;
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
  std::vector<char> touched_;
};

// The lines of a shear, with what each covers and where its ink runs (along [from, to)).
std::vector<CLine> LinesOf(const CPixMap& image, const SShear& shear, bool across, int32_t from, int32_t to,
                           int32_t least) {
  std::vector<CLine> lines;
  for (const SRuledLine& r : shear.RuledLines(least)) lines.emplace_back(image, shear, r, across, from, to);
  std::erase_if(lines, [](const CLine& l) { return l.Even() < 0.6; });
  // A path that follows a line along much of the page and strays through a row of letters for
  // the rest is that line found again: the straight one stays, else the more even one.
  const auto worse = [](const CLine& a, const CLine& b) {
    return a.bowed != b.bowed ? a.bowed : a.Even() < b.Even();
  };
  for (size_t k = 1; k < lines.size();) {
    if (lines[k].SharedWith(lines[k - 1]) <= 0.25) {
      ++k;
      continue;
    }
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(worse(lines[k - 1], lines[k]) ? k - 1 : k));
    k = std::max<size_t>(k - 1, 1);
  }
  return lines;
}

// The gap a line bridges: a few percent of the boxes between the lines upright to it (the
// median distance between those), and twice what the line search bridged, as a scan made 1 bit
// widens the gaps of a dashed or faded line; never an eighth of a box, which a letter leaves to
// the line above or below it.
int32_t GapAcross(const std::vector<CLine>& upright, int32_t searched) {
  std::vector<int32_t> apart;
  for (size_t k = 1; k < upright.size(); ++k) apart.push_back(upright[k].first - upright[k - 1].end);
  // The two strokes of a double rule lie a few pixels apart, not a box.
  if (!apart.empty()) {
    const int32_t widest = *std::max_element(apart.begin(), apart.end());
    std::erase_if(apart, [&](int32_t v) { return 4 * v < widest; });
  }
  if (apart.empty()) return 2 * searched;
  const int32_t box = Median(apart);
  return std::min(std::max(box / 14, 2 * searched), std::max(box / 8, 1));
}

// A box's side that runs through the middle of the stretch [from, to) between the lines across
// and stops short of them, each within a quarter of the stretch, where a rounded corner's arc
// joins it to them: its ink at the middle goes on, its gaps bridged, to each end, and there on
// through the arc. The stem of a letter stands free of the lines.
bool MeetsThroughCorners(const CPixMap& image, const CLine& l, int32_t from, int32_t to) {
  const int32_t middle = (from + to) / 2, reach = (to - from) / 4;
  if (l.RunsThrough(middle, middle + 1) == 0) return false;
  const int32_t top = l.EndFrom(middle, from - 1) + 1, bottom = l.EndFrom(middle, to) - 1;
  const auto meets = [&](int32_t end, int32_t target, int32_t shortBy) {
    return shortBy <= 0 || (shortBy <= reach && l.JoinsThroughCorner(image, end, target, reach));
  };
  return meets(top, from - 1, top - from) && meets(bottom, to, to - 1 - bottom);
}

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

// What the writing in a box does about a line through it: it lies on it (a stroke crosses it,
// or a letter stands on it or hangs from it with no writing of its own on the other side), it
// stands on both sides of it apart (the letters of two boxes), and whether there is writing at
// all. Positions u run along the line, v across it (`upright`: u is y and v is x); the box is
// [u0, u1) x [v0, v1) and the line covers [low(u), high(u)) across. Pieces of fewer than
// `least` pixels are specks.
struct SAbout {
  bool on = false, apart = false, written = false;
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
        if (!p.after && b >= lowAt(a) - 2) p.touches = true, touchBefore[static_cast<size_t>(a - u0)] = 1;
        if (p.after && b < highAt(a) + 2) p.touches = true, touchAfter[static_cast<size_t>(a - u0)] = 1;
        for (int32_t db = -1; db <= 1; ++db)
          for (int32_t da = -1; da <= 1; ++da)
            if (loose(a + da, b + db)) at(a + da, b + db) = id, todo.emplace_back(a + da, b + db);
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
SLinesInside LinesInside(const CPixMap& image, const plat::Rect& r, int32_t gap) {
  constexpr int32_t kSide = 3;
  const int32_t w = r.Width(), h = r.Height();
  SLinesInside out;
  if (w <= 2 * kSide || h <= 2 * kSide) return out;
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

// A stretch of rows or columns between two ruled lines: [first, end) at the content's middle,
// where `end` is the line after it (`after`), or where the lines upright to them end for the
// stretch after the last line.
struct SBetween {
  int32_t first, end;
  bool trailing;
  size_t before = 0, after = 0;
};

// Where most of the lines `upright` that run past the line `last` end beyond it (going on to
// `limit` at most): the position, at the content's middle, past which fewer than two of them,
// or than half of them, go on.
int32_t LinesEnd(const std::vector<const CLine*>& upright, const CLine& last, int32_t limit) {
  std::vector<int32_t> ends;
  for (const CLine* l : upright) {
    const int32_t at = l->Middle(), start = last.High(at);
    ends.push_back(l->EndFrom(start, limit) - last.Lay(at));
  }
  const size_t need = std::max<size_t>(2, (ends.size() + 1) / 2);
  if (ends.size() < need) return last.end;
  std::nth_element(ends.begin(), ends.begin() + static_cast<ptrdiff_t>(need - 1), ends.end(), std::greater<>());
  return ends[need - 1];
}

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

// Which of the page's upright lines are guides printed inside the boxes: lines between two
// stretches that the band's lines across both run through (one box), where one of the stretches
// is too narrow to be a box (under a quarter of the band's height; a guide an eighth of a box in
// from a side) and the other is not, in most bands the line crosses; or where the writing lies on
// the line (it crosses it, or stands against it with nothing of its own beside it) in most
// written boxes and is on both sides of it apart in few, the box the two stretches make about as
// wide as tall. A box cut by a guide across too (helper lines) is as tall as the bands whose
// line between them the writing crosses on both sides of the upright one. `bands`: the bands
// of boxes; `runsAcross(l, upright, s)`: a line runs across a stretch between upright lines.
// Inside a box the lines across run on unbroken: the gap between two boxes apart, which their
// lines bridge, is no stretch of a box.
template <class RunsAcross>
std::vector<char> UprightGuides(const CPixMap& work, const std::vector<CLine>& columns, const std::vector<CLine>& rows,
                                const std::vector<SBetween>& bands, int32_t least, const RunsAcross& runsAcross) {
  std::vector<char> guide(columns.size(), 0);
  const auto ruled = [&](const CLine& r, const SBetween& s) {
    const int32_t at = r.Middle(), from = columns[s.before].High(at), to = columns[s.after].Low(at);
    int32_t inked = 0;
    for (int32_t x = from; x < to; ++x) {
      bool set = false;
      for (int32_t y = r.Low(x); y < r.High(x) && !set; ++y) set = IsSet(work, x, y);
      inked += set;
    }
    return to > from && 8 * inked >= 7 * (to - from);
  };
  if (columns.size() < 3) return guide;
  const std::vector<SBetween> stretches = Between(columns, [&] { return columns.back().end; });
  const auto stretchTo = [&](size_t j, bool after) -> const SBetween* {
    for (const SBetween& s : stretches)
      if (after ? s.before == j && s.after == j + 1 : s.after == j && s.before + 1 == j) return &s;
    return nullptr;
  };
  // What the writing does about a line across over a stretch between upright lines.
  const auto aboutAcross = [&](const CLine& r, const SBetween& s, const SBetween& upper, const SBetween& lower) {
    const int32_t x0 = columns[s.before].High(r.Middle()), x1 = columns[s.after].Low(r.Middle());
    const int32_t top = rows[upper.before].High((x0 + x1) / 2), bottom = rows[lower.after].Low((x0 + x1) / 2);
    return WritingAbout(
        work, false, x0, x1, top, bottom, [&](int32_t x) { return r.Low(x); }, [&](int32_t x) { return r.High(x); },
        least);
  };
  for (size_t j = 1; j + 1 < columns.size(); ++j) {
    const SBetween *before = stretchTo(j, false), *after = stretchTo(j, true);
    if (!before || !after) continue;
    const CLine& l = columns[j];
    const int32_t wb = before->end - before->first, wa = after->end - after->first;
    const int32_t thin = std::min(wb, wa), broad = std::max(wb, wa);
    size_t in = 0, narrow = 0, written = 0, on = 0, apart = 0;
    for (size_t b = 0; b < bands.size(); ++b) {
      const SBetween& band = bands[b];
      if (band.trailing || !runsAcross(l, rows, band)) continue;
      const CLine &above = rows[band.before], &below = rows[band.after];
      if (!ruled(above, *before) || !ruled(above, *after) || !ruled(below, *before) || !ruled(below, *after)) continue;
      ++in;
      const int32_t h = band.end - band.first;
      if (4 * thin < h && 16 * thin >= h && 4 * broad >= h) ++narrow;
      const int32_t y = (band.first + band.end) / 2;
      const int32_t x0 = columns[j - 1].High(y), x1 = columns[j + 1].Low(y);
      const int32_t top = above.High((x0 + x1) / 2), bottom = below.Low((x0 + x1) / 2);
      const SAbout about = WritingAbout(
          work, true, top, bottom, x0, x1, [&](int32_t v) { return l.Low(v); }, [&](int32_t v) { return l.High(v); },
          least);
      if (!about.written) continue;
      ++written, apart += about.apart;
      if (!about.on) continue;
      // As tall as the bands beside whose line the writing crosses on both sides of this one.
      int32_t tall = h;
      for (const size_t n : {b - 1, b + 1}) {
        if (n >= bands.size() || bands[n].trailing) continue;
        const bool up = n < b;
        if (up ? bands[n].after != band.before : bands[n].before != band.after) continue;
        const SBetween &upper = up ? bands[n] : band, &lower = up ? band : bands[n];
        const CLine& r = rows[upper.after];
        const SAbout left = aboutAcross(r, *before, upper, lower), right = aboutAcross(r, *after, upper, lower);
        if (left.on && right.on) tall += bands[n].end - bands[n].first;
      }
      if (10 * thin <= 7 * tall && 5 * (wb + wa) <= 8 * tall) ++on;
    }
    guide[j] = in > 0 && (2 * narrow > in || (written > 0 && 2 * on >= written && 4 * apart <= written));
  }
  return guide;
}

// What is printed inside a band's boxes besides their lines (guides, circles, helper lines, an
// inner square): what lies in the same place of nearly every box, each box taken from its frame
// (the rectangle inside its lines), written or not. The writing differs box to box. Each box's
// ink is widened by a pixel either way before it is compared, as a page turned or scanned moves
// the print a pixel from box to box; what is print is widened by one more where the boxes' ink
// is weighed, to leave out the grain along it.
class CPrintInside {
public:
  CPrintInside(const CPixMap& image, const std::vector<plat::Rect>& frames) {
    if (frames.size() < 4) return;
    std::vector<int32_t> widths, heights;
    for (const plat::Rect& f : frames) widths.push_back(f.Width()), heights.push_back(f.Height());
    const int32_t wide = Median(widths), tall = Median(heights);
    // Boxes of another size are not compared.
    const auto alike = [&](const plat::Rect& f) {
      return 10 * std::abs(f.Width() - wide) <= wide && 10 * std::abs(f.Height() - tall) <= tall;
    };
    w_ = INT32_MAX, h_ = INT32_MAX;
    size_t n = 0;
    for (const plat::Rect& f : frames)
      if (alike(f)) ++n, w_ = std::min(w_, f.Width()), h_ = std::min(h_, f.Height());
    if (n < 4 || w_ < 8 || h_ < 8) {
      w_ = h_ = 0;
      return;
    }
    w_ += 2 * kOut, h_ += 2 * kOut;
    const auto size = static_cast<size_t>(w_) * static_cast<size_t>(h_);
    std::vector<uint8_t> count(size, 0), ink(size), wide1(size);
    std::vector<uint8_t> row(static_cast<size_t>(w_));
    const plat::Rect& b = image.GetBounds();
    for (const plat::Rect& f : frames) {
      if (!alike(f)) continue;
      for (int32_t v = 0; v < h_; ++v) {
        uint8_t* to = ink.data() + static_cast<size_t>(v) * w_;
        const int32_t x = f.left - kOut, y = f.top - kOut + v;
        if (y < b.top || y >= b.bottom || x < b.left || x + w_ > b.right) {
          std::fill(to, to + w_, 0);
          continue;
        }
        image.GetRowIndices(x - b.left, y - b.top, w_, row.data());
        for (int32_t u = 0; u < w_; ++u)
          to[u] = row[static_cast<size_t>(u)] | (u > 0 ? row[static_cast<size_t>(u - 1)] : 0) |
                  (u + 1 < w_ ? row[static_cast<size_t>(u + 1)] : 0);
      }
      Widen(ink, wide1);
      for (size_t i = 0; i < size; ++i) count[i] = static_cast<uint8_t>(count[i] + (wide1[i] != 0));
    }
    const size_t need = n - std::max<size_t>(1, n / 6);
    print_.assign(size, 0);
    size_t printed = 0;
    for (int32_t v = 0; v < h_; ++v)
      for (int32_t u = 0; u < w_; ++u) {
        const size_t i = static_cast<size_t>(v) * w_ + u;
        print_[i] = count[i] >= need;
        printed += print_[i] && u >= 2 * kOut && v >= 2 * kOut && u < w_ - 2 * kOut && v < h_ - 2 * kOut;
      }
    // Letters written alike in the same place (all against one side) meet over a stroke or so;
    // print inside the box runs along it, clear of its lines.
    if (4 * printed < static_cast<size_t>(w_ + h_) * 3) {
      w_ = h_ = 0, print_.clear();
      return;
    }
    // The grain along blurred print reaches two pixels out.
    wider_ = print_;
    std::vector<uint8_t> across(size);
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t v = 0; v < h_; ++v)
        for (int32_t u = 0; u < w_; ++u) {
          const size_t i = static_cast<size_t>(v) * w_ + u;
          across[i] = wider_[i] | (u > 0 ? wider_[i - 1] : 0) | (u + 1 < w_ ? wider_[i + 1] : 0);
        }
      Widen(across, wider_);
    }
  }

  // Whether any print was found.
  bool Any() const { return !print_.empty(); }
  // Whether the pixel (x, y) of the box with this frame is print (`wider`: or beside it).
  bool Print(const plat::Rect& frame, int32_t x, int32_t y, bool wider = false) const {
    int32_t u = x - frame.left + kOut, v = y - frame.top + kOut;
    if (print_.empty()) return false;
    // Frames differ by a pixel or two: what lies past the compared rectangle by its edge goes
    // with the edge.
    if (wider) u = std::clamp(u, 0, w_ - 1), v = std::clamp(v, 0, h_ - 1);
    if (u < 0 || v < 0 || u >= w_ || v >= h_) return false;
    return (wider ? wider_ : print_)[static_cast<size_t>(v) * w_ + u] != 0;
  }
  // The set pixels of a rectangle of the box with this frame that are no print nor beside it
  // (all of them unless `off`).
  int64_t Writing(const CPixMap& image, const plat::Rect& frame, const plat::Rect& r, bool off = true) const {
    int64_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      EachSetPixel(image, r, y, [&](int32_t x) { n += !off || !Print(frame, x, y, true); });
    return n;
  }

private:
  // The boxes are compared a few pixels out past their frames, over their lines: where print
  // meets a line, frames a pixel apart cut it differently.
  static constexpr int32_t kOut = 4;

  // `from` widened a row up and down into `to`.
  void Widen(const std::vector<uint8_t>& from, std::vector<uint8_t>& to) const {
    for (int32_t v = 0; v < h_; ++v)
      for (int32_t u = 0; u < w_; ++u) {
        const size_t i = static_cast<size_t>(v) * w_ + u;
        to[i] = from[i] | (v > 0 ? from[i - static_cast<size_t>(w_)] : 0) | (v + 1 < h_ ? from[i + static_cast<size_t>(w_)] : 0);
      }
  }

  int32_t w_ = 0, h_ = 0;
  std::vector<uint8_t> print_, wider_;
};

// The rows of a cell that belong to a printed line across it (a guide line under the letters),
// with the ragged row just above and below it. A row is of such a line when its ink reaches from
// near one side of the cell to near the other with no wide gap: a printed line lighter than the
// ink breaks into dashes when the scan is thresholded, while letters keep clear of the box's
// sides. A line lighter still leaves specks: a row is of it too when it has ink in five eighths
// of the sixteenths of the cell's width, and it and the rows beside it in both at the cell's
// sides and all but four of the others. Rows of line stacked thicker than a line are a shape,
// not a line.
std::vector<char> RowsOfLinesAcross(const CPixMap& image, const plat::Rect& cell) {
  constexpr int32_t kParts = 16;
  const plat::Rect& b = image.GetBounds();
  const int32_t width = cell.Width(), height = cell.Height(), slack = std::max(width / 8, 1);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  std::vector<char> line(static_cast<size_t>(height), 0), gone(static_cast<size_t>(height), 0);
  std::vector<uint16_t> parts(static_cast<size_t>(height), 0);  // the sixteenths a row inks
  std::vector<uint16_t> partOf(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) partOf[static_cast<size_t>(x)] = static_cast<uint16_t>(1u << (x * kParts / width));
  for (int32_t y = 0; y < height; ++y) {
    // The row functions take positions from the image's corner.
    image.GetRowIndices(cell.left - b.left, cell.top + y - b.top, width, row.data());
    int32_t first = -1, last = -1, widest = 0;
    for (int32_t x = 0; x < width; ++x) {
      if (!row[static_cast<size_t>(x)]) continue;
      if (first < 0) first = x;
      else widest = std::max(widest, x - last - 1);
      last = x;
      parts[static_cast<size_t>(y)] |= partOf[static_cast<size_t>(x)];
    }
    line[static_cast<size_t>(y)] = first >= 0 && first < slack && last >= width - slack && widest < slack;
  }
  if (width >= 4 * kParts)
    for (int32_t y = 0; y < height; ++y) {
      const auto at = [&](int32_t k) { return k >= 0 && k < height ? parts[static_cast<size_t>(k)] : uint16_t{0}; };
      const unsigned seen = at(y - 1) | at(y) | at(y + 1);
      const bool ends = (seen & 1u) && (seen & (1u << (kParts - 1)));
      if (std::popcount(at(y)) >= kParts * 5 / 8 && ends && std::popcount(seen) >= kParts - 4) line[static_cast<size_t>(y)] = 1;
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
// cell moved up by its shift (which straightens a turned band), with the rows of the lines across
// each cell (`guides`, and those the cell's ink shows) holding only what crosses them. The ruled
// lines round the boxes lie outside the cells, and a guide line under the letters is no baseline:
// the letters stand on it. Rows top to last - 1 of the straightened band are measured, as
// FindBaseline measures a band. None when the cells hold no writing.
std::optional<int32_t> WritingBaseline(const CPixMap& image, const std::vector<plat::Rect>& cells,
                                       const std::vector<int32_t>& shifts, int32_t top, int32_t last,
                                       const std::vector<const CLine*>& guides, const CPrintInside* print,
                                       const std::vector<plat::Rect>& frames) {
  plat::Rect area{INT32_MAX, top, INT32_MIN, last + 1};
  for (size_t k = 0; k < cells.size(); ++k) {
    area.left = std::min(area.left, cells[k].left), area.right = std::max(area.right, cells[k].right);
    area.top = std::min(area.top, cells[k].top - shifts[k]), area.bottom = std::max(area.bottom, cells[k].bottom - shifts[k]);
  }
  if (cells.empty() || area.IsEmpty()) return std::nullopt;
  CPixMap writing(area, 1);
  const plat::Rect& b = image.GetBounds();
  std::vector<uint8_t> row, under;
  bool written = false;
  for (size_t k = 0; k < cells.size(); ++k) {
    const plat::Rect& r = cells[k];
    if (r.IsEmpty()) continue;
    std::vector<char> gone = RowsOfLinesAcross(image, r);
    // The guides' own rows are known to the pixel; the letters standing on them keep their feet.
    for (const CLine* g : guides)
      for (int32_t y = g->Low(r.left) - 2; y < g->High(r.right - 1) + 2; ++y)
        if (y >= r.top && y < r.bottom) gone[static_cast<size_t>(y - r.top)] = 0;
    const auto isGone = [&](int32_t y) { return gone[static_cast<size_t>(y - r.top)] != 0; };
    // What is printed in every box is no writing.
    const auto leaveOutPrint = [&](int32_t y) {
      if (print)
        for (size_t i = 0; i < row.size(); ++i)
          if (row[i] && print->Print(frames[k], r.left + static_cast<int32_t>(i), y, true)) row[i] = 0;
    };
    row.assign(static_cast<size_t>(r.Width()), 0);
    under.resize(row.size());
    for (int32_t y = r.top; y < r.bottom; ++y) {
      if (!isGone(y)) {
        image.GetRowIndices(r.left - b.left, y - b.top, r.Width(), row.data());
        leaveOutPrint(y);
        written = written || std::any_of(row.begin(), row.end(), [](uint8_t v) { return v != 0; });
      } else {
        // A line's rows hold what crosses it (the rows either side of it both hold): a letter
        // that stands on it ends there.
        int32_t a = y, e = y;
        while (a > r.top && isGone(a)) --a;
        while (e < r.bottom - 1 && isGone(e)) ++e;
        if (isGone(a) || isGone(e)) continue;
        image.GetRowIndices(r.left - b.left, a - b.top, r.Width(), row.data());
        image.GetRowIndices(r.left - b.left, e - b.top, r.Width(), under.data());
        for (size_t i = 0; i < row.size(); ++i) row[i] = row[i] && under[i];
        leaveOutPrint(y);
      }
      writing.PutRowIndices(r.left - area.left, y - shifts[k] - area.top, r.Width(), row.data());
    }
    // A guide's rows hold what crosses it: a letter that stands on it ends there.
    // So do the guides' rows, found to the pixel.
    for (const CLine* g : guides) {
      // Each column's rows of the guide and whether writing crosses it there, then written a
      // row's span at a time.
      std::vector<int32_t> los(static_cast<size_t>(r.Width())), his(los.size());
      std::vector<char> through(los.size());
      int32_t first = INT32_MAX, end = INT32_MIN;
      for (int32_t x = r.left; x < r.right; ++x) {
        const auto i = static_cast<size_t>(x - r.left);
        int32_t lo = g->Low(x) + g->Margin(), hi = g->High(x) - g->Margin();
        if (lo - 1 < r.top || hi >= r.bottom) lo = hi = 0;
        else through[i] = IsSet(image, x, lo - 1) && IsSet(image, x, hi);
        los[i] = lo, his[i] = hi;
        if (lo < hi) first = std::min(first, lo), end = std::max(end, hi);
      }
      for (int32_t y = first; y < end; ++y)
        for (int32_t x = r.left; x < r.right;) {
          const auto i = static_cast<size_t>(x - r.left);
          if (y < los[i] || y >= his[i]) {
            ++x;
            continue;
          }
          int32_t e = x + 1;
          for (; e < r.right; ++e) {
            const auto j = static_cast<size_t>(e - r.left);
            if (y < los[j] || y >= his[j] || through[j] != through[i]) break;
          }
          writing.FillRowSpan(x, e - 1, y - shifts[k], through[i] ? 1 : 0);
          x = e;
        }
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
  // Boxes of another height (a second grid, rows of other boxes) are written otherwise.
  const auto alike = [](const SBandCells& a, const SBandCells& b) {
    return 8 * std::abs((a.last - a.top) - (b.last - b.top)) <= a.last - a.top;
  };
  std::vector<int32_t> aligned(bands.size());
  for (size_t k = 0; k < bands.size(); ++k) {
    SBandCells& band = bands[k];
    std::vector<double> shares;
    for (const SBandCells& b : bands)
      if (b.written && b.last > b.top && alike(band, b)) shares.push_back(static_cast<double>(b.baseline - b.top) / (b.last - b.top));
    aligned[k] = band.baseline;
    if (shares.size() < 3) continue;
    std::nth_element(shares.begin(), shares.begin() + static_cast<ptrdiff_t>(shares.size() / 2), shares.end());
    const double expected = band.top + shares[shares.size() / 2] * (band.last - band.top);
    if (16 * std::fabs(band.baseline - expected) > band.last - band.top) aligned[k] = static_cast<int32_t>(std::lround(expected));
  }
  for (size_t k = 0; k < bands.size(); ++k) bands[k].baseline = aligned[k];
}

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

// A box's corners rounded bulge into the rectangle inside its lines: the sides move in past their
// arcs. `right`, `below`: the box has those lines.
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
    x0 += in[0], y0 += in[1], x1 -= in[2], y1 -= in[3];
  }
}

// The cell as the parts that hold one box's writing each: split along an upright line inside it
// that writing stands on both sides of apart; `twoBoxes` set where such a line runs across it
// instead, unless `isGuide(first, end, x)` says it is a guide of the band. Neither is a line
// `isPrint(first, end, upright)` says is printed inside every box.
template <class IsGuide, class IsPrint>
std::vector<plat::Rect> Apart(const CPixMap& work, const plat::Rect& r, int32_t gap, int32_t least, const IsGuide& isGuide,
                              const IsPrint& isPrint, bool& twoBoxes) {
  std::vector<plat::Rect> parts{r};
  for (size_t k = 0; k < parts.size();) {
    const plat::Rect q = parts[k];
    const SLinesInside inside = LinesInside(work, q, gap);
    bool split = false;
    for (const auto& [a, e] : inside.upright) {
      if (isPrint(a, e, true)) continue;
      const SAbout about = WritingAbout(
          work, true, q.top, q.bottom, q.left, q.right, [a = a](int32_t) { return a; }, [e = e](int32_t) { return e; }, least);
      if (!about.apart) continue;
      parts[k] = {q.left, q.top, a, q.bottom};
      parts.push_back({e, q.top, q.right, q.bottom});
      split = true;
      break;
    }
    if (split) continue;
    for (const auto& [a, e] : inside.across) {
      if (isGuide(a, e, (q.left + q.right) / 2) || isPrint(a, e, false)) continue;
      twoBoxes = twoBoxes || WritingAbout(
                                 work, false, q.left, q.right, q.top, q.bottom, [a = a](int32_t) { return a; },
                                 [e = e](int32_t) { return e; }, least)
                                 .apart;
    }
    ++k;
  }
  std::sort(parts.begin(), parts.end(), [](const plat::Rect& u, const plat::Rect& v) { return u.left < v.left; });
  return parts;
}

}  // namespace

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
  const auto all = [](const std::vector<CLine>& lines) {
    std::vector<const CLine*> out;
    for (const CLine& l : lines) out.push_back(&l);
    return out;
  };

  // A line runs across a stretch between two lines upright to it, or beyond the last, where it
  // runs through seven eighths of it, its gaps bridged: the stem of a letter as tall as three
  // quarters of its box is no line.
  const auto runsAcross = [&](const CLine& l, const std::vector<CLine>& upright, const SBetween& s) {
    const int32_t at = l.Middle(), from = upright[s.before].High(at);
    const int32_t to = s.trailing ? s.end + upright[s.before].Lay(at) : upright[s.after].Low(at);
    if (to <= from) return false;
    if (8 * l.RunsThrough(from, to) >= 7 * (to - from)) return true;
    return !s.trailing && MeetsThroughCorners(work, l, from, to);
  };
  // A ruled line runs across the boxes it bounds, a row or column of them long; the stems of
  // letters that stand in line lie across none of them, or a few.
  const auto keepLinesOfTheGrid = [&](std::vector<CLine>& lines, const std::vector<CLine>& upright) {
    if (upright.empty()) return;
    const std::vector<SBetween> stretches = Between(upright, [&] { return upright.back().end; });
    std::vector<size_t> across;
    for (const CLine& l : lines)
      across.push_back(static_cast<size_t>(
          std::count_if(stretches.begin(), stretches.end(), [&](const SBetween& s) { return runsAcross(l, upright, s); })));
    const size_t most = across.empty() ? 0 : *std::max_element(across.begin(), across.end());
    if (most == 0) return;
    // The stems of letters written in the same place in box after box (all against one side)
    // stack into a line far thicker than the grid's, through some of its boxes only.
    std::vector<int32_t> thick;
    for (const CLine& l : lines) thick.push_back(l.Thickness());
    const int32_t usual = thick.empty() ? 0 : Median(thick);
    std::vector<CLine> kept;
    for (size_t k = 0; k < lines.size(); ++k)
      if (2 * across[k] >= most && (across[k] == most || lines[k].Thickness() <= 3 * std::max(usual, 2)))
        kept.push_back(std::move(lines[k]));
    lines = std::move(kept);
  };
  keepLinesOfTheGrid(columns, rows);
  keepLinesOfTheGrid(rows, columns);
  const auto crosses = [&](const CLine& upright, const SBetween& band) { return runsAcross(upright, rows, band); };
  // Boxes apart with labels under them leave bands of labels between their rows, as wide as a
  // row of boxes when the rows lie half a box apart: a band is one of boxes where half the
  // upright lines, and one at least, cross it; below the last line, where two of them do (a row
  // drawn without its closing line).
  const auto crossedBy = [&](const SBetween& band, size_t least) {
    size_t n = 0;
    for (const CLine& l : columns) n += crosses(l, band);
    return n >= least && 2 * n >= columns.size();
  };
  std::vector<SBetween> bands = Between(rows, [&] { return LinesEnd(all(columns), rows.back(), c.bottom); });
  std::erase_if(bands, [&](const SBetween& s) { return !s.trailing && !crossedBy(s, 1); });
  // Guides printed upright inside the boxes are no sides: the box runs on across them.
  std::vector<CLine> uprightGuides;
  {
    const std::vector<char> guide = UprightGuides(work, columns, rows, bands, std::max(minInk, 8), runsAcross);
    if (std::find(guide.begin(), guide.end(), 1) != guide.end()) {
      std::vector<CLine> sides;
      for (size_t j = 0; j < columns.size(); ++j) (guide[j] ? uprightGuides : sides).push_back(std::move(columns[j]));
      columns = std::move(sides);
      bands = Between(rows, [&] { return LinesEnd(all(columns), rows.back(), c.bottom); });
      std::erase_if(bands, [&](const SBetween& s) { return !s.trailing && !crossedBy(s, 1); });
    }
  }
  std::vector<SBetween> boxes = Between(columns, [&] { return LinesEnd(all(rows), columns.back(), c.right); });
  KeepBoxes(boxes, [&](const SBetween& s) {
    size_t n = 0;
    for (const CLine& l : rows) n += runsAcross(l, columns, s);
    return n >= 2 && 2 * n >= rows.size();
  });
  // Lines across beside one upright line (a notebook's margin) bound no box.
  if (columns.size() < 2) boxes.clear();

  // Rows of boxes of another width than the others, or a second grid under the first, have
  // upright lines of their own, too short to tell from letters over the whole page: each band's
  // own are looked for in it, and kept where they run across it (a letter's stem stands free of
  // the lines across) and the band beside it has them too (a letter stands in one box).
  std::vector<int32_t> thicknesses;
  for (const CLine& l : columns) thicknesses.push_back(l.Thickness());
  const int32_t usualThickness = thicknesses.empty() ? 0 : Median(thicknesses);
  std::vector<std::unique_ptr<SShear>> bandShears;
  std::vector<std::vector<CLine>> own(bands.size());
  for (size_t b = 0; b < bands.size() && columns.size() >= 2; ++b) {
    const SBetween& band = bands[b];
    if (band.trailing) continue;
    const CLine &above = rows[band.before], &below = rows[band.after];
    int32_t top = INT32_MIN, bottom = INT32_MAX;
    for (int32_t x = c.left; x < c.right; x += SShear::kChunk) top = std::max(top, above.High(x)), bottom = std::min(bottom, below.Low(x));
    if (bottom - top < 2 * SShear::kChunk) continue;
    // Where the page's lines bound boxes about as wide as they are tall, the band has none of its
    // own.
    const int32_t middle = (top + bottom) / 2;
    std::vector<int32_t> at;
    for (const CLine& l : columns)
      if (crosses(l, band)) at.push_back(l.At(middle));
    std::sort(at.begin(), at.end());
    int32_t widest = 0;
    for (size_t k = 1; k < at.size(); ++k) widest = std::max(widest, at[k] - at[k - 1]);
    // A guide across the boxes splits a band in two: the boxes are as tall as the bands beside.
    int32_t tall = bottom - top;
    for (const size_t n : {b - 1, b + 1})
      if (n < bands.size() && (bands[n].after == band.before || bands[n].before == band.after))
        tall = std::max(tall, bands[n].end - bands[n].first);
    if (at.size() >= 2 && 2 * widest <= 3 * tall) continue;
    bandShears.push_back(std::make_unique<SShear>(ColumnShear(*down, {c.left, top, c.right, bottom})));
    std::vector<CLine> lines = LinesOf(*down, *bandShears.back(), false, top, bottom, (bottom - top) / 2);
    for (CLine& l : lines) l.Bridge(columnGap);
    // A line a quarter of a box or less beside one of the page's is a letter's stem against it
    // (or that line found again).
    const int32_t near = (bottom - top) / 4;
    std::erase_if(lines, [&](const CLine& l) {
      if (l.Thickness() > 3 * std::max(usualThickness, 2)) return true;
      for (const CLine& p : columns)
        if (std::abs(p.At(middle) - l.At(middle)) <= near && crosses(p, band)) return true;
      for (const CLine& g : uprightGuides)
        if (std::abs(g.At(middle) - l.At(middle)) <= near) return true;
      return !runsAcross(l, rows, band);
    });
    own[b] = std::move(lines);
  }
  // A band's own line has one in the band above or below it, where the two bands meet.
  const auto paired = [&](size_t b, const CLine& l) {
    for (const size_t n : {b - 1, b + 1}) {
      if (n >= bands.size() || (n < b ? bands[n].after != bands[b].before : bands[b].after != bands[n].before)) continue;
      const int32_t y = n < b ? bands[b].first : bands[b].end;
      for (const CLine& o : own[n])
        if (std::abs(o.At(y) - l.At(y)) <= kSameLine) return true;
    }
    return false;
  };
  // Each band's own lines, by the line above it.
  std::map<size_t, std::vector<const CLine*>> ownKept;
  for (size_t b = 0; b < bands.size(); ++b)
    for (const CLine& l : own[b])
      if (paired(b, l)) ownKept[bands[b].before].push_back(&l);
  // The boxes of a band: between two upright lines that both cross it, next to each other among
  // the page's lines and its own, or after the page's last line where the lines across run on.
  struct SBox {
    const CLine* left;
    const CLine* right;  // none after the last line
    int32_t end;         // where a box after the last line ends, at the content's middle
  };
  const auto boxesOf = [&](const SBetween& band) {
    const int32_t middle = (band.first + band.end) / 2;
    std::vector<std::pair<int32_t, const CLine*>> upright;  // where each lies in the band, page lines first
    const auto ownOf = ownKept.find(band.before);
    const bool owns = ownOf != ownKept.end() && !ownOf->second.empty();
    // A band with lines of its own is a grid of its own: the page's lines that do not cross it
    // are another grid's. In a band without, such a line is one faded or cut there.
    for (const CLine& l : columns)
      if (!owns || crosses(l, band)) upright.emplace_back(l.At(middle), &l);
    const auto isPage = [&](const CLine* l) { return l >= columns.data() && l < columns.data() + columns.size(); };
    if (owns)
      for (const CLine* l : ownOf->second) upright.emplace_back(l->At(middle), l);
    std::stable_sort(upright.begin(), upright.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
    const auto kept = [&](const CLine* l, const CLine* r) {
      if (owns || !isPage(l) || !isPage(r)) return true;
      const auto before = static_cast<size_t>(l - columns.data()), after = static_cast<size_t>(r - columns.data());
      return std::any_of(boxes.begin(), boxes.end(), [&](const SBetween& s) { return !s.trailing && s.before == before && s.after == after; });
    };
    std::vector<SBox> out;
    std::vector<int32_t> widths;
    for (size_t k = 0; k + 1 < upright.size(); ++k) {
      const CLine *l = upright[k].second, *r = upright[k + 1].second;
      if ((isPage(l) && !crosses(*l, band)) || (isPage(r) && !crosses(*r, band)) || !kept(l, r)) continue;
      out.push_back({l, r, 0});
      widths.push_back(upright[k + 1].first - upright[k].first);
    }
    // Two close lines of a double rule are no box.
    if (owns && !widths.empty()) {
      std::vector<int32_t> sorted = widths;
      const int32_t median = Median(sorted);
      for (size_t k = out.size(); k-- > 0;)
        if (2 * widths[k] < median) out.erase(out.begin() + static_cast<ptrdiff_t>(k));
    }
    if (!upright.empty() && upright.back().second == &columns.back() && crosses(columns.back(), band))
      for (const SBetween& s : boxes)
        if (s.trailing) out.push_back({&columns.back(), nullptr, s.end});
    return out;
  };

  // A line across every box of a row, between lines across that bound boxes about as tall as
  // wide, which the writing lies on (it crosses it, or stands on it or hangs from it with nothing
  // of its own on the other side) in most of them and is on both sides of apart in few: a guide
  // printed inside the boxes. The box is one band from the line above it to the line below.
  std::vector<char> guide(bands.size(), 0);  // the line under band k is a guide
  for (size_t k = 0; k + 1 < bands.size(); ++k) {
    const SBetween &upper = bands[k], &lower = bands[k + 1];
    if (upper.trailing || upper.after != lower.before) continue;
    const CLine& g = rows[upper.after];
    const std::vector<SBox> row = boxesOf(upper);
    std::vector<int32_t> widths;
    for (const SBox& box : row)
      if (box.right) widths.push_back(box.right->At(g.Middle()) - box.left->At(g.Middle()));
    if (widths.empty()) continue;
    const int32_t wide = Median(widths), upperHigh = upper.end - upper.first, lowerHigh = lower.end - lower.first;
    if (10 * std::min(upperHigh, lowerHigh) > 7 * wide || 5 * (upperHigh + lowerHigh) > 8 * wide) continue;
    size_t written = 0, on = 0, apart = 0;
    for (const SBox& box : row) {
      if (!box.right || !runsAcross(*box.left, rows, lower) || !runsAcross(*box.right, rows, lower)) continue;
      const int32_t x0 = box.left->High(g.first), x1 = box.right->Low(g.first);
      const int32_t top = rows[upper.before].High((x0 + x1) / 2);
      const int32_t bottom = lower.trailing ? lower.end : rows[lower.after].Low((x0 + x1) / 2);
      const SAbout about = WritingAbout(
          work, false, x0, x1, top, bottom, [&](int32_t x) { return g.Low(x); }, [&](int32_t x) { return g.High(x); },
          std::max(minInk, 8));
      written += about.written, on += about.on, apart += about.apart;
    }
    guide[k] = written > 0 && 2 * on >= written && 4 * apart <= written;
  }
  {
    std::vector<SBetween> merged;
    for (size_t k = 0; k < bands.size(); ++k) {
      if (k > 0 && guide[k - 1]) {
        merged.back().end = bands[k].end, merged.back().after = bands[k].after, merged.back().trailing = bands[k].trailing;
        continue;
      }
      merged.push_back(bands[k]);
    }
    bands = std::move(merged);
  }
  KeepBoxes(bands, [&](const SBetween& s) { return crossedBy(s, 2); });

  const bool baselines = CreateBaselines();
  std::vector<SBandCells> found;
  bool twoBoxes = false;  // a cell that holds two boxes' letters and cannot be split
  for (const SBetween& band : bands) {
    const CLine& above = rows[band.before];
    const CLine* below = band.trailing ? nullptr : &rows[band.after];
    // The band's rows at a column: [top, bottom).
    const auto topAt = [&](int32_t x) { return above.High(x); };
    const auto bottomAt = [&](int32_t x) { return below ? below->Low(x) : band.end + above.Lay(x); };
    // How far down the band lies across a cell from where it lies at the content's middle: its
    // lines' mean there, over the middle half of the cell's columns (a letter that touches a line
    // moves it at a few).
    const auto shiftAt = [&](int32_t from, int32_t to) {
      const auto topDown = [&](int32_t x) { return above.High(x) - above.Margin() - above.end; };
      std::vector<int32_t> down;
      for (int32_t x = from; x < to; ++x)
        down.push_back(topDown(x) + (below ? below->Low(x) + below->Margin() - below->first : topDown(x)));
      std::sort(down.begin(), down.end());
      int64_t sum = 0;
      const size_t a = down.size() / 4, b = std::max(a + 1, down.size() - down.size() / 4);
      for (size_t k = a; k < b; ++k) sum += down[k];
      return static_cast<int32_t>(std::lround(static_cast<double>(sum) / static_cast<double>(b - a) / 2.0));
    };
    std::vector<plat::Rect> cells, frames, cellFrames;
    std::vector<int32_t> shifts;
    std::vector<std::pair<plat::Rect, size_t>> framed;  // each box's rectangle and its frame
    for (const SBox& box : boxesOf(band)) {
      const CLine& left = *box.left;
      const CLine* right = box.right;
      const auto leftAt = [&](int32_t y) { return left.High(y); };
      const auto rightAt = [&](int32_t y) { return right ? right->Low(y) : box.end + left.Lay(y); };
      // The upright rectangle inside the box's lines: every pixel along a line bounds it, as a
      // line that bows may turn inside a box. Found from the lines at the box's middle, then
      // again from the rectangle found.
      int32_t x0 = leftAt((band.first + band.end) / 2), x1 = rightAt((band.first + band.end) / 2);
      int32_t y0 = 0, y1 = 0;
      for (int32_t pass = 0; pass < 2 && x0 < x1; ++pass) {
        y0 = InnerBound(topAt, x0, x1, true), y1 = InnerBound(bottomAt, x0, x1, false);
        if (y0 >= y1) break;
        x0 = InnerBound(leftAt, y0, y1, true), x1 = InnerBound(rightAt, y0, y1, false);
      }
      if (x0 >= x1 || y0 >= y1) continue;
      frames.push_back({x0, y0, x1, y1});
      // A letter that touches a line keeps what it has beside it.
      if (left.Touched(y0, y1, true)) x0 -= left.Margin();
      if (right && right->Touched(y0, y1, false)) x1 += right->Margin();
      if (above.Touched(x0, x1, true)) y0 -= above.Margin();
      if (below && below->Touched(x0, x1, false)) y1 += below->Margin();
      plat::Rect inside{x0, y0, x1, y1};
      ClearStrays(work, inside);
      InsetPastCorners(work, inside, right != nullptr, below != nullptr);
      x0 = inside.left, y0 = inside.top, x1 = inside.right, y1 = inside.bottom;
      if (x0 >= x1 || y0 >= y1) continue;
      // A cell ends a column before the line after it and a row before the line under it, but
      // for writing that reaches them.
      if (x1 - x0 > 1 && work.CountColumnPixels(y0, y1 - 1, x1 - 1) == 0) --x1;
      if (y1 - y0 > 1 && work.CountRowPixels(x0, x1 - 1, y1 - 1) == 0) --y1;
      // The band's own lines, above or below the box, run across it: the gap between two boxes
      // apart is none.
      const auto ruled = [&](const CLine* l) { return l && 2 * l->RunsThrough(x0, x1) >= x1 - x0; };
      if (!ruled(&above) && !ruled(below)) continue;
      const plat::Rect r{std::max(x0, c.left), std::max(y0, c.top), std::min(x1, c.right), std::min(y1, c.bottom)};
      if (r.IsEmpty()) continue;
      framed.emplace_back(r, frames.size() - 1);
    }
    // A cell is never two boxes' letters with a ruled line between them that no writing
    // crosses: such a cell splits along an upright line; one along a line across, other than
    // the band's guides, leaves the page without cells. What is printed in every box is no such
    // line, and a box holding only it holds no letter.
    const auto isGuide = [&](int32_t a, int32_t e, int32_t x) {
      for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g)
        if (a < rows[g].High(x) && e > rows[g].Low(x)) return true;
      return false;
    };
    const CPrintInside print(work, frames);
    std::vector<std::pair<plat::Rect, size_t>> parted;  // each part and its box's frame
    for (const auto& [r, frame] : framed) {
      const plat::Rect& f = frames[frame];
      // A line inside the box along [a, e) most of whose ink is print.
      const auto isPrint = [&](int32_t a, int32_t e, bool upright) {
        if (!print.Any()) return false;
        const plat::Rect l = upright ? plat::Rect{a, r.top, e, r.bottom} : plat::Rect{r.left, a, r.right, e};
        const int64_t ink = print.Writing(work, f, l, false), off = print.Writing(work, f, l, true);
        return 4 * (ink - off) >= 3 * ink;
      };
      std::vector<plat::Rect> parts =
          Apart(work, r, std::max(columnGap, rowGap), std::max(minInk, 8), isGuide, isPrint, twoBoxes);
      std::sort(parts.begin(), parts.end(), [](const plat::Rect& u, const plat::Rect& v) { return u.left < v.left; });
      for (const plat::Rect& part : parts) parted.emplace_back(part, frame);
    }
    for (const auto& [part, frame] : parted) {
      if (part.IsEmpty() || !HasEnoughInk(part.left, part.right, part.top, part.bottom)) continue;
      if (print.Any() && print.Writing(work, frames[frame], part) < std::max(minInk, 8)) continue;
      cells.push_back(part);
      cellFrames.push_back(frames[frame]);
      shifts.push_back(shiftAt(part.left, part.right));
    }
    if (cells.empty()) continue;
    // Found on the straightened band; each cell takes it where the band lies at its middle.
    const int32_t top = band.first, last = band.end - 1;
    std::vector<const CLine*> guides;
    for (size_t g = band.before + 1; g < band.after + (band.trailing ? 1 : 0); ++g) guides.push_back(&rows[g]);
    const std::optional<int32_t> writing =
        baselines ? WritingBaseline(work, cells, shifts, top, last, guides, print.Any() ? &print : nullptr, cellFrames)
                  : std::nullopt;
    found.push_back({std::move(cells), std::move(shifts), top, last, writing.value_or(last), writing.has_value()});
  }
  if (twoBoxes) return 1;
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
