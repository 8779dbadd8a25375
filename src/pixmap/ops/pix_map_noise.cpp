// Neighbourhood noise filters: smart blur, smart de-noise, the median, the per-channel median
// and the speckle filter. Each reads the image as it was and writes into a deep copy, which
// then goes back into the image.
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The weighted colour distance of the smart filters (alpha plays no part).
double Distance(SColorRGBA a, SColorRGBA b) {
  const int32_t rm = (a.red + b.red) / 2;
  const int32_t dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return static_cast<double>(dr * dr * (512 + rm)) / 255 + 4.0 * (dg * dg) +
         static_cast<double>(db * db * (767 - rm)) / 255;
}

// A channel of a weighted mean: sum s over total weight w, rounded as the filters round.
uint8_t Mean(int64_t s, int64_t w) {
  return static_cast<uint8_t>(
      std::clamp(std::ceil(static_cast<double>(s + w / 2 - 1) / static_cast<double>(w) - 0.5), 0.0, 255.0));
}

// Rows of colours with `pad` columns of empty white on either side, as the filters read them.
class PaddedRows {
public:
  PaddedRows(const CPixMap& pm, int32_t count, int32_t pad)
      : image(pm),
        width(pm.Width()),
        pad(pad),
        stride(pm.Width() + 2 * pad),
        rows(static_cast<size_t>(count)) {
    for (auto& r : rows) r.resize(static_cast<size_t>(stride));
  }
  // Row k of the window holds image row y (relative); outside rows read empty.
  void Load(int32_t k, int32_t y) { image.GetRowRGBA(-pad, y, stride, rows[static_cast<size_t>(k)].data()); }
  // Column x of window row k (x may run from -pad to width + pad - 1).
  const SColorRGBA* Row(int32_t k) const { return rows[static_cast<size_t>(k)].data() + pad; }
  void Rotate() { std::rotate(rows.begin(), rows.begin() + 1, rows.end()); }

private:
  const CPixMap& image;
  int32_t width, pad, stride;
  std::vector<std::vector<SColorRGBA>> rows;
};

constexpr int32_t kBlurWeights[5][5] = {
    {5, 8, 10, 8, 5}, {8, 20, 40, 20, 8}, {10, 40, 80, 40, 10}, {8, 20, 40, 20, 8}, {5, 8, 10, 8, 5}};

// The de-noised colour of a pixel from its own colour and its neighbours inside the image;
// false when it stays as it is.
bool DeNoise(SColorRGBA centre, const SColorRGBA* const* neighbours, int32_t count, double level2,
             int32_t countLimit, SColorRGBA& result) {
  if (count == 0) return false;
  int32_t differ = 0;
  int64_t r = 0, g = 0, b = 0, a = 0;
  for (int32_t i = 0; i < count; ++i) {
    const SColorRGBA n = *neighbours[i];
    differ += level2 <= Distance(centre, n);
    r += n.red;
    g += n.green;
    b += n.blue;
    a += n.alpha;
  }
  if (differ > countLimit) return false;
  const SColorRGBA mean(Mean(a, count), Mean(r, count), Mean(g, count), Mean(b, count));
  if (level2 > Distance(centre, mean)) return false;
  result = mean;
  return true;
}

// ---- 8-bit images: the same results straight from the index bytes

// The index each index goes back to when its colour is written into the image as a colour row
// (itself, but for a palette that holds a colour twice or a grey palette whose white is not
// index 0), and whether that is always the index itself.
struct RoundTrip {
  std::array<uint8_t, 256> back{};
  bool identity = true;
  explicit RoundTrip(const CPixMap& pm) {
    for (uint32_t i = 0; i < 256; ++i) {
      back[i] = pm.ColorToPaletteIndex(pm.PixelToColor(i));
      identity = identity && back[i] == i;
    }
  }
};

// A palette image whose rows the filters may read as bytes: 8 bits, a palette, not direct
// values (index 0 and the outside then read alike, as empty white).
bool IndexedEight(const CPixMap& pm) { return pm.GetDepth() == 8 && !pm.directValues && pm.GetPalette(); }

// Each column of three rows sorted into its low, middle and high value.
void SortColumns(const uint8_t* __restrict up, const uint8_t* __restrict here, const uint8_t* __restrict down,
                 uint8_t* __restrict lo, uint8_t* __restrict mid, uint8_t* __restrict hi, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t a = up[x], b = here[x], c = down[x];
    const uint8_t ab = a < b ? a : b, ba = a < b ? b : a;
    const uint8_t top = ab < c ? c : ab;
    lo[x] = ab < c ? ab : c;
    mid[x] = ba < top ? ba : top;
    hi[x] = ba < top ? top : ba;
  }
}

// The median of nine from sorted columns: the middle of the largest low, the middle middle
// and the smallest high of three neighbouring columns.
void MedianOfColumns(const uint8_t* __restrict lo, const uint8_t* __restrict mid,
                     const uint8_t* __restrict hi, uint8_t* __restrict out, int32_t n) {
  const auto mn = [](uint8_t a, uint8_t b) { return a < b ? a : b; };
  const auto mx = [](uint8_t a, uint8_t b) { return a < b ? b : a; };
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t l = mx(mx(lo[x], lo[x + 1]), lo[x + 2]);
    const uint8_t g = mn(mn(hi[x], hi[x + 1]), hi[x + 2]);
    const uint8_t m = mx(mn(mid[x], mid[x + 1]), mn(mx(mid[x], mid[x + 1]), mid[x + 2]));
    out[x] = mx(mn(l, m), mn(mx(l, m), g));
  }
}

// The darkness of every index as its key, when every index has a darkness of its own (so a
// median key names one colour).
struct DarknessKeys {
  std::array<uint8_t, 256> key{}, indexOf{};
  bool plain = true;  // key i is index i
  bool distinct = true;
  explicit DarknessKeys(const CPixMap& pm) {
    std::array<bool, 256> used{};
    for (uint32_t i = 0; i < 256 && distinct; ++i) {
      const uint16_t k = ColorDarkness(pm.PixelToColor(i));
      distinct = !used[k];
      used[k] = true;
      key[i] = static_cast<uint8_t>(k);
      indexOf[k] = static_cast<uint8_t>(i);
      plain = plain && k == i;
    }
  }
};

// Median of 3 x 3 over darkness keys. Rows are padded with index 0 on both sides and outside.
bool MedianOfNineFast(CPixMap& pm) {
  if (!IndexedEight(pm)) return false;
  const DarknessKeys keys(pm);
  if (!keys.distinct) return false;
  const auto& key = keys.key;
  const auto& indexOf = keys.indexOf;
  const bool plain = keys.plain;
  const RoundTrip trip(pm);
  const int32_t w = pm.Width(), h = pm.Height(), stride = w + 2;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * 3, 0), lo(stride), mid(stride), hi(stride), out(w);
  const auto load = [&](uint8_t* dst, int32_t y) {
    if (y < 0 || y >= h) {
      std::fill(dst, dst + stride, 0);
      return;
    }
    const uint8_t* src = pm.RowAddress(pm.GetBounds().top + y);
    dst[0] = dst[stride - 1] = 0;
    if (plain)
      std::memcpy(dst + 1, src, static_cast<size_t>(w));
    else
      for (int32_t x = 0; x < w; ++x) dst[x + 1] = key[src[x]];
  };
  uint8_t* up = rows.data();
  uint8_t* here = up + stride;
  uint8_t* down = here + stride;
  load(up, -1);
  load(here, 0);
  for (int32_t y = 0; y < h; ++y) {
    load(down, y + 1);
    SortColumns(up, here, down, lo.data(), mid.data(), hi.data(), stride);
    // The window holds copies of its rows: the result goes straight into the image.
    uint8_t* dst = pm.RowAddress(pm.GetBounds().top + y);
    if (plain && trip.identity) {
      MedianOfColumns(lo.data(), mid.data(), hi.data(), dst, w);
    } else {
      MedianOfColumns(lo.data(), mid.data(), hi.data(), out.data(), w);
      for (int32_t x = 0; x < w; ++x) dst[x] = trip.back[indexOf[out[x]]];
    }
    std::swap(up, here);
    std::swap(here, down);
  }
  return true;
}

// The index a colour of the palette becomes when a colour row puts it back into the image.
std::array<uint8_t, 256> IndexWrittenBack(const CPixMap& pm) {
  CPixMap scratch(plat::Rect{0, 0, 256, 1}, 8, pm.GetPalette());
  std::array<SColorRGBA, 256> colours;
  for (uint32_t i = 0; i < 256; ++i) colours[i] = pm.PixelToColor(i);
  scratch.PutRowRGBA(0, 0, 256, colours.data());
  std::array<uint8_t, 256> back{};
  std::memcpy(back.data(), scratch.RowAddress(0), 256);
  return back;
}

// Keys are stored with their top bit flipped: signed bytes then compare as the keys do.
constexpr uint8_t kKeyBias = 0x80;

// The key of ascending rank `rank` in every window of a row of n x n windows (window x
// starting at column x of the n rows), found bit by bit from the top: the largest
// value with at most `rank` keys below it. Whole vectors of pixels side by side; counts up to
// 127 keys (signed bytes).
[[gnu::target_clones("avx2", "default")]] void RowMediansByBits(const uint8_t* const* rows, int32_t n, int32_t rank,
                                                                int32_t w, uint8_t* out) {
  using V = int8_t __attribute__((vector_size(32)));
  constexpr int32_t kVectors = 4, kLanes = 32 * kVectors;
  V bias, most;
  std::memset(&bias, kKeyBias, sizeof bias);
  std::memset(&most, rank, sizeof most);
  alignas(32) uint8_t lanes[kLanes];
  for (int32_t x0 = 0; x0 < w; x0 += kLanes) {
    V result[kVectors] = {};
    for (int bit = 7; bit >= 0; --bit) {
      V place;
      std::memset(&place, 1 << bit, sizeof place);
      V candidate[kVectors], below[kVectors];
      for (int32_t k = 0; k < kVectors; ++k) {
        candidate[k] = (result[k] | place) ^ bias;
        below[k] = V{};
      }
      for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
          const uint8_t* v = rows[r] + x0 + c;
          for (int32_t k = 0; k < kVectors; ++k) {
            V values;
            std::memcpy(&values, v + 32 * k, sizeof values);
            below[k] -= values < candidate[k];
          }
        }
      for (int32_t k = 0; k < kVectors; ++k)
        result[k] = below[k] <= most ? candidate[k] ^ bias : result[k];
    }
    std::memcpy(lanes, result, sizeof lanes);
    std::memcpy(out + x0, lanes, static_cast<size_t>(std::min(kLanes, w - x0)));
  }
}

// The same by a histogram sliding along the row, for windows of any size.
void RowMediansByHistogram(const uint8_t* const* rows, int32_t n, int32_t rank, int32_t w, uint8_t* out) {
  std::array<int32_t, 256> hist{};
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) ++hist[rows[r][c] ^ kKeyBias];
  int32_t m = 0, below = 0;
  while (below + hist[m] <= rank) below += hist[m++];
  out[0] = static_cast<uint8_t>(m);
  for (int32_t x = 1; x < w; ++x) {
    for (int32_t r = 0; r < n; ++r) {
      const uint8_t gone = rows[r][x - 1] ^ kKeyBias, come = rows[r][x - 1 + n] ^ kKeyBias;
      --hist[gone];
      ++hist[come];
      below += (come < m) - (gone < m);
    }
    while (below > rank) below -= hist[--m];
    while (below + hist[m] <= rank) below += hist[m++];
    out[x] = static_cast<uint8_t>(m);
  }
}

// Median of n x n over darkness keys by a sliding histogram. Outside the image reads as
// index 0.
bool MedianByHistogram(CPixMap& pm, int32_t n) {
  // Windows wider than any scan needs keep to the colour rows, which are no slower for them.
  if (!IndexedEight(pm) || n > 255) return false;
  const DarknessKeys darkness(pm);
  if (!darkness.distinct) return false;
  const auto& key = darkness.key;
  const std::array<uint8_t, 256> back = IndexWrittenBack(pm);
  std::array<uint8_t, 256> keyToIndex{};
  for (uint32_t k = 0; k < 256; ++k) keyToIndex[k] = back[darkness.indexOf[k]];
  const int32_t w = pm.Width(), h = pm.Height(), half = n / 2, stride = w + n - 1;
  std::array<uint8_t, 256> biased{};
  bool identity = true;
  for (uint32_t i = 0; i < 256; ++i) {
    biased[i] = key[i] ^ kKeyBias;
    identity = identity && keyToIndex[i] == i;
  }
  // The keys of n rows padded on either side, in turn; the last row ends with a vector's
  // worth of spare keys, read by the last pixels' vectors.
  std::vector<uint8_t> ring(static_cast<size_t>(n) * stride + 128, biased[0]);
  const auto keysOf = [&](int32_t p) { return ring.data() + static_cast<size_t>(p % n) * stride; };
  // Padded row p holds image row p - half.
  const auto load = [&](int32_t p) {
    uint8_t* dst = keysOf(p);
    const int32_t y = p - half;
    std::memset(dst, biased[0], static_cast<size_t>(stride));
    if (y < 0 || y >= h) return;
    const uint8_t* src = pm.RowAddress(pm.GetBounds().top + y);
    if (darkness.plain) {
      for (int32_t x = 0; x < w; ++x) dst[half + x] = src[x] ^ kKeyBias;
    } else {
      for (int32_t x = 0; x < w; ++x) dst[half + x] = biased[src[x]];
    }
  };
  for (int32_t p = 0; p < n - 1; ++p) load(p);
  // The darkest-first middle entry, counted from the lightest.
  const int32_t count = n * n, rank = count - 1 - count / 2;
  std::vector<const uint8_t*> rows(static_cast<size_t>(n));
  for (int32_t y = 0; y < h; ++y) {
    load(y + n - 1);
    for (int32_t r = 0; r < n; ++r) rows[static_cast<size_t>(r)] = keysOf(y + r);
    // The window's rows are copies: the result goes straight into the image.
    uint8_t* dst = pm.RowAddress(pm.GetBounds().top + y);
    if (count <= 127)
      RowMediansByBits(rows.data(), n, rank, w, dst);
    else
      RowMediansByHistogram(rows.data(), n, rank, w, dst);
    if (!identity)
      for (int32_t x = 0; x < w; ++x) dst[x] = keyToIndex[dst[x]];
  }
  return true;
}

// Marks the pixels 1 .. w - 2 of the middle row of greys whose eight neighbours' mean grey,
// (sum + 6) / 8, lies t or more away from them; true when any is marked. In 16 bits, as plain
// arrays the compiler turns into vector code.
[[gnu::target_clones("avx2", "default")]] bool Changes(const uint8_t* __restrict up,
                                                       const uint8_t* __restrict here,
                                                       const uint8_t* __restrict down,
                                                       uint8_t* __restrict change, int32_t w, uint16_t t) {
  uint8_t any = 0;
  for (int32_t i = 0; i < w - 2; ++i) {
    const auto sum = static_cast<uint16_t>(up[i] + up[i + 1] + up[i + 2] + here[i] + here[i + 2] + down[i] +
                                           down[i + 1] + down[i + 2]);
    const auto mean = static_cast<uint16_t>((sum + 6) >> 3);
    const uint16_t c = here[i + 1];
    const uint16_t hi = c > mean ? c : mean, lo = c > mean ? mean : c;
    const auto f = static_cast<uint8_t>(hi - lo >= t);
    change[i + 1] = f;
    any |= f;
  }
  return any != 0;
}

// The same on index rows of a palette whose grey of index i is 255 - i, in two steps: bytes
// first, 32 pixels to a vector, where the neighbours' mean is taken as a tree of rounded
// averages (never more than 1 above the exact mean), so every pixel that may change is found;
// then the exact rule on those few.
[[gnu::target_clones("avx2", "default")]] bool MayChange(const uint8_t* __restrict up,
                                                         const uint8_t* __restrict here,
                                                         const uint8_t* __restrict down,
                                                         uint8_t* __restrict may, int32_t w, uint8_t t) {
  const auto avg = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); };
  uint8_t any = 0;
  for (int32_t i = 0; i < w - 2; ++i) {
    const uint8_t mean = avg(avg(avg(up[i], up[i + 2]), avg(up[i + 1], down[i + 1])),
                             avg(avg(down[i], down[i + 2]), avg(here[i], here[i + 2])));
    const uint8_t c = here[i + 1];
    const auto d = static_cast<uint8_t>(c > mean ? c - mean : mean - c);
    const uint8_t m = d >= t ? 1 : 0;
    may[i + 1] = m;
    any |= m;
  }
  return any != 0;
}

bool ChangesOfIndexes(const uint8_t* up, const uint8_t* here, const uint8_t* down, uint8_t* change, int32_t w,
                      int32_t t) {
  if (!MayChange(up, here, down, change, w, static_cast<uint8_t>(std::max(t - 2, 0)))) return false;
  bool any = false;
  for (int32_t x = 1; x + 1 < w; ++x) {
    if ((x & 7) == 1 && x + 8 < w) {
      uint64_t word;
      std::memcpy(&word, change + x, 8);
      if (word == 0) {
        x += 7;
        continue;
      }
    }
    if (!change[x]) continue;
    const int32_t sum =
        up[x - 1] + up[x] + up[x + 1] + here[x - 1] + here[x + 1] + down[x - 1] + down[x] + down[x + 1];
    const int32_t mean = (2046 - sum) >> 3, c = 255 - here[x];
    change[x] = std::abs(c - mean) >= t ? 1 : 0;
    any = any || change[x];
  }
  return any;
}

// Smart de-noise of a grey palette image with a count limit no neighbourhood can pass: a pixel
// changes only where the mean of its neighbours lies as far from it as the level demands.
// That mean's grey is (sum + 6) / 8 for eight neighbours, so inside the image a row of sums
// finds the few pixels that change; those, and the pixels of the edge, take the full rule.
bool DeNoiseFast(CPixMap& pm, int32_t level, int32_t countLimit) {
  const int32_t w = pm.Width(), h = pm.Height();
  if (!IndexedEight(pm) || countLimit < 8 || w < 3 || h < 3) return false;
  std::array<SColorRGBA, 256> colour{};
  std::array<uint8_t, 256> grey{};
  bool affine = true;  // grey i is 255 - i
  for (uint32_t i = 0; i < 256; ++i) {
    colour[i] = pm.PixelToColor(i);
    if (colour[i].red != colour[i].green || colour[i].red != colour[i].blue) return false;
    grey[i] = colour[i].red;
    affine = affine && grey[i] == 255 - i;
  }
  // Greys differ by the level from a distance of t on, whatever their mean (checked).
  const double level2 = static_cast<double>(level) * level;
  const auto differs = [&](int a, int b) {
    const auto ga = static_cast<uint8_t>(a), gb = static_cast<uint8_t>(b);
    return level2 <= Distance(SColorRGBA(255, ga, ga, ga), SColorRGBA(255, gb, gb, gb));
  };
  int32_t t = 256;
  for (int32_t d = 0; d < 256 && t == 256; ++d)
    if (differs(0, d)) t = d;
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t b = 0; b < 256; ++b)
      if (differs(a, b) != (std::abs(a - b) >= t)) return false;
  const RoundTrip trip(pm);
  // Rows are read where they are; a row's results go in one row later, when nothing reads it
  // any more, and only when something changed.
  const auto row = [&](int32_t y) -> const uint8_t* { return pm.RowAddress(pm.GetBounds().top + y); };
  std::vector<uint8_t> greys(affine ? 0 : static_cast<size_t>(w) * 3), change(w), result(w), pending(w);
  uint8_t* gUp = greys.data();
  uint8_t* gHere = gUp + (affine ? 0 : w);
  uint8_t* gDown = gHere + (affine ? 0 : w);
  const auto toGreys = [&](uint8_t* g, int32_t y) {
    if (!affine && y >= 0 && y < h)
      for (int32_t x = 0; x < w; ++x) g[x] = grey[row(y)[x]];
  };
  const uint8_t *up = nullptr, *here = nullptr, *down = nullptr;
  // The full rule for one pixel of row y.
  const auto full = [&](int32_t x, int32_t y) {
    const SColorRGBA* around[8];
    SColorRGBA cells[8];
    int32_t n = 0;
    const uint8_t* window[3] = {up, here, down};
    for (int32_t j = 0; j < 3; ++j) {
      if (y + j - 1 < 0 || y + j - 1 >= h) continue;
      for (int32_t k = -1; k <= 1; ++k)
        if ((j != 1 || k != 0) && x + k >= 0 && x + k < w) {
          cells[n] = colour[window[j][x + k]];
          around[n] = &cells[n];
          ++n;
        }
    }
    SColorRGBA out;
    const uint8_t index = here[x];
    return DeNoise(colour[index], around, n, level2, countLimit, out) ? pm.ColorToPaletteIndex(out)
                                                                      : trip.back[index];
  };
  // Inside the image a changing pixel becomes its eight neighbours' mean grey with their mean
  // alpha, each (sum + 6) / 8 (the count limit cannot bind): the index of each such pair is
  // looked up once, in a table made when first needed (most small images need none).
  std::array<uint8_t, 256> alpha{};
  for (size_t i = 0; i < 256; ++i) alpha[i] = colour[i].alpha;
  std::vector<int16_t> meanIndex;
  const auto inner = [&](int32_t x) -> uint8_t {
    int32_t greys = 0, alphas = 0;
    for (const uint8_t* r : {up, here, down})
      for (int32_t k = -1; k <= 1; ++k)
        if (r != here || k != 0) {
          greys += grey[r[x + k]];
          alphas += alpha[r[x + k]];
        }
    const auto g = static_cast<uint8_t>((greys + 6) >> 3), a = static_cast<uint8_t>((alphas + 6) >> 3);
    if (meanIndex.empty()) meanIndex.assign(256 * 256, -1);
    int16_t& index = meanIndex[static_cast<size_t>(a) << 8 | g];
    if (index < 0) index = pm.ColorToPaletteIndex(SColorRGBA(a, g, g, g));
    return static_cast<uint8_t>(index);
  };
  bool pendingDirty = false;
  toGreys(gHere, 0);
  toGreys(gDown, 1);
  for (int32_t y = 0; y < h; ++y) {
    up = y > 0 ? row(y - 1) : nullptr;
    here = row(y);
    down = y + 1 < h ? row(y + 1) : nullptr;
    bool dirty = !trip.identity;
    if (y == 0 || y == h - 1) {
      for (int32_t x = 0; x < w; ++x) result[x] = full(x, y);
      dirty = true;
    } else {
      const bool any = affine ? ChangesOfIndexes(up, here, down, change.data(), w, t)
                              : Changes(gUp, gHere, gDown, change.data(), w, static_cast<uint16_t>(t));
      result[0] = full(0, y);
      result[w - 1] = full(w - 1, y);
      dirty = dirty || any || result[0] != here[0] || result[w - 1] != here[w - 1];
      if (dirty) {
        // The row as it stands, then the few pixels that change, skipping eight at a time.
        if (trip.identity)
          std::memcpy(result.data() + 1, here + 1, static_cast<size_t>(w - 2));
        else
          for (int32_t x = 1; x + 1 < w; ++x) result[x] = trip.back[here[x]];
        for (int32_t x = 1; x + 1 < w; ++x) {
          if ((x & 7) == 1 && x + 8 < w) {
            uint64_t word;
            std::memcpy(&word, change.data() + x, 8);
            if (word == 0) {
              x += 7;
              continue;
            }
          }
          if (change[x]) result[x] = inner(x);
        }
      }
    }
    if (pendingDirty)
      std::memcpy(pm.RowAddress(pm.GetBounds().top + y - 1), pending.data(), static_cast<size_t>(w));
    std::swap(pending, result);
    pendingDirty = dirty;
    std::swap(gUp, gHere);
    std::swap(gHere, gDown);
    toGreys(gDown, y + 2);
  }
  if (pendingDirty)
    std::memcpy(pm.RowAddress(pm.GetBounds().top + h - 1), pending.data(), static_cast<size_t>(w));
  return true;
}
}  // namespace

void CPixMap::SmartBlur(int32_t level) {
  if (!HasPixels() || Width() <= 4 || Height() <= 4 || level == 0) return;
  const double level2 = static_cast<double>(level) * level;
  const int32_t w = Width(), h = Height();
  CPixMap out(*this, true);
  PaddedRows rows(*this, 5, 2);
  for (int32_t k = 0; k < 5; ++k) rows.Load(k, k - 2);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const SColorRGBA c = rows.Row(2)[x];
      int64_t total = 0, r = 0, g = 0, b = 0;
      for (int32_t j = 0; j < 5; ++j) {
        if (y + j - 2 < 0 || y + j - 2 >= h) continue;
        const SColorRGBA* row = rows.Row(j);
        for (int32_t k = std::max(0, 2 - x); k < 5 && x + k - 2 < w; ++k) {
          const SColorRGBA p = row[x + k - 2];
          if (!(level2 > Distance(c, p))) continue;
          const int32_t weight = kBlurWeights[j][k];
          total += weight;
          r += weight * p.red;
          g += weight * p.green;
          b += weight * p.blue;
        }
      }
      result[static_cast<size_t>(x)] = SColorRGBA(c.alpha, Mean(r, total), Mean(g, total), Mean(b, total));
    }
    out.PutRowRGBA(0, y, w, result.data());
    rows.Rotate();
    rows.Load(4, y + 3);
  }
  CopyFrom(out);
}

void CPixMap::SmartDeNoise(int32_t level, int32_t countLimit) {
  if (!HasPixels() || DeNoiseFast(*this, level, countLimit)) return;
  const double level2 = static_cast<double>(level) * level;
  const int32_t w = Width(), h = Height();
  CPixMap out(*this, true);
  PaddedRows rows(*this, 3, 1);
  for (int32_t k = 0; k < 3; ++k) rows.Load(k, k - 1);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const SColorRGBA* around[8];
      int32_t n = 0;
      for (int32_t j = 0; j < 3; ++j) {
        if (y + j - 1 < 0 || y + j - 1 >= h) continue;
        for (int32_t k = 0; k < 3; ++k)
          if ((j != 1 || k != 1) && x + k - 1 >= 0 && x + k - 1 < w) around[n++] = &rows.Row(j)[x + k - 1];
      }
      SColorRGBA& c = result[static_cast<size_t>(x)];
      c = rows.Row(1)[x];
      DeNoise(c, around, n, level2, countLimit, c);
    }
    out.PutRowRGBA(0, y, w, result.data());
    rows.Rotate();
    rows.Load(2, y + 2);
  }
  CopyFrom(out);
}

void CPixMap::MedianFilter(int16_t size) {
  if (!HasPixels() || size < 1) return;
  if (size == 3 && MedianOfNineFast(*this)) return;
  if (MedianByHistogram(*this, size)) return;
  const int32_t n = size, half = n / 2, w = Width(), h = Height();
  CPixMap out(*this, true);
  // Window rows y - half .. y - half + n - 1, each read with the columns on either side.
  PaddedRows rows(*this, n, n);
  for (int32_t k = 0; k < n; ++k) rows.Load(k, k - half);
  struct Entry {
    uint16_t key;
    SColorRGBA colour;
  };
  std::vector<Entry> entries(static_cast<size_t>(n) * n);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  const auto middle = entries.begin() + static_cast<ptrdiff_t>(entries.size() / 2);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      size_t e = 0;
      for (int32_t j = 0; j < n; ++j) {
        const SColorRGBA* row = rows.Row(j) + x - half;
        for (int32_t k = 0; k < n; ++k) entries[e++] = Entry{ColorDarkness(row[k]), row[k]};
      }
      // Darkest first; among equal darkness any order will do.
      std::nth_element(entries.begin(), middle, entries.end(),
                       [](const Entry& a, const Entry& b) { return a.key > b.key; });
      result[static_cast<size_t>(x)] = middle->colour;
    }
    out.PutRowRGBA(0, y, w, result.data());
    rows.Rotate();
    rows.Load(n - 1, y + n - half);
  }
  CopyFrom(out);
}

void CPixMap::ChannelMedian(double radius) {
  if (!HasPixels()) return;
  const int32_t n =
      radius > 0 ? 2 * static_cast<int32_t>(std::ceil(radius)) + 1 : GaussianKernelSize2D(radius, radius);
  const int32_t w = Width(), h = Height();
  if (n < 1 || w < n || h < n) return;
  std::vector<SColorRGBA> all(static_cast<size_t>(w) * h);
  GetRectRGBA(0, 0, w, h, all.data());
  CPixMap out(*this, true);
  std::vector<uint8_t> values(static_cast<size_t>(n) * n);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  const auto pick = [&]() {
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    const uint8_t v = values[m], lo = values.front(), hi = values.back();
    if (v == lo) {
      const auto above = std::upper_bound(values.begin(), values.end(), v);
      return above != values.end() ? *above : values.back();
    }
    if (v == hi) {
      const auto below = std::lower_bound(values.begin(), values.end(), v);
      return below != values.begin() ? *(below - 1) : values.front();
    }
    return v;
  };
  for (int32_t y = 0; y < h; ++y) {
    const int32_t top = std::clamp(y - n / 2, 0, h - n);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t left = std::clamp(x - n / 2, 0, w - n);
      std::array<uint8_t, 4> channel{};
      for (int c = 0; c < 4; ++c) {
        size_t e = 0;
        for (int32_t j = 0; j < n; ++j)
          for (int32_t k = 0; k < n; ++k) {
            const SColorRGBA p = all[static_cast<size_t>(top + j) * w + left + k];
            values[e++] = c == 0 ? p.red : c == 1 ? p.green : c == 2 ? p.blue : p.alpha;
          }
        channel[static_cast<size_t>(c)] = pick();
      }
      result[static_cast<size_t>(x)] = SColorRGBA(channel[3], channel[0], channel[1], channel[2]);
    }
    out.PutRowRGBA(0, y, w, result.data());
  }
  CopyFrom(out);
}

void CPixMap::SpeckleFilter() {
  if (!HasPixels()) return;
  const int32_t w = Width(), h = Height(), stride = w + 2;
  const size_t planeSize = static_cast<size_t>(stride) * (h + 2);
  std::array<std::vector<uint8_t>, 4> planes;  // alpha, red, green, blue
  for (auto& p : planes) p.assign(planeSize, 0);
  std::vector<uint32_t> raw(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    GetRowRaw(0, y, w, raw.data(), 0);
    for (int32_t x = 0; x < w; ++x) {
      const SColorRGBA c = PixelToColor(raw[static_cast<size_t>(x)]);
      const size_t i = static_cast<size_t>(y + 1) * stride + x + 1;
      planes[0][i] = c.alpha;
      planes[1][i] = c.red;
      planes[2][i] = c.green;
      planes[3][i] = c.blue;
    }
  }
  for (auto& p : planes) SpeckleReducePlane(w, h, p.data());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y + 1) * stride + x + 1;
      raw[static_cast<size_t>(x)] =
          ColorToPixel(SColorRGBA(planes[0][i], planes[1][i], planes[2][i], planes[3][i]));
    }
    PutRowRaw(0, y, w, raw.data());
  }
}
