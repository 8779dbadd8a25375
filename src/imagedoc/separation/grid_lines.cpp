// The ruled-line search over the whole page and the fit of each line found.
#include "imagedoc/separation/grid_lines.h"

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

// Needs at least one value, as there is no middle to return from an empty list. Only the middle
// element is put in its place, which is cheaper than a full sort.
int32_t Median(std::vector<int32_t>& values) {
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// A histogram in which each length also gathers the counts a step either side. For 3, 3, 4, 9, 9
// the length 3 gathers three, 4 gathers three as well and 9 only two; the strict comparison keeps
// 3. The lengths must not be empty or negative, since they index the counts.
int32_t MostAbout(const std::vector<int32_t>& lengths) {
  const int32_t longest = *std::max_element(lengths.begin(), lengths.end());
  // Two more than the longest, so that looking a step past it stays within the counts.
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
  // Rounded down to a whole chunk from the image's left edge, so that each chunk is exactly two
  // bytes of a row. With the image at 0 and the content from 37 to 100, chunks start at 32 and
  // there are five; the outer ones also count the ink just beside the content.
  s.chunkStart = b.left + (c.left - b.left) / SShear::kChunk * SShear::kChunk;
  s.chunks = (c.right - s.chunkStart + SShear::kChunk - 1) / SShear::kChunk;
  s.centre = (c.left + c.right - 1) / 2.0;
  // Offsets divide by the span, so it is never 0.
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

SShear ColumnShear(const CPixMap& image, const plat::Rect& c) {
  SShear s;
  s.first = c.left;
  s.count = c.Width();
  s.chunkStart = c.top;
  // Chunks start at the content's top, as rows need no byte alignment; the last may be short: 40
  // rows make three chunks, the last of 8 rows.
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
    // Of equal neighbours only the last is a peak, so a thick line's flat top is tried once: in 5,
    // 9, 9, 4 it is the second 9.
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
      // Ink after a gap closes the dash before it: dashes at 0 to 5 and from 9 on give a gap of 3
      // and a dash of 6. A gap too wide to count still ends its dash, and the last dash, with no
      // gap after it, is left out.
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
      // Compares values a fifth in from either end, so a few odd ones don't matter. Of ten gaps,
      // the third smallest being 3, the ninth may be 7 but not 8.
      high = v[v.size() * 4 / 5];
      return high <= 2 * v[v.size() / 5] + 1;
    };
    int32_t high = 0, longest = 0;
    if (alike(gaps, high) && alike(dashes, longest)) typical.push_back(high);
  }
  // Two at least, and of eight peaks three; this also keeps the median from an empty list.
  if (typical.size() < 2 || 3 * typical.size() < peaks.size()) return 0;
  return Median(typical) + 1;
}

std::unique_ptr<CPixMap> Bridged(const CPixMap& image, const plat::Rect& c, int32_t gap, bool across) {
  auto out = std::make_unique<CPixMap>(image, true);
  if (across) {
    for (int32_t y = c.top; y < c.bottom; ++y) {
      // Far enough back that the first pixel has no gap to fill, yet not so far that the
      // subtraction overflows.
      int32_t last = INT32_MIN / 2;
      EachSetPixel(image, c, y, [&](int32_t x) {
        if (x - last > 1 && x - last - 1 <= gap) out->FillRowSpan(last + 1, x - 1, y, 1);
        last = x;
      });
    }
  } else {
    // Rows are read one after another, so each column remembers its own last ink.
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

// The lines keep a pointer to the shear, which must outlive them.
std::vector<CLine> LinesOf(const CPixMap& image, const SShear& shear, bool across, int32_t from, int32_t to,
                           int32_t least, bool weaker, const std::function<bool(int32_t, int32_t)>& known) {
  std::vector<CLine> lines;
  for (const SRuledLine& r : shear.RuledLines(least, weaker))
    if (!known || !known(r.first, r.end)) lines.emplace_back(image, shear, r, across, from, to);
  std::erase_if(lines, [](const CLine& l) { return l.Even() < 0.6; });
  // A path that follows a line along much of the page and strays through a row of letters for
  // the rest is that line found again: the straight one stays, else the more even one.
  const auto worse = [](const CLine& a, const CLine& b) {
    return a.bowed != b.bowed ? a.bowed : a.Even() < b.Even();
  };
  for (size_t k = 1; k < lines.size();) {
    // Comparing neighbours is enough because the shear gives its lines in order of position.
    if (lines[k].SharedWith(lines[k - 1]) <= 0.25) {
      ++k;
      continue;
    }
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(worse(lines[k - 1], lines[k]) ? k - 1 : k));
    // Steps back one, as the line that stays may now lie beside another it has not been compared
    // with.
    k = std::max<size_t>(k - 1, 1);
  }
  return lines;
}

// Expects the lines in order of position, since it measures from each one's end to the next one's
// start.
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
  // Distances of 400, 8 and 380 lose the 8 and give a box of 400: with 5 searched the gap is 28,
  // with 40 it is held to 50.
  return std::min(std::max(box / 14, 2 * searched), std::max(box / 8, 1));
}

}  // namespace gridsep
