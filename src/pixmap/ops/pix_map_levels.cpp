// Grey levels against a reference colour, and the colorize operations built on them.
#include "foundation/numbers.h"
#include "pixmap/core/big_buffer.h"
#include "pixmap/colour/color_quantizer.h"
#include "pixmap/core/gray_levels.h"
#include "pixmap/colour/inv_color_table.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/geometry/resample_kernels.h"
#include "pixmap/geometry/resample_rows.h"
#include "pixmap/core/row_buffer.h"
#include "pixmap/geometry/smart_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <vector>

// The shorter side loses a fixed step each round, a tenth of its first length plus 1, and the
// longer side follows in proportion. For 600 x 300 the step is 31, giving 538 x 269, 476 x 238 and
// 414 x 207, whose 85698 pixels end the loop. Empty bounds give an empty rectangle at the same
// corner.
plat::Rect ReducedSampleRect(const plat::Rect& bounds) {
  int64_t w = bounds.Width(), h = bounds.Height();
  if (w <= 0 || h <= 0) return plat::Rect{bounds.left, bounds.top, bounds.left, bounds.top};
  const bool wide = w > h;
  int64_t step = (wide ? h : w) / 10 + 1;
  while (w * h > 100000) {
    int64_t& side = wide ? h : w;
    int64_t& other = wide ? w : h;
    // A fixed step of a tenth would go past 0 on images of more than some ten million pixels.
    if (side - step < 1) step = side / 10 + 1;
    side -= step;
    // Computed from the original bounds instead of the previous round, so rounding errors do not
    // add up over the rounds.
    other = std::max<int64_t>(1, static_cast<int64_t>(NearestHalfDown(
                                     static_cast<double>(side) * (wide ? bounds.Width() : bounds.Height()) /
                                     (wide ? bounds.Height() : bounds.Width()))));
    // Stops here even if the area is still above the limit: 400000 x 2 ends as 200000 x 1.
    if (side <= 1) break;
  }
  return plat::Rect{bounds.left, bounds.top, bounds.left + static_cast<int32_t>(w),
                    bounds.top + static_cast<int32_t>(h)};
}

// Fills the table in two passes, the second working on the result of the first: rounding to
// multiples of 2^posterize, then stretching what lies between the two cuts to 0..255.
void MakeLevelTable(int32_t posterize, int32_t lowCut, int32_t highCut, uint8_t table[256]) {
  const int32_t c = 1 << std::clamp(posterize, 0, 8);
  // Adding c / 2 before the division rounds to the nearest multiple. With posterize 5, c is 32, so
  // 100 becomes 96, while 240 becomes 256 and is capped at 255. Posterize 0 leaves each level as
  // it is.
  for (int32_t r = 0; r < 256; ++r) table[r] = static_cast<uint8_t>(std::min(255, c * ((r + c / 2) / c)));
  const int32_t span = 255 - lowCut - highCut;
  // Cuts that meet or overlap leave no range to stretch and would divide by zero or less, so the
  // table keeps just the posterized levels.
  if (span <= 0) return;
  for (int32_t r = 0; r < 256; ++r) {
    const int32_t t = table[r];
    // With lowCut 20 and highCut 35 the span is 200: a level of 120 maps to 100 * 255 / 200 = 127,
    // levels below 20 to 0 and those above 220 to 255.
    table[r] = static_cast<uint8_t>(t < lowCut ? 0 : t > 255 - highCut ? 255 : (t - lowCut) * 255 / span);
  }
}

namespace {

constexpr int kMemoBits = 20;
constexpr size_t kMemoSlots = size_t{1} << kMemoBits;
// The slot is the top kMemoBits bits of the 32-bit product. MemoRowAvx2 repeats this multiplier
// and shift, and the two must stay the same, or the vector lookup would search slots that the
// scalar code filled for other colours.
inline uint32_t MemoSlot(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kMemoBits); }

#if defined(__x86_64__)
// Looks up eight opaque colours at a time in the memo's slots (24 bits of colour over the
// byte); returns how many leading pixels it did, stopping at the first eight with a colour that
// is not opaque or not there.
[[gnu::target("avx2")]] int32_t MemoRowAvx2(const uint32_t* slots, const SColorRGBA* row, uint8_t* out,
                                            int32_t w, const SColorRGBA* ahead) {
  const __m256i low24 = _mm256_set1_epi32(0xffffff),
                opaque = _mm256_set1_epi32(static_cast<int32_t>(0xff000000u));
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int32_t>(0x9E3779B1u));
  // The byte shuffle works within each 128-bit half, so the low bytes of four entries land at the
  // start of their own half. That is why the results are taken from 32-bit elements 0 and 4.
  const __m256i bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                         0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    // The same stretch of a row to come, so that it arrives while this one is looked up.
    if (ahead != nullptr) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T1);
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    const __m256i key = _mm256_and_si256(c, low24);
    const __m256i slot = _mm256_srli_epi32(_mm256_mullo_epi32(key, multiplier), 32 - kMemoBits);
    const __m256i e = _mm256_i32gather_epi32(reinterpret_cast<const int*>(slots), slot, 4);
    // A hit needs both the stored 24 bits to match and the alpha to be 255, as the slots say
    // nothing about other alphas.
    const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(e, 8), key),
                                         _mm256_cmpeq_epi32(_mm256_and_si256(c, opaque), opaque));
    if (_mm256_movemask_epi8(hit) != -1) break;
    const __m256i v = _mm256_shuffle_epi8(e, bytes);
    const uint32_t lo = static_cast<uint32_t>(_mm256_extract_epi32(v, 0)),
                   hi = static_cast<uint32_t>(_mm256_extract_epi32(v, 4));
    std::memcpy(out + x, &lo, 4);
    std::memcpy(out + x + 4, &hi, 4);
  }
  return x;
}
#endif

// A byte per colour (a palette index, a distance), remembered for opaque colours in slots of
// the colour's 24 bits over the byte: a page holds far fewer colours than pixels, and the
// conversions take a palette search or roots and divisions per colour.
template <class F>
class CColorByteMemo {
public:
  // The function must depend on the colour alone and give a value of one byte: its result is kept
  // until another colour takes the slot, and a larger value would spill into the key bits.
  explicit CColorByteMemo(F f) : compute(std::move(f)), slots(MakeBigBuffer<uint32_t>(kMemoSlots)) {
    std::fill(slots.get(), slots.get() + kMemoSlots, 0u);
    // Key 0 belongs in its own slot only; that slot starts with key 1 (which hashes elsewhere).
    slots[MemoSlot(0)] = 1u << 8;
  }
  uint8_t operator()(SColorRGBA c) {
    if (c.alpha != 255) return compute(c);
    const uint32_t key = c.Word() & 0xffffff;
    uint32_t& s = slots[MemoSlot(key)];
    // Each slot holds one colour, so two colours sharing a slot simply overwrite each other and
    // are computed again. The key has 24 bits, which leaves the low 8 for the byte.
    if ((s >> 8) != key) s = key << 8 | compute(c);
    return static_cast<uint8_t>(s);
  }
  // `ahead`, when given, is a row to come.
  void Row(const SColorRGBA* row, uint8_t* out, int32_t w, const SColorRGBA* ahead = nullptr) {
    int32_t x = 0;
    while (x < w) {
#if defined(__x86_64__)
      if (HaveVectorPasses())
        x += MemoRowAvx2(slots.get(), row + x, out + x, w - x, ahead != nullptr ? ahead + x : nullptr);
#endif
      // After the vector code stops at a miss, up to eight pixels go through the scalar path,
      // which fills their slots. This also guarantees progress when the vector code did nothing,
      // and handles the tail of fewer than eight.
      const int32_t end = std::min(w, x + 8);
      for (; x < end; ++x) out[x] = (*this)(row[x]);
    }
  }

private:
  F compute;
  TBigBuffer<uint32_t> slots;
};

template <class F>
CColorByteMemo<F> MakeMemo(F f) {
  return CColorByteMemo<F>(std::move(f));
}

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
  // The memo never forgets on its own, so the palette and its lookup table have to be final before
  // the first colour is looked up. Indexes past the last entry are folded into it.
  auto index = MakeMemo([&](SColorRGBA c) {
    return static_cast<uint8_t>(std::min<int32_t>(
        table.IsGray() ? table.IndexForDarkness(ColorDarkness(c)) : table.FindNearest(c), last));
  });
  uint32_t counts[256] = {};
  const int32_t w = image.Width();
  std::vector<uint8_t> indexes(static_cast<size_t>(w));
  CSourceRows rows(image, 0, 0, w);
  for (int32_t y = 0; y < image.Height(); ++y) {
    index.Row(rows.Row(y), indexes.data(), w, rows.InPlace(y + 2));
    CountLevels(indexes.data(), indexes.size(), counts);
  }
  // On a tie the lowest index wins, since max_element returns the first maximum.
  const auto dominant = static_cast<int32_t>(std::max_element(counts, counts + 256) - counts);
  const PaletteEntry& e = palette->Entry(std::min(dominant, last));
  return SColorRGBA(255, e.red, e.green, e.blue);
}

// Darkness of a row of colours, 0..255 (vector code: the row loops of every scan).
[[gnu::target_clones("avx2", "default")]] void DarknessLevels(const SColorRGBA* __restrict row,
                                                              uint8_t* __restrict out, int32_t w) {
  for (int32_t x = 0; x < w; ++x)
    out[x] = static_cast<uint8_t>(std::min<uint16_t>(255, ColorDarkness(row[x])));
}

}  // namespace

// Adds to the caller's histogram without clearing it, so an image can be counted row by row. The
// caller zeroes it before the first row.
void CountLevels(const uint8_t* levels, size_t n, uint32_t* histogram) {
  // Four histograms side by side: runs of one level would otherwise wait on one counter.
  uint32_t h[4 * 256] = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++h[levels[i]];
    ++h[256 + levels[i + 1]];
    ++h[512 + levels[i + 2]];
    ++h[768 + levels[i + 3]];
  }
  for (; i < n; ++i) ++h[levels[i]];
  for (int v = 0; v < 256; ++v) histogram[v] += h[v] + h[256 + v] + h[512 + v] + h[768 + v];
}

namespace {

#if defined(__x86_64__)
// 64 bytes at a time: two 128-entry permutes, the top bit choosing between them.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] size_t MapBytesVbmi(const uint8_t* from, uint8_t* to, size_t n,
                                                                   const uint8_t table[256]) {
  const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64),
                t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(from + i);
    // The permutes use the low 7 bits of each byte as index. For 200 these are 72, which selects
    // table[72] in `low` and table[128 + 72] in `high`; the set top bit then picks `high`.
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(to + i, _mm512_mask_mov_epi8(low, _mm512_movepi8_mask(v), high));
  }
  // The count done is a multiple of 64; the caller maps the rest.
  return i;
}

bool HaveByteTables() {
  // The processor is asked once, on the first call, and the answer is kept for the life of the
  // process.
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }();
  return have;
}
#endif

}  // namespace

// `from` and `to` may be the same buffer, as each block is read in full before it is written. With
// a partial overlap, later reads could meet bytes that are already mapped. The table must not lie
// inside the output.
void MapBytesInto(const uint8_t* from, uint8_t* to, size_t n, const uint8_t table[256]) {
  size_t i = 0;
#if defined(__x86_64__)
  if (HaveByteTables()) i = MapBytesVbmi(from, to, n, table);
#endif
  for (; i + 8 <= n; i += 8) {
    uint8_t b[8];
    for (int k = 0; k < 8; ++k) b[k] = table[from[i + static_cast<size_t>(k)]];
    std::memcpy(to + i, b, 8);
  }
  for (; i < n; ++i) to[i] = table[from[i]];
}

void MapBytes(uint8_t* bytes, size_t n, const uint8_t table[256]) { MapBytesInto(bytes, bytes, n, table); }

// Writes Width() * Height() bytes with no padding between rows, so the buffer must hold that many.
// The scan fills in raw levels and a histogram, and only then can the levels be stretched and
// passed through the table.
bool CPixMap::ToGrayLevels(const SGrayLevelOptions& options, uint8_t* levels, int32_t lowCut, int32_t highCut,
                           bool withAlpha) const {
  if (!HasPixels() || levels == nullptr) return false;
  uint8_t table[256];
  MakeLevelTable(options.posterize, lowCut, highCut, table);
  const int32_t w = Width(), h = Height();
  // Direct 8-bit values are taken as levels already: they go through the table only, with no
  // stretch, no reference colour and no use of withAlpha.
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
  // Mode 3 is mode 2 with a reference found in the image itself, so it has to be settled before
  // the Lab values below are computed from it.
  if (mode == 3) {
    reference = AdaptiveReference(*this);
    mode = 2;
  }
  std::array<uint32_t, 256> histogram{};
  std::vector<uint8_t> alphas(withAlpha ? static_cast<size_t>(w) * h : 0);
  double refL = 0, refA = 0, refB = 0;
  RGBToHunterLab(reference.red, reference.green, reference.blue, refL, refA, refB);
  auto distance = MakeMemo(
      [&](SColorRGBA c) { return static_cast<uint8_t>(std::min(255, c.LabDistance(refL, refA, refB))); });
  CSourceRows rows(*this, 0, 0, w);
  for (int32_t y = 0; y < h; ++y) {
    const SColorRGBA* row = rows.Row(y);
    uint8_t* out = levels + static_cast<size_t>(y) * w;
    if (mode == 2)
      distance.Row(row, out, w, rows.InPlace(y + 2));
    else
      DarknessLevels(row, out, w);
    CountLevels(out, w, histogram.data());
    if (withAlpha)
      for (int32_t x = 0; x < w; ++x) alphas[static_cast<size_t>(y) * w + x] = row[x].alpha;
  }
  const size_t n = static_cast<size_t>(w) * h;
  // A level counts as present when more than about one pixel in 2550 has it, so a few stray pixels
  // do not set the range. An image of 1000 x 1000 needs more than 392 pixels of a level, and a
  // tiny one more than 1.
  const uint32_t u = static_cast<uint32_t>(std::max<size_t>(1, n / 2550));
  int32_t lo = 255, hi = 0;
  for (int32_t v = 0; v < 256; ++v)
    if (histogram[static_cast<size_t>(v)] > u) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // No level common enough leaves lo above hi: stretching then would invert the levels.
  if (lo < hi) {
    uint8_t stretch[256];
    // Stretch and table are merged into one lookup, with posterizing and cuts acting on the
    // stretched level. With lo 40 and hi 200, level 120 becomes 80 * 255 / 160 = 127 before the
    // table; levels outside lo..hi are clamped to 0 or 255.
    for (int32_t v = 0; v < 256; ++v) stretch[v] = table[std::clamp((v - lo) * 255 / (hi - lo), 0, 255)];
    MapBytes(levels, n, stretch);
  }
  // Alpha is applied last, so it affects neither the histogram nor the stretch. A level of 200
  // with alpha 128 ends as 100.
  if (withAlpha)
    for (size_t i = 0; i < n; ++i) levels[i] = static_cast<uint8_t>(levels[i] * alphas[i] / 255);
  return true;
}

std::vector<uint8_t> CPixMap::ToGrayLevels(const SGrayLevelOptions& options, int32_t lowCut, int32_t highCut,
                                           bool withAlpha) const {
  // An empty result is how this overload reports failure.
  std::vector<uint8_t> levels(HasPixels() ? static_cast<size_t>(Width()) * Height() : 0);
  if (!ToGrayLevels(options, levels.data(), lowCut, highCut, withAlpha)) levels.clear();
  return levels;
}

namespace {

// The distance levels colorize type 3 works from (empty otherwise).
std::vector<uint8_t> DistanceLevels(const CPixMap& image, int32_t type, SColorRGBA reference) {
  if (type != 3) return {};
  return image.ToGrayLevels(SGrayLevelOptions{2, 0, reference.red, reference.green, reference.blue}, 0, 0,
                            false);
}

// The coverage colorize gives a pixel.
uint8_t Coverage(SColorRGBA c, int32_t type, const uint8_t* level) {
  switch (type) {
    case 2:
      return c.alpha;
    case 3: {
      // Squaring makes the coverage fall off faster away from the reference. An opaque pixel at
      // level 0 gets 255, while level 55 gives m = 200 and a coverage of 200 * 200 / 255 = 156.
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
  // Has to come before the loop, which overwrites the pixels these levels are measured from.
  const std::vector<uint8_t> levels = DistanceLevels(*this, type, reference);
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    for (int32_t x = 0; x < w; ++x) {
      SColorRGBA& c = row[static_cast<size_t>(x)];
      const uint8_t k = Coverage(c, type, levels.empty() ? nullptr : &levels[static_cast<size_t>(y) * w + x]);
      // A fresh copy for each pixel, so the random shifts do not build up along the row.
      SColorRGBA n = colour;
      // Subtracting amount centres the draw around 0. With amount 10, a channel of 250 that draws
      // 18 reaches 258 and is clamped to 255. Flag bits 1, 2 and 4 choose the channels, each with
      // its own draw.
      const auto vary = [amount](uint8_t& channel) {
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
        // The old colour is dropped here and lives on only in the coverage, which becomes the new
        // alpha.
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
  // The pattern is first brought to this map's bounds at 32 bits, so the loop below can pair the
  // two row by row and pixel by pixel.
  CPixMap work(bounds, 32);
  plat::Rect r = pattern.GetBounds();
  PlaceRect(bounds, r, placement);
  if (r.Width() == w && r.Height() == h) {
    work.Blit(pattern, plat::Point{pattern.GetBounds().left, pattern.GetBounds().top}, r, nullptr, kModeCopy);
  } else if (keepSize == 0) {
    // The target stride is given in pixels, hence the row bytes divided by the 4 bytes of a 32-bit
    // pixel.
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
      // Flattening comes before the alpha is replaced, because it works with the pattern's own
      // alpha. The final alpha comes from this map's pixel, so the pattern supplies colour and
      // this map the shape.
      c.FlattenOnWhite();
      c.alpha = Coverage(row[static_cast<size_t>(x)], type,
                         levels.empty() ? nullptr : &levels[static_cast<size_t>(y) * w + x]);
      row[static_cast<size_t>(x)] = c;
    }
    PutRowRGBA(0, y, w, row.data());
  }
  return true;
}
