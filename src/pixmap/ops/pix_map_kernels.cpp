// Convolution with small square kernels of 16-bit weights: Sharpen, Soften, Find Edges and
// the Gaussian blur, through the multi-row buffers.
#include "pixmap/ops/pix_map_kernels.h"

#include "pixmap/core/multi_row_buffer.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/core/vector_limit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The search of both kernel sizes: weight(i, n) sums the weights of an n-wide kernel, edge(n)
// is its edge weight.
template <class Sum, class Edge>
int32_t SearchSize(double sigma, Sum&& sum, Edge&& edge) {
  if (sigma == 0 || !std::isfinite(sigma)) return 1;
  for (int32_t n = 5; n < 0x7fff; n += 2)
    if (static_cast<int64_t>(edge(n) / sum(n) * 255) == 0) return n - 2;
  return 0x7fff;
}

std::vector<int16_t> Kernel(int32_t size, int16_t centre, int16_t edge, int16_t corner) {
  std::vector<int16_t> k(static_cast<size_t>(size) * size, corner);
  if (size == 3) {
    k[1] = k[3] = k[5] = k[7] = edge;
  } else {
    std::fill(k.begin(), k.end(), edge);
  }
  k[k.size() / 2] = centre;
  return k;
}

}  // namespace

int32_t GaussianKernelSize2D(double radius, double sigma) {
  if (radius > 0) return 2 * static_cast<int32_t>(std::ceil(radius)) + 1;
  const double s2 = sigma * sigma;
  return SearchSize(
      sigma,
      [&](int32_t n) {
        double total = 0;
        for (int32_t i = -n / 2; i <= n / 2; ++i)
          for (int32_t j = -n / 2; j <= n / 2; ++j) total += std::exp(-(i * i + j * j) / s2);
        return total;
      },
      [&](int32_t n) { return std::exp(-(n / 2) * (n / 2) / s2); });
}

int32_t GaussianKernelSize1D(double radius, double sigma) {
  if (radius > 0) return 2 * static_cast<int32_t>(std::ceil(radius)) + 1;
  const double s2 = 2 * sigma * sigma;
  return SearchSize(
      sigma,
      [&](int32_t n) {
        double total = 0;
        for (int32_t i = -n / 2; i <= n / 2; ++i) total += std::exp(-(i * i) / s2);
        return total;
      },
      [&](int32_t n) { return std::exp(-(n / 2) * (n / 2) / s2); });
}

void LevelPropagationStep(int32_t dx, int32_t dy, bool raise, int32_t width, int32_t rows, uint8_t* level,
                          uint8_t* scratch) {
  const int32_t stride = width + 2;
  const ptrdiff_t d = static_cast<ptrdiff_t>(dy) * stride + dx;
  const auto inner = [&](auto&& f) {
    for (int32_t y = 1; y <= rows; ++y) {
      const ptrdiff_t row = static_cast<ptrdiff_t>(y) * stride;
      for (int32_t x = 1; x <= width; ++x) f(row + x);
    }
  };
  // Comparisons with a neighbour plus one are made in int: a byte 255 + 1 wrapping to 0
  // would wear every plateau of 255 down (opaque alpha turning translucent).
  if (raise) {
    inner([&](ptrdiff_t i) {
      scratch[i] = level[i] < level[i + d] ? static_cast<uint8_t>(level[i] + 1) : level[i];
    });
    inner([&](ptrdiff_t i) {
      const int v = scratch[i];
      level[i] = static_cast<uint8_t>(v < scratch[i - d] + 1 && v < scratch[i + d] ? v + 1 : v);
    });
  } else {
    inner([&](ptrdiff_t i) {
      scratch[i] = level[i + d] + 1 < level[i] ? static_cast<uint8_t>(level[i] - 1) : level[i];
    });
    inner([&](ptrdiff_t i) {
      const int v = scratch[i];
      level[i] = static_cast<uint8_t>(scratch[i - d] + 1 < v && scratch[i + d] < v ? v - 1 : v);
    });
  }
}

namespace {

// Convolves the content of the source grown by size / 2 + 1 through a window of `size` rows
// that starts size / 2 above and left of it, writing each row into dest with put(x, y, n, row).
template <class Window, class Value, class Put>
int32_t ConvolveContent(const CPixMap& source, const CPixMap& dest, const int16_t* kernel, int32_t offset,
                        int32_t size, Put&& put) {
  plat::Rect r;
  if (size < 1 || !source.GetContentBounds(r, true)) return 0;
  const int32_t half = size / 2;
  r.Inflate(half + 1, half + 1);
  // Outside the image nothing is written: rows there need no convolving.
  const plat::Rect& b = source.GetBounds();
  r = plat::Intersect(r, b);
  const int32_t w = r.Width();
  Window window(source, r.left - b.left - half, r.top - b.top - half, w + size, size);
  std::vector<Value> out(static_cast<size_t>(w));
  const plat::Rect& d = dest.GetBounds();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    window.ConvolveRow(out.data(), kernel, offset);
    put(r.left - d.left, y - d.top, w, out.data());
    window.Advance();
  }
  return 1;
}

}  // namespace

namespace {

// Whether row r of the kernel weighs as row n - 1 - r does: the two rows' samples can then be
// added before they are weighed.
bool VerticallySymmetric(const int16_t* kernel, int32_t n) {
  for (int32_t r = 0; r < n / 2; ++r)
    if (!std::equal(kernel + static_cast<ptrdiff_t>(r) * n, kernel + static_cast<ptrdiff_t>(r + 1) * n,
                    kernel + static_cast<ptrdiff_t>(n - 1 - r) * n))
      return false;
  return true;
}

// The weights of `rows` rows of an n-wide kernel grouped by value, so that each value
// multiplies once the sum of the samples under its taps; a group sums at most `most` samples,
// so that the sums stay within 16 bits.
struct SKernelGroups {
  struct Tap {
    int32_t row, column;
  };
  std::vector<int32_t> weights;  // one per group
  std::vector<int32_t> ends;     // end of each group's taps
  std::vector<Tap> taps;
  SKernelGroups(const int16_t* kernel, int32_t rows, int32_t n, int32_t most) {
    const int32_t size = rows * n;
    std::vector<int16_t> values(kernel, kernel + size);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (const int16_t v : values) {
      if (v == 0) continue;
      int32_t inGroup = 0;
      for (int32_t k = 0; k < size; ++k) {
        if (kernel[k] != v) continue;
        if (inGroup == most) {
          weights.push_back(v);
          ends.push_back(static_cast<int32_t>(taps.size()));
          inGroup = 0;
        }
        taps.push_back(Tap{k / n, k % n});
        ++inGroup;
      }
      weights.push_back(v);
      ends.push_back(static_cast<int32_t>(taps.size()));
    }
    // Two groups' weights to a 32-bit word, as 16-bit multiply-adds of pairs of sums take them.
    for (size_t g = 0; g < weights.size(); g += 2) {
      const auto low = static_cast<uint16_t>(weights[g]);
      const auto high = static_cast<uint16_t>(g + 1 < weights.size() ? weights[g + 1] : 0);
      pairWeights.push_back(static_cast<int32_t>(uint32_t{high} << 16 | low));
    }
  }
  std::vector<int32_t> pairWeights;
};

// Where each tap of the groups reads for a row's first pixel (kept in `at`), with the groups'
// ends and paired weights.
struct STaps {
  const int16_t* const* at;
  const int32_t* ends;
  const int32_t* pairs;
  size_t count;
};

STaps FindTaps(const int16_t* const* rows, const SKernelGroups& groups, std::vector<const int16_t*>& at) {
  at.resize(groups.taps.size());
  for (size_t t = 0; t < at.size(); ++t) at[t] = rows[groups.taps[t].row] + groups.taps[t].column;
  return STaps{at.data(), groups.ends.data(), groups.pairWeights.data(), groups.weights.size()};
}

// Pixels a vector's windows are classified by.
constexpr int32_t kVectorLanes = 16;
// Room after each plane row for the last vector of a row to read, in the widest vectors.
constexpr int32_t kRowRoom = 2 * kVectorLanes;

// What the windows of a vector of pixels hold: no coloured position, only coloured ones, or
// both.
enum class EBlock : uint8_t { kClear, kColoured, kMixed };

// out[i] = sum of weight x sample over the kernel's taps for window column i, in vectors of
// 16 pixels: each group's samples summed in 16 bits, then multiplied in 32. Vectors whose
// windows hold no coloured position sum to 0 in every plane; in the coloured plane, windows
// wholly coloured sum to the kernel's weight.
[[gnu::target_clones("avx2", "default")]] void ConvolvePlaneRowPortable(const int16_t* const* rows,
                                                                const SKernelGroups& groups, int32_t w,
                                                                const EBlock* blocks, bool colouredPlane,
                                                                int32_t kernelWeight, int32_t* out,
                                                                std::vector<const int16_t*>& at) {
  using V16 = int16_t __attribute__((vector_size(32)));
  using H16 = int16_t __attribute__((vector_size(16)));
  using V32 = int32_t __attribute__((vector_size(32)));
  const STaps taps = FindTaps(rows, groups, at);
  const int16_t* const* tap = taps.at;
  const size_t count = taps.count;
  for (int32_t i0 = 0; i0 < w; i0 += kVectorLanes) {
    const EBlock block = blocks[i0 / kVectorLanes];
    if (block == EBlock::kClear || (colouredPlane && block == EBlock::kColoured)) {
      const int32_t value = block == EBlock::kClear ? 0 : kernelWeight;
      for (int32_t i = i0; i < std::min(w, i0 + kVectorLanes); ++i) out[i] = value;
      continue;
    }
    V32 lo = {}, hi = {};
    int32_t t = 0;
    for (size_t g = 0; g < count; ++g) {
      V16 sum = {};
      for (const int32_t end = groups.ends[g]; t < end; ++t) {
        V16 v;
        std::memcpy(&v, tap[t] + i0, sizeof v);
        sum += v;
      }
      H16 a, b;
      std::memcpy(&a, &sum, sizeof a);
      std::memcpy(&b, reinterpret_cast<const char*>(&sum) + sizeof a, sizeof b);
      const int32_t weight = groups.weights[g];
      lo += __builtin_convertvector(a, V32) * weight;
      hi += __builtin_convertvector(b, V32) * weight;
    }
    if (w - i0 >= kVectorLanes) {
      std::memcpy(out + i0, &lo, sizeof lo);
      std::memcpy(out + i0 + 8, &hi, sizeof hi);
    } else {
      int32_t lanes[kVectorLanes];
      std::memcpy(lanes, &lo, sizeof lo);
      std::memcpy(lanes + 8, &hi, sizeof hi);
      for (int32_t i = i0; i < w; ++i) out[i] = lanes[i - i0];
    }
  }
}

#if defined(__x86_64__)
// ConvolvePlaneRowPortable with the sums of two groups weighed by one 16-bit multiply-add:
// group sums and weights fit in 16 bits, and the 32-bit accumulators wrap to the same sums.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GroupSum(const int16_t* const* tap, int32_t& t, int32_t end,
                                                                   int32_t i0) {
  __m256i sum = _mm256_setzero_si256();
  for (; t < end; ++t) sum = _mm256_add_epi16(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tap[t] + i0)));
  return sum;
}

[[gnu::target("avx2")]] void ConvolvePlaneRowAvx2(const int16_t* const* rows, const SKernelGroups& groups, int32_t w,
                                                  const EBlock* blocks, bool colouredPlane, int32_t kernelWeight,
                                                  int32_t* out, std::vector<const int16_t*>& at) {
  const STaps taps = FindTaps(rows, groups, at);
  const int16_t* const* tap = taps.at;
  const int32_t* ends = taps.ends;
  const int32_t* pairs = taps.pairs;
  const size_t count = taps.count;
  for (int32_t i0 = 0; i0 < w; i0 += kVectorLanes) {
    const EBlock block = blocks[i0 / kVectorLanes];
    if (block == EBlock::kClear || (colouredPlane && block == EBlock::kColoured)) {
      const int32_t value = block == EBlock::kClear ? 0 : kernelWeight;
      for (int32_t i = i0; i < std::min(w, i0 + kVectorLanes); ++i) out[i] = value;
      continue;
    }
    // Pixels 0-3 and 8-11 in lo, 4-7 and 12-15 in hi, as the 16-bit unpacks interleave.
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    int32_t t = 0;
    for (size_t g = 0; g < count; g += 2) {
      const __m256i a = GroupSum(tap, t, ends[g], i0);
      const __m256i b = g + 1 < count ? GroupSum(tap, t, ends[g + 1], i0) : _mm256_setzero_si256();
      const __m256i weight = _mm256_set1_epi32(pairs[g / 2]);
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weight));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weight));
    }
    const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20), second = _mm256_permute2x128_si256(lo, hi, 0x31);
    if (w - i0 >= kVectorLanes) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i0), first);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i0 + 8), second);
    } else {
      int32_t lanes[kVectorLanes];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), first);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8), second);
      for (int32_t i = i0; i < w; ++i) out[i] = lanes[i - i0];
    }
  }
}

// Sums of 32 pixels into out + i0, up to w, from the halves the 16-bit unpacks interleave
// within 128-bit lanes.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void StoreInterleaved512(int32_t* out, int32_t i0,
                                                                                       int32_t w, __m512i lo,
                                                                                       __m512i hi) {
  const __m512i first = _mm512_permutex2var_epi64(lo, _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), hi);
  const __m512i second = _mm512_permutex2var_epi64(lo, _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), hi);
  if (w - i0 >= 2 * kVectorLanes) {
    _mm512_storeu_si512(out + i0, first);
    _mm512_storeu_si512(out + i0 + kVectorLanes, second);
  } else {
    int32_t lanes[2 * kVectorLanes];
    _mm512_storeu_si512(lanes, first);
    _mm512_storeu_si512(lanes + kVectorLanes, second);
    for (int32_t i = i0; i < w; ++i) out[i] = lanes[i - i0];
  }
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i GroupSum512(const int16_t* const* tap,
                                                                                   int32_t& t, int32_t end,
                                                                                   int32_t i0) {
  __m512i sum = _mm512_setzero_si512();
  for (; t < end; ++t) sum = _mm512_add_epi16(sum, _mm512_loadu_si512(tap[t] + i0));
  return sum;
}

// ConvolvePlaneRowAvx2 over two classified vectors at a time.
[[gnu::target("avx512f,avx512bw")]] void ConvolvePlaneRowAvx512(const int16_t* const* rows, const SKernelGroups& groups,
                                                               int32_t w, const EBlock* blocks, bool colouredPlane,
                                                               int32_t kernelWeight, int32_t* out,
                                                               std::vector<const int16_t*>& at) {
  const STaps taps = FindTaps(rows, groups, at);
  const int16_t* const* tap = taps.at;
  const int32_t* ends = taps.ends;
  const int32_t* pairs = taps.pairs;
  const size_t count = taps.count;
  const int32_t blockCount = (w + kVectorLanes - 1) / kVectorLanes;
  const auto skipped = [&](int32_t k) {
    return k >= blockCount || blocks[k] == EBlock::kClear || (colouredPlane && blocks[k] == EBlock::kColoured);
  };
  for (int32_t i0 = 0; i0 < w; i0 += 2 * kVectorLanes) {
    const int32_t k0 = i0 / kVectorLanes;
    if (!skipped(k0) || !skipped(k0 + 1)) {
      __m512i lo = _mm512_setzero_si512(), hi = _mm512_setzero_si512();
      int32_t t = 0;
      for (size_t g = 0; g < count; g += 2) {
        const __m512i a = GroupSum512(tap, t, ends[g], i0);
        const __m512i b = g + 1 < count ? GroupSum512(tap, t, ends[g + 1], i0) : _mm512_setzero_si512();
        const __m512i weight = _mm512_set1_epi32(pairs[g / 2]);
        lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), weight));
        hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), weight));
      }
      StoreInterleaved512(out, i0, w, lo, hi);
    }
    for (int32_t k = k0; k < std::min(k0 + 2, blockCount); ++k) {
      if (!skipped(k)) continue;
      const int32_t value = blocks[k] == EBlock::kClear ? 0 : kernelWeight;
      for (int32_t i = k * kVectorLanes; i < std::min(w, (k + 1) * kVectorLanes); ++i) out[i] = value;
    }
  }
}

// ConvolvePlaneRowAvx512 over the coloured plane and the plane `distance` samples after it,
// into out0 and out1, each tap's address found once for both.
[[gnu::target("avx512f,avx512bw")]] void ConvolveTwoPlanesRowAvx512(const int16_t* const* rows, ptrdiff_t distance,
                                                                   const SKernelGroups& groups, int32_t w,
                                                                   const EBlock* blocks, int32_t kernelWeight,
                                                                   int32_t* out0, int32_t* out1,
                                                                   std::vector<const int16_t*>& at) {
  const STaps taps = FindTaps(rows, groups, at);
  const int16_t* const* tap = taps.at;
  const int32_t* ends = taps.ends;
  const int32_t* pairs = taps.pairs;
  const size_t count = taps.count;
  const int32_t blockCount = (w + kVectorLanes - 1) / kVectorLanes;
  for (int32_t i0 = 0; i0 < w; i0 += 2 * kVectorLanes) {
    const int32_t k0 = i0 / kVectorLanes;
    const auto clear = [&](int32_t k) { return k >= blockCount || blocks[k] == EBlock::kClear; };
    if (!clear(k0) || !clear(k0 + 1)) {
      __m512i lo0 = _mm512_setzero_si512(), hi0 = lo0, lo1 = lo0, hi1 = lo0;
      int32_t t = 0;
      for (size_t g = 0; g < count; g += 2) {
        __m512i a0 = _mm512_setzero_si512(), a1 = a0, b0 = a0, b1 = a0;
        for (const int32_t end = ends[g]; t < end; ++t) {
          a0 = _mm512_add_epi16(a0, _mm512_loadu_si512(tap[t] + i0));
          a1 = _mm512_add_epi16(a1, _mm512_loadu_si512(tap[t] + distance + i0));
        }
        if (g + 1 < count)
          for (const int32_t end = ends[g + 1]; t < end; ++t) {
            b0 = _mm512_add_epi16(b0, _mm512_loadu_si512(tap[t] + i0));
            b1 = _mm512_add_epi16(b1, _mm512_loadu_si512(tap[t] + distance + i0));
          }
        const __m512i weight = _mm512_set1_epi32(pairs[g / 2]);
        lo0 = _mm512_add_epi32(lo0, _mm512_madd_epi16(_mm512_unpacklo_epi16(a0, b0), weight));
        hi0 = _mm512_add_epi32(hi0, _mm512_madd_epi16(_mm512_unpackhi_epi16(a0, b0), weight));
        lo1 = _mm512_add_epi32(lo1, _mm512_madd_epi16(_mm512_unpacklo_epi16(a1, b1), weight));
        hi1 = _mm512_add_epi32(hi1, _mm512_madd_epi16(_mm512_unpackhi_epi16(a1, b1), weight));
      }
      StoreInterleaved512(out0, i0, w, lo0, hi0);
      StoreInterleaved512(out1, i0, w, lo1, hi1);
    }
    // Skipped vectors, and coloured ones in the coloured plane, hold what the sums give.
    for (int32_t k = k0; k < std::min(k0 + 2, blockCount); ++k) {
      if (blocks[k] == EBlock::kMixed) continue;
      const bool none = blocks[k] == EBlock::kClear;
      for (int32_t i = k * kVectorLanes; i < std::min(w, (k + 1) * kVectorLanes); ++i) {
        out0[i] = none ? 0 : kernelWeight;
        if (none) out1[i] = 0;
      }
    }
  }
}

#endif

void ConvolvePlaneRow(const int16_t* const* rows, const SKernelGroups& groups, int32_t w, const EBlock* blocks,
                      bool colouredPlane, int32_t kernelWeight, int32_t* out, std::vector<const int16_t*>& at) {
#if defined(__x86_64__)
  if (UseVectors512()) return ConvolvePlaneRowAvx512(rows, groups, w, blocks, colouredPlane, kernelWeight, out, at);
  if (UseVectors256()) return ConvolvePlaneRowAvx2(rows, groups, w, blocks, colouredPlane, kernelWeight, out, at);
#endif
  ConvolvePlaneRowPortable(rows, groups, w, blocks, colouredPlane, kernelWeight, out, at);
}

// A divided channel as the separated-plane window gives it: no division by 0 or 1, truncated
// toward zero, clamped to a byte. Sums stay below 2^31, so the quotient in doubles truncates
// to the integer quotient.
inline uint8_t Channel(int64_t sum, int64_t divisor) {
  if (divisor != 0 && divisor != 1)
    sum = static_cast<int64_t>(static_cast<double>(sum) / static_cast<double>(divisor));
  return static_cast<uint8_t>(std::clamp<int64_t>(sum, 0, 255));
}

// Channel (scale x sums[i], divisors[i] + add) for a run of pixels (divisors null: add alone),
// the quotient taken in F: exact when sums and divisors are whole numbers F holds exactly.
template <class F>
[[gnu::always_inline]] inline void DivideRowIn(const int32_t* __restrict sums, int32_t scale,
                                               const int32_t* __restrict divisors, int32_t add, int32_t count,
                                               uint8_t* __restrict out) {
  for (int32_t i = 0; i < count; ++i) {
    // Dividing by 1 is the same as not dividing.
    int32_t d = (divisors != nullptr ? divisors[i] : 0) + add;
    d = d == 0 || d == 1 ? 1 : d;
    const F q = static_cast<F>(sums[i] * scale) / static_cast<F>(d);
    const F clamped = q < F{0} ? F{0} : q > F{255} ? F{255} : q;
    out[i] = static_cast<uint8_t>(static_cast<int32_t>(clamped));
  }
}

[[gnu::target_clones("avx2", "default")]] void DivideRowDouble(const int32_t* sums, int32_t scale,
                                                               const int32_t* divisors, int32_t add, int32_t count,
                                                               uint8_t* out) {
  DivideRowIn<double>(sums, scale, divisors, add, count, out);
}

[[gnu::target_clones("avx2", "default")]] void DivideRowFloatNarrow(const int32_t* sums, int32_t scale,
                                                                    const int32_t* divisors, int32_t add,
                                                                    int32_t count, uint8_t* out) {
  DivideRowIn<float>(sums, scale, divisors, add, count, out);
}

#if defined(__x86_64__)
// DivideRowIn<float> 16 pixels at a time; an unsigned maximum with 1 turns only 0 into 1.
[[gnu::target("avx512f")]] void DivideRowFloatAvx512(const int32_t* sums, int32_t scale, const int32_t* divisors,
                                                     int32_t add, int32_t count, uint8_t* out) {
  const __m512i scales = _mm512_set1_epi32(scale), adds = _mm512_set1_epi32(add), one = _mm512_set1_epi32(1);
  const __m512 zero = _mm512_setzero_ps(), top = _mm512_set1_ps(255);
  const __mmask16 all = 0xffff;
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i sum = _mm512_mullo_epi32(_mm512_loadu_si512(sums + i), scales);
    __m512i d = adds;
    if (divisors != nullptr) d = _mm512_add_epi32(d, _mm512_loadu_si512(divisors + i));
    // Zero-masked forms over every lane: the plain ones start from undefined vectors, which
    // this compiler's headers warn about.
    d = _mm512_maskz_max_epu32(all, d, one);
    __m512 q = _mm512_maskz_div_ps(all, _mm512_maskz_cvtepi32_ps(all, sum), _mm512_maskz_cvtepi32_ps(all, d));
    q = _mm512_maskz_min_ps(all, _mm512_maskz_max_ps(all, q, zero), top);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm512_maskz_cvtepi32_epi8(all, _mm512_maskz_cvttps_epi32(all, q)));
  }
  DivideRowIn<float>(sums + i, scale, divisors != nullptr ? divisors + i : nullptr, add, count - i, out + i);
}
#endif

void DivideRowFloat(const int32_t* sums, int32_t scale, const int32_t* divisors, int32_t add, int32_t count,
                    uint8_t* out) {
#if defined(__x86_64__)
  if (UseVectors512()) return DivideRowFloatAvx512(sums, scale, divisors, add, count, out);
#endif
  DivideRowFloatNarrow(sums, scale, divisors, add, count, out);
}

[[gnu::target_clones("avx2", "default")]] void AddRowsNarrow(const int16_t* __restrict a, const int16_t* __restrict b,
                                                             size_t count, int16_t* __restrict sum) {
  for (size_t i = 0; i < count; ++i) sum[i] = static_cast<int16_t>(a[i] + b[i]);
}

#if defined(__x86_64__)
[[gnu::target("avx512f,avx512bw")]] void AddRowsAvx512(const int16_t* a, const int16_t* b, size_t count, int16_t* sum) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32)
    _mm512_storeu_si512(sum + i, _mm512_add_epi16(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i)));
  AddRowsNarrow(a + i, b + i, count - i, sum + i);
}
#endif

void AddRows(const int16_t* a, const int16_t* b, size_t count, int16_t* sum) {
#if defined(__x86_64__)
  if (UseVectors512()) return AddRowsAvx512(a, b, count, sum);
#endif
  AddRowsNarrow(a, b, count, sum);
}

void LookUpGreyIndexesNarrow(const uint8_t* alpha, const uint8_t* grey, int32_t w, const uint8_t* table,
                             uint8_t* out) {
  for (int32_t i = 0; i < w; ++i) out[i] = table[static_cast<size_t>(alpha[i]) << 8 | grey[i]];
}

#if defined(__x86_64__)
// The table gathered as 32-bit words at byte offsets, their low bytes kept.
[[gnu::target("avx512f")]] void LookUpGreyIndexesAvx512(const uint8_t* alpha, const uint8_t* grey, int32_t w,
                                                        const uint8_t* table, uint8_t* out) {
  const __mmask16 all = 0xffff;
  int32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    // Zero-masked forms, as in DivideRowFloatAvx512.
    const __m512i a = _mm512_maskz_cvtepu8_epi32(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i)));
    const __m512i g = _mm512_maskz_cvtepu8_epi32(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + i)));
    const __m512i at = _mm512_or_si512(_mm512_maskz_slli_epi32(all, a, 8), g);
    const __m512i words = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, at, table, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_maskz_cvtepi32_epi8(all, words));
  }
  LookUpGreyIndexesNarrow(alpha + i, grey + i, w - i, table, out + i);
}
#endif

// out[i] = table[alpha[i] x 256 + grey[i]]; the table has 3 bytes of room after its end.
void LookUpGreyIndexes(const uint8_t* alpha, const uint8_t* grey, int32_t w, const uint8_t* table, uint8_t* out) {
#if defined(__x86_64__)
  if (UseVectors512()) return LookUpGreyIndexesAvx512(alpha, grey, w, table, out);
#endif
  LookUpGreyIndexesNarrow(alpha, grey, w, table, out);
}

// The convolution of ApplyKernel through planes of 16-bit samples that vectors sum, for
// kernels whose sums fit in 32 bits; false (nothing done) for others. The same sums as
// CPixMapMultiRowSeparatedBuffer::ConvolveRow: colours over the positions whose alpha is not
// 0, alpha over every position inside the image.
class CPlaneConvolution {
public:
  CPlaneConvolution(const CPixMap& source, const int16_t* kernel, int32_t offset, int32_t n)
      : source(source),
        n(n),
        offset(offset),
        folded(VerticallySymmetric(kernel, n)),
        // Samples are at most 255, folded pairs 510.
        groups(kernel, folded ? (n + 1) / 2 : n, n, folded ? 64 : 128) {
    int64_t magnitude = 0;
    for (int32_t k = 0; k < n * n; ++k) magnitude += std::abs(int32_t{kernel[k]});
    fits = magnitude * 255 <= INT32_MAX && magnitude + std::abs(int64_t{offset}) <= INT32_MAX;
    // A quotient off by less than 1 / divisor truncates right: floats hold sums below 2^24.
    if (magnitude * 255 < (int64_t{1} << 24) && magnitude + std::abs(int64_t{offset}) < (int64_t{1} << 24))
      divide = DivideRowFloat;
    // Sums of the weights over any rectangle of the kernel, for windows partly outside.
    prefix.assign(static_cast<size_t>(n + 1) * (n + 1), 0);
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < n; ++c)
        Prefix(r + 1, c + 1) = kernel[static_cast<size_t>(r) * n + c] + Prefix(r, c + 1) + Prefix(r + 1, c) -
                               Prefix(r, c);
    // Indexed images whose colours are all grey need one colour plane; with alpha only 0 or
    // 255 the alpha sum follows from the coloured weight.
    const int depth = source.GetDepth();
    grey = solid = depth <= 8 && !source.directValues;
    if (grey) {
      CPixMap values(plat::Rect{0, 0, 256, 1}, depth, source.GetPalette());
      const int32_t count = 1 << depth;
      for (int32_t v = 0; v < count; ++v) values.SetPixel(v, 0, static_cast<uint32_t>(v));
      std::vector<SColorRGBA> colours(static_cast<size_t>(count));
      values.GetRowRGBA(0, 0, count, colours.data());
      std::copy(colours.begin(), colours.end(), indexColours.begin());
      for (const SColorRGBA c : colours) {
        grey = grey && c.red == c.green && c.green == c.blue;
        solid = solid && (c.alpha == 0 || c.alpha == 255);
      }
      solid = solid && grey;
      darknessIndexes = solid && depth == 8 && indexColours[0].alpha == 0;
      for (int32_t v = 1; v < 256 && darknessIndexes; ++v)
        darknessIndexes = indexColours[static_cast<size_t>(v)].alpha == 255 &&
                          indexColours[static_cast<size_t>(v)].red == 255 - v;
    }
  }

  bool Fits() const { return fits; }

  // Convolves the rectangle of the source (its content grown, inside its bounds) into dest.
  void Run(const plat::Rect& r, CPixMap& dest) {
    const int32_t half = n / 2, w = r.Width(), width = w + n;
    const plat::Rect& b = source.GetBounds();
    x0 = r.left - b.left - half;
    planeCount = grey ? (solid ? 2 : 3) : 5;
    const size_t stride = static_cast<size_t>(width + kRowRoom);
    planes.assign(static_cast<size_t>(planeCount) * n * stride, 0);
    reading.resize(static_cast<size_t>(width));
    countStride = static_cast<size_t>(width + 1);
    counts.assign(countStride * n, 0);
    countsRead.assign(static_cast<size_t>(n), false);
    planeStride = stride;
    skipsPay = true;
    rowsUnclassified = 0;
    sums.assign(static_cast<size_t>(planeCount) * w, 0);
    channels.assign(static_cast<size_t>(4) * w, 0);
    // Grey results into an 8-bit palette image of the same bounds go through a table of what
    // its colour rows would make of each alpha and grey.
    greyIndex.clear();
    if (grey && dest.GetDepth() == 8 && !dest.directValues && dest.GetPalette() && dest.GetBounds() == b) {
      greyIndex.resize(65536 + 3);  // the last entry read as a 32-bit word
      CPixMap scratch(plat::Rect{0, 0, 256, 1}, 8, dest.GetPalette());
      std::vector<SColorRGBA> colours(256);
      for (int32_t a = 0; a < 256; ++a) {
        for (int32_t v = 0; v < 256; ++v)
          colours[static_cast<size_t>(v)] = SColorRGBA(static_cast<uint8_t>(a), static_cast<uint8_t>(v),
                                                       static_cast<uint8_t>(v), static_cast<uint8_t>(v));
        scratch.PutRowRGBA(0, 0, 256, colours.data());
        std::memcpy(greyIndex.data() + static_cast<size_t>(a) * 256, scratch.RowAddress(0), 256);
      }
    }
    std::vector<SColorRGBA> out(static_cast<size_t>(w));
    std::vector<const int16_t*> rows(static_cast<size_t>(n));
    // Window columns inside the image.
    const int32_t c0 = std::clamp(-x0, 0, width), c1 = std::clamp(source.Width() - x0, c0, width);
    insideFirst = c0;
    insideLast = c1;
    const int32_t top = r.top - b.top - half;
    for (int32_t k = 0; k < n - 1; ++k) ReadRow(top + k, k, stride, width);
    const plat::Rect& d = dest.GetBounds();
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const int32_t first = y - b.top - half;  // image row of the window's top row
      ReadRow(first + n - 1, (first + n - 1 - top) % n, stride, width);
      const int32_t r0 = std::clamp(-first, 0, n), r1 = std::clamp(source.Height() - first, r0, n);
      ClassifyBlocks(first, top, w);
      // Planes are n rows apart, folded rows too: two planes can share their taps' addresses.
      const ptrdiff_t planeDistance = static_cast<ptrdiff_t>(n) * static_cast<ptrdiff_t>(stride);
      for (int32_t p = 0; p < planeCount; ++p) {
        for (int32_t k = 0; k < n; ++k)
          rows[static_cast<size_t>(k)] = Plane(p, (first + k - top) % n, stride);
        if (folded) Fold(rows, p, stride);
#if defined(__x86_64__)
        if (planeCount == 2 && UseVectors512()) {
          if (p == 0) continue;
          for (int32_t k = 0; k < n; ++k) rows[static_cast<size_t>(k)] -= planeDistance;
          ConvolveTwoPlanesRowAvx512(rows.data(), planeDistance, groups, w, blocks.data(),
                                     static_cast<int32_t>(Prefix(n, n)), sums.data(), sums.data() + w, tapStarts);
          continue;
        }
#endif
        ConvolvePlaneRow(rows.data(), groups, w, blocks.data(), p == 0, static_cast<int32_t>(Prefix(n, n)),
                         sums.data() + static_cast<size_t>(p) * w, tapStarts);
      }
      const int32_t* coloured = sums.data();
      const int32_t* alpha = solid ? coloured : sums.data() + static_cast<size_t>(grey ? 2 : 4) * w;
      const int32_t alphaScale = solid ? 255 : 1;
      // Windows wholly inside the image divide alpha by the whole kernel's weight.
      const int32_t inFirst = r0 == 0 && r1 == n ? std::clamp(c0, 0, w) : w;
      const int32_t inLast = std::max(inFirst, std::min(w, c1 - n + 1));
      for (int32_t p = 1; p < (grey ? 2 : 4); ++p)
        divide(sums.data() + static_cast<size_t>(p) * w, 1, coloured, offset, w,
                  channels.data() + static_cast<size_t>(p) * w);
      divide(alpha + inFirst, alphaScale, nullptr, static_cast<int32_t>(Prefix(n, n)), inLast - inFirst,
                channels.data() + inFirst);
      for (int32_t i = 0; i < w; ++i) {
        if (i == inFirst) i = inLast;
        if (i >= w) break;
        const int32_t a0 = std::max(c0 - i, 0), b0 = std::min(c1 - i, n);
        const int64_t all = Prefix(r1, b0) - Prefix(r0, b0) - Prefix(r1, a0) + Prefix(r0, a0);
        channels[static_cast<size_t>(i)] = Channel(int64_t{alphaScale} * alpha[i], all);
      }
      const uint8_t* qa = channels.data();
      const uint8_t* qr = qa + w;
      if (grey && !greyIndex.empty()) {
        LookUpGreyIndexes(qa, qr, w, greyIndex.data(), dest.RowAddress(y) + (r.left - d.left));
        continue;
      }
      const uint8_t* qg = grey ? qr : qa + static_cast<size_t>(2) * w;
      const uint8_t* qb = grey ? qr : qa + static_cast<size_t>(3) * w;
      for (int32_t i = 0; i < w; ++i) out[static_cast<size_t>(i)] = SColorRGBA(qa[i], qr[i], qg[i], qb[i]);
      dest.PutRowRGBA(r.left - d.left, y - d.top, w, out.data());
    }
  }

private:
  // Rows k and n - 1 - k of the window added into the fold's row k, which takes the place of
  // row k among the rows; the middle row of an odd kernel stays as it is.
  void Fold(std::vector<const int16_t*>& rows, int32_t plane, size_t stride) {
    foldRows.resize(static_cast<size_t>(planeCount) * n * stride);
    for (int32_t k = 0; k < n / 2; ++k) {
      int16_t* sum = foldRows.data() + (static_cast<size_t>(plane) * n + k) * stride;
      const int16_t* a = rows[static_cast<size_t>(k)];
      const int16_t* b = rows[static_cast<size_t>(n - 1 - k)];
      AddRows(a, b, stride, sum);
      rows[static_cast<size_t>(k)] = sum;
    }
  }
  // Counts the coloured positions under each vector's windows from the rows' running counts.
  // Where few vectors can be skipped (grainy paper), the counting costs more than it saves:
  // rows then take every vector as mixed, which sums the same, and count again now and then.
  void ClassifyBlocks(int32_t first, int32_t top, int32_t w) {
    blocks.resize(static_cast<size_t>((w + kVectorLanes - 1) / kVectorLanes));
    if (!skipsPay && ++rowsUnclassified < kClassifyingProbe) {
      std::fill(blocks.begin(), blocks.end(), EBlock::kMixed);
      return;
    }
    rowsUnclassified = 0;
    countRows.resize(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) {
      const int32_t slot = (first + r - top) % n;
      if (!countsRead[static_cast<size_t>(slot)]) CountRow(slot);
      countRows[static_cast<size_t>(r)] = Counts(slot);
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
      const int32_t from = static_cast<int32_t>(k) * kVectorLanes;
      const int32_t to = std::min(w, from + kVectorLanes) + n - 1;
      int64_t coloured = 0;
      for (const int32_t* count : countRows) coloured += count[to] - count[from];
      const int64_t all = int64_t{to - from} * n;
      blocks[k] = coloured == 0 ? EBlock::kClear : coloured == all ? EBlock::kColoured : EBlock::kMixed;
    }
    const auto mixed = static_cast<size_t>(std::count(blocks.begin(), blocks.end(), EBlock::kMixed));
    skipsPay = (blocks.size() - mixed) * 8 >= blocks.size();
  }
  void CountRow(int32_t slot) {
    const int16_t* m = Plane(0, slot, planeStride);
    int32_t* count = Counts(slot);
    count[0] = 0;
    for (size_t i = 0; i + 1 < countStride; ++i) count[i + 1] = count[i] + m[i];
    countsRead[static_cast<size_t>(slot)] = true;
  }
  int32_t* Counts(int32_t slot) { return counts.data() + static_cast<size_t>(slot) * countStride; }
  int64_t& Prefix(int32_t r, int32_t c) { return prefix[static_cast<size_t>(r) * (n + 1) + c]; }
  int16_t* Plane(int32_t p, int32_t slot, size_t stride) {
    return planes.data() + (static_cast<size_t>(p) * n + slot) * stride;
  }
  // Image row y into the planes' slot, with the running count of its coloured positions.
  void ReadRow(int32_t y, int32_t slot, size_t stride, int32_t width) {
    ReadPlanes(y, slot, stride, width);
    countsRead[static_cast<size_t>(slot)] = false;
  }
  // Image row y (outside: empty white, which takes no part) into the planes' slot.
  void ReadPlanes(int32_t y, int32_t slot, size_t stride, int32_t width) {
    if (solid && source.GetDepth() == 8) {
      // Index bytes through the colours they read as; outside the image nothing takes part.
      int16_t* m = Plane(0, slot, stride);
      int16_t* grey = Plane(1, slot, stride);
      std::fill(m, m + width, int16_t{0});
      std::fill(grey, grey + width, int16_t{0});
      if (y < 0 || y >= source.Height() || insideLast <= insideFirst) return;
      const uint8_t* row = source.RowAddress(source.GetBounds().top + y) + (x0 + insideFirst);
      if (darknessIndexes) {
        // Index 0 empty, index i the grey 255 - i: no table to look through.
        for (int32_t i = insideFirst; i < insideLast; ++i) {
          const int16_t v = row[i - insideFirst];
          m[i] = v != 0;
          grey[i] = static_cast<int16_t>(v != 0 ? 255 - v : 0);
        }
        return;
      }
      for (int32_t i = insideFirst; i < insideLast; ++i) {
        const SColorRGBA c = indexColours[row[i - insideFirst]];
        m[i] = c.alpha != 0;
        grey[i] = c.alpha != 0 ? c.red : 0;
      }
      return;
    }
    source.GetRowRGBA(x0, y, width, reading.data());
    int16_t* m = Plane(0, slot, stride);
    int16_t* red = Plane(1, slot, stride);
    for (int32_t i = 0; i < width; ++i) {
      const SColorRGBA c = reading[static_cast<size_t>(i)];
      m[i] = c.alpha != 0;
      red[i] = c.alpha != 0 ? c.red : 0;
    }
    if (!grey) {
      int16_t* green = Plane(2, slot, stride);
      int16_t* blue = Plane(3, slot, stride);
      for (int32_t i = 0; i < width; ++i) {
        const SColorRGBA c = reading[static_cast<size_t>(i)];
        green[i] = c.alpha != 0 ? c.green : 0;
        blue[i] = c.alpha != 0 ? c.blue : 0;
      }
    }
    if (!solid) {
      int16_t* alpha = Plane(grey ? 2 : 4, slot, stride);
      for (int32_t i = 0; i < width; ++i) alpha[i] = reading[static_cast<size_t>(i)].alpha;
    }
  }

  const CPixMap& source;
  const int32_t n, offset;
  const bool folded;
  const SKernelGroups groups;
  bool fits = false, grey = false, solid = false;
  bool darknessIndexes = false;  // the palette scans open with
  int32_t x0 = 0, planeCount = 0;
  std::vector<int64_t> prefix;
  std::vector<int16_t> planes;  // per plane n rows: coloured, red (grey), green, blue, alpha
  std::vector<SColorRGBA> reading;
  std::vector<int32_t> sums;
  std::vector<uint8_t> channels;  // alpha, red, green, blue of a row
  std::vector<uint8_t> greyIndex;
  std::array<SColorRGBA, 256> indexColours{};
  int32_t insideFirst = 0, insideLast = 0;  // window columns inside the image
  std::vector<EBlock> blocks;
  std::vector<const int16_t*> tapStarts;
  std::vector<int16_t> foldRows;
  void (*divide)(const int32_t*, int32_t, const int32_t*, int32_t, int32_t, uint8_t*) = DivideRowDouble;
  std::vector<int32_t> counts;  // per slot: coloured positions before each window column
  std::vector<const int32_t*> countRows;
  std::vector<bool> countsRead;  // per slot: counts made since the row was read
  size_t planeStride = 0;
  bool skipsPay = true;
  int32_t rowsUnclassified = 0;
  static constexpr int32_t kClassifyingProbe = 64;
  size_t countStride = 0;
};

}  // namespace

int32_t CPixMap::ApplyKernel(CPixMap& dest, const int16_t* kernel, int32_t offset, int32_t size) const {
  plat::Rect r;
  if (size < 1 || !GetContentBounds(r, true)) return 0;
  CPlaneConvolution planes(*this, kernel, offset, size);
  if (!planes.Fits())
    return ConvolveContent<CPixMapMultiRowSeparatedBuffer, SColorRGBA>(
        *this, dest, kernel, offset, size,
        [&](int32_t x, int32_t y, int32_t n, const SColorRGBA* row) { dest.PutRowRGBA(x, y, n, row); });
  r.Inflate(size / 2 + 1, size / 2 + 1);
  planes.Run(plat::Intersect(r, bounds), dest);
  return 1;
}

int32_t CPixMap::ApplyKernelDouble(CPixMap& dest, const double* weights, int32_t size) const {
  std::vector<int16_t> k(static_cast<size_t>(std::max(size, 0)) * std::max(size, 0));
  for (size_t i = 0; i < k.size(); ++i)
    k[i] = static_cast<int16_t>(std::clamp(std::ceil(256 * weights[i] - 0.5), -32768.0, 32767.0));
  return ApplyKernel(dest, k.data(), 0, size);
}

int32_t CPixMap::ConvolveGrey8(CPixMap& dest, const int16_t* kernel, int32_t offset, int32_t size) const {
  return ConvolveContent<CPixMapMultiRowDirect8Buffer, uint8_t>(
      *this, dest, kernel, offset, size,
      [&](int32_t x, int32_t y, int32_t n, const uint8_t* row) { dest.PutRowIndices(x, y, n, row); });
}

void CPixMap::Sharpen(int32_t amount) {
  const int32_t centre = 115 - amount;
  const auto k = Kernel(3, static_cast<int16_t>(centre), static_cast<int16_t>(-(centre / 10) - 1), -1);
  ApplyKernel(*this, k.data(), 0, 3);
}

void CPixMap::Soften(int32_t amount) {
  const auto k = Kernel(5, static_cast<int16_t>(26 - amount / 4), 1, 1);
  ApplyKernel(*this, k.data(), 0, 5);
}

void CPixMap::FindEdges() {
  const auto k = Kernel(3, 40, -5, -5);
  ApplyKernel(*this, k.data(), 0, 3);
}

void CPixMap::GaussianBlur(double radius) {
  const int32_t n = GaussianKernelSize2D(radius, radius);
  const double s2 = radius * radius;
  std::vector<double> w(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = 0; k < n; ++k) {
      const int32_t dj = j - n / 2, dk = k - n / 2;
      w[static_cast<size_t>(j) * n + k] = s2 > 0 ? std::exp(-(dj * dj + dk * dk) / s2) : 1.0;
    }
  ApplyKernelDouble(*this, w.data(), n);
}

void SpeckleReducePlane(int32_t width, int32_t rows, uint8_t* plane) {
  std::vector<uint8_t> scratch(static_cast<size_t>(width + 2) * (rows + 2), 0);
  constexpr int32_t kDirections[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};
  for (const auto& d : kDirections) {
    LevelPropagationStep(d[0], d[1], true, width, rows, plane, scratch.data());
    LevelPropagationStep(-d[0], -d[1], true, width, rows, plane, scratch.data());
    LevelPropagationStep(-d[0], -d[1], false, width, rows, plane, scratch.data());
    LevelPropagationStep(d[0], d[1], false, width, rows, plane, scratch.data());
  }
}
