// Integer vector passes of the resampler (AVX2), exact against the passes in doubles.
#include "pixmap/geometry/resample_kernels.h"

#include "pixmap/geometry/smart_scale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define LUMI_RESAMPLE_X86 1
#endif

namespace {

constexpr int32_t kFastShift = 14;
constexpr int32_t kPreciseShift = 22;

// Whether 14-bit weights round every possible sum of the contributor as the doubles do: the
// sum depends only on the byte sums of the taps that share a weight, so with one or two
// distinct weights the sums can all be tried.
bool RoundsExactlyIn14Bits(const double* w, int32_t n, int64_t& budget) {
  struct Group {
    double weight;
    int64_t fixed;
    int32_t count;
  };
  std::vector<Group> groups;
  bool exact = true;
  for (int32_t k = 0; k < n; ++k) {
    if (w[k] == 0) continue;
    const double scaled = std::ldexp(w[k], kFastShift);
    exact = exact && scaled == std::nearbyint(scaled) && std::fabs(scaled) < 32768;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.weight == w[k]; });
    if (g == groups.end())
      groups.push_back(Group{w[k], static_cast<int64_t>(std::nearbyint(scaled)), 1});
    else
      ++g->count;
  }
  // Weights exact in 14 bits give sums exact in doubles as well.
  if (exact) return true;
  if (groups.size() > 2) return false;
  while (groups.size() < 2) groups.push_back(Group{0, 0, 0});
  const int64_t n0 = 255 * int64_t{groups[0].count}, n1 = 255 * int64_t{groups[1].count};
  // Trying the sums must cost less than what the integer weights save.
  budget -= (n0 + 1) * (n1 + 1);
  if (budget < 0) return false;
  for (int64_t a = 0; a <= n0; ++a)
    for (int64_t b = 0; b <= n1; ++b) {
      const double s = groups[0].weight * static_cast<double>(a) + groups[1].weight * static_cast<double>(b);
      const double tie = std::floor(s - 0.5) + 0.5;  // the half at or below s
      if (s - tie < 1e-9 || tie + 1 - s < 1e-9) return false;
      const int64_t fixed = groups[0].fixed * a + groups[1].fixed * b;
      const int64_t mine = (fixed + (int64_t{1} << (kFastShift - 1)) - 1) >> kFastShift;
      const auto theirs = static_cast<int64_t>(std::ceil(s - 0.5));
      if (std::clamp<int64_t>(mine, 0, 255) != std::clamp<int64_t>(theirs, 0, 255)) return false;
    }
  return true;
}

// Whether every contributor of the table is shown to round exactly in 14 bits (each distinct
// set of weights tried once, at most 64 of them).
bool TableRoundsExactlyIn14Bits(const SContributionTable& t, int64_t budget) {
  std::vector<const SContributor*> seen;
  const auto same = [](const SContributor& a, const SContributor& b) {
    return a.right - a.left == b.right - b.left &&
           std::equal(a.weights, a.weights + (a.right - a.left + 1), b.weights);
  };
  for (const SContributor& c : t.contributors) {
    // Runs of equal weights are the common case: the last set first.
    if (!seen.empty() && same(*seen.back(), c)) continue;
    if (std::any_of(seen.begin(), seen.end(), [&](const SContributor* s) { return same(*s, c); })) continue;
    if (seen.size() >= 64 || !RoundsExactlyIn14Bits(c.weights, c.right - c.left + 1, budget)) return false;
    seen.push_back(&c);
  }
  return true;
}

// The contributor's output from the doubles, for outputs the integer sums cannot decide.
inline SColorRGBA Exact(const SContributor& c, const SColorRGBA* in, ptrdiff_t stride) {
  return ApplyContributor(c, in, stride);
}

// Outputs from..to - 1 through the doubles.
void ExactOutputs(const SContributionTable& t, const SColorRGBA* in, SColorRGBA* out, int32_t from,
                  int32_t to) {
  for (int32_t o = from; o < to; ++o) {
    const SContributor& c = t.contributors[static_cast<size_t>(o)];
    out[o] = Exact(c, in + c.left, 1);
  }
}

SColorRGBA ExactFromRows(const SContributor& c, const SColorRGBA* const* rows, int32_t x) {
  double b = 0, g = 0, r = 0, a = 0;
  for (int32_t k = 0; k <= c.right - c.left; ++k) {
    const double w = c.weights[k];
    const SColorRGBA p = rows[k][x];
    b += w * p.blue;
    g += w * p.green;
    r += w * p.red;
    a += w * p.alpha;
  }
  const auto round = [](double s) {
    const double v = std::ceil(s - 0.5);
    return static_cast<uint8_t>(v >= 255 ? 255 : v <= 0 ? 0 : v);
  };
  return SColorRGBA(round(a), round(r), round(g), round(b));
}

#ifdef LUMI_RESAMPLE_X86

// Rounds eight 32-bit sums of `shift` fractional bits (ceil(N / 2^shift - 0.5)), and with
// `check` reports in `safe` whether each lies farther than the slack from a half.
template <bool kPrecise>
[[gnu::target("avx2")]] inline __m256i Round(__m256i n, int32_t shift, __m256i slack, __m256i& safe) {
  const __m256i half = _mm256_set1_epi32(1 << (shift - 1));
  if constexpr (kPrecise) {
    // n - half + slack, within 2 slack above a multiple of 2^shift: too near a half.
    const __m256i t = _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(n, half), slack),
                                       _mm256_set1_epi32((1 << shift) - 1));
    safe = _mm256_and_si256(safe, _mm256_cmpgt_epi32(t, _mm256_add_epi32(slack, slack)));
  }
  return _mm256_srai_epi32(_mm256_add_epi32(n, _mm256_sub_epi32(half, _mm256_set1_epi32(1))), shift);
}

// Whether the machine has the 16-bit dot products of VEX encoding. Asked of the processor
// itself: not every compiler's feature test knows this one.
bool HaveDotProducts() {
  static const bool have = [] {
    __builtin_cpu_init();
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __builtin_cpu_supports("avx2") && __get_cpuid_count(7, 1, &a, &b, &c, &d) && (a >> 4 & 1) != 0;
  }();
  return have;
}

// Whether the machine has 512-bit vectors with byte permutes and dot products.
bool HaveWide() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vnni");
  }();
  return have;
}

// acc + madd(x, w), in one instruction where the machine has the 16-bit dot products (kVnni).
template <bool kVnni>
[[gnu::target("avx2")]] inline __m256i MulAdd(__m256i acc, __m256i x, __m256i w) {
  if constexpr (kVnni) {
    asm("%{vex%} vpdpwssd %2, %1, %0" : "+x"(acc) : "x"(x), "x"(w));
    return acc;
  } else {
    return _mm256_add_epi32(acc, _mm256_madd_epi16(x, w));
  }
}

// Eight outputs of the horizontal pass from four registers of two outputs each. kPairs is the
// table's pair count when it is 2 or 4 (the loops then unroll), else 0. Returns the bits of
// the channels that lie too near a half, four to an output (bits 4k .. 4k + 3: output i + k).
template <bool kPrecise, int32_t kPairs, bool kVnni>
[[gnu::target("avx2")]] inline uint32_t HorizontalBlock(const SPreparedTable& p, int32_t i, const uint8_t* in,
                                                        uint8_t* out) {
  const __m256i pairA = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,  //
                                         0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i pairB = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1,  //
                                         8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  const __m256i slack = _mm256_set1_epi32(p.slack);
  const int32_t pairs = kPairs != 0 ? kPairs : p.pairs;
  __m256i result[4], safe[4];
#pragma GCC unroll 4
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t o = i + 2 * q;
    const uint8_t* a = in + 4 * static_cast<ptrdiff_t>(p.readFrom[static_cast<size_t>(o)]);
    const uint8_t* b = in + 4 * static_cast<ptrdiff_t>(p.readFrom[static_cast<size_t>(o) + 1]);
    const int32_t* wh = p.hiVec.data() + static_cast<size_t>(o / 2) * pairs * 8;
    const int32_t* wl = p.loVec.data() + static_cast<size_t>(o / 2) * pairs * 8;
    __m256i hi = _mm256_setzero_si256(), lo = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int32_t k = 0; k < pairs; k += 2) {
      const __m256i px = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * k))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * k)), 1);
      const __m256i x0 = _mm256_shuffle_epi8(px, pairA), x1 = _mm256_shuffle_epi8(px, pairB);
      const auto* w = reinterpret_cast<const __m256i*>(wh + 8 * k);
      hi = MulAdd<kVnni>(MulAdd<kVnni>(hi, x0, _mm256_load_si256(w)), x1, _mm256_load_si256(w + 1));
      if constexpr (kPrecise) {
        const auto* v = reinterpret_cast<const __m256i*>(wl + 8 * k);
        lo = MulAdd<kVnni>(MulAdd<kVnni>(lo, x0, _mm256_load_si256(v)), x1, _mm256_load_si256(v + 1));
      }
    }
    const __m256i n = kPrecise ? _mm256_add_epi32(_mm256_slli_epi32(hi, 8), lo) : hi;
    safe[q] = _mm256_set1_epi32(-1);
    result[q] = Round<kPrecise>(n, p.shift, slack, safe[q]);
  }
  // result[q] holds outputs 2q and 2q + 1; packing leaves them in the order 0 2 4 6 | 1 3 5 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(result[0], result[1]), _mm256_packs_epi32(result[2], result[3]));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(i)),
                      _mm256_permutevar8x32_epi32(bytes, order));
  if constexpr (!kPrecise) return 0;
  // The masks packed the same way (saturation keeps -1 and 0): a bit per channel.
  const __m256i marks =
      _mm256_packs_epi16(_mm256_packs_epi32(safe[0], safe[1]), _mm256_packs_epi32(safe[2], safe[3]));
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(marks, order)));
}

[[gnu::target("avx2")]] void CopyEvenPixels(const SColorRGBA* in, SColorRGBA* out, int32_t n) {
  const auto* from = reinterpret_cast<const uint32_t*>(in);
  auto* to = reinterpret_cast<uint32_t*>(out);
  for (int32_t i = 0; i < n; ++i) to[i] = from[2 * i];
}

// Outputs j .. j + 3 of a halving run from inputs 2j - 2 .. 2j + 7, widened to 16 bits within
// the lanes only (shuffles across lanes would all wait on one port): each output's middle
// input, and the sum of its outer ones, in the order j, j + 1 | j + 2, j + 3.
[[gnu::target("avx2")]] inline void HalvingInputs(const uint8_t* at, __m256i& middle, __m256i& outer) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 8));
  const __m256i h0 = _mm256_unpacklo_epi8(here, zero), h1 = _mm256_unpackhi_epi8(here, zero);
  const __m256i b0 = _mm256_unpacklo_epi8(back, zero), b1 = _mm256_unpackhi_epi8(back, zero);
  middle = _mm256_unpacklo_epi64(h0, h1);
  outer = _mm256_add_epi16(_mm256_unpackhi_epi64(b0, b1), _mm256_unpackhi_epi64(h0, h1));
}

// Eight outputs i .. i + 7 of a halving run: every output the outer weight on the sum of its
// odd neighbours and the middle weight on its even input, in 16-bit lanes two outputs to a
// register.
template <bool kPrecise>
[[gnu::target("avx2")]] inline void HalvingBlock(const SPreparedTable& p, int32_t i, const uint8_t* in,
                                                 uint8_t* out, __m256i& safe) {
  const __m256i weightsHi = _mm256_set1_epi32(p.halfOuterMiddleHi);
  const __m256i weightsLo = _mm256_set1_epi32(p.halfOuterMiddleLo);
  const __m256i slack = _mm256_set1_epi32(p.slack);
  __m256i result[4];
#pragma GCC unroll 2
  for (int32_t g = 0; g < 2; ++g) {
    __m256i even, outer;
    HalvingInputs(in + 8 * static_cast<ptrdiff_t>(i + 4 * g), even, outer);
    const __m256i a = _mm256_unpacklo_epi16(outer, even), b = _mm256_unpackhi_epi16(outer, even);
    __m256i na = _mm256_madd_epi16(a, weightsHi), nb = _mm256_madd_epi16(b, weightsHi);
    if constexpr (kPrecise) {
      na = _mm256_add_epi32(_mm256_slli_epi32(na, 8), _mm256_madd_epi16(a, weightsLo));
      nb = _mm256_add_epi32(_mm256_slli_epi32(nb, 8), _mm256_madd_epi16(b, weightsLo));
    }
    result[2 * g] = Round<kPrecise>(na, p.shift, slack, safe);      // outputs j | j + 2
    result[2 * g + 1] = Round<kPrecise>(nb, p.shift, slack, safe);  // outputs j + 1 | j + 3
  }
  // Packed: outputs 0 1 4 5 | 2 3 6 7.
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(result[0], result[1]), _mm256_packs_epi32(result[2], result[3]));
  const __m256i ordered = _mm256_permute4x64_epi64(bytes, 0xd8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(i)), ordered);
}

// Outputs j .. j + 7 of a halving run from inputs 2j - 1 .. 2j + 15 at `at` (input 2j), as two
// registers of four outputs each (j, j + 1 | j + 2, j + 3 and j + 4 .. j + 7 alike): each
// output's even input and the odd one after it interleaved channel by channel (bytes), and the
// odd input before it widened to 16 bits. Two shuffles for four outputs.
[[gnu::target("avx2")]] inline void HalvingPairs(const uint8_t* at, __m256i pairs[2], __m256i before[2]) {
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                              0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i widen = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1,  //
                                         0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1);
  for (int32_t g = 0; g < 2; ++g) {
    const uint8_t* from = at + 32 * g;
    pairs[g] = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), interleave);
    before[g] = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from - 4)), widen);
  }
}

// Two registers of four 16-bit outputs (j, j + 1 | j + 2, j + 3 and on) stored as eight pixels.
[[gnu::target("avx2")]] inline void StoreHalving(const __m256i result[2], uint8_t* out) {
  // Packed: outputs 0 1 4 5 | 2 3 6 7.
  const __m256i ordered = _mm256_permute4x64_epi64(_mm256_packus_epi16(result[0], result[1]), 0xd8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ordered);
}

// The 16-bit formula of a halving run (halfSumMiddle or halfDelta), its constants in
// registers.
struct SHalvingFormula {
  bool delta;
  int32_t middle;  // the sum's middle multiple
  __m256i bias, multiplier;
  __m256i pairWeights;  // byte weights on an (even, next odd) pair of the horizontal pass
  __m128i shift;
};

[[gnu::target("avx2")]] inline SHalvingFormula HalvingFormula(const SPreparedTable& p) {
  SHalvingFormula f;
  f.delta = p.halfSumMiddle == 0;
  f.middle = p.halfSumMiddle;
  f.bias = _mm256_set1_epi16(static_cast<int16_t>(f.delta ? p.halfDeltaBias : p.halfSumBias));
  f.multiplier = _mm256_set1_epi16(
      static_cast<int16_t>(static_cast<uint16_t>(f.delta ? p.halfDeltaMultiplier : p.halfSumMultiplier)));
  // Sum: (middle multiple, 1); delta: (-128, 64), giving 64 (next odd - 2 even).
  f.pairWeights = _mm256_set1_epi16(f.delta ? 0x4080 : static_cast<int16_t>(p.halfSumMiddle | 1 << 8));
  f.shift = _mm_cvtsi32_si128(p.halfDeltaShift);
  return f;
}

// g(d) of halfDelta from 64 d.
[[gnu::target("avx2")]] inline __m256i HalvingStep(const SHalvingFormula& f, __m256i d64) {
  return _mm256_sra_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(d64, f.multiplier), f.bias), f.shift);
}

// The formula on 16-bit channels of the three inputs (kDelta: f.delta).
template <bool kDelta>
[[gnu::target("avx2")]] inline __m256i HalvingCombine(const SHalvingFormula& f, __m256i outer1,
                                                      __m256i middle, __m256i outer2) {
  const __m256i outer = _mm256_add_epi16(outer1, outer2);
  if constexpr (kDelta)
    return _mm256_add_epi16(
        middle,
        HalvingStep(f, _mm256_slli_epi16(_mm256_sub_epi16(outer, _mm256_add_epi16(middle, middle)), 6)));
  __m256i sum = _mm256_add_epi16(_mm256_add_epi16(outer, middle), f.bias);
  if (f.middle == 2) sum = _mm256_add_epi16(sum, middle);
  return _mm256_mulhi_epu16(sum, f.multiplier);
}

// Outputs j .. j + 7 of a horizontal halving run by the formula, from `at` (input 2j), in
// 16-bit channels: j .. j + 3 in result[0], j + 4 .. j + 7 in result[1] (kDelta: f.delta).
template <bool kDelta>
[[gnu::target("avx2")]] inline void HalvingBlock16(const SHalvingFormula& f, const uint8_t* at,
                                                   __m256i result[2]) {
  __m256i pairs[2], before[2];
  HalvingPairs(at, pairs, before);
  for (int32_t g = 0; g < 2; ++g) {
    const __m256i weighted = _mm256_maddubs_epi16(pairs[g], f.pairWeights);
    if constexpr (kDelta) {
      const __m256i d = _mm256_add_epi16(weighted, _mm256_slli_epi16(before[g], 6));
      result[g] = _mm256_add_epi16(_mm256_and_si256(pairs[g], _mm256_set1_epi16(0xff)), HalvingStep(f, d));
    } else {
      result[g] =
          _mm256_mulhi_epu16(_mm256_add_epi16(weighted, _mm256_add_epi16(before[g], f.bias)), f.multiplier);
    }
  }
}

// HorizontalBlock at output i, the outputs near a half again through the doubles.
template <bool kPrecise, int32_t kPairs, bool kVnni>
[[gnu::target("avx2")]] inline void Block(const SPreparedTable& p, const SContributionTable& t, int32_t i,
                                          const SColorRGBA* in, SColorRGBA* out) {
  const auto* bytesIn = reinterpret_cast<const uint8_t*>(in);
  auto* bytesOut = reinterpret_cast<uint8_t*>(out);
  for (uint32_t unsafe = HorizontalBlock<kPrecise, kPairs, kVnni>(p, i, bytesIn, bytesOut); unsafe != 0;) {
    const int32_t k = std::countr_zero(unsafe) / 4;
    ExactOutputs(t, in, out, i + k, i + k + 1);
    unsafe &= ~(0xfu << (4 * k));
  }
}

// The outputs of a row outside a halving run, from output `start` on (even).
template <bool kPrecise, int32_t kPairs, bool kVnni>
[[gnu::target("avx2")]] void GeneralRowAvx2(const SPreparedTable& p, const SContributionTable& t,
                                            const SColorRGBA* in, SColorRGBA* out, const SColorRGBA* ahead,
                                            int32_t start = 0) {
  const int32_t to = p.vectorEnd, end = p.outputs;
  // Blocks start at even outputs (their weights come two outputs to a row); the rest go
  // through the doubles.
  int32_t i = start;
  for (; i + 8 <= to; i += 8) {
    if (ahead != nullptr) {
      // Every line of the stretch the block reads, in the row to come.
      const auto* next = reinterpret_cast<const char*>(ahead + p.readFrom[static_cast<size_t>(i)]);
      const auto* last = reinterpret_cast<const char*>(ahead + p.readFrom[static_cast<size_t>(i) + 7]);
      for (; next <= last; next += 64) _mm_prefetch(next, _MM_HINT_T1);
    }
    Block<kPrecise, kPairs, kVnni>(p, t, i, in, out);
  }
  // The last outputs in a block moved back over outputs already done (it gives them again);
  // it starts even, so that an odd last output is left over.
  if (i < end && to == end && end >= 9) {
    i = (end - 8) & ~1;
    Block<kPrecise, kPairs, kVnni>(p, t, i, in, out);
    i += 8;
  }
  ExactOutputs(t, in, out, i, end);
}

#define LUMI_WIDE_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vnni")
// (Shifts and permutes below take their zero-masking forms: GCC 12 warns of the plain ones'
// undefined merge source.)

// Sixteen outputs i .. i + 15 of the horizontal pass, four to a register: each group of four
// reads one stretch of 16 pixels for every two pairs of taps and picks its taps out of it by
// one byte permute (zeroing the high bytes). Returns the bits of the channels too near a half,
// four to an output.
template <bool kPrecise, int32_t kPairs>
[[LUMI_WIDE_TARGET]] inline uint64_t WideBlock(const SPreparedTable& p, int32_t i, const uint8_t* in,
                                               uint8_t* out) {
  const int32_t pairs = kPairs != 0 ? kPairs : p.pairs;
  const __m512i half = _mm512_set1_epi32(1 << (p.shift - 1)), slack = _mm512_set1_epi32(p.slack);
  const __m512i fraction = _mm512_set1_epi32((1 << p.shift) - 1), margin = _mm512_set1_epi32(2 * p.slack);
  const __m128i shift = _mm_cvtsi32_si128(p.shift);
  const __mmask64 words = 0x5555555555555555ull;
  __m512i result[4];
  uint64_t unsafe = 0;
#pragma GCC unroll 4
  for (int32_t g = 0; g < 4; ++g) {
    const int32_t o = i + 4 * g;
    const uint8_t* at = in + 4 * static_cast<ptrdiff_t>(p.readFrom[static_cast<size_t>(o)]);
    const __m512i pick0 = _mm512_load_si512(p.wideGather.data() + static_cast<size_t>(o / 4) * 64);
    const __m512i pick1 = _mm512_add_epi8(pick0, _mm512_set1_epi8(8));
    const int32_t* wh = p.wideHi.data() + static_cast<size_t>(o / 4) * pairs * 16;
    const int32_t* wl = p.wideLo.data() + static_cast<size_t>(o / 4) * pairs * 16;
    __m512i hi = _mm512_setzero_si512(), lo = _mm512_setzero_si512();
#pragma GCC unroll 4
    for (int32_t k = 0; k < pairs; k += 2) {
      const __m512i px = _mm512_loadu_si512(at + 8 * k);
      const __m512i x0 = _mm512_maskz_permutexvar_epi8(words, pick0, px);
      const __m512i x1 = _mm512_maskz_permutexvar_epi8(words, pick1, px);
      hi = _mm512_dpwssd_epi32(hi, x0, _mm512_load_si512(wh + 16 * k));
      hi = _mm512_dpwssd_epi32(hi, x1, _mm512_load_si512(wh + 16 * k + 16));
      if constexpr (kPrecise) {
        lo = _mm512_dpwssd_epi32(lo, x0, _mm512_load_si512(wl + 16 * k));
        lo = _mm512_dpwssd_epi32(lo, x1, _mm512_load_si512(wl + 16 * k + 16));
      }
    }
    const __m512i n = kPrecise ? _mm512_add_epi32(_mm512_maskz_slli_epi32(0xffff, hi, 8), lo) : hi;
    if constexpr (kPrecise) {
      // As Round: n - half + slack within 2 slack above a multiple of 2^shift is too near.
      const __m512i t = _mm512_and_si512(_mm512_add_epi32(_mm512_sub_epi32(n, half), slack), fraction);
      unsafe |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm512_cmpgt_epi32_mask(t, margin))) << (16 * g);
    }
    result[g] =
        _mm512_maskz_sra_epi32(0xffff, _mm512_add_epi32(n, _mm512_sub_epi32(half, _mm512_set1_epi32(1))), shift);
  }
  // Lane j of the packed bytes holds output j of each group: put the outputs in order.
  const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(result[0], result[1]),
                                            _mm512_packs_epi32(result[2], result[3]));
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  _mm512_storeu_si512(out + 4 * static_cast<ptrdiff_t>(i), _mm512_maskz_permutexvar_epi32(0xffff, order, bytes));
  return unsafe;
}

template <bool kPrecise, int32_t kPairs>
[[LUMI_WIDE_TARGET]] void WideRow(const SPreparedTable& p, const SContributionTable& t, const SColorRGBA* in,
                                  SColorRGBA* out, const SColorRGBA* ahead) {
  const auto* bytesIn = reinterpret_cast<const uint8_t*>(in);
  auto* bytesOut = reinterpret_cast<uint8_t*>(out);
  int32_t i = 0;
  for (; i < p.wideEnd; i += 16) {
    if (ahead != nullptr) {
      const auto* next = reinterpret_cast<const char*>(ahead + p.readFrom[static_cast<size_t>(i)]);
      const auto* last = reinterpret_cast<const char*>(ahead + p.readFrom[static_cast<size_t>(i) + 15]);
      for (; next <= last; next += 64) _mm_prefetch(next, _MM_HINT_T1);
    }
    for (uint64_t unsafe = WideBlock<kPrecise, kPairs>(p, i, bytesIn, bytesOut); unsafe != 0;) {
      const int32_t k = std::countr_zero(unsafe) / 4;
      ExactOutputs(t, in, out, i + k, i + k + 1);
      unsafe &= ~(uint64_t{0xf} << (4 * k));
    }
  }
  if (HaveDotProducts())
    GeneralRowAvx2<kPrecise, kPairs, true>(p, t, in, out, ahead, i);
  else
    GeneralRowAvx2<kPrecise, kPairs, false>(p, t, in, out, ahead, i);
}

template <bool kPrecise, int32_t kPairs>
[[gnu::target("avx2")]] void HorizontalRowAvx2(const SPreparedTable& p, const SContributionTable& t,
                                               const SColorRGBA* in, SColorRGBA* out,
                                               const SColorRGBA* ahead) {
  if (p.halfEnd <= p.halfBegin) {
    if (p.wideEnd > 0) return WideRow<kPrecise, kPairs>(p, t, in, out, ahead);
    if (HaveDotProducts()) return GeneralRowAvx2<kPrecise, kPairs, true>(p, t, in, out, ahead);
    return GeneralRowAvx2<kPrecise, kPairs, false>(p, t, in, out, ahead);
  }
  const auto* bytesIn = reinterpret_cast<const uint8_t*>(in);
  auto* bytesOut = reinterpret_cast<uint8_t*>(out);
  const int32_t from = p.halfBegin, to = p.halfEnd, end = p.outputs;
  if (to - from < 8) {
    ExactOutputs(t, in, out, 0, end);
    return;
  }
  ExactOutputs(t, in, out, 0, from);
  if (p.halfCopies) {
    CopyEvenPixels(in + 2 * from, out + from, to - from);
  } else {
    const bool byFormula = p.halfSumMiddle != 0 || p.halfDelta;
    const SHalvingFormula formula = HalvingFormula(p);
    // A last block that would run past the end moves back over outputs already done (it gives
    // them again).
    for (int32_t i = from; i < to; i += 8) {
      const int32_t at = std::min(i, to - 8);
      // The same stretch of a row to come, so that it arrives while this one is worked on.
      if (ahead != nullptr) _mm_prefetch(reinterpret_cast<const char*>(ahead + 2 * at), _MM_HINT_T1);
      if (byFormula) {
        __m256i result[2];
        if (formula.delta)
          HalvingBlock16<true>(formula, bytesIn + 8 * static_cast<ptrdiff_t>(at), result);
        else
          HalvingBlock16<false>(formula, bytesIn + 8 * static_cast<ptrdiff_t>(at), result);
        StoreHalving(result, bytesOut + 4 * static_cast<ptrdiff_t>(at));
        continue;
      }
      __m256i safe = _mm256_set1_epi32(-1);
      HalvingBlock<kPrecise>(p, at, bytesIn, bytesOut, safe);
      if (kPrecise && _mm256_movemask_epi8(safe) != -1) ExactOutputs(t, in, out, at, at + 8);
    }
  }
  ExactOutputs(t, in, out, to, end);
}

template <bool kDelta>
[[gnu::target("avx2")]] void HalvingRow16Avx2(const SPreparedTable& h, const SColorRGBA* in, int16_t* out) {
  const SHalvingFormula f = HalvingFormula(h);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in);
  const int32_t begin = h.halfBegin, end = h.halfEnd;
  for (int32_t i = begin; i < end; i += 8) {
    const int32_t at = std::min(i, end - 8);
    __m256i r[2];
    HalvingBlock16<kDelta>(f, bytes + 8 * static_cast<ptrdiff_t>(at), r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(at)), r[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<ptrdiff_t>(at) + 16), r[1]);
  }
}

template <bool kDeltaH, bool kDeltaV>
[[gnu::target("avx2")]] void FusedHalvingRowAvx2(const SPreparedTable& h, const SPreparedTable& v,
                                                 const SColorRGBA* even, const SColorRGBA* odd,
                                                 const int16_t* previous, int16_t* next, SColorRGBA* out,
                                                 const SColorRGBA* aheadEven, const SColorRGBA* aheadOdd) {
  const SHalvingFormula fh = HalvingFormula(h), fv = HalvingFormula(v);
  const auto* e = reinterpret_cast<const uint8_t*>(even);
  const auto* o = reinterpret_cast<const uint8_t*>(odd);
  // Rows to come, or these rows again when there are none (fetching what is there costs
  // little).
  const auto* aheadE = reinterpret_cast<const char*>(aheadEven != nullptr ? aheadEven : even);
  const auto* aheadO = reinterpret_cast<const char*>(aheadOdd != nullptr ? aheadOdd : odd);
  const int32_t begin = h.halfBegin, end = h.halfEnd;
  // A last block that would run past the end moves back; `previous` and `next` are apart, so
  // that it reads the previous row's outputs again, not this one's.
  for (int32_t i = begin; i < end; i += 8) {
    const int32_t at = std::min(i, end - 8);
    _mm_prefetch(aheadE + 8 * static_cast<ptrdiff_t>(at), _MM_HINT_T1);
    _mm_prefetch(aheadO + 8 * static_cast<ptrdiff_t>(at), _MM_HINT_T1);
    __m256i middle[2], outer2[2], result[2];
    HalvingBlock16<kDeltaH>(fh, e + 8 * static_cast<ptrdiff_t>(at), middle);
    HalvingBlock16<kDeltaH>(fh, o + 8 * static_cast<ptrdiff_t>(at), outer2);
    const int16_t* before = previous + 4 * static_cast<ptrdiff_t>(at);
    int16_t* after = next + 4 * static_cast<ptrdiff_t>(at);
    for (int32_t g = 0; g < 2; ++g) {
      const __m256i outer1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before + 16 * g));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(after + 16 * g), outer2[g]);
      result[g] = HalvingCombine<kDeltaV>(fv, outer1, middle[g], outer2[g]);
    }
    StoreHalving(result, reinterpret_cast<uint8_t*>(out + at));
  }
}

// Output row i of a vertical halving run by its formula, from rows 2i - 1, 2i and 2i + 1.
template <bool kDelta>
[[gnu::target("avx2")]] void VerticalHalving(const SPreparedTable& p, const SColorRGBA* outer1,
                                             const SColorRGBA* middle, const SColorRGBA* outer2,
                                             SColorRGBA* out, int32_t width) {
  const auto* a = reinterpret_cast<const uint8_t*>(outer1);
  const auto* b = reinterpret_cast<const uint8_t*>(middle);
  const auto* d = reinterpret_cast<const uint8_t*>(outer2);
  const __m256i zero = _mm256_setzero_si256();
  const SHalvingFormula formula = HalvingFormula(p);
  for (int32_t next = 0; next < width; next += 8) {
    const int32_t x = std::min(next, width - 8);
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
    const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * x));
    const __m256i lo = HalvingCombine<kDelta>(formula, _mm256_unpacklo_epi8(va, zero),
                                              _mm256_unpacklo_epi8(vb, zero), _mm256_unpacklo_epi8(vd, zero));
    const __m256i hi = HalvingCombine<kDelta>(formula, _mm256_unpackhi_epi8(va, zero),
                                              _mm256_unpackhi_epi8(vb, zero), _mm256_unpackhi_epi8(vd, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
}

// Sixteen pixels at a time of a vertical output row outside a halving run (machines with
// 512-bit vectors): rows from[2k], from[2k + 1] with the weights of pair k.
template <bool kPrecise>
[[LUMI_WIDE_TARGET]] void VerticalWide(const SPreparedTable& p, const SContributor& c,
                                       const SColorRGBA* const* rows, const uint8_t* const* from,
                                       const int32_t* pairHi, const int32_t* pairLo, int32_t pairs,
                                       SColorRGBA* out, int32_t width) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i half = _mm512_set1_epi32(1 << (p.shift - 1)), slack = _mm512_set1_epi32(p.slack);
  const __m512i fraction = _mm512_set1_epi32((1 << p.shift) - 1), margin = _mm512_set1_epi32(2 * p.slack);
  const __m128i shift = _mm_cvtsi32_si128(p.shift);
  // The last sixteen of a row whose width is no multiple of 16 overlap the block before.
  for (int32_t next = 0; next < width; next += 16) {
    const int32_t x = std::min(next, width - 16);
    __m512i hi[4] = {zero, zero, zero, zero}, lo[4] = {zero, zero, zero, zero};
    for (int32_t k = 0; k < pairs; ++k) {
      const __m512i a = _mm512_loadu_si512(from[2 * k] + 4 * x);
      const __m512i b = _mm512_loadu_si512(from[2 * k + 1] + 4 * x);
      const __m512i ablo = _mm512_unpacklo_epi8(a, b), abhi = _mm512_unpackhi_epi8(a, b);
      const __m512i v[4] = {_mm512_unpacklo_epi8(ablo, zero), _mm512_unpackhi_epi8(ablo, zero),
                            _mm512_unpacklo_epi8(abhi, zero), _mm512_unpackhi_epi8(abhi, zero)};
      const __m512i wh = _mm512_set1_epi32(pairHi[k]);
      for (int q = 0; q < 4; ++q) hi[q] = _mm512_dpwssd_epi32(hi[q], v[q], wh);
      if constexpr (kPrecise) {
        const __m512i wl = _mm512_set1_epi32(pairLo[k]);
        for (int q = 0; q < 4; ++q) lo[q] = _mm512_dpwssd_epi32(lo[q], v[q], wl);
      }
    }
    // r[q]: pixel 4L + q in lane L.
    __m512i r[4];
    uint16_t unsafe[4] = {0, 0, 0, 0};
    for (int q = 0; q < 4; ++q) {
      const __m512i n = kPrecise ? _mm512_add_epi32(_mm512_maskz_slli_epi32(0xffff, hi[q], 8), lo[q]) : hi[q];
      if constexpr (kPrecise) {
        const __m512i t = _mm512_and_si512(_mm512_add_epi32(_mm512_sub_epi32(n, half), slack), fraction);
        unsafe[q] = static_cast<uint16_t>(~_mm512_cmpgt_epi32_mask(t, margin));
      }
      r[q] = _mm512_maskz_sra_epi32(0xffff, _mm512_add_epi32(n, _mm512_sub_epi32(half, _mm512_set1_epi32(1))),
                                    shift);
    }
    const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(r[0], r[1]), _mm512_packs_epi32(r[2], r[3]));
    _mm512_storeu_si512(out + x, bytes);
    if constexpr (kPrecise)
      for (int q = 0; q < 4; ++q)
        for (int32_t lane = 0; lane < 4; ++lane)
          if ((unsafe[q] >> (4 * lane) & 0xf) != 0) out[x + 4 * lane + q] = ExactFromRows(c, rows, x + 4 * lane + q);
  }
}

// Eight pixels of a vertical output row: pairs of input rows interleaved byte by byte; in a
// halving run, the outer rows summed first.
template <bool kPrecise, bool kVnni>
[[gnu::target("avx2")]] void VerticalRowAvx2(const SPreparedTable& p, const SContributionTable& t,
                                             int32_t output, const SColorRGBA* const* rows, SColorRGBA* out,
                                             int32_t width) {
  const SContributor& c = t.contributors[static_cast<size_t>(output)];
  const int32_t skip = p.first[static_cast<size_t>(output)] - c.left;
  const int32_t taps = c.right - c.left + 1 - skip;
  const int16_t* w = p.hi.data() + static_cast<size_t>(output) * p.pairs * 2;
  const int16_t* l = p.lo.data() + static_cast<size_t>(output) * p.pairs * 2;
  const __m256i zero = _mm256_setzero_si256(), slack = _mm256_set1_epi32(p.slack);
  const bool halving = output >= p.halfBegin && output < p.halfEnd;
  // Pairs past the last tap have weight 0 and read the last row again.
  int32_t used = 0;
  for (int32_t k = 0; k < 2 * p.pairs; ++k)
    if (w[k] != 0 || (kPrecise && l[k] != 0)) used = k + 1;
  const int32_t pairs = halving ? 1 : (std::min(used, taps) + 1) / 2;
  const uint8_t* from[64];
  __m256i weightHi[32], weightLo[32];
  int32_t pairHi[32], pairLo[32];
  if (pairs > 32) {
    for (int32_t x = 0; x < width; ++x) out[x] = ExactFromRows(c, rows, x);
    return;
  }
  for (int32_t k = 0; k < 2 * pairs; ++k)
    from[k] = reinterpret_cast<const uint8_t*>(rows[skip + std::min(k, taps - 1)]);
  for (int32_t k = 0; k < pairs; ++k) {
    std::memcpy(&pairHi[k], w + 2 * k, 4);
    std::memcpy(&pairLo[k], l + 2 * k, 4);
    weightHi[k] = _mm256_set1_epi32(halving ? p.halfOuterMiddleHi : pairHi[k]);
    weightLo[k] = _mm256_set1_epi32(halving ? p.halfOuterMiddleLo : pairLo[k]);
  }
  if (!halving && width >= 16 && HaveWide()) {
    VerticalWide<kPrecise>(p, c, rows, from, pairHi, pairLo, pairs, out, width);
    return;
  }
  if (halving && p.halfCopies) {
    std::memcpy(static_cast<void*>(out), rows[2 * output - c.left],
                static_cast<size_t>(width) * sizeof(SColorRGBA));
    return;
  }
  if (halving && (p.halfSumMiddle != 0 || p.halfDelta) && width >= 8) {
    const SColorRGBA* outer1 = rows[2 * output - 1 - c.left];
    const SColorRGBA* middle = rows[2 * output - c.left];
    const SColorRGBA* outer2 = rows[2 * output + 1 - c.left];
    if (p.halfDelta)
      VerticalHalving<true>(p, outer1, middle, outer2, out, width);
    else
      VerticalHalving<false>(p, outer1, middle, outer2, out, width);
    return;
  }
  // Halving: rows 2i - 1, 2i and 2i + 1 of the window.
  const uint8_t* third = nullptr;
  if (halving) {
    const int32_t at = 2 * output - 1 - c.left;
    from[0] = reinterpret_cast<const uint8_t*>(rows[at]);
    from[1] = reinterpret_cast<const uint8_t*>(rows[at + 1]);
    third = reinterpret_cast<const uint8_t*>(rows[at + 2]);
  }
  // Eight at a time; the last eight of a row whose width is no multiple of 8 overlap the block
  // before (and give its pixels again).
  int32_t x = 0;
  for (int32_t next = 0; width >= 8 && next < width; next += 8) {
    x = std::min(next, width - 8);
    __m256i hi[4] = {zero, zero, zero, zero}, lo[4] = {zero, zero, zero, zero};
    for (int32_t k = 0; k < pairs; ++k) {
      __m256i v[4];
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[2 * k] + 4 * x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[2 * k + 1] + 4 * x));
      if (halving) {
        // (outer rows' sum, middle row) per channel.
        const __m256i cc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(third + 4 * x));
        const __m256i sumLo = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(cc, zero));
        const __m256i sumHi = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(cc, zero));
        const __m256i midLo = _mm256_unpacklo_epi8(b, zero), midHi = _mm256_unpackhi_epi8(b, zero);
        v[0] = _mm256_unpacklo_epi16(sumLo, midLo);
        v[1] = _mm256_unpackhi_epi16(sumLo, midLo);
        v[2] = _mm256_unpacklo_epi16(sumHi, midHi);
        v[3] = _mm256_unpackhi_epi16(sumHi, midHi);
      } else {
        const __m256i ablo = _mm256_unpacklo_epi8(a, b), abhi = _mm256_unpackhi_epi8(a, b);
        v[0] = _mm256_unpacklo_epi8(ablo, zero);
        v[1] = _mm256_unpackhi_epi8(ablo, zero);
        v[2] = _mm256_unpacklo_epi8(abhi, zero);
        v[3] = _mm256_unpackhi_epi8(abhi, zero);
      }
      for (int q = 0; q < 4; ++q) hi[q] = MulAdd<kVnni>(hi[q], v[q], weightHi[k]);
      if constexpr (kPrecise)
        for (int q = 0; q < 4; ++q) lo[q] = MulAdd<kVnni>(lo[q], v[q], weightLo[k]);
    }
    __m256i safe = _mm256_set1_epi32(-1), r[4];
    for (int q = 0; q < 4; ++q) {
      const __m256i n = kPrecise ? _mm256_add_epi32(_mm256_slli_epi32(hi[q], 8), lo[q]) : hi[q];
      r[q] = Round<kPrecise>(n, p.shift, slack, safe);
    }
    // r[0] = pixels 0 | 4, r[1] = 1 | 5, r[2] = 2 | 6, r[3] = 3 | 7: packing restores the order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
    if (kPrecise && _mm256_movemask_epi8(safe) != -1)
      for (int32_t k = x; k < x + 8; ++k) out[k] = ExactFromRows(c, rows, k);
  }
  if (width < 8)
    for (x = 0; x < width; ++x) out[x] = ExactFromRows(c, rows, x);
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

}  // namespace

bool HaveVectorPasses() {
#ifdef LUMI_RESAMPLE_X86
  static const bool have = CpuHasAvx2();
  return have;
#else
  return false;
#endif
}

namespace {

// The halving run's weights as doubles, which must be the same throughout: outer and middle,
// and the most weight an output puts on its other taps (which the 16-bit formulas leave out).
bool HalvingWeights(const SPreparedTable& p, const SContributionTable& t, double& outer, double& middle,
                    double& rest) {
  const SContributor& first = t.contributors[static_cast<size_t>(p.halfBegin)];
  outer = first.weights[2 * p.halfBegin - 1 - first.left];
  middle = first.weights[2 * p.halfBegin - first.left];
  rest = 0;
  for (int32_t i = p.halfBegin; i < p.halfEnd; ++i) {
    const SContributor& c = t.contributors[static_cast<size_t>(i)];
    if (c.weights[2 * i - 1 - c.left] != outer || c.weights[2 * i - c.left] != middle ||
        c.weights[2 * i + 1 - c.left] != outer)
      return false;
    double others = 0;
    for (int32_t k = c.left; k <= c.right; ++k)
      if (k < 2 * i - 1 || k > 2 * i + 1) others += std::fabs(c.weights[k - c.left]);
    rest = std::max(rest, others);
  }
  return true;
}

// Whether the weights have at most 16 fractional bits: the doubles' sums are then exact, and
// halves decided exactly.
bool Dyadic16(double w) { return w * 65536 == std::nearbyint(w * 65536); }

// Whether a value lies off every half by more than the doubles' sums can be off (`off`).
bool ClearOfHalves(double s, double off) {
  const double tie = std::floor(s - 0.5) + 0.5;  // the half at or below s
  return s - tie >= off && tie + 1 - s >= off;
}

// Whether the halving run's outputs are a byte sum times a 16-bit multiplier: the middle
// weight 1 or 2 times the outer, so that an output is outer x T for the byte total T = outer
// sum + multiple x middle, and every T rounds as the doubles do.
void FindHalvingSum(SPreparedTable& p, const SContributionTable& t) {
  double outer, middle, rest;
  if (!HalvingWeights(p, t, outer, middle, rest)) return;
  const int32_t multiple = middle == outer ? 1 : middle == 2 * outer ? 2 : 0;
  if (multiple == 0 || !(outer > 0)) return;
  const bool exact = rest == 0 && Dyadic16(outer) && Dyadic16(middle);
  const double off = 255 * rest + 1e-9;
  const int32_t top = (2 + multiple) * 255;
  int32_t want[1021];
  for (int32_t total = 0; total <= top; ++total) {
    const double s = outer * total;
    if (!exact && !ClearOfHalves(s, off)) return;
    want[total] = static_cast<int32_t>(std::clamp(std::ceil(s - 0.5), 0.0, 255.0));
  }
  const auto ideal = static_cast<int32_t>(std::nearbyint(outer * 65536));
  for (int32_t m = ideal - 2; m <= ideal + 2; ++m)
    for (int32_t bias = 0; bias <= 3; ++bias) {
      if (m <= 0 || m > 65535) continue;
      bool agrees = true;
      for (int32_t total = 0; agrees && total <= top; ++total)
        agrees = ((int64_t{total + bias} * m) >> 16) == want[total];
      if (agrees) {
        p.halfSumMiddle = multiple;
        p.halfSumBias = bias;
        p.halfSumMultiplier = m;
        return;
      }
    }
}

// Whether the halving run's outputs are middle + g(d), d = outer sum - 2 middle (-510 .. 510),
// with g(d) = ceil(outer x d - 0.5) as one 16-bit high product, a bias and a shift: the weights
// summing to 1. Only 1021 differences to try, whatever the weights.
void FindHalvingDelta(SPreparedTable& p, const SContributionTable& t) {
  double outer, middle, rest;
  // Weights of one sign keep every output within 0..255 (the fused passes use them unpacked).
  if (!HalvingWeights(p, t, outer, middle, rest) || !(outer >= 0 && middle >= 0)) return;
  // The doubles' sum is middle + outer x d up to the other taps, weights that do not quite sum
  // to 1 and the rounding of the sums.
  const bool exact = rest == 0 && 2 * outer + middle == 1 && Dyadic16(outer) && Dyadic16(middle);
  const double off = 255 * (rest + std::fabs(2 * outer + middle - 1)) + 1e-9;
  int32_t want[1021];
  for (int32_t d = -510; d <= 510; ++d) {
    const double s = outer * d;
    if (!exact && !ClearOfHalves(s, off)) return;
    want[d + 510] = static_cast<int32_t>(std::ceil(s - 0.5));
  }
  // The most fractional bits whose multiplier fits 16 bits first.
  for (int32_t shift = 12; shift >= 0; --shift) {
    const double ideal = std::ldexp(outer, 10 + shift);
    if (!(std::fabs(ideal) < 32760)) continue;
    for (int32_t m = static_cast<int32_t>(std::nearbyint(ideal)) - 4; m <= std::nearbyint(ideal) + 4; ++m) {
      // The biases that give every difference its step.
      int64_t lo = -(int64_t{1} << 14), hi = int64_t{1} << 14;
      for (int32_t d = -510; d <= 510 && lo <= hi; ++d) {
        const int64_t product = (int64_t{64} * d * m) >> 16;
        const int64_t g = want[d + 510];
        lo = std::max(lo, (g << shift) - product);
        hi = std::min(hi, ((g + 1) << shift) - 1 - product);
      }
      if (lo > hi) continue;
      p.halfDelta = true;
      p.halfDeltaMultiplier = m;
      p.halfDeltaBias = static_cast<int32_t>(std::clamp<int64_t>(int64_t{1} << shift >> 1, lo, hi));
      p.halfDeltaShift = shift;
      return;
    }
  }
}

// The run of outputs that read 2i - 1, 2i, 2i + 1 with one set of symmetric weights.
void FindHalving(SPreparedTable& p, const SContributionTable& t, int32_t srcLength, int64_t budget) {
  const double unit = 1 << p.shift;
  const auto weight = [&](const SContributor& c, int32_t k) {
    return static_cast<int32_t>(std::nearbyint(c.weights[k] * unit));
  };
  const auto halves = [&](int32_t w) {
    return p.precise ? std::pair<int32_t, int32_t>{w >> 8, w & 255} : std::pair<int32_t, int32_t>{w, 0};
  };
  int32_t begin = -1, outer = 0, middle = 0;
  for (int32_t i = 0; i < t.lineLength; ++i) {
    const SContributor& c = t.contributors[static_cast<size_t>(i)];
    // Inputs 2i - 1 .. 2i + 1 inside the window, every other tap of weight 0.
    bool fits = c.left <= 2 * i - 1 && c.right >= 2 * i + 1 && int64_t{2} * i + 2 <= srcLength;
    for (int32_t k = c.left; fits && k <= c.right; ++k)
      fits = (k >= 2 * i - 1 && k <= 2 * i + 1) || weight(c, k - c.left) == 0;
    if (fits) {
      const int32_t o = weight(c, 2 * i - 1 - c.left), m = weight(c, 2 * i - c.left);
      if (o == weight(c, 2 * i + 1 - c.left) && (begin < 0 || (o == outer && m == middle))) {
        if (begin < 0) {
          begin = i;
          outer = o;
          middle = m;
        }
        continue;
      }
    }
    if (begin >= 0) {
      p.halfEnd = i;
      break;
    }
  }
  if (begin < 0) return;
  if (p.halfEnd == 0) p.halfEnd = t.lineLength;
  p.halfBegin = begin;
  const auto [oh, ol] = halves(outer);
  const auto [mh, ml] = halves(middle);
  if (oh < -32768 || oh > 32767 || mh < -32768 || mh > 32767 || p.halfEnd - begin < 16) {
    p.halfBegin = p.halfEnd = 0;
    return;
  }
  p.halfOuterMiddleHi = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(oh)) |
                                             static_cast<uint32_t>(static_cast<uint16_t>(mh)) << 16);
  p.halfOuterMiddleLo = static_cast<int32_t>(static_cast<uint32_t>(ol) | static_cast<uint32_t>(ml) << 16);
  p.halfCopies = !p.precise && outer == 0 && middle == 1 << p.shift;
  // A formula costs about two passes over its 1021 sums (most candidates fail at once).
  if (!p.halfCopies && budget >= 2 * 1021) FindHalvingSum(p, t);
  if (!p.halfCopies && p.halfSumMiddle == 0 && budget >= 2 * 1021) FindHalvingDelta(p, t);
}

}  // namespace

#ifdef LUMI_RESAMPLE_X86
namespace {

// The tables of WideBlock for the blocks of sixteen from output 0 on whose groups of four
// find their taps in one stretch of 16 pixels (and whose stretches lie in the row).
void PrepareWide(SPreparedTable& p, int32_t srcLength) {
  const auto groupFits = [&](int32_t o) {
    const int32_t base = p.readFrom[static_cast<size_t>(o)];
    return int64_t{base} + 2 * p.pairs + 12 <= srcLength && p.readFrom[static_cast<size_t>(o) + 3] - base <= 12;
  };
  int32_t end = 0;
  while (end + 16 <= p.outputs && groupFits(end) && groupFits(end + 4) && groupFits(end + 8) &&
         groupFits(end + 12))
    end += 16;
  if (end == 0) return;
  p.wideEnd = end;
  const auto groups = static_cast<size_t>(end / 4);
  p.wideGather.assign(groups * 64, 0);
  p.wideHi.assign(groups * p.pairs * 16, 0);
  p.wideLo.assign(p.wideHi.size(), 0);
  for (size_t g = 0; g < groups; ++g)
    for (int32_t j = 0; j < 4; ++j) {
      const size_t o = 4 * g + static_cast<size_t>(j);
      const int32_t d = p.readFrom[o] - p.readFrom[4 * g];
      // Word m of lane j: channel m / 2 of tap m % 2.
      for (int32_t m = 0; m < 8; ++m)
        p.wideGather[g * 64 + static_cast<size_t>(16 * j + 2 * m)] = static_cast<uint8_t>(4 * (d + m % 2) + m / 2);
      for (int32_t k = 0; k < p.pairs; ++k) {
        const size_t from = (o * p.pairs + static_cast<size_t>(k)) * 2;
        int32_t h, l;
        std::memcpy(&h, &p.hi[from], 4);
        std::memcpy(&l, &p.lo[from], 4);
        const size_t to = (g * p.pairs + static_cast<size_t>(k)) * 16 + static_cast<size_t>(4 * j);
        std::fill_n(p.wideHi.begin() + static_cast<ptrdiff_t>(to), 4, h);
        std::fill_n(p.wideLo.begin() + static_cast<ptrdiff_t>(to), 4, l);
      }
    }
}

}  // namespace
#endif

std::unique_ptr<SPreparedTable> PrepareTable(const SContributionTable& t, int32_t srcLength,
                                             int32_t applications) {
  if (!HaveVectorPasses() || t.lineLength == 0) return nullptr;
  auto p = std::make_unique<SPreparedTable>();
  p->outputs = t.lineLength;
  // About an eighth of the outputs' count may go into trying sums.
  const int64_t budget =
      std::min<int64_t>(int64_t{t.lineLength} * std::max(applications, 1) / 8, int64_t{1} << 21);
  p->precise = !TableRoundsExactlyIn14Bits(t, budget);
  p->shift = p->precise ? kPreciseShift : kFastShift;
  // Integer weights, the taps each output really reads, and how far the sums can be off.
  // Scaling by a power of 2 is exact.
  const double unit = p->precise ? 1 << kPreciseShift : 1 << kFastShift;
  const auto window = static_cast<size_t>(t.windowSize);
  std::vector<int32_t> fixed(static_cast<size_t>(t.lineLength) * window),
      count(static_cast<size_t>(t.lineLength));
  int32_t taps = 1;
  double worst = 0;
  p->first.resize(static_cast<size_t>(t.lineLength));
  for (int32_t i = 0; i < t.lineLength; ++i) {
    const SContributor& c = t.contributors[static_cast<size_t>(i)];
    const int32_t n = c.right - c.left + 1;
    int32_t* f = fixed.data() + static_cast<size_t>(i) * window;
    double error = 0, magnitude = 0;
    for (int32_t k = 0; k < n; ++k) {
      const double scaled = c.weights[k] * unit;
      if (!(std::fabs(scaled) < (1 << 30))) return nullptr;
      f[k] = static_cast<int32_t>(std::nearbyint(scaled));
      error += std::fabs(scaled - f[k]);
      magnitude += std::fabs(static_cast<double>(f[k]));
    }
    // The sums must fit 32 bits (the 16-bit high halves follow).
    if (255 * magnitude >= 2e9 || 255 * magnitude / 256 >= 32767.0 * 255) return nullptr;
    worst = std::max(worst, error);
    int32_t begin = 0, end = n;
    while (begin < end && f[begin] == 0) ++begin;
    while (end > begin + 1 && f[end - 1] == 0) --end;
    if (begin == end) end = begin + 1;  // all zero: one tap of weight 0
    std::copy(f + begin, f + end, f);
    count[static_cast<size_t>(i)] = end - begin;
    p->first[static_cast<size_t>(i)] = c.left + begin;
    taps = std::max(taps, end - begin);
  }
  // Whole loads of four pixels: pairs in twos.
  p->pairs = (taps + 3) / 4 * 2;
  p->slack = static_cast<int32_t>(std::ceil(255 * worst)) + 2;
  p->hi.assign(static_cast<size_t>(t.lineLength) * p->pairs * 2, 0);
  p->lo.assign(p->hi.size(), 0);
  for (int32_t i = 0; i < t.lineLength; ++i) {
    const int32_t* f = fixed.data() + static_cast<size_t>(i) * window;
    for (int32_t k = 0; k < count[static_cast<size_t>(i)]; ++k) {
      const size_t at = static_cast<size_t>(i) * p->pairs * 2 + static_cast<size_t>(k);
      if (p->precise) {
        const int32_t h = f[k] >> 8;
        if (h < -32768 || h > 32767) return nullptr;
        p->hi[at] = static_cast<int16_t>(h);
        p->lo[at] = static_cast<int16_t>(f[k] & 255);
      } else {
        if (f[k] < -32768 || f[k] > 32767) return nullptr;
        p->hi[at] = static_cast<int16_t>(f[k]);
      }
    }
  }
  // The horizontal pass loads the weights of two outputs side by side, one pair each half. An
  // output whose taps end near the row's end reads from further back, its weights moved along
  // (the slots they leave hold weight 0), so that it never reads past the row.
  const int32_t span = 2 * p->pairs;
  p->vectorEnd = srcLength >= span ? t.lineLength : 0;
  p->readFrom = p->first;
  p->hiVec.assign(static_cast<size_t>((t.lineLength + 1) / 2) * p->pairs * 8, 0);
  p->loVec.assign(p->hiVec.size(), 0);
  std::vector<int16_t> hiMoved(static_cast<size_t>(span)), loMoved(static_cast<size_t>(span));
  for (int32_t i = 0; i < t.lineLength; ++i) {
    const int32_t back = p->vectorEnd == 0 ? 0 : std::max(0, p->first[static_cast<size_t>(i)] + span - srcLength);
    p->readFrom[static_cast<size_t>(i)] -= back;
    const size_t at = static_cast<size_t>(i) * span;
    for (int32_t k = 0; k < span; ++k) {
      hiMoved[static_cast<size_t>(k)] = k < back ? 0 : p->hi[at + static_cast<size_t>(k - back)];
      loMoved[static_cast<size_t>(k)] = k < back ? 0 : p->lo[at + static_cast<size_t>(k - back)];
    }
    for (int32_t k = 0; k < p->pairs; ++k) {
      int32_t h, l;
      std::memcpy(&h, &hiMoved[static_cast<size_t>(2 * k)], 4);
      std::memcpy(&l, &loMoved[static_cast<size_t>(2 * k)], 4);
      const size_t to = (static_cast<size_t>(i / 2) * p->pairs + k) * 8 + (i % 2) * 4;
      std::fill_n(p->hiVec.begin() + static_cast<ptrdiff_t>(to), 4, h);
      std::fill_n(p->loVec.begin() + static_cast<ptrdiff_t>(to), 4, l);
    }
  }
#ifdef LUMI_RESAMPLE_X86
  if (HaveWide()) PrepareWide(*p, srcLength);
#endif
  FindHalving(*p, t, srcLength, budget);
  return p;
}

void HorizontalPassRow(const SPreparedTable& p, const SContributionTable& t, const SColorRGBA* in,
                       SColorRGBA* out, const SColorRGBA* ahead) {
#ifdef LUMI_RESAMPLE_X86
  if (p.precise) {
    if (p.pairs == 2)
      HorizontalRowAvx2<true, 2>(p, t, in, out, ahead);
    else if (p.pairs == 4)
      HorizontalRowAvx2<true, 4>(p, t, in, out, ahead);
    else
      HorizontalRowAvx2<true, 0>(p, t, in, out, ahead);
  } else {
    if (p.pairs == 2)
      HorizontalRowAvx2<false, 2>(p, t, in, out, ahead);
    else if (p.pairs == 4)
      HorizontalRowAvx2<false, 4>(p, t, in, out, ahead);
    else
      HorizontalRowAvx2<false, 0>(p, t, in, out, ahead);
  }
#else
  (void)p;
  (void)ahead;
  ExactOutputs(t, in, out, 0, t.lineLength);
#endif
}

bool CanFuseHalving(const SPreparedTable& h, const SPreparedTable& v) {
  const auto byFormula = [](const SPreparedTable& p) {
    return p.halfEnd - p.halfBegin >= 8 && !p.halfCopies && (p.halfSumMiddle != 0 || p.halfDelta);
  };
  return byFormula(h) && byFormula(v);
}

void HalvingRow16(const SPreparedTable& h, const SColorRGBA* in, int16_t* out) {
#ifdef LUMI_RESAMPLE_X86
  if (h.halfDelta)
    HalvingRow16Avx2<true>(h, in, out);
  else
    HalvingRow16Avx2<false>(h, in, out);
#else
  (void)h;
  (void)in;
  (void)out;
#endif
}

void FusedHalvingRow(const SPreparedTable& h, const SPreparedTable& v, const SColorRGBA* even,
                     const SColorRGBA* odd, const int16_t* previous, int16_t* next, SColorRGBA* out,
                     const SColorRGBA* aheadEven, const SColorRGBA* aheadOdd) {
#ifdef LUMI_RESAMPLE_X86
  const auto row = h.halfDelta
                       ? (v.halfDelta ? FusedHalvingRowAvx2<true, true> : FusedHalvingRowAvx2<true, false>)
                       : (v.halfDelta ? FusedHalvingRowAvx2<false, true> : FusedHalvingRowAvx2<false, false>);
  row(h, v, even, odd, previous, next, out, aheadEven, aheadOdd);
#else
  (void)h, (void)v, (void)even, (void)odd, (void)previous, (void)next, (void)out, (void)aheadEven,
      (void)aheadOdd;
#endif
}

void VerticalPassRow(const SPreparedTable& p, const SContributionTable& t, int32_t output,
                     const SColorRGBA* const* rows, SColorRGBA* out, int32_t width) {
#ifdef LUMI_RESAMPLE_X86
  const auto row = p.precise ? (HaveDotProducts() ? VerticalRowAvx2<true, true> : VerticalRowAvx2<true, false>)
                             : (HaveDotProducts() ? VerticalRowAvx2<false, true> : VerticalRowAvx2<false, false>);
  row(p, t, output, rows, out, width);
#else
  (void)p;
  const SContributor& c = t.contributors[static_cast<size_t>(output)];
  for (int32_t x = 0; x < width; ++x) out[x] = ExactFromRows(c, rows, x);
#endif
}
