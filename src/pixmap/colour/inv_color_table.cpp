/*
 * Finds the palette index nearest a colour and keeps one table per palette. Build chooses between
 * a table of 256 darkness values for grey palettes and a cache for the others. FindNearest
 * flattens the colour on white, tries the cache and then asks Nearest, which scans a palette of up
 * to 256 colours until 1024 scans are used up and then builds a grid that answers from there on; a
 * lookup can therefore change the table. Stored tables are made in GetTable and die in RemoveTable
 * or Clear, which both raise the generation.
 */
#include "pixmap/colour/inv_color_table.h"

#include "pixmap/core/palette.h"
#include "pixmap/geometry/resample_kernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// No weighted error is smaller, so an entry must beat it to count.
constexpr int32_t kWorstError = 16581375;  // 255^3
// A padding entry has an error of at least 255 x 9745^2, far beyond 255^3, so it cannot win a
// lane.
constexpr float kFarAway = 10000.0f;
constexpr int32_t kLanes = 4;
// Entries are padded to whole vectors of the wider path.
constexpr int32_t kPadding = 8;

// Lets RemoveInvColorTable reach the store without creating it.
CInvTabStorageArray* gLiveStorage = nullptr;

}  // namespace

CInvColorTable::CInvColorTable(const LogPalette* palette) { Build(palette); }

CInvColorTable::~CInvColorTable() = default;

void CInvColorTable::Build(const LogPalette* palette) {
  // Grey until an entry with unequal channels turns up, so an empty palette counts as grey.
  greyFlag = 1;
  count = palette ? palette->Count() : 0;
  // Rounded up to a multiple of 8, which suits the loop of 4 lanes too: 17 entries become 24, and
  // 0 stays 0.
  paddedCount = (count + kPadding - 1) / kPadding * kPadding;
  reds.reset(new float[static_cast<size_t>(paddedCount)]);
  greens.reset(new float[static_cast<size_t>(paddedCount)]);
  blues.reset(new float[static_cast<size_t>(paddedCount)]);
  std::fill(reds.get(), reds.get() + paddedCount, kFarAway);
  std::fill(greens.get(), greens.get() + paddedCount, kFarAway);
  std::fill(blues.get(), blues.get() + paddedCount, kFarAway);
  for (int32_t k = 0; k < count; ++k) {
    const PaletteEntry& e = palette->Entry(k);
    reds[k] = e.red;
    greens[k] = e.green;
    blues[k] = e.blue;
    if (e.red != e.green || e.green != e.blue) greyFlag = 0;
  }
  if (greyFlag) {
    // Darkness is 255 minus the level: a grey of 200 has darkness 55, and for d = 50 its squared
    // difference is 25. The strict comparison leaves ties with the lowest index.
    darknessTable.reset(new uint8_t[256]());
    for (int32_t d = 0; d < 256; ++d) {
      int32_t best = kWorstError, bestIndex = 0;
      for (int32_t k = 0; k < count; ++k) {
        const int32_t diff = 255 - palette->Entry(k).red - d;
        if (diff * diff < best) {
          best = diff * diff;
          bestIndex = k;
        }
      }
      darknessTable[d] = static_cast<uint8_t>(bestIndex);
    }
  } else {
    cache.reset(new CacheSlot[kCacheSlots]());
  }
}

#if defined(__x86_64__)
namespace {

// Scan eight entries at a time, the same errors and the same ties.
[[gnu::target("avx2")]] uint8_t ScanAvx2(const float* reds, const float* greens, const float* blues,
                                         int32_t paddedCount, uint32_t r, uint32_t g, uint32_t b) {
  const __m256 vr = _mm256_set1_ps(static_cast<float>(r)), vg = _mm256_set1_ps(static_cast<float>(g)),
               vb = _mm256_set1_ps(static_cast<float>(b));
  const __m256 w77 = _mm256_set1_ps(77), w150 = _mm256_set1_ps(150), w28 = _mm256_set1_ps(28);
  __m256 laneBest = _mm256_set1_ps(static_cast<float>(kWorstError));
  __m256i laneIndex = _mm256_setzero_si256();
  __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i step = _mm256_set1_epi32(8);
  for (int32_t i = 0; i < paddedCount; i += 8) {
    const __m256 dr = _mm256_sub_ps(_mm256_loadu_ps(reds + i), vr);
    const __m256 dg = _mm256_sub_ps(_mm256_loadu_ps(greens + i), vg);
    const __m256 db = _mm256_sub_ps(_mm256_loadu_ps(blues + i), vb);
    const __m256 err = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(w77, dr), dr), _mm256_mul_ps(_mm256_mul_ps(w150, dg), dg)),
        _mm256_mul_ps(_mm256_mul_ps(w28, db), db));
    // The comparison is strict, so a later entry with an equal error does not displace the earlier
    // one in its lane. The same mask moves the index along with the error.
    const __m256i better = _mm256_castps_si256(_mm256_cmp_ps(err, laneBest, _CMP_LT_OQ));
    laneBest = _mm256_min_ps(err, laneBest);
    laneIndex = _mm256_blendv_epi8(laneIndex, k, better);
    k = _mm256_add_epi32(k, step);
  }
  alignas(32) float bests[8];
  alignas(32) int32_t indexes[8];
  _mm256_store_ps(bests, laneBest);
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes), laneIndex);
  float best = kWorstError;
  int32_t bestIndex = 0;
  for (int lane = 0; lane < 8; ++lane) {
    // Lanes are not in index order: if entries 3 and 8 tie, lane 0 offers 8 first and lane 3 then
    // takes over with 3. A lane that found nothing still holds 255^3 and takes no part.
    if (bests[lane] < best || (bests[lane] == best && best < kWorstError && indexes[lane] < bestIndex)) {
      best = bests[lane];
      bestIndex = indexes[lane];
    }
  }
  return static_cast<uint8_t>(bestIndex);
}

}  // namespace
#endif

// Lowest index of least weighted error (an exact match has error 0, so it is the first exact
// match); an error must beat 255^3 to count. Each vector lane keeps the first of its own
// least errors; the lanes then settle ties by index.
uint8_t CInvColorTable::Scan(uint32_t r, uint32_t g, uint32_t b) const {
#if defined(__x86_64__)
  // ScanAvx2 is built for AVX2 whatever the rest is built for, so it must run only behind this
  // test.
  if (HaveVectorPasses()) return ScanAvx2(reds.get(), greens.get(), blues.get(), paddedCount, r, g, b);
#endif
  float best = kWorstError;
  int32_t bestIndex = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(static_cast<float>(r)), vg = _mm_set1_ps(static_cast<float>(g)),
               vb = _mm_set1_ps(static_cast<float>(b));
  const __m128 w77 = _mm_set1_ps(77), w150 = _mm_set1_ps(150), w28 = _mm_set1_ps(28);
  __m128 laneBest = _mm_set1_ps(static_cast<float>(kWorstError));
  __m128i laneIndex = _mm_setzero_si128();
  __m128i k = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i step = _mm_set1_epi32(kLanes);
  for (int32_t i = 0; i < paddedCount; i += kLanes) {
    const __m128 dr = _mm_sub_ps(_mm_loadu_ps(reds.get() + i), vr);
    const __m128 dg = _mm_sub_ps(_mm_loadu_ps(greens.get() + i), vg);
    const __m128 db = _mm_sub_ps(_mm_loadu_ps(blues.get() + i), vb);
    const __m128 err =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(w77, dr), dr), _mm_mul_ps(_mm_mul_ps(w150, dg), dg)),
                   _mm_mul_ps(_mm_mul_ps(w28, db), db));
    const __m128i better = _mm_castps_si128(_mm_cmplt_ps(err, laneBest));
    laneBest = _mm_min_ps(err, laneBest);
    // SSE2 has no blend instruction, so the mask picks k where it is set and the old index
    // elsewhere.
    laneIndex = _mm_or_si128(_mm_and_si128(better, k), _mm_andnot_si128(better, laneIndex));
    k = _mm_add_epi32(k, step);
  }
  alignas(16) float bests[kLanes];
  alignas(16) int32_t indexes[kLanes];
  _mm_store_ps(bests, laneBest);
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes), laneIndex);
  for (int lane = 0; lane < kLanes; ++lane) {
    if (bests[lane] < best || (bests[lane] == best && best < kWorstError && indexes[lane] < bestIndex)) {
      best = bests[lane];
      bestIndex = indexes[lane];
    }
  }
#else
  // One entry at a time needs no padding, so this loop ends at count.
  for (int32_t k = 0; k < count; ++k) {
    const float dr = reds[k] - static_cast<float>(r), dg = greens[k] - static_cast<float>(g),
                db = blues[k] - static_cast<float>(b);
    const float err = 77 * dr * dr + 150 * dg * dg + 28 * db * db;
    if (err < best) {
      best = err;
      bestIndex = k;
    }
  }
#endif
  return static_cast<uint8_t>(bestIndex);
}

uint8_t CInvColorTable::Nearest(uint32_t r, uint32_t g, uint32_t b) {
  if (grid) return static_cast<uint8_t>(grid->Find(r, g, b));
  // Long palettes stay with the vector scan.
  if (count > 256) return Scan(r, g, b);
  // Hits in the cache do not count, since FindNearest returns them without coming here.
  if (scans < kScansBeforeGrid) {
    ++scans;
    return Scan(r, g, b);
  }
  // The floats came from bytes, so casting them back is exact. Position k in the list is palette
  // index k. The grid takes over in the middle of a table's life, so it has to settle ties as Scan
  // does, or a colour could change its index.
  std::vector<uint32_t> colours(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k)
    colours[static_cast<size_t>(k)] = static_cast<uint32_t>(reds[k]) << 16 | static_cast<uint32_t>(greens[k]) << 8 |
                                      static_cast<uint32_t>(blues[k]);
  grid = std::make_unique<CNearestColorGrid>(colours);
  return static_cast<uint8_t>(grid->Find(r, g, b));
}

uint8_t CInvColorTable::FindNearest(SColorRGBA colour) {
  // An opaque colour is itself on white.
  if (grid && colour.alpha == 255) return static_cast<uint8_t>(grid->Find(colour.red, colour.green, colour.blue));
  // Index 0 of every palette reads as empty white.
  if (colour.Word() == kColorEmpty) return 0;
  uint8_t rgb[3];
  CompositeOnWhite(colour, rgb);
  // Once the grid answers it is quicker than the cache, and never wrong.
  if (!cache || grid) return Nearest(rgb[0], rgb[1], rgb[2]);
  const uint32_t key = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
  // Keys that differ by a multiple of 1021 share a slot and replace each other: 3 and 1024 both go
  // to slot 3. The full key is compared, so a clash costs a new search but gives no wrong index.
  CacheSlot& slot = cache[key % kCacheSlots];
  // A zeroed slot has key 0, which is also the key of black; valid tells the two apart.
  if (slot.valid && slot.key == key) return slot.index;
  const uint8_t index = Nearest(rgb[0], rgb[1], rgb[2]);
  // Nearest does not touch the cache, so the reference still points to the right slot.
  slot = CacheSlot{key, index, 1};
  return index;
}

CInvTabStorageArray::CInvTabStorageArray() : ARRAY<SInvTabStorageItem>(0, 10) { gLiveStorage = this; }

// The test leaves the pointer alone if another store has registered since.
CInvTabStorageArray::~CInvTabStorageArray() {
  Clear();
  if (gLiveStorage == this) gLiveStorage = nullptr;
}

CInvTabStorageArray* CInvTabStorageArray::Live() { return gLiveStorage; }

CInvColorTable* CInvTabStorageArray::GetTable(const LogPalette& palette) {
  int32_t index = 0;
  // On a miss, index is the place where the key belongs, and inserting there keeps the array
  // sorted for the next search.
  if (Find(palette.Serial(), index)) return (*this)[index].table;
  auto table = std::make_unique<CInvColorTable>(&palette);
  // The unique_ptr holds the table until the item is stored, so an exception on the way frees it.
  // The returned pointer outlives growth of the array, but not RemoveTable or Clear.
  const SInvTabStorageItem item{palette.Serial(), table.get()};
  InsertAt(index, 1, &item);
  palette.hasInvTable_.store(true, std::memory_order_relaxed);
  return table.release();
}

int32_t CInvTabStorageArray::RemoveTable(uint64_t key) {
  int32_t index = 0;
  if (!Find(key, index)) return 0;
  // The item holds a plain pointer, so the table must be deleted before the item goes. The answer
  // is also 0 when this was the last table.
  delete (*this)[index].table;
  RemoveAt(index);
  ++generation_;
  return Count();
}

void CInvTabStorageArray::Clear() {
  for (SInvTabStorageItem& item : *this) delete item.table;
  RemoveAll();
  // The generation rises even if the store was empty, which costs holders no more than a needless
  // fetch.
  ++generation_;
}

CInvTabStorageArray& InvColorTableStorage() {
  // Built on the first call and destroyed at program exit, after which Live answers null.
  static CInvTabStorageArray storage;
  return storage;
}

void ResetInvColorTableStorage() { InvColorTableStorage().Clear(); }

CInvColorTable* GetInvColorTableForPalette(const LogPalette* palette) {
  if (palette == nullptr) {
    // This table is not in the store, so Clear and RemoveTable leave it alone.
    static CInvColorTable empty(nullptr);
    return &empty;
  }
  return InvColorTableStorage().GetTable(*palette);
}

void RemoveInvColorTable(const LogPalette* palette) {
  if (palette == nullptr) return;
  // A palette may die before the store is first used or after it is gone. Live answers null then,
  // whereas InvColorTableStorage would create a store or hand out a destroyed one.
  if (CInvTabStorageArray* store = CInvTabStorageArray::Live()) store->RemoveTable(palette->Serial());
}
