// The background remover.
#include "pixmap/background_remover.h"

#include "foundation/errors.h"
#include "pixmap/pix_map.h"
#include "pixmap/pix_map_kernels.h"

#include <algorithm>
#include <cmath>

// The picture is held by pointer and not owned, so it has to live as long as Run may be called. A
// null picture or one without pixels makes Run throw.
CPixMapBackgroundRemover::CPixMapBackgroundRemover(CPixMap* image) : image(image) {}

CPixMapBackgroundRemover::~CPixMapBackgroundRemover() = default;

void CPixMapBackgroundRemover::Resize() {
  const int32_t w = image != nullptr && image->HasPixels() ? image->Width() : 0;
  const int32_t h = image != nullptr && image->HasPixels() ? image->Height() : 0;
  // A change of size discards the cached levels, as they would no longer match the picture pixel
  // for pixel.
  if (w != width || h != height) {
    width = w;
    height = h;
    pixelCount = w * h;
    cachedLevels.clear();
  }
  levels.resize(static_cast<size_t>(pixelCount));
}

template <class F>
void CPixMapBackgroundRemover::ForInner(F&& f) const {
  // The outermost rows and columns are left out, so a visitor may read all eight neighbours
  // without a bounds test. A plane under three pixels wide or high gets no visits.
  for (int32_t y = 1; y + 1 < height; ++y)
    for (int32_t x = 1; x + 1 < width; ++x) f(static_cast<size_t>(y) * width + x);
}

void CPixMapBackgroundRemover::Run(CPixMap& target, const SRemoveBackgroundOptions& p) {
  Resize();
  if (pixelCount == 0) throw PixMapException(ErrCode::kNoPixels, "no levels to remove the background by");
  // The cache is keyed by the mode, the posterize setting and the colour, with Resize watching the
  // size. The cuts and the inversion are not part of the key because they are applied after the
  // cached copy is taken.
  const bool cached = !cachedLevels.empty() && p.mode == cachedMode && p.posterize == cachedPosterize &&
                      p.red == cachedColour[0] && p.green == cachedColour[1] && p.blue == cachedColour[2];
  if (cached) {
    levels = cachedLevels;
  } else {
    if (!image->ToGrayLevels(p.Levels(), levels.data(), 0, 0, false))
      throw PixMapException(ErrCode::kNoPixels, "no levels to remove the background by");
    // Stored before the steps below rewrite levels in place; a later run with other cuts starts
    // again from the unprocessed plane.
    cachedLevels = levels;
    cachedMode = p.mode;
    cachedPosterize = p.posterize;
    cachedColour[0] = p.red;
    cachedColour[1] = p.green;
    cachedColour[2] = p.blue;
  }
  if (p.mode == 3) {
    BuildFlatHistogram(3);
    // Smoothing has to come before normalising, since it shrinks the counts and the mapping below
    // expects a peak of 255.
    SmoothHistogram(flatHistogram.data());
    NormalizeHistogram(flatHistogram.data(), 255);
    SmoothLevels();
    // Levels common among flat pixels (the paper) become low.
    for (uint8_t& v : levels) v = static_cast<uint8_t>(255 - (flatHistogram[v] & 0xff));
    // SmoothLevels changed the levels after they were counted, so the commonest one may no longer
    // occur and the mapped values may not span 0 to 255; stretching restores the full range.
    StretchLevels();
  }
  int32_t low = p.lowCut, high = p.highCut;
  if (p.mode == 1 && p.invert) {
    for (uint8_t& v : levels) v = static_cast<uint8_t>(255 - v);
    // Inverting exchanges the two ends of the scale, so the cuts change places with them.
    std::swap(low, high);
  }
  ApplyCuts(high, low);
  ApplyToAlpha(target);
}

// Counts a level just where a direct neighbour lies within the tolerance, which leaves out
// isolated specks. With a tolerance of 3, a 200 beside a 203 counts, but one whose four neighbours
// all differ by 4 or more does not.
void CPixMapBackgroundRemover::BuildFlatHistogram(int32_t tolerance) {
  flatHistogram.fill(0);
  const uint8_t* l = levels.data();
  const ptrdiff_t w = width;
  ForInner([&](size_t i) {
    const int v = l[i];
    const auto near = [&](ptrdiff_t d) { return std::abs(l[static_cast<ptrdiff_t>(i) + d] - v) <= tolerance; };
    if (near(-w) || near(-1) || near(1) || near(w)) ++flatHistogram[static_cast<size_t>(v)];
  });
}

void CPixMapBackgroundRemover::SmoothHistogram(uint32_t* histogram) {
  double weight[9];
  for (int k = -4; k <= 4; ++k) weight[k + 4] = std::exp(-(k * k) / 4.0);
  uint32_t source[256];
  // The sums read a copy, because entries already replaced would otherwise feed into the next
  // ones.
  std::copy(histogram, histogram + 256, source);
  for (int i = 0; i < 256; ++i) {
    double sum = 0;
    int taps = 0;
    for (int k = -4; k <= 4; ++k) {
      if (i + k < 0 || i + k > 255) continue;
      sum += weight[k + 4] * source[i + k];
      ++taps;
    }
    // Divided by the number of taps and not by the sum of the weights, so a flat run of 100 comes
    // out as 39. Both callers normalise next, which removes the scale. At the ends fewer taps
    // count.
    histogram[i] = static_cast<uint32_t>(std::ceil(sum / taps - 0.5));
  }
}

void CPixMapBackgroundRemover::NormalizeHistogram(uint32_t* histogram, uint32_t top) {
  const auto [lo, hi] = std::minmax_element(histogram, histogram + 256);
  const uint64_t m = *lo, range = *hi - m;
  // With all entries equal there is nothing to spread, and the histogram stays unscaled.
  if (range == 0) return;
  // The lowest entry becomes 0 and the highest top: with entries from 10 to 60 and a top of 1000,
  // 35 becomes 500. The product is taken in 64 bits because large counts would overflow 32.
  for (int i = 0; i < 256; ++i) histogram[i] = static_cast<uint32_t>((histogram[i] - m) * uint64_t{top} / range);
}

void CPixMapBackgroundRemover::SmoothLevels() {
  const std::vector<uint8_t> s = levels;
  const ptrdiff_t w = width;
  ForInner([&](size_t i) {
    const auto at = [&](ptrdiff_t d) { return int32_t{s[static_cast<size_t>(static_cast<ptrdiff_t>(i) + d)]}; };
    const int32_t diagonal = at(-w - 1) + at(-w + 1) + at(w - 1) + at(w + 1);
    const int32_t edge = at(-w) + at(-1) + at(1) + at(w);
    // Direct neighbours weigh twice the diagonal ones, 12 parts in all, and the pixel itself makes
    // up two thirds: a 100 among 40s becomes (40 + 200) / 3 = 80.
    levels[i] = static_cast<uint8_t>(((diagonal + 2 * edge) / 12 + 2 * at(0)) / 3);
  });
}

void CPixMapBackgroundRemover::StretchLevels() {
  if (levels.empty()) return;
  const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
  const int32_t l = *lo, h = *hi;
  if (l == h || h - l >= 255) return;
  for (uint8_t& v : levels) v = static_cast<uint8_t>((v - l) * 255 / (h - l));
}

// Expects both cuts as distances from their own end of the scale. Cuts that meet or overlap leave
// no span, and the levels stay unchanged.
void CPixMapBackgroundRemover::ApplyCuts(int32_t high, int32_t low) {
  const int32_t span = 255 - high - low;
  if (span <= 0) return;
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    // The square root lifts dark and middle levels before the cuts apply: 64 becomes 128. With a
    // low cut of 10 and a high cut of 20, that maps to 118 * 255 / 225 = 133.
    const auto s = static_cast<int32_t>(std::ceil(std::sqrt(v * 255.0) - 0.5));
    table[v] = static_cast<uint8_t>(s < low ? 0 : s > 255 - high ? 255 : (s - low) * 255 / span);
  }
  for (uint8_t& v : levels) v = table[v];
}

void CPixMapBackgroundRemover::ApplyToAlpha(CPixMap& target) const {
  if (image == nullptr || levels.size() < static_cast<size_t>(pixelCount)) return;
  // The picture's corner in the target's own coordinates, as the two bounds may start at different
  // places.
  const int32_t x0 = image->GetBounds().left - target.GetBounds().left;
  const int32_t y0 = image->GetBounds().top - target.GetBounds().top;
  std::vector<SColorRGBA> row(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    target.GetRowRGBA(x0, y0 + y, width, row.data());
    const uint8_t* l = levels.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      SColorRGBA& c = row[static_cast<size_t>(x)];
      // The level scales the alpha already there, so transparent pixels stay transparent and the
      // colour is untouched: level 128 on alpha 200 gives 100.
      c.alpha = static_cast<uint8_t>(l[x] * c.alpha / 255);
    }
    target.PutRowRGBA(x0, y0 + y, width, row.data());
  }
}

void CPixMapBackgroundRemover::InvertLevels() {
  for (uint8_t& v : levels) v = static_cast<uint8_t>(255 - v);
}

// Answers the mean height of the histogram's non-zero entries on a scale of 0 to 1000, not a grey
// level. The levels stay as they are, but levelHistogram is left smoothed and scaled.
int32_t CPixMapBackgroundRemover::MeanHistogramLevel() {
  levelHistogram.fill(0);
  for (uint8_t v : levels) ++levelHistogram[v];
  SmoothHistogram(levelHistogram.data());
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
  // The factor 256 gives the steps nearly equal shares of the range; the highest level is set
  // apart because it would come out as 256 and wrap to 0.
  for (uint8_t& v : levels) v = static_cast<uint8_t>(v < l ? 0 : v >= h ? 255 : (v - l) * 256 / (h - l));
}

void CPixMapBackgroundRemover::MajorityFilter() {
  const std::vector<uint8_t> s = levels;
  const ptrdiff_t w = width;
  ForInner([&](size_t i) {
    int32_t set = 0;
    for (ptrdiff_t dy : {-w, ptrdiff_t{0}, w})
      for (ptrdiff_t dx : {-1, 0, 1})
        if (dy != 0 || dx != 0) set += s[static_cast<size_t>(static_cast<ptrdiff_t>(i) + dy + dx)] != 0;
    // A clear pixel needs six set neighbours to become set, a set one needs three to stay. The
    // counts read the copy, so the result does not depend on the visiting order; border levels
    // keep their values.
    levels[i] = static_cast<uint8_t>(set > (s[i] == 0 ? 5 : 2) ? 1 : 0);
  });
}

// Gives each level the mean of its pixels' summed differences from their eight neighbours, then
// fills the levels that have no pixels and scales the whole to 255.
void CPixMapBackgroundRemover::BuildContrastHistogram() {
  std::array<uint64_t, 256> sums{}, counts{};
  const ptrdiff_t w = width;
  ForInner([&](size_t i) {
    const int v = levels[i];
    uint64_t d = 0;
    for (ptrdiff_t dy : {-w, ptrdiff_t{0}, w})
      for (ptrdiff_t dx : {-1, 0, 1}) d += static_cast<uint64_t>(std::abs(levels[static_cast<size_t>(static_cast<ptrdiff_t>(i) + dy + dx)] - v));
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
      // Levels below the first one found take its value, as those after the last take the last
      // one's.
      for (int32_t k = 0; k < v; ++k) contrastHistogram[static_cast<size_t>(k)] = contrastHistogram[static_cast<size_t>(v)];
    } else {
      // Signed, since the contrast may fall between the two. From 40 at level 10 to 80 at level
      // 14, level 11 gets 50.
      const int64_t a = contrastHistogram[static_cast<size_t>(previous)], b = contrastHistogram[static_cast<size_t>(v)];
      for (int32_t k = previous + 1; k < v; ++k)
        contrastHistogram[static_cast<size_t>(k)] = static_cast<uint32_t>(a + (b - a) * (k - previous) / (v - previous));
    }
    previous = v;
  }
  if (previous < 0) {
    contrastHistogram.fill(0);
    return;
  }
  for (int32_t k = previous + 1; k < 256; ++k) contrastHistogram[static_cast<size_t>(k)] = contrastHistogram[static_cast<size_t>(previous)];
  NormalizeHistogram(contrastHistogram.data(), 255);
}

void CPixMapBackgroundRemover::SpeckleFilter() {
  // The border levels serve as the plane's border.
  if (width < 3 || height < 3) return;
  // The plane is described by its inner size while the pointer stays at the border's corner.
  SpeckleReducePlane(width - 2, height - 2, levels.data());
}

void CPixMapBackgroundRemover::ThresholdByPeak(int32_t margin) {
  levelHistogram.fill(0);
  for (uint8_t v : levels) ++levelHistogram[v];
  NormalizeHistogram(levelHistogram.data(), 1000);
  // This bound stands when the margin is 100 or more, and the peak is then not widened.
  uint32_t bound = 333;
  if (margin < 100) {
    // After normalising, the commonest level holds exactly 1000. When all counts are equal they
    // stay unscaled, and the search may end at 256 with no peak.
    const auto peak = static_cast<int32_t>(std::find(levelHistogram.begin(), levelHistogram.end(), 1000u) - levelHistogram.begin());
    if (peak < 256) {
      int32_t l = peak, r = peak;
      while (l > 0 && levelHistogram[static_cast<size_t>(l - 1)] <= levelHistogram[static_cast<size_t>(l)]) --l;
      while (r < 255 && levelHistogram[static_cast<size_t>(r + 1)] <= levelHistogram[static_cast<size_t>(r)]) ++r;
      // The whole slope down to the nearest rise on either side joins the peak, so shades around
      // the commonest level fall on its side of the threshold.
      for (int32_t k = l; k <= r; ++k) levelHistogram[static_cast<size_t>(k)] = 1000;
    }
    bound = static_cast<uint32_t>(1000 - margin);
  }
  // Rare levels become 1 and common ones 0: a margin of 20 sets the bound at 980, and a level at
  // 979 becomes 1.
  for (uint8_t& v : levels) v = levelHistogram[v] < bound ? 1 : 0;
}

void CPixMap::RemoveBackground(const SRemoveBackgroundOptions& options, CPixMapBackgroundRemover* remover) {
  // A remover passed in takes the levels from its own picture and keeps them cached between calls;
  // this pixmap receives the alpha. Without one, a temporary remover reads this pixmap itself and
  // its cache ends with the call.
  if (remover != nullptr) {
    remover->Run(*this, options);
    return;
  }
  CPixMapBackgroundRemover own(this);
  own.Run(*this, options);
}
