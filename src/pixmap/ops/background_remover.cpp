// The background remover.
#include "pixmap/ops/background_remover.h"

#include "foundation/errors.h"
#include "pixmap/core/gray_levels.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_kernels.h"

#include <algorithm>
#include <cmath>

// Turns each pixel of one image into a level from 0 to 255 and scales the alpha of a target image
// by it. Run is the main path: Resize fits the buffers, the raw levels come from the image or the
// cache, mode 3 smooths them and weighs them by how common they are in flat areas, and one
// 256-entry table gathers the remaining steps for ApplyRows. The public step methods work on the
// same levels buffer, so each sees what the one before left there. Resize is called from Run, so
// the buffer is empty until the first run.
CPixMapBackgroundRemover::CPixMapBackgroundRemover(CPixMap* image) : image(image) {}

CPixMapBackgroundRemover::~CPixMapBackgroundRemover() = default;

// An image that is null or has no pixels counts as 0 by 0, which leaves pixelCount at 0 for Run to
// refuse. Dropping the cache on a new size matters because cachedLevels was allocated for the old
// pixelCount.
void CPixMapBackgroundRemover::Resize() {
  const int32_t w = image != nullptr && image->HasPixels() ? image->Width() : 0;
  const int32_t h = image != nullptr && image->HasPixels() ? image->Height() : 0;
  if (w != width || h != height) {
    width = w;
    height = h;
    pixelCount = w * h;
    cachedLevels.reset();
  }
  levels.resize(static_cast<size_t>(pixelCount));
}

template <class F>
void CPixMapBackgroundRemover::ForInner(F&& f) const {
  // Passes the index of each pixel off the border, so a callback may read all eight neighbours
  // without a bounds check. With a side under 3 there is no such pixel and f is not called.
  for (int32_t y = 1; y + 1 < height; ++y)
    for (int32_t x = 1; x + 1 < width; ++x) f(static_cast<size_t>(y) * width + x);
}

namespace {

// Row loops in vector code. flat[x] is 1 where a four-neighbour of here[x] lies within the
// tolerance, for x = 1 .. w - 2.
[[gnu::target_clones("avx2", "default")]] void FlatRow(const uint8_t* __restrict up,
                                                       const uint8_t* __restrict here,
                                                       const uint8_t* __restrict down,
                                                       uint8_t* __restrict flat, int32_t w,
                                                       uint8_t tolerance) {
  // In bytes throughout (maximum less minimum), so that 32 pixels go at a time.
  for (int32_t x = 1; x + 1 < w; ++x) {
    // The larger byte less the smaller cannot wrap, unlike a plain byte subtraction. Testing the
    // smallest of the four distances gives the same answer as testing each one: with here 10,
    // neighbours 13, 90, 90, 90 and tolerance 3, the nearest is 3 and the pixel is flat.
    const uint8_t v = here[x];
    const auto distance = [v](uint8_t a) {
      return static_cast<uint8_t>(static_cast<uint8_t>(a > v ? a : v) - static_cast<uint8_t>(a > v ? v : a));
    };
    const uint8_t nearest = std::min(std::min(distance(up[x]), distance(here[x - 1])),
                                     std::min(distance(here[x + 1]), distance(down[x])));
    flat[x] = nearest <= tolerance ? 1 : 0;
  }
}

// out[x] = ((four diagonals + 2 x four edges) / 12 + 2 x centre) / 3 for x = 1 .. w - 2.
[[gnu::target_clones("avx2", "default")]] void SmoothRow(const uint8_t* __restrict up,
                                                         const uint8_t* __restrict here,
                                                         const uint8_t* __restrict down,
                                                         uint8_t* __restrict out, int32_t w) {
  for (int32_t x = 1; x + 1 < w; ++x) {
    // Sixteen bits are enough: four diagonals reach 1020 and the doubled edges 2040, together
    // 3060. A centre of 100 among neighbours of 40 gives 160 + 320 = 480, a mean of 40, and (40 +
    // 200) / 3 = 80.
    const auto diagonal = static_cast<uint16_t>(up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]);
    const auto edge = static_cast<uint16_t>(up[x] + here[x - 1] + here[x + 1] + down[x]);
    const auto mean = static_cast<uint16_t>(static_cast<uint16_t>(diagonal + 2 * edge) / 12);
    out[x] = static_cast<uint8_t>(static_cast<uint16_t>(mean + 2 * here[x]) / 3);
  }
}

}  // namespace

void CPixMapBackgroundRemover::FlatHistogramOf(const uint8_t* source, int32_t tolerance) {
  flatHistogram.fill(0);
  // Without inner pixels the histogram stays all zero, which the callers can still smooth and
  // normalize.
  if (width < 3 || height < 3) return;
  // Counts split by flatness (flat levels in the first 256 bins), four sets of bins so that
  // runs of one level do not wait on one counter.
  std::vector<uint8_t> flat(static_cast<size_t>(width));
  std::vector<uint32_t> bins(4 * 512, 0);
  // Clamped before the cast, since a tolerance of 300 would otherwise wrap to 44.
  const auto t = static_cast<uint8_t>(std::clamp(tolerance, 0, 255));
  for (int32_t y = 1; y + 1 < height; ++y) {
    const uint8_t* here = source + static_cast<size_t>(y) * width;
    FlatRow(here - width, here, here + width, flat.data(), width, t);
    int32_t x = 1;
    // The bound x + 4 < width keeps the last of the four, x + 3, off the right border column. The
    // loop after it takes the up to three inner pixels left over and counts them in the first set.
    for (; x + 4 < width; x += 4)
      for (int32_t k = 0; k < 4; ++k)
        ++bins[static_cast<size_t>(512 * k + (flat[static_cast<size_t>(x + k)] ? 0 : 256) + here[x + k])];
    for (; x + 1 < width; ++x)
      ++bins[static_cast<size_t>((flat[static_cast<size_t>(x)] ? 0 : 256) + here[x])];
  }
  // Adds up the flat halves of the four sets. The bins from 256 on in each set took the pixels
  // that are not flat; they exist so that the counting needs no branch, and are dropped here.
  for (size_t v = 0; v < 256; ++v)
    flatHistogram[v] = bins[v] + bins[512 + v] + bins[1024 + v] + bins[1536 + v];
}

// Source and dest must not overlap: each row is computed from the unsmoothed rows above and below
// it, and SmoothRow declares its pointers as not aliased.
void CPixMapBackgroundRemover::SmoothInto(const uint8_t* source, uint8_t* dest, uint8_t* present) const {
  // Marks the levels of a stretch of dest (while it is in the cache).
  const auto mark = [present](const uint8_t* from, size_t n) {
    if (present != nullptr)
      for (size_t i = 0; i < n; ++i) present[from[i]] = 1;
  };
  // The border keeps its levels.
  if (width < 3 || height < 3) {
    std::copy(source, source + pixelCount, dest);
    mark(dest, static_cast<size_t>(pixelCount));
    return;
  }
  const auto w = static_cast<size_t>(width), last = static_cast<size_t>(height - 1) * w;
  std::copy(source, source + w, dest);
  std::copy(source + last, source + last + w, dest + last);
  mark(dest, w);
  mark(dest + last, w);
  for (size_t at = w; at < last; at += w) {
    SmoothRow(source + at - w, source + at, source + at + w, dest + at, width);
    // SmoothRow leaves the first and last column unwritten, so they are filled in before mark
    // reads the whole row.
    dest[at] = source[at];
    dest[at + w - 1] = source[at + w - 1];
    mark(dest + at, w);
  }
}

void CPixMapBackgroundRemover::Run(CPixMap& target, const SRemoveBackgroundOptions& p) {
  Resize();
  if (pixelCount == 0) throw PixMapException(ErrCode::kNoPixels, "no levels to remove the background by");
  // The cuts and the invert flag are left out of this test because they act after the raw levels;
  // changing them alone reuses the cache.
  const bool cached = cachedLevels && p.mode == cachedMode && p.posterize == cachedPosterize &&
                      p.red == cachedColour[0] && p.green == cachedColour[1] && p.blue == cachedColour[2];
  if (!cached) {
    if (!cachedLevels) cachedLevels = MakeBigBuffer<uint8_t>(static_cast<size_t>(pixelCount));
    if (!image->ToGrayLevels(p.Levels(), cachedLevels.get(), 0, 0, false)) {
      // The buffer may have been overwritten while the cached options still describe the earlier
      // levels. Dropping it keeps a later run with those options from taking it for a valid cache.
      cachedLevels.reset();
      throw PixMapException(ErrCode::kNoPixels, "no levels to remove the background by");
    }
    cachedMode = p.mode;
    cachedPosterize = p.posterize;
    cachedColour[0] = p.red;
    cachedColour[1] = p.green;
    cachedColour[2] = p.blue;
  }
  // What is left to do to each level goes into one table, done with the alpha in the last
  // pass; the raw levels stay in the cache.
  uint8_t shape[256];
  // Starts as the identity. Each later step rewrites the entries, so shape[v] holds the result so
  // far for a pixel whose source level is v, and the pixels themselves are visited once at the
  // end.
  for (int v = 0; v < 256; ++v) shape[v] = static_cast<uint8_t>(v);
  const uint8_t* source = cachedLevels.get();
  if (p.mode == 3) {
    // The histogram is taken from the raw levels, before smoothing blurs the difference between
    // flat and busy areas. After normalizing, the most common flat level stands at 255 and so gets
    // shape 0.
    FlatHistogramOf(source, 3);
    SmoothHistogram(flatHistogram.data());
    NormalizeHistogram(flatHistogram.data(), 255);
    uint8_t present[256] = {};
    SmoothInto(source, levels.data(), present);
    source = levels.data();
    // Levels common among flat pixels (the paper) become low; then stretched over 0..255.
    int32_t lo = 255, hi = 0;
    for (int v = 0; v < 256; ++v) {
      // The mask matters when the histogram is uniform: NormalizeHistogram then leaves the counts
      // as they are, and they may exceed 255.
      shape[v] = static_cast<uint8_t>(255 - (flatHistogram[static_cast<size_t>(v)] & 0xff));
      if (present[v] != 0) {
        lo = std::min<int32_t>(lo, shape[v]);
        hi = std::max<int32_t>(hi, shape[v]);
      }
    }
    // The range comes from levels that occur in the smoothed plane. Entries for absent levels may
    // fall outside lo..hi and wrap in the cast, but no pixel looks them up. With lo 55 and hi 205,
    // a shape of 130 becomes 75 * 255 / 150 = 127.
    if (lo != hi && hi - lo < 255)
      for (uint8_t& v : shape) v = static_cast<uint8_t>((v - lo) * 255 / (hi - lo));
  }
  int32_t low = p.lowCut, high = p.highCut;
  if (p.mode == 1 && p.invert) {
    for (uint8_t& v : shape) v = static_cast<uint8_t>(255 - v);
    // Inverting turns the raw high end into the low end, so the cuts change places to stay with
    // the raw ends they were given for.
    std::swap(low, high);
  }
  uint8_t cuts[256];
  CutTable(high, low, cuts);
  for (uint8_t& v : shape) v = cuts[v];
  // In mode 3 source is the levels buffer itself, so the table is applied in place; otherwise the
  // cached raw levels are read and left unchanged.
  ApplyRows(target, source, shape);
}

void CPixMapBackgroundRemover::CutTable(int32_t high, int32_t low, uint8_t table[256]) {
  const int32_t span = 255 - high - low;
  for (int32_t v = 0; v < 256; ++v) {
    if (span <= 0) {
      table[v] = static_cast<uint8_t>(v);
      continue;
    }
    // The ceiling of the root less a half rounds to nearest, with halves going down. Level 64
    // gives a root of 127.7 and s = 128; with low 28 and high 27 the span is 200 and the entry is
    // 100 * 255 / 200 = 127.
    const auto s = static_cast<int32_t>(std::ceil(std::sqrt(v * 255.0) - 0.5));
    table[v] = static_cast<uint8_t>(s < low ? 0 : s > 255 - high ? 255 : (s - low) * 255 / span);
  }
}

void CPixMapBackgroundRemover::BuildFlatHistogram(int32_t tolerance) {
  FlatHistogramOf(levels.data(), tolerance);
}

void CPixMapBackgroundRemover::SmoothHistogram(uint32_t* histogram) {
  double weight[9];
  for (int k = -4; k <= 4; ++k) weight[k + 4] = std::exp(-(k * k) / 4.0);
  uint32_t source[256];
  // The sums must read the unsmoothed counts, so these are copied before the entries are
  // overwritten.
  std::copy(histogram, histogram + 256, source);
  for (int i = 0; i < 256; ++i) {
    double sum = 0;
    int taps = 0;
    for (int k = -4; k <= 4; ++k) {
      if (i + k < 0 || i + k > 255) continue;
      sum += weight[k + 4] * source[i + k];
      ++taps;
    }
    // Dividing by the number of taps instead of the weight total also scales the counts: an even
    // 900 becomes 354 away from the ends. Run and MeanHistogramLevel normalize right afterwards,
    // so the absolute scale does not matter to them.
    histogram[i] = static_cast<uint32_t>(std::ceil(sum / taps - 0.5));
  }
}

void CPixMapBackgroundRemover::NormalizeHistogram(uint32_t* histogram, uint32_t top) {
  const auto [lo, hi] = std::minmax_element(histogram, histogram + 256);
  // Both extremes are copied out before the loop overwrites the entries they point to. The product
  // is taken in 64 bits because a count of 5,000,000 times 1000 no longer fits in 32. A uniform
  // histogram is left unchanged, which also avoids dividing by zero.
  const uint64_t m = *lo, range = *hi - m;
  if (range == 0) return;
  for (int i = 0; i < 256; ++i)
    histogram[i] = static_cast<uint32_t>((histogram[i] - m) * uint64_t{top} / range);
}

void CPixMapBackgroundRemover::SmoothLevels() {
  // The copy gives SmoothInto a separate source, as it cannot work in place.
  const std::vector<uint8_t> copy = levels;
  SmoothInto(copy.data(), levels.data());
}

void CPixMapBackgroundRemover::StretchLevels() {
  if (levels.empty()) return;
  const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
  const int32_t l = *lo, h = *hi;
  // One single level has no range to divide by, and a range of 255 already fills the scale.
  if (l == h || h - l >= 255) return;
  for (uint8_t& v : levels) v = static_cast<uint8_t>((v - l) * 255 / (h - l));
}

void CPixMapBackgroundRemover::ApplyCuts(int32_t high, int32_t low) {
  uint8_t table[256];
  CutTable(high, low, table);
  MapBytes(levels.data(), levels.size(), table);
}

namespace {

// Whole words, so that the loop runs eight pixels at a time.
[[gnu::target_clones("avx2", "default")]] void ScaleAlphas(uint32_t* __restrict row,
                                                           const uint8_t* __restrict l, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    // Alpha is the top byte of the word. The lower 24 bits pass through unchanged, so colours are
    // not scaled along with it.
    const uint32_t word = row[x];
    row[x] = (word & 0xffffffu) | Div255(uint32_t{l[x]} * (word >> 24)) << 24;
  }
}

}  // namespace

void CPixMapBackgroundRemover::ApplyRows(CPixMap& target, const uint8_t* source, const uint8_t* table) {
  // Needs levels sized for the image, which Resize provides; otherwise the target stays as it is.
  if (image == nullptr || levels.size() < static_cast<size_t>(pixelCount)) return;
  // The image's corner relative to the target's: an image at left 10 in a target at left 4 starts
  // at column 6. Both may be negative, which rules out the in-place path.
  const int32_t x0 = image->GetBounds().left - target.GetBounds().left;
  const int32_t y0 = image->GetBounds().top - target.GetBounds().top;
  // A 32-bit target whose rows hold the image's are changed where they lie.
  const bool inPlace = target.GetDepth() == 32 && x0 >= 0 && int64_t{x0} + width <= target.Width() &&
                       y0 >= 0 && int64_t{y0} + height <= target.Height();
  std::vector<SColorRGBA> buffer(inPlace ? 0 : static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* l = levels.data() + static_cast<size_t>(y) * width;
    // Without a table the levels are used as they stand, the way ApplyToAlpha calls this.
    if (table != nullptr)
      MapBytesInto(source + static_cast<size_t>(y) * width, l, static_cast<size_t>(width), table);
    SColorRGBA* row =
        inPlace ? reinterpret_cast<SColorRGBA*>(target.RowAddress(target.GetBounds().top + y0 + y)) + x0
                : buffer.data();
    if (!inPlace) target.GetRowRGBA(x0, y0 + y, width, row);
    ScaleAlphas(reinterpret_cast<uint32_t*>(row), l, width);
    if (!inPlace) target.PutRowRGBA(x0, y0 + y, width, row);
  }
}

void CPixMapBackgroundRemover::ApplyToAlpha(CPixMap& target) { ApplyRows(target, nullptr, nullptr); }

void CPixMapBackgroundRemover::InvertLevels() {
  for (uint8_t& v : levels) v = static_cast<uint8_t>(255 - v);
}

int32_t CPixMapBackgroundRemover::MeanHistogramLevel() {
  levelHistogram.fill(0);
  for (uint8_t v : levels) ++levelHistogram[v];
  SmoothHistogram(levelHistogram.data());
  // The result is the average height of the non-zero bins on the 0..1000 scale, not a level
  // between 0 and 255. No levels at all gives 0.
  NormalizeHistogram(levelHistogram.data(), 1000);
  int64_t sum = 0;
  int32_t nonZero = 0;
  for (uint32_t e : levelHistogram) {
    sum += e;
    nonZero += e != 0;
  }
  return nonZero != 0 ? static_cast<int32_t>(sum / nonZero) : 0;
}

void CPixMapBackgroundRemover::EqualizeLevels() {
  if (levels.empty()) return;
  const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
  const int32_t l = *lo, h = *hi;
  if (l == h) return;
  // The scale is 256, so the highest level would come out as 256 and wrap to 0; the test for v >=
  // h gives it 255 instead. From 0..128, level 127 becomes 254.
  for (uint8_t& v : levels) v = static_cast<uint8_t>(v < l ? 0 : v >= h ? 255 : (v - l) * 256 / (h - l));
}

void CPixMapBackgroundRemover::MajorityFilter() {
  // Decisions read the copy, so a pixel already changed does not sway its neighbours.
  const std::vector<uint8_t> s = levels;
  const ptrdiff_t w = width;
  ForInner([&](size_t i) {
    int32_t set = 0;
    for (ptrdiff_t dy : {-w, ptrdiff_t{0}, w})
      for (ptrdiff_t dx : {-1, 0, 1})
        if (dy != 0 || dx != 0) set += s[static_cast<size_t>(static_cast<ptrdiff_t>(i) + dy + dx)] != 0;
    // A zero pixel turns to 1 with at least six of its eight neighbours set, and a set one stays
    // with at least three. Inner pixels end as 0 or 1; the border keeps its levels.
    levels[i] = static_cast<uint8_t>(set > (s[i] == 0 ? 5 : 2) ? 1 : 0);
  });
}

void CPixMapBackgroundRemover::BuildContrastHistogram() {
  std::array<uint64_t, 256> sums{}, counts{};
  const ptrdiff_t w = width;
  ForInner([&](size_t i) {
    const int v = levels[i];
    uint64_t d = 0;
    // Adds the distances to the eight neighbours; the centre is visited too but contributes 0.
    for (ptrdiff_t dy : {-w, ptrdiff_t{0}, w})
      for (ptrdiff_t dx : {-1, 0, 1})
        d += static_cast<uint64_t>(
            std::abs(levels[static_cast<size_t>(static_cast<ptrdiff_t>(i) + dy + dx)] - v));
    sums[static_cast<size_t>(v)] += d;
    ++counts[static_cast<size_t>(v)];
  });
  int32_t previous = -1;
  for (int32_t v = 0; v < 256; ++v) {
    if (counts[static_cast<size_t>(v)] == 0) continue;
    contrastHistogram[static_cast<size_t>(v)] =
        static_cast<uint32_t>(sums[static_cast<size_t>(v)] / counts[static_cast<size_t>(v)]);
    // Levels without pixels between two that have them: linear between those.
    if (previous < 0) {
      for (int32_t k = 0; k < v; ++k)
        contrastHistogram[static_cast<size_t>(k)] = contrastHistogram[static_cast<size_t>(v)];
    } else {
      // Signed, because the contrast may fall from one level to the next. With 40 at level 10 and
      // 80 at level 14, level 11 gets 40 + 40 * 1 / 4 = 50.
      const int64_t a = contrastHistogram[static_cast<size_t>(previous)],
                    b = contrastHistogram[static_cast<size_t>(v)];
      for (int32_t k = previous + 1; k < v; ++k)
        contrastHistogram[static_cast<size_t>(k)] =
            static_cast<uint32_t>(a + (b - a) * (k - previous) / (v - previous));
    }
    previous = v;
  }
  // No inner pixel was counted, so there is no last level for the fill below to copy from.
  if (previous < 0) {
    contrastHistogram.fill(0);
    return;
  }
  for (int32_t k = previous + 1; k < 256; ++k)
    contrastHistogram[static_cast<size_t>(k)] = contrastHistogram[static_cast<size_t>(previous)];
  NormalizeHistogram(contrastHistogram.data(), 255);
}

void CPixMapBackgroundRemover::SpeckleFilter() {
  // The border levels serve as the plane's border.
  if (width < 3 || height < 3) return;
  SpeckleReducePlane(width - 2, height - 2, levels.data());
}

void CPixMapBackgroundRemover::ThresholdByPeak(int32_t margin) {
  levelHistogram.fill(0);
  for (uint8_t v : levels) ++levelHistogram[v];
  NormalizeHistogram(levelHistogram.data(), 1000);
  uint32_t bound = 333;
  if (margin < 100) {
    // Normalizing puts the tallest bin at exactly 1000. When all counts are equal it may be
    // missing; peak is then 256 and nothing is widened.
    const auto peak = static_cast<int32_t>(std::find(levelHistogram.begin(), levelHistogram.end(), 1000u) -
                                           levelHistogram.begin());
    if (peak < 256) {
      int32_t l = peak, r = peak;
      // Walks down both slopes for as long as the counts do not rise, then lifts that whole hill
      // to 1000. Its levels thus stay at or above the bound and become 0, while rarer levels
      // become 1. A margin of 40 sets the bound at 960.
      while (l > 0 && levelHistogram[static_cast<size_t>(l - 1)] <= levelHistogram[static_cast<size_t>(l)])
        --l;
      while (r < 255 && levelHistogram[static_cast<size_t>(r + 1)] <= levelHistogram[static_cast<size_t>(r)])
        ++r;
      for (int32_t k = l; k <= r; ++k) levelHistogram[static_cast<size_t>(k)] = 1000;
    }
    bound = static_cast<uint32_t>(1000 - margin);
  }
  for (uint8_t& v : levels) v = levelHistogram[v] < bound ? 1 : 0;
}

void CPixMap::RemoveBackground(const SRemoveBackgroundOptions& options, CPixMapBackgroundRemover* remover) {
  // A given remover takes the levels from its own image, and this one is only the target. The
  // temporary one below reads and changes this same image, which works because Run has all raw
  // levels before ApplyRows touches any alpha.
  if (remover != nullptr) {
    remover->Run(*this, options);
    return;
  }
  CPixMapBackgroundRemover own(this);
  own.Run(*this, options);
}
