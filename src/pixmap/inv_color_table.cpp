/*
 * Finds the palette index nearest to a colour and keeps the built tables by palette serial. Build
 * copies the palette's channels, so lookups no longer read the palette; FindNearest composites the
 * colour on white, then scans the entries, going through a cache first when the palette is not all
 * grey. GetTable builds a table on first request and the storage owns it, so a returned pointer
 * lasts until RemoveTable or Clear deletes it.
 */
#include "pixmap/inv_color_table.h"

#include "pixmap/palette.h"

#include <algorithm>

namespace {

// Larger than any weighted error, so that the first entry always improves on it.
constexpr int32_t kWorstError = 16581375;  // 255^3

CInvTabStorageArray* gLiveStorage = nullptr;

}  // namespace

CInvColorTable::CInvColorTable(const LogPalette* palette) { Build(palette); }

CInvColorTable::~CInvColorTable() = default;

void CInvColorTable::Build(const LogPalette* palette) {
  greyFlag = 1;
  count = palette ? palette->Count() : 0;
  reds.reset(new int32_t[count]);
  greens.reset(new int32_t[count]);
  blues.reset(new int32_t[count]);
  for (int32_t k = 0; k < count; ++k) {
    const PaletteEntry& e = palette->Entry(k);
    reds[k] = e.red;
    greens[k] = e.green;
    blues[k] = e.blue;
    if (e.red != e.green || e.green != e.blue) greyFlag = 0;
  }
  if (greyFlag) {
    darknessTable.reset(new uint8_t[256]());
    for (int32_t d = 0; d < 256; ++d) {
      int32_t best = kWorstError, bestIndex = 0;
      for (int32_t k = 0; k < count; ++k) {
        // Darkness d stands for grey level 255 - d. With entries 0 and 255 and d = 100 the
        // differences are 155 and -100, so the second entry wins; on a tie the lowest index stays.
        const int32_t diff = 255 - reds[k] - d;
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

// Lowest index of least weighted error. An exact match has error 0, so it is also the first
// exact match. The two passes keep each loop free of branches.
uint8_t CInvColorTable::Scan(uint32_t r, uint32_t g, uint32_t b) const {
  const auto error = [&](int32_t k) {
    const int32_t dr = reds[k] - static_cast<int32_t>(r);
    const int32_t dg = greens[k] - static_cast<int32_t>(g);
    const int32_t db = blues[k] - static_cast<int32_t>(b);
    return 77 * dr * dr + 150 * dg * dg + 28 * db * db;
  };
  int32_t best = kWorstError;
  for (int32_t k = 0; k < count; ++k) best = std::min(best, error(k));
  // True for an empty palette, where the search below would run past the arrays, and when every
  // entry is at the greatest distance: the weights add up to 255, so black against white gives 255
  // x 255 x 255, the start value itself.
  if (best == kWorstError) return 0;
  int32_t k = 0;
  while (error(k) != best) ++k;
  return static_cast<uint8_t>(k);
}

uint8_t CInvColorTable::FindNearest(SColorRGBA colour) {
  // Index 0 of every palette reads as empty white.
  if (colour.Word() == kColorEmpty) return 0;
  uint8_t rgb[3];
  CompositeOnWhite(colour, rgb);
  if (!cache) return Scan(rgb[0], rgb[1], rgb[2]);
  const uint32_t key = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
  CacheSlot& slot = cache[key % kCacheSlots];
  // A cleared slot has key 0, which is also the key of black, so valid has to tell them apart.
  if (slot.valid && slot.key == key) return slot.index;
  const uint8_t index = Scan(rgb[0], rgb[1], rgb[2]);
  slot = CacheSlot{key, index, 1};
  return index;
}

CInvTabStorageArray::CInvTabStorageArray() : ARRAY<SInvTabStorageItem>(0, 10) { gLiveStorage = this; }

CInvTabStorageArray::~CInvTabStorageArray() {
  Clear();
  if (gLiveStorage == this) gLiveStorage = nullptr;
}

CInvTabStorageArray* CInvTabStorageArray::Live() { return gLiveStorage; }

CInvColorTable* CInvTabStorageArray::GetTable(const LogPalette& palette) {
  int32_t index = 0;
  if (Find(palette.Serial(), index)) return (*this)[index].table;
  auto table = std::make_unique<CInvColorTable>(&palette);
  const SInvTabStorageItem item{palette.Serial(), table.get()};
  InsertAt(index, 1, &item);
  palette.hasInvTable_.store(true, std::memory_order_relaxed);
  // The stored item becomes the owner only here; had InsertAt thrown, the table would have been
  // freed.
  return table.release();
}

int32_t CInvTabStorageArray::RemoveTable(uint64_t key) {
  int32_t index = 0;
  if (!Find(key, index)) return 0;
  delete (*this)[index].table;
  RemoveAt(index);
  ++generation_;
  return Count();
}

void CInvTabStorageArray::Clear() {
  for (SInvTabStorageItem& item : *this) delete item.table;
  RemoveAll();
  ++generation_;
}

CInvTabStorageArray& InvColorTableStorage() {
  static CInvTabStorageArray storage;
  return storage;
}

void ResetInvColorTableStorage() { InvColorTableStorage().Clear(); }

CInvColorTable* GetInvColorTableForPalette(const LogPalette* palette) {
  if (palette == nullptr) {
    static CInvColorTable empty(nullptr);
    return &empty;
  }
  return InvColorTableStorage().GetTable(*palette);
}

// Goes through Live, so a palette destroyed before the storage exists or after it is gone neither
// creates nor touches it.
void RemoveInvColorTable(const LogPalette* palette) {
  if (palette == nullptr) return;
  if (CInvTabStorageArray* store = CInvTabStorageArray::Live()) store->RemoveTable(palette->Serial());
}
