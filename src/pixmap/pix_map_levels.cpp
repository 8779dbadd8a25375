// Grey levels against a reference colour, and the colorize operations built on them.
#include "foundation/numbers.h"
#include "pixmap/color_quantizer.h"
#include "pixmap/gray_levels.h"
#include "pixmap/inv_color_table.h"
#include "pixmap/pix_map.h"
#include "pixmap/row_buffer.h"
#include "pixmap/smart_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Turns an image into one byte per pixel, either its darkness or its distance from a reference
// colour, and uses such values as the coverage of a new colour or pattern. ToGrayLevels measures
// the rows, stretches the common range of levels and passes it through the table of
// MakeLevelTable; direct 8-bit images go through the table alone. Mode 3 first takes its reference
// from a palette trained on a copy sized by ReducedSampleRect. Colorize and ColorizeWithImage
// share DistanceLevels and Coverage, and both overwrite the image row by row, so the distance
// levels must be complete before the first row goes back.
plat::Rect ReducedSampleRect(const plat::Rect& bounds) {
  int64_t w = bounds.Width(), h = bounds.Height();
  if (w <= 0 || h <= 0) return plat::Rect{bounds.left, bounds.top, bounds.left, bounds.top};
  const bool wide = w > h;
  // The shorter side shrinks by this step until the area fits. For 1000 x 800 the step is 81, the
  // height runs 719, 638, 557, 476, 395, 314, 233, and the result is 291 x 233.
  int64_t step = (wide ? h : w) / 10 + 1;
  while (w * h > 100000) {
    int64_t& side = wide ? h : w;
    int64_t& other = wide ? w : h;
    // A fixed step of a tenth would go past 0 on images of more than some ten million pixels.
    if (side - step < 1) step = side / 10 + 1;
    side -= step;
    // The longer side is derived from the original proportions each time, so rounding errors do
    // not pile up over the steps.
    other = std::max<int64_t>(1, static_cast<int64_t>(NearestHalfDown(static_cast<double>(side) *
                                                                      (wide ? bounds.Width() : bounds.Height()) /
                                                                      (wide ? bounds.Height() : bounds.Width()))));
    if (side <= 1) break;
  }
  return plat::Rect{bounds.left, bounds.top, bounds.left + static_cast<int32_t>(w),
                    bounds.top + static_cast<int32_t>(h)};
}

// Builds the map from raw to final level: first rounding to multiples of 2^posterize, then the
// cuts at both ends.
void MakeLevelTable(int32_t posterize, int32_t lowCut, int32_t highCut, uint8_t table[256]) {
  const int32_t c = 1 << std::clamp(posterize, 0, 8);
  // Halves round up and the top is capped: with posterize 4, c is 16, so 23 becomes 16, 24 becomes
  // 32, and 250 reaches 256 and is stored as 255. Posterize 0 leaves the levels as they are.
  for (int32_t r = 0; r < 256; ++r) table[r] = static_cast<uint8_t>(std::min(255, c * ((r + c / 2) / c)));
  const int32_t span = 255 - lowCut - highCut;
  // Cuts that meet or overlap leave no range to stretch and would divide by zero or less, so the
  // table then keeps only the posterizing.
  if (span <= 0) return;
  for (int32_t r = 0; r < 256; ++r) {
    const int32_t t = table[r];
    // With lowCut 50 and highCut 5 the span is 200: levels below 50 give 0, levels above 250 give
    // 255, and 150 gives 100 * 255 / 200 = 127.
    table[r] = static_cast<uint8_t>(t < lowCut ? 0 : t > 255 - highCut ? 255 : (t - lowCut) * 255 / span);
  }
}

namespace {

// The dominant colour of the image by the adaptive palette: trained on a bilinear reduction of
// at most 100000 pixels, counted over every pixel.
SColorRGBA AdaptiveReference(const CPixMap& image) {
  const plat::Rect reduced = ReducedSampleRect(image.GetBounds());
  CPixMap small(reduced, 32);
  image.ScaleInto(small, 2, 0);
  const SColorRGBA empty = SColorRGBA::FromWord(kColorEmpty);
  CNeuralQuantizator quantizer(small.Width() * small.Height());
  quantizer.AddImage(small, empty);
  const PaletteRef palette = quantizer.GetPalette(256, 1, empty);
  CInvColorTable table(palette.get());
  const int32_t last = std::max(palette->Count() - 1, 0);
  std::array<int64_t, 256> counts{};
  const int32_t w = image.Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < image.Height(); ++y) {
    image.GetRowRGBA(0, y, w, row.data());
    // The complement can never equal the first word, so the first pixel of a row is sure to be
    // looked up.
    uint32_t previous = row.empty() ? 0 : ~row[0].Word();
    int32_t index = 0;
    for (const SColorRGBA c : row) {
      // Runs of one colour (paper, ink) are looked up once.
      if (c.Word() != previous) {
        // Capping at the last entry keeps a lookup from counting for a palette slot that does not
        // exist.
        index = std::min<int32_t>(table.IsGray() ? table.IndexForDarkness(ColorDarkness(c)) : table.FindNearest(c), last);
        previous = c.Word();
      }
      ++counts[static_cast<size_t>(index)];
    }
  }
  // max_element returns the first maximum, so a tie goes to the lower palette index.
  const auto dominant = static_cast<int32_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  const PaletteEntry& e = palette->Entry(std::min(dominant, last));
  return SColorRGBA(255, e.red, e.green, e.blue);
}

// Distances from one reference colour, remembered per colour word: the Lab conversion takes a
// root and divisions per colour, and a page holds far fewer colours than pixels.
class CLabDistanceCache {
public:
  explicit CLabDistanceCache(SColorRGBA reference) : slots(kSlots) {
    RGBToHunterLab(reference.red, reference.green, reference.blue, L, a, b);
  }
  uint8_t operator()(SColorRGBA c) {
    const uint32_t w = c.Word();
    // The top 16 bits of the product choose one of 65536 slots; word 1 lands in slot 0x9E37. A
    // colour that collides simply replaces the earlier one, which costs a new calculation but
    // never gives a wrong level.
    Slot& s = slots[(w * 0x9E3779B1u) >> (32 - kBits)];
    // The key alone is not enough: an unused slot has key 0, which is also a possible colour word.
    if (!s.filled || s.key != w) {
      s = Slot{w, static_cast<uint8_t>(std::min(255, c.LabDistance(L, a, b))), true};
    }
    return s.level;
  }

private:
  static constexpr int kBits = 16;
  static constexpr size_t kSlots = size_t{1} << kBits;
  struct Slot {
    uint32_t key = 0;
    uint8_t level = 0;
    bool filled = false;
  };
  double L = 0, a = 0, b = 0;
  std::vector<Slot> slots;
};

}  // namespace

// The caller provides Width() * Height() bytes, filled row after row without padding. On false
// nothing has been written.
bool CPixMap::ToGrayLevels(const SGrayLevelOptions& options, uint8_t* levels, int32_t lowCut, int32_t highCut,
                           bool withAlpha) const {
  if (!HasPixels() || levels == nullptr) return false;
  uint8_t table[256];
  MakeLevelTable(options.posterize, lowCut, highCut, table);
  const int32_t w = Width(), h = Height();
  // Direct 8-bit values already are levels, so mode, reference, stretching and withAlpha have no
  // effect on this path.
  if (depth == 8 && directValues) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* out = levels + static_cast<size_t>(y) * w;
      GetRowBytes8(0, y, w, out);
      for (int32_t x = 0; x < w; ++x) out[x] = table[out[x]];
    }
    return true;
  }
  int32_t mode = options.mode;
  SColorRGBA reference(255, options.red, options.green, options.blue);
  if (mode == 3) {
    reference = AdaptiveReference(*this);
    // From here on mode 3 is mode 2 with a computed reference.
    mode = 2;
  }
  std::array<int64_t, 256> histogram{};
  std::vector<uint8_t> alphas(withAlpha ? static_cast<size_t>(w) * h : 0);
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  // Also serves as the switch between the two measures: null means darkness. One cache lasts for
  // the whole image, so colours recur across rows at little cost.
  std::unique_ptr<CLabDistanceCache> distance;
  if (mode == 2) distance = std::make_unique<CLabDistanceCache>(reference);
  for (int32_t y = 0; y < h; ++y) {
    GetRowRGBA(0, y, w, row.data());
    uint8_t* out = levels + static_cast<size_t>(y) * w;
    if (distance) {
      for (int32_t x = 0; x < w; ++x) out[x] = (*distance)(row[static_cast<size_t>(x)]);
    } else {
      for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(std::min<uint16_t>(255, ColorDarkness(row[static_cast<size_t>(x)])));
    }
    for (int32_t x = 0; x < w; ++x) ++histogram[out[x]];
    if (withAlpha)
      for (int32_t x = 0; x < w; ++x) alphas[static_cast<size_t>(y) * w + x] = row[static_cast<size_t>(x)].alpha;
  }
  const size_t n = static_cast<size_t>(w) * h;
  // A level counts as common only above 1/2550 of the pixels, so a few stray pixels cannot set the
  // range. A million pixels give 392; in a tiny image the floor of 1 still asks for two pixels.
  const int64_t u = std::max<int64_t>(1, static_cast<int64_t>(n) / 2550);
  int32_t lo = 255, hi = 0;
  for (int32_t v = 0; v < 256; ++v)
    if (histogram[static_cast<size_t>(v)] > u) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // No level common enough leaves lo above hi: stretching then would invert the levels.
  if (lo < hi) {
    uint8_t stretch[256];
    // Stretching comes before the table, so posterizing and cuts act on stretched levels. With lo
    // 40 and hi 200, level 120 becomes 80 * 255 / 160 = 127 and is then looked up; rare levels
    // outside the range are clamped.
    for (int32_t v = 0; v < 256; ++v) stretch[v] = table[std::clamp((v - lo) * 255 / (hi - lo), 0, 255)];
    for (size_t i = 0; i < n; ++i) levels[i] = stretch[levels[i]];
  }
  // Alpha is applied last so that it does not disturb the histogram: level 200 at alpha 128 ends
  // as 100.
  if (withAlpha)
    for (size_t i = 0; i < n; ++i) levels[i] = static_cast<uint8_t>(levels[i] * alphas[i] / 255);
  return true;
}

// An empty result stands for failure; an image without pixels also ends up here, through the check
// in the other overload.
std::vector<uint8_t> CPixMap::ToGrayLevels(const SGrayLevelOptions& options, int32_t lowCut, int32_t highCut,
                                           bool withAlpha) const {
  std::vector<uint8_t> levels(HasPixels() ? static_cast<size_t>(Width()) * Height() : 0);
  if (!ToGrayLevels(options, levels.data(), lowCut, highCut, withAlpha)) levels.clear();
  return levels;
}

namespace {

// The distance levels colorize type 3 works from (empty otherwise).
std::vector<uint8_t> DistanceLevels(const CPixMap& image, int32_t type, SColorRGBA reference) {
  if (type != 3) return {};
  // Alpha is left out because Coverage multiplies by it; asking for it here would apply it twice.
  return image.ToGrayLevels(SGrayLevelOptions{2, 0, reference.red, reference.green, reference.blue}, 0, 0, false);
}

// The coverage colorize gives a pixel.
uint8_t Coverage(SColorRGBA c, int32_t type, const uint8_t* level) {
  switch (type) {
    case 2:
      return c.alpha;
    case 3: {
      // Closeness to the reference, scaled by alpha and then squared so that coverage drops
      // quickly with distance: at full alpha, level 55 gives m = 200 and coverage 156, level 155
      // gives m = 100 and coverage 39. The level pointer must not be null for this type.
      const uint32_t m = (255u - *level) * c.alpha / 255;
      return static_cast<uint8_t>(m * m / 255);
    }
    case 4:
      return 255;
    default:
      return static_cast<uint8_t>(std::min<uint16_t>(255, ColorDarkness(c)));
  }
}

}  // namespace

bool CPixMap::Colorize(SColorRGBA colour, int32_t flags, int32_t amount, int32_t type, SColorRGBA reference) {
  if (!HasPixels()) return false;
  // Measured on the untouched image, since the loop below replaces its rows.
  const std::vector<uint8_t> levels = DistanceLevels(*this, type, reference);
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    for (int32_t x = 0; x < w; ++x) {
      SColorRGBA& c = row[static_cast<size_t>(x)];
      const uint8_t k = Coverage(c, type, levels.empty() ? nullptr : &levels[static_cast<size_t>(y) * w + x]);
      SColorRGBA n = colour;
      const auto vary = [amount](uint8_t& channel) {
        // Subtracting amount lets the draw move the channel either way: with amount 10, a draw of
        // 3 turns 100 into 93. Each selected channel of each pixel gets its own draw.
        channel = static_cast<uint8_t>(std::clamp(channel + RandomUpTo(2 * amount) - amount, 0, 255));
      };
      if (flags & 1) vary(n.red);
      if (flags & 2) vary(n.green);
      if (flags & 4) vary(n.blue);
      if (type == 4) {
        n.alpha = 255;
        n.Over(c);
        c = n;
      } else {
        // The old colour survives only through the coverage, which becomes the new alpha.
        c = SColorRGBA(k, n.red, n.green, n.blue);
      }
    }
    PutRowRGBA(0, y, w, row.data());
  }
  return true;
}

bool CPixMap::ColorizeWithImage(const CPixMap& pattern, int32_t placement, int32_t keepSize, int32_t type,
                                SColorRGBA reference) {
  if (!HasPixels() || !pattern.HasPixels()) return false;
  const int32_t w = Width(), h = Height();
  CPixMap work(bounds, 32);
  plat::Rect r = pattern.GetBounds();
  PlaceRect(bounds, r, placement);
  if (r.Width() == w && r.Height() == h) {
    work.Blit(pattern, plat::Point{pattern.GetBounds().left, pattern.GetBounds().top}, r, nullptr, kModeCopy);
  } else if (keepSize == 0) {
    // The scaler writes straight into the memory of work and takes its row stride in colours,
    // hence the division of the row bytes by 4.
    TSmartScale<CBilinearFilter>(0, 0, 0).Scale(pattern, pattern.Width(), pattern.Height(),
                                                reinterpret_cast<SColorRGBA*>(work.GetPixels()), w, h,
                                                work.GetRowBytes() / 4);
  }
  const std::vector<uint8_t> levels = DistanceLevels(*this, type, reference);
  std::vector<SColorRGBA> row(static_cast<size_t>(w)), fill(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    GetRowRGBA(0, y, w, row.data());
    work.GetRowRGBA(0, y, w, fill.data());
    for (int32_t x = 0; x < w; ++x) {
      SColorRGBA c = fill[static_cast<size_t>(x)];
      // Flattening must come first: it turns the pattern's own transparency into colour before the
      // alpha is overwritten with the coverage.
      c.FlattenOnWhite();
      c.alpha = Coverage(row[static_cast<size_t>(x)], type,
                         levels.empty() ? nullptr : &levels[static_cast<size_t>(y) * w + x]);
      row[static_cast<size_t>(x)] = c;
    }
    PutRowRGBA(0, y, w, row.data());
  }
  return true;
}
