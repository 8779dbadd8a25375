/*
 * Holds the same pairs in two arrays, one sorted by key and one by short, so that a lookup from
 * either side searches a sorted array, while one bit per short marks those given out. GetShort and
 * Remove change both arrays and the bits together; shifting and renumbering rewrite the keys in
 * both and leave the shorts alone. Array indexes start at 1, so an index of 0 means not found.
 */
#include "foundation/short_index.h"

namespace {
int32_t KeyOfLong(const void* item) { return LoadUnaligned<CShortIndex::SLongIdx>(item).key; }
uint16_t ShortOfShort(const void* item) { return LoadUnaligned<CShortIndex::SShortIdx>(item).shortIndex; }
constexpr int32_t kShorts = 65536;
}  // namespace

int32_t CShortIndex::SLongIdxComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
  return ThreeWay(KeyOfLong(a), KeyOfLong(b));
}

int32_t CShortIndex::SLongIdxComparator::CompareToKey(const void* item, uint32_t, const void* key) const {
  return ThreeWay(KeyOfLong(item), LoadUnaligned<int32_t>(key));
}

int32_t CShortIndex::SShortIdxComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
  return ThreeWay(ShortOfShort(a), ShortOfShort(b));
}

int32_t CShortIndex::SShortIdxComparator::CompareToKey(const void* item, uint32_t, const void* key) const {
  return ThreeWay(ShortOfShort(item), LoadUnaligned<uint16_t>(key));
}

CShortIndex::CShortIndex()
    : longs_(new SLongIdxComparator), shorts_(new SShortIdxComparator), used_(kShorts) {}

void CShortIndex::Reset(int32_t reserve) {
  longs_.RemoveItems(longs_.GetCount(), 1);
  shorts_.RemoveItems(shorts_.GetCount(), 1);
  used_.ClearAll();
  lastShort_ = 0;
  if (reserve > 0) {
    longs_.Reserve(static_cast<uint32_t>(reserve));
    shorts_.Reserve(static_cast<uint32_t>(reserve));
  }
}

uint16_t CShortIndex::GetShort(int32_t key) {
  if (int32_t i = longs_.FindIndexOfKey(&key)) return longs_.ItemAt(i)->shortIndex;
  // Short 0 is left out, so 65,535 entries use up the rest; without this test the search below
  // would never end.
  if (longs_.GetCount() >= kShorts - 1) return 0;  // every short is given out
  // The search goes on from the last short given out, so one freed by Remove comes back only after
  // the counter has passed 65535 and wrapped to 1.
  do {
    ++lastShort_;
    if (lastShort_ == 0) lastShort_ = 1;
  } while (used_.GetBit(lastShort_));
  used_.SetRange(lastShort_, lastShort_);
  longs_.Append(SLongIdx{key, lastShort_});
  shorts_.Append(SShortIdx{lastShort_, key});
  return lastShort_;
}

uint16_t CShortIndex::FindShort(int32_t key) const {
  int32_t i = longs_.FindIndexOfKey(&key);
  return i ? longs_.ItemAt(i)->shortIndex : 0;
}

int32_t CShortIndex::FindKey(uint16_t shortIndex) const {
  int32_t i = shorts_.FindIndexOfKey(&shortIndex);
  return i ? shorts_.ItemAt(i)->key : -1;
}

uint16_t CShortIndex::Remove(int32_t key) {
  int32_t i = longs_.FindIndexOfKey(&key);
  if (!i) return 0;
  uint16_t s = longs_.ItemAt(i)->shortIndex;
  longs_.RemoveItems(1, i);
  if (int32_t j = shorts_.FindIndexOfKey(&s)) shorts_.RemoveItems(1, j);
  used_.ClearRange(s, s);
  return s;
}

// Calls change twice for each pair, once per array, so it must answer the same for a key both
// times. Restoring the sort order is left to the caller.
template <typename Fn>
void CShortIndex::ForEachKey(Fn&& change) {
  for (int32_t i = 1; i <= static_cast<int32_t>(longs_.GetCount()); ++i) {
    SLongIdx* p = longs_.ItemAt(i);
    int32_t k = p->key;
    p->key = change(k);
  }
  for (int32_t i = 1; i <= static_cast<int32_t>(shorts_.GetCount()); ++i) {
    SShortIdx* p = shorts_.ItemAt(i);
    int32_t k = p->key;
    p->key = change(k);
  }
}

void CShortIndex::ShiftKeysUp(int32_t k) {
  bool wrapped = false;
  ForEachKey([&](int32_t key) {
    if (key < k) return key;
    wrapped = wrapped || key == INT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(key) + 1);
  });
  // INT32_MAX + 1 wraps to INT32_MIN, which must move from the end of longs_ to its front; the
  // other shifts keep the order.
  if (wrapped) longs_.Resort();
}

void CShortIndex::ShiftKeysDown(int32_t k) {
  // Keys 3, 5, 6 with k = 4 become 3, 4, 5: the order holds, so no sorting follows.
  ForEachKey([&](int32_t key) { return key > k ? key - 1 : key; });
}

void CShortIndex::Renumber(const int32_t* table, int32_t count) {
  if (!table) return;
  ForEachKey([&](int32_t key) { return key >= 0 && key < count ? table[key] : key; });
  longs_.Resort();
  shorts_.Resort();
}
