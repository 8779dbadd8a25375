/*
 * Finds the nearest colour of a list through candidate lists that are built on demand. Find turns
 * a colour into a cube number; an unbuilt cube goes to Build, which narrows the whole list to the
 * surrounding block, then the block's entries to the cube, with Keep doing the filtering both
 * times. The survivors are packed into groups that the function behind leastKey_ searches. Keep
 * leaves its result in the scratch vector kept_, so it must be read before the next Keep. A first
 * lookup in a cube changes the object, so lookups on one object must not run at the same time.
 */
#include "pixmap/colour/nearest_color_grid.h"

#include "pixmap/geometry/resample_kernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Far enough that no colour comes within 255^3 of it, near enough that errors fit 31 bits.
constexpr int32_t kNowhere = -1024;

// Least weighted error from each entry to the cube lo .. lo + side - 1 of every channel, and the
// smallest greatest error of any entry.
[[gnu::target_clones("avx2", "default")]] int32_t CubeErrors(const int32_t* __restrict reds,
                                                             const int32_t* __restrict greens,
                                                             const int32_t* __restrict blues, int32_t count,
                                                             int32_t loR, int32_t loG, int32_t loB, int32_t side,
                                                             int32_t* __restrict least) {
  // Distance from e to the nearest level of lo..hi, zero inside: for 8..15, 20 gives 5, 10 gives 0
  // and 5 gives 3.
  const auto below = [](int32_t e, int32_t lo, int32_t hi) { return std::max(std::max(lo - e, e - hi), 0); };
  // Distance from e to the farther end of lo..hi: for 8..15, 10 gives 5 and 20 gives 12. The
  // channels vary independently, so the three worst distances meet at one corner of the cube and
  // their weighted sum is the true greatest error.
  const auto beyond = [](int32_t e, int32_t lo, int32_t hi) { return std::max(e - lo, hi - e); };
  const int32_t hiR = loR + side - 1, hiG = loG + side - 1, hiB = loB + side - 1;
  int32_t bound = INT32_MAX;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t nr = below(reds[k], loR, hiR), ng = below(greens[k], loG, hiG), nb = below(blues[k], loB, hiB);
    const int32_t fr = beyond(reds[k], loR, hiR), fg = beyond(greens[k], loG, hiG), fb = beyond(blues[k], loB, hiB);
    least[k] = 77 * nr * nr + 150 * ng * ng + 28 * nb * nb;
    bound = std::min(bound, 77 * fr * fr + 150 * fg * fg + 28 * fb * fb);
  }
  return bound;
}

// The least error at the lowest index; an error of 255^3 or more never beats index 0.
uint32_t LeastKey(const int16_t* group, uint32_t groups, int32_t r, int32_t g, int32_t b) {
  constexpr int32_t worst = 16581375;  // 255^3
  // The starting key is the worst error with index 0, so an entry capped at that error cannot
  // replace it. Shifted by 8 it is above 2^31 but still below 2^32, hence the unsigned keys.
  auto best = static_cast<uint32_t>(worst) << 8;
  for (uint32_t k = 0; k < groups; ++k, group += 32)
    for (int32_t lane = 0; lane < 8; ++lane) {
      const int32_t dr = group[lane] - r, dg = group[8 + lane] - g, db = group[16 + lane] - b;
      // The cap comes before the shift: a filler entry at kNowhere has an error of at least 255 *
      // 1024^2, which would overflow once moved up 8 bits.
      const auto err = static_cast<uint32_t>(std::min(77 * dr * dr + 150 * dg * dg + 28 * db * db, worst));
      // Error above index makes one minimum settle both: error 5 at index 3 is 1283 and loses to
      // error 5 at index 1, which is 1281.
      best = std::min(best, err << 8 | static_cast<uint32_t>(group[24 + lane]));
    }
  return best;
}

#if defined(__x86_64__)
// Eight lanes of LeastKey at once. Both must give the same key for the same groups, since the
// constructor picks either one.
[[gnu::target("avx2")]] uint32_t LeastKeyAvx2(const int16_t* group, uint32_t groups, int32_t r, int32_t g,
                                              int32_t b) {
  constexpr int32_t worst = 16581375;  // 255^3
  const __m256i vr = _mm256_set1_epi32(r), vg = _mm256_set1_epi32(g), vb = _mm256_set1_epi32(b);
  const __m256i w77 = _mm256_set1_epi32(77), w150 = _mm256_set1_epi32(150), w28 = _mm256_set1_epi32(28);
  const __m256i cap = _mm256_set1_epi32(worst);
  __m256i best = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(worst) << 8));
  for (uint32_t k = 0; k < groups; ++k, group += 32) {
    const __m128i* p = reinterpret_cast<const __m128i*>(group);
    // Sign extension matters here, because filler channels are negative.
    const __m256i dr = _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(p)), vr);
    const __m256i dg = _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(p + 1)), vg);
    const __m256i db = _mm256_sub_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(p + 2)), vb);
    const __m256i err = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(w77, _mm256_mullo_epi32(dr, dr)),
                         _mm256_mullo_epi32(w150, _mm256_mullo_epi32(dg, dg))),
        _mm256_mullo_epi32(w28, _mm256_mullo_epi32(db, db)));
    const __m256i key = _mm256_or_si256(_mm256_slli_epi32(_mm256_min_epu32(err, cap), 8), _mm256_cvtepi16_epi32(_mm_loadu_si128(p + 3)));
    best = _mm256_min_epu32(best, key);
  }
  // Folds eight keys to four, then two, then one; 0x4e swaps the 64-bit halves and 0xb1 swaps
  // neighbouring lanes.
  __m128i m = _mm_min_epu32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0x4e));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0xb1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
}
#endif

}  // namespace

CNearestColorGrid::CNearestColorGrid(const std::vector<uint32_t>& colours)
    : count_(static_cast<int32_t>(colours.size())) {
  const auto n = colours.size();
  reds_.resize(n);
  greens_.resize(n);
  blues_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    reds_[k] = static_cast<int32_t>(colours[k] >> 16 & 255);
    greens_[k] = static_cast<int32_t>(colours[k] >> 8 & 255);
    blues_[k] = static_cast<int32_t>(colours[k] & 255);
  }
  leastKey_ = LeastKey;
#if defined(__x86_64__)
  if (HaveVectorPasses()) leastKey_ = LeastKeyAvx2;
#endif
  // The tables are made only for lists that Find does not pass to Scan. At most 256 entries keeps
  // each index within the low 8 bits of a key.
  if (count_ > 0 && count_ <= kMostGridded) {
    cells_.assign(size_t{1} << (3 * kBits), kUnbuilt);
    blocks_.assign(size_t{1} << (3 * kCoarseBits), kUnbuilt);
    least_.resize(n);
    kept_.resize(n);
  }
}

uint32_t CNearestColorGrid::Build(uint32_t cell) {
  const uint32_t r = cell >> (2 * kBits), g = cell >> kBits & kMask, b = cell & kMask;
  // Whatever can be nearest in the cube can be nearest in the block around it.
  constexpr uint32_t up = kCoarseShift - kShift;
  // Drops the two low bits of each 5-bit cube coordinate: red 200 is cube 25 (200..207), which
  // lies in block 6 (192..223).
  const uint32_t block = (r >> up) << (2 * kCoarseBits) | (g >> up) << kCoarseBits | (b >> up);
  if (blocks_[block] == kUnbuilt) {
    constexpr uint32_t coarseMask = (1u << kCoarseBits) - 1;
    const auto first = static_cast<uint32_t>(blockReds_.size());
    const int32_t n = Keep(reds_.data(), greens_.data(), blues_.data(), nullptr, count_,
                           static_cast<int32_t>((block >> (2 * kCoarseBits)) << kCoarseShift),
                           static_cast<int32_t>((block >> kCoarseBits & coarseMask) << kCoarseShift),
                           static_cast<int32_t>((block & coarseMask) << kCoarseShift), 1 << kCoarseShift);
    // Resizing may move the storage, so the pointers passed to the second Keep are taken after
    // this.
    for (auto* v : {&blockReds_, &blockGreens_, &blockBlues_, &blockIndexes_}) v->resize(first + static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      const size_t at = first + static_cast<size_t>(i);
      const auto k = static_cast<size_t>(kept_[static_cast<size_t>(i)]);
      blockReds_[at] = reds_[k];
      blockGreens_[at] = greens_[k];
      blockBlues_[at] = blues_[k];
      blockIndexes_[at] = static_cast<int32_t>(k);
    }
    // Nine bits for the count, since a block may keep all 256 entries. The offset stays below 512
    // * 256, so the word never equals kUnbuilt.
    blocks_[block] = first << 9 | static_cast<uint32_t>(n);
  }
  const uint32_t from = blocks_[block] >> 9;
  // Passing the block's indexes makes kept_ hold positions in the full list again, not positions
  // within the block.
  const int32_t n = Keep(blockReds_.data() + from, blockGreens_.data() + from, blockBlues_.data() + from,
                         blockIndexes_.data() + from, static_cast<int32_t>(blocks_[block] & 511),
                         static_cast<int32_t>(r << kShift), static_cast<int32_t>(g << kShift),
                         static_cast<int32_t>(b << kShift), 1 << kShift);
  // The entry that sets the bound passes its own test, so n is at least 1. A lone candidate needs
  // no group: index 5 is stored as 320, whose low six bits of zero tell Find to return the index
  // directly.
  if (n == 1) return cells_[cell] = static_cast<uint32_t>(kept_[0]) << 6;
  const auto first = static_cast<uint32_t>(groups_.size() / 32);
  // Rounds up, so 9 candidates take 2 groups; 256 take 32, which fits the six bits of the count.
  const int32_t groups = (n + kLanes - 1) / kLanes;
  groups_.resize(groups_.size() + 32 * static_cast<size_t>(groups), static_cast<int16_t>(kNowhere));
  int16_t* group = groups_.data() + size_t{first} * 32;
  for (int32_t i = 0; i < n; ++i) {
    // Candidate 10 goes to group 1, lane 2: its red is at offset 34, its green at 42.
    int16_t* slot = group + (i / kLanes) * 4 * kLanes + i % kLanes;
    const auto k = static_cast<size_t>(kept_[static_cast<size_t>(i)]);
    slot[0] = static_cast<int16_t>(reds_[k]);
    slot[kLanes] = static_cast<int16_t>(greens_[k]);
    slot[2 * kLanes] = static_cast<int16_t>(blues_[k]);
    slot[3 * kLanes] = static_cast<int16_t>(k);
  }
  // With index 0 the capped key of a filler lane equals the starting key of the search and changes
  // nothing.
  for (int32_t i = n; i < groups * kLanes; ++i) group[(i / kLanes) * 4 * kLanes + 3 * kLanes + i % kLanes] = 0;
  const uint32_t at = first << 6 | static_cast<uint32_t>(groups);
  cells_[cell] = at;
  return at;
}

int32_t CNearestColorGrid::Keep(const int32_t* reds, const int32_t* greens, const int32_t* blues,
                                const int32_t* indexes, int32_t count, int32_t loR, int32_t loG, int32_t loB,
                                int32_t side) {
  // Whatever colour of the cube is looked up, the entry of the smallest greatest error is at
  // most that far, so an entry farther than that at its nearest never wins nor ties.
  const int32_t bound = CubeErrors(reds, greens, blues, count, loR, loG, loB, side, least_.data());
  int32_t n = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Writes every entry but moves on only past those kept, so a rejected one is overwritten by
    // the next. n never exceeds k, and the order of the indexes survives.
    kept_[static_cast<size_t>(n)] = indexes ? indexes[k] : k;
    // Equality counts as kept, because an entry that only ties may have the lower index and must
    // then win.
    n += least_[static_cast<size_t>(k)] <= bound;
  }
  return n;
}

int32_t CNearestColorGrid::Scan(uint32_t r, uint32_t g, uint32_t b) const {
  int32_t best = kWorstError, index = 0;
  for (int32_t k = 0; k < count_; ++k) {
    const int32_t dr = reds_[static_cast<size_t>(k)] - static_cast<int32_t>(r),
                  dg = greens_[static_cast<size_t>(k)] - static_cast<int32_t>(g),
                  db = blues_[static_cast<size_t>(k)] - static_cast<int32_t>(b);
    const int32_t err = 77 * dr * dr + 150 * dg * dg + 28 * db * db;
    // The strict comparison leaves ties with the earlier entry.
    if (err < best) {
      best = err;
      index = k;
    }
  }
  return index;
}
