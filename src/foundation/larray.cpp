/*
 * Holds items of one size back to back in a memory handle, addressed by indexes from 1, with 0
 * meaning none. Changes pass through a few storage operations (AdjustStorage, ShiftItems,
 * StoreNewItems), and attached cursors are told of insertions and removals once the items are in
 * place. The isSorted_ flag chooses between binary and linear search, and keepSorted_ makes
 * insertions find their own place. A lock makes insertion, removal and assignment do nothing, and
 * searches and sorts hold one while comparators run.
 */
#include "foundation/larray.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "foundation/larraycursor.h"

namespace {

// The largest size that still fits the signed 32-bit byte counts passed between the methods.
constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

// Four-byte items (integers, pointers on the old platform) move as single words.
void CopyItemBytes(void* to, const void* from, uint32_t size) {
  if (size == 4)
    std::memcpy(to, from, 4);
  else if (size)
    std::memcpy(to, from, size);
}

// The defaults are obtained from shared getters, so an array using one does not own it.
LComparator* DefaultFor(uint32_t itemSize) {
  return itemSize == 4 ? GetDefaultLongComparator() : GetDefaultComparator();
}

}  // namespace

// ---- construction

LArray::LArray() : comparator_(GetDefaultLongComparator()) {}

// A comparator passed in becomes the array's to delete; a null one selects a default that is not.
LArray::LArray(uint32_t itemSize, LComparator* comparator, bool keepSorted)
    : itemSize_(itemSize),
      comparator_(comparator ? comparator : DefaultFor(itemSize)),
      ownsComparator_(comparator != nullptr),
      keepSorted_(keepSorted) {}

LArray::LArray(uint32_t initialCount, uint32_t itemSize, LComparator* comparator, bool keepSorted)
    : LArray(itemSize, comparator, keepSorted) {
  // Only room is made; the count stays 0. Should this throw, the delegated constructor has already
  // finished, so the destructor runs and releases the comparator.
  LArray::SetStorageSize(initialCount, CheckedBytes(uint64_t{initialCount} * itemSize));
}

LArray::LArray(uint32_t itemSize, MemHandle* storage, LComparator* comparator, bool isSorted, bool keepSorted)
    : LArray(itemSize, comparator, keepSorted) {
  storage_ = storage;
  isSorted_ = isSorted;
  if (storage && itemSize) {
    // The array takes over the handle and counts whole items: 10 bytes of 4-byte items give a
    // count of 2, with 8 bytes used and 10 allocated.
    count_ = storage->size / itemSize;
    bytesUsed_ = count_ * itemSize;
    bytesAllocated_ = storage->size;
  } else if (storage) {
    bytesUsed_ = bytesAllocated_ = storage->size;
  }
}

LArray::LArray(const LArray& other) { CopyState(other); }

LArray& LArray::operator=(const LArray& other) {
  if (this == &other || IsLocked()) return *this;  // "Can't assign to a locked Array"
  LArray copy(other);  // everything that can fail happens before the old state goes
  ReleaseState();
  itemSize_ = copy.itemSize_;
  count_ = copy.count_;
  bytesUsed_ = copy.bytesUsed_;
  bytesAllocated_ = copy.bytesAllocated_;
  // Storage and comparator ownership are taken away from the copy, so that its destructor does not
  // release what this array now holds.
  storage_ = std::exchange(copy.storage_, nullptr);
  comparator_ = copy.comparator_;
  ownsComparator_ = std::exchange(copy.ownsComparator_, false);
  isSorted_ = copy.isSorted_;
  keepSorted_ = copy.keepSorted_;
  return *this;
}

LArray::~LArray() { ReleaseState(); }

// Gives the copy storage cut to the bytes in use and a clone of an owned comparator; a comparator
// that is not owned is shared. Cursors stay with the other array.
void LArray::CopyState(const LArray& other) {
  itemSize_ = other.itemSize_;
  isSorted_ = other.isSorted_;
  keepSorted_ = other.keepSorted_;
  comparator_ = other.comparator_;
  if (other.storage_) {
    storage_ = NewMemHandleOrThrow(other.bytesUsed_);
    if (other.bytesUsed_) std::memcpy(storage_->data, other.storage_->data, other.bytesUsed_);
    count_ = other.count_;
    bytesUsed_ = bytesAllocated_ = other.bytesUsed_;
  }
  if (other.ownsComparator_) {
    try {
      comparator_ = other.comparator_->Clone();
    } catch (...) {
      // When a copy constructor throws, the destructor does not run, so the new storage has to be
      // released here.
      DisposeMemHandle(std::exchange(storage_, nullptr));
      throw;
    }
    ownsComparator_ = true;
  }
}

void LArray::ReleaseState() {
  if (ownsComparator_) delete comparator_;
  comparator_ = nullptr;
  ownsComparator_ = false;
  DisposeMemHandle(std::exchange(storage_, nullptr));
  count_ = bytesUsed_ = bytesAllocated_ = 0;
  // The list is emptied and the fields are cleared before the cursors hear of it, and the next
  // link is read first because the call may change the cursor. Assignment comes through here too,
  // so it also drops the target's cursors.
  for (LArrayCursor* c = std::exchange(cursors_, nullptr); c;) {
    LArrayCursor* next = c->nextCursor_;
    c->ArrayDestroyed();
    c = next;
  }
}

// ---- small operations

void LArray::SetAutoSort(bool keepSorted) {
  keepSorted_ = keepSorted;
  if (keepSorted) Sort();
}

void LArray::ChangeComparator(LComparator* comparator, bool owns) {
  if (!comparator) return;  // "nil Comparator not allowed"
  // Handing in the comparator already in use must not delete it.
  if (ownsComparator_ && comparator != comparator_) delete comparator_;
  comparator_ = comparator;
  ownsComparator_ = owns;
  // One item or none is in order under any comparator, so the flag can stay.
  if (count_ > 1) isSorted_ = false;
  if (keepSorted_) Sort();
}

// Replaces kLastIndex in the caller's variable with the real index. In an empty array that gives
// 0, which fails the test.
bool LArray::ValidIndex(int32_t& index) const {
  if (index == kLastIndex) index = static_cast<int32_t>(count_);
  return index >= 1 && static_cast<uint32_t>(index) <= count_;
}

MemHandle* LArray::GetItemsHandle() {
  // Trims the spare room, so that the handle is exactly as long as the items. An array that never
  // had storage needs no bytes and still answers null.
  Reserve(0, 0);
  return storage_;
}

void LArray::AttachCursor(LArrayCursor* cursor) {
  cursor->nextCursor_ = cursors_;
  cursors_ = cursor;
}

void LArray::DetachCursor(LArrayCursor* cursor) {
  // `link` points at the pointer that leads to the cursor, so the head of the list needs no case
  // of its own.
  for (LArrayCursor** link = &cursors_; *link; link = &(*link)->nextCursor_) {
    if (*link == cursor) {
      *link = cursor->nextCursor_;
      cursor->nextCursor_ = nullptr;
      return;
    }
  }
}

void LArray::ItemsInserted(uint32_t count, int32_t index) {
  for (LArrayCursor* c = cursors_; c; c = c->nextCursor_) c->ItemsInserted(count, index);
}

void LArray::ItemsRemoved(uint32_t count, int32_t index) {
  for (LArrayCursor* c = cursors_; c; c = c->nextCursor_) c->ItemsRemoved(count, index);
}

// Callers multiply in 64 bits before asking: 70000 items of 65536 bytes are 4587520000, refused
// here, where 32 bits would have wrapped to 292552704.
int32_t LArray::CheckedBytes(uint64_t bytes) {
  if (bytes > kMaxBytes) throw LException(ErrCode::kOutOfMemory);
  return static_cast<int32_t>(bytes);
}

// ---- reading

uint32_t LArray::GetItemSize(int32_t) const { return itemSize_; }

uint32_t LArray::GetItemSizeUnchecked(int32_t) const { return itemSize_; }

bool LArray::GetItemSized(int32_t index, void* buffer, uint32_t& size) const {
  if (!ValidIndex(index)) {
    size = 0;
    return false;
  }
  // `size` comes in as the room in the buffer and goes out as the bytes copied, so a longer item
  // is cut.
  size = std::min(size, GetItemSizeUnchecked(index));
  if (size) std::memcpy(buffer, ItemPtr(index), size);
  return true;
}

bool LArray::GetItem(int32_t index, void* buffer) const {
  if (!ValidIndex(index)) return false;
  ReadItemData(index, buffer);
  return true;
}

void* LArray::ItemPtr(int32_t index) const {
  if (!storage_) return nullptr;
  // Indexes start at 1: with 12-byte items, item 3 lies at byte 24. The index is not checked here.
  return storage_->data + static_cast<size_t>(index - 1) * itemSize_;
}

// ---- searching

template <typename Cmp>
LArray::Probe LArray::BinarySearch(Cmp compareMidTo) const {
  // Keeps the last place compared, from which a missing item's insertion point follows. Among
  // equal items it stops at whichever it meets, not necessarily the first. In 10, 20, 30, 40 the
  // key 25 compares with 20, then 30, and ends with lastMid 3 and a positive lastCompare.
  Probe p{0, 0, 0};
  int32_t lo = 1, hi = static_cast<int32_t>(count_);
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t c = compareMidTo(mid);
    p.lastMid = mid;
    p.lastCompare = c;
    if (c == 0) {
      p.found = mid;
      break;
    }
    if (c > 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return p;
}

template <typename Eq>
int32_t LArray::LinearSearch(Eq equals) const {
  for (uint32_t i = 1; i <= count_; ++i)
    if (equals(static_cast<int32_t>(i))) return static_cast<int32_t>(i);
  return 0;
}

bool LArray::PlainLongItems() const {
  // The exact type is required, since a class derived from LLongComparator could order items
  // differently.
  return plainStorage_ && itemSize_ == 4 && typeid(*comparator_) == typeid(LLongComparator);
}

LArray::Probe LArray::SearchSorted(const void* item, uint32_t size) const {
  if (PlainLongItems()) {
    // Reads the storage directly, so callers must have turned away an empty array first.
    const uint8_t* items = storage_->data;
    int32_t key = LoadUnaligned<int32_t>(item);
    return BinarySearch(
        [&](int32_t mid) { return ThreeWay(LoadUnaligned<int32_t>(items + 4 * (mid - 1)), key); });
  }
  return BinarySearch(
      [&](int32_t mid) { return comparator_->Compare(ItemPtr(mid), item, GetItemSizeUnchecked(mid), size); });
}

int32_t LArray::FindIndexOf(const void* item, uint32_t size) const {
  if (count_ == 0) return 0;
  if (size == 0) size = itemSize_;
  ScopedLock lock(*this);
  if (isSorted_) return SearchSorted(item, size).found;
  // Unsorted arrays give the first match, while the binary search above may give any of several
  // equal items.
  return LinearSearch(
      [&](int32_t i) { return comparator_->IsEqual(item, ItemPtr(i), size, GetItemSizeUnchecked(i)); });
}

int32_t LArray::FindIndexOfKey(const void* key) const {
  if (count_ == 0) return 0;
  ScopedLock lock(*this);
  if (isSorted_) {
    return BinarySearch([&](int32_t mid) {
             return comparator_->CompareToKey(ItemPtr(mid), GetItemSizeUnchecked(mid), key);
           })
        .found;
  }
  return LinearSearch(
      [&](int32_t i) { return comparator_->IsEqualToKey(ItemPtr(i), GetItemSizeUnchecked(i), key); });
}

namespace {
int32_t InsertIndexFrom(int32_t found, int32_t lastMid, int32_t lastCompare) {
  if (found) return found;
  // After the last comparison the new item belongs behind a smaller item and in front of a larger
  // one: for 25 in 10, 20, 30, 40 that is 3, for 45 it is 5.
  return lastCompare < 0 ? lastMid + 1 : lastMid;
}
}  // namespace

int32_t LArray::FindInsertIndex(const void* item, uint32_t size) const {
  // Without an order there is no proper place, and the caller is sent to the end.
  if (!isSorted_ || !item) return kLastIndex;
  if (size == 0) size = itemSize_;
  if (count_ == 0) return 1;
  ScopedLock lock(*this);
  Probe p = SearchSorted(item, size);
  return InsertIndexFrom(p.found, p.lastMid, p.lastCompare);
}

int32_t LArray::FindInsertIndexOfKey(const void* key) const {
  if (!isSorted_) return kLastIndex;
  if (count_ == 0) return 1;
  ScopedLock lock(*this);
  Probe p = BinarySearch(
      [&](int32_t mid) { return comparator_->CompareToKey(ItemPtr(mid), GetItemSizeUnchecked(mid), key); });
  return InsertIndexFrom(p.found, p.lastMid, p.lastCompare);
}

// ---- changing

int32_t LArray::Append(const void* item, uint32_t size) {
  // The index 0 is only a filler: InsertItems looks up the place itself when the array keeps
  // itself sorted.
  if (keepSorted_) return InsertItems(1, 0, item, size);
  if (IsLocked()) return 0;  // "Can't add item to a locked Array"
  if (size == 0) size = itemSize_;
  if (plainStorage_ && size && size == itemSize_ && bytesAllocated_ - bytesUsed_ >= size && item) {
    // Room left: the common case of a growing list, without the storage calls.
    CopyItemBytes(storage_->data + bytesUsed_, item, size);
    // This path must leave the same state as the slower one below: bytes, count, sorted flag and
    // cursors.
    bytesUsed_ += size;
    isSorted_ = false;
    auto index = static_cast<int32_t>(++count_);
    ItemsInserted(1, index);
    return index;
  }
  AdjustStorage(1, CheckedBytes(size));
  isSorted_ = false;
  auto index = static_cast<int32_t>(count_);
  WriteItemData(index, item, size);
  ItemsInserted(1, index);
  return index;
}

int32_t LArray::InsertItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
  if (count == 0) return 0;
  if (IsLocked()) return 0;            // "Can't insert into a locked Array"
  if (keepSorted_ && !item) return 0;  // "Can't insert nil item into a sorted Array"
  if (size == 0) size = itemSize_;
  if (keepSorted_) {
    // The search for the place works only on sorted items, and auto-sort can be on while the flag
    // is still false.
    if (!isSorted_) Sort();
    index = FindInsertIndex(item, size);
  }
  // The unsigned comparison sends negative indexes to the end as well, so just 0 is left for the
  // second test.
  if (static_cast<uint32_t>(index) > count_)
    index = static_cast<int32_t>(count_ + 1);
  else if (index < 1)
    index = 1;
  // Both limits are tested before the storage changes, so a refusal leaves count and bytes as they
  // were.
  int32_t bytes = CheckedBytes(uint64_t{count} * size);
  CheckedBytes(uint64_t{count_} + count);
  auto oldCount = static_cast<int32_t>(count_);
  // Room has to exist before items move into it. Inserting 2 at index 3 of 5 moves items 3 to 5 to
  // places 5 to 7, then fills 3 and 4. oldCount is kept because this call raises count_.
  AdjustStorage(static_cast<int32_t>(count), bytes);
  if (index <= oldCount) ShiftItems(index, oldCount, static_cast<int32_t>(count), bytes);
  isSorted_ = keepSorted_;
  StoreNewItems(count, index, item, size);
  ItemsInserted(count, index);
  return index;
}

void LArray::RemoveItems(uint32_t count, int32_t index) {
  if (IsLocked()) return;  // "Can't remove from a locked Array"
  if (!ValidIndex(index) || count == 0) return;
  uint32_t available = count_ - static_cast<uint32_t>(index) + 1;
  // Cut to what is there: removing 10 from index 4 of 5 removes 2.
  auto n = static_cast<int32_t>(std::min(count, available));
  auto last = index + n - 1;
  auto bytes = static_cast<int32_t>(BytesInRange(index, last));
  // The tail closes the gap before the storage shrinks, or its last items would be cut off.
  if (static_cast<uint32_t>(last) < count_) ShiftItems(last + 1, static_cast<int32_t>(count_), -n, -bytes);
  AdjustStorage(-n, -bytes);
  ItemsRemoved(static_cast<uint32_t>(n), index);
}

bool LArray::RemoveLastSized(void* buffer, uint32_t& size) {
  // A locked array is refused before reading; otherwise the item would be handed out and still
  // remain.
  if (count_ == 0 || IsLocked()) {
    size = 0;
    return false;
  }
  GetItemSized(kLastIndex, buffer, size);
  RemoveItems(1, kLastIndex);
  return true;
}

bool LArray::RemoveLast(void* buffer) {
  if (count_ == 0 || IsLocked()) return false;
  GetItem(kLastIndex, buffer);
  RemoveItems(1, kLastIndex);
  return true;
}

int32_t LArray::SetItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
  if (!ValidIndex(index) || count == 0) return 0;
  if (keepSorted_) {
    // A new value may belong elsewhere in the order, so the items are taken out and inserted
    // again, and the index returned can differ from the one given.
    RemoveItems(count, index);
    return InsertItems(count, index, item, size);
  }
  if (size == 0) size = itemSize_;
  // The sum is made in 64 bits so that a huge count cannot wrap. Index 4 with count 10 in an array
  // of 5 ends at 5.
  auto last =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{static_cast<uint32_t>(index)} + count - 1, count_));
  for (uint32_t i = static_cast<uint32_t>(index); i <= last; ++i)
    WriteItemData(static_cast<int32_t>(i), item, size);
  isSorted_ = false;
  return index;
}

void LArray::SwapItems(int32_t a, int32_t b) {
  // Placing items by hand would break the order that auto-sort promises.
  if (keepSorted_ || !ValidIndex(a) || !ValidIndex(b) || a == b) return;
  LTempBuffer scratch(GetItemSizeUnchecked(a));
  SwapItemData(a, b, scratch.Get());
  isSorted_ = false;
}

void LArray::MoveItem(int32_t from, int32_t to) {
  if (keepSorted_ || !ValidIndex(from) || !ValidIndex(to) || from == to) return;
  LTempBuffer scratch(GetItemSizeUnchecked(from));
  MoveItemData(from, to, scratch.Get());
  isSorted_ = false;
}

void LArray::RemoveItem(const void* item, uint32_t size) {
  if (int32_t index = FindIndexOf(item, size)) RemoveItems(1, index);
}

void LArray::Reserve(uint32_t count, uint32_t) {
  // Sets the room to exactly the present items plus `count`, which can also shrink it: 10 items of
  // 8 bytes and a count of 5 give 120 bytes.
  uint64_t items = uint64_t{count_} + count;
  SetStorageSize(static_cast<uint32_t>(CheckedBytes(items)), CheckedBytes(items * itemSize_));
}

namespace {

// The steps ShellSort works with, for 4-byte integers: one item is held aside while others move.
// FixedItemOps does the same through a comparator and a buffer of one item.
struct LongItemOps {
  uint8_t* items;
  int32_t held = 0;
  uint8_t* At(uint32_t i) const { return items + 4 * (i - 1); }
  void Hold(uint32_t i) { held = LoadUnaligned<int32_t>(At(i)); }
  // Strictly less, so an equal item does not count as coming later.
  bool HeldBefore(uint32_t j) const { return held < LoadUnaligned<int32_t>(At(j)); }
  void Move(uint32_t from, uint32_t to) { std::memcpy(At(to), At(from), 4); }
  void Put(uint32_t j) { std::memcpy(At(j), &held, 4); }
};

struct FixedItemOps {
  uint8_t* items;
  uint32_t size;
  const LComparator* comparator;
  LTempBuffer held;
  uint8_t* At(uint32_t i) const { return items + size_t{size} * (i - 1); }
  void Hold(uint32_t i) { std::memcpy(held.Get(), At(i), size); }
  bool HeldBefore(uint32_t j) const { return comparator->Compare(held.Get(), At(j), size, size) < 0; }
  void Move(uint32_t from, uint32_t to) { std::memcpy(At(to), At(from), size); }
  void Put(uint32_t j) { std::memcpy(At(j), held.Get(), size); }
};

}  // namespace

void LArray::Sort() {
  if (!isSorted_ && count_ >= 2 && itemSize_) {
    // Locked so that a comparator cannot change the items under the sort.
    ScopedLock lock(*this);
    if (PlainLongItems()) {
      LongItemOps ops{storage_->data};
      ShellSort(count_, ops);
    } else {
      FixedItemOps ops{storage_->data, itemSize_, comparator_, LTempBuffer(itemSize_)};
      ShellSort(count_, ops);
    }
  }
  // Set for short arrays too, which need no work to be in order.
  isSorted_ = true;
}

// ---- storage operations

void LArray::ReadItemData(int32_t index, void* buffer) const {
  CopyItemBytes(buffer, ItemPtr(index), GetItemSizeUnchecked(index));
}

void LArray::WriteItemData(int32_t index, const void* item, uint32_t size) {
  if (itemSize_ == 0) return;
  uint8_t* p = storage_->data + size_t{itemSize_} * static_cast<uint32_t>(index - 1);
  // A short item is filled up with zeros, a long one cut, and a null one gives all zeros: 3 bytes
  // into an 8-byte item leave 5 zero bytes.
  uint32_t n = item ? std::min(size, itemSize_) : 0;
  CopyItemBytes(p, item, n);
  if (n < itemSize_) std::memset(p + n, 0, itemSize_ - n);
}

void LArray::SetStorageSize(uint32_t, uint32_t bytes) {
  if (bytes == bytesAllocated_) return;
  if (storage_)
    ResizeMemHandle(storage_, bytes);
  else
    storage_ = NewMemHandleOrThrow(bytes);
  // Recorded last, so a failed allocation leaves the old figure standing.
  bytesAllocated_ = bytes;
}

void LArray::AdjustStorage(int32_t countChange, int32_t) {
  int64_t newCount = int64_t{count_} + countChange;
  uint64_t newBytes = static_cast<uint64_t>(CheckedBytes(static_cast<uint64_t>(newCount) * itemSize_));
  if (newBytes > bytesAllocated_) {
    // At least double, so that appends cost amortised constant time; fall back to the exact
    // size when that much memory is not there.
    uint64_t grow =
        std::max<uint64_t>(bytesAllocated_, uint64_t{itemSize_} * static_cast<uint32_t>(countChange));
    // Never less than newBytes: 40 full bytes of 4-byte items grow to 80 for one more item, and to
    // 100 for fifteen more.
    uint64_t target = std::min<uint64_t>(bytesAllocated_ + grow, kMaxBytes);
    try {
      SetStorageSize(static_cast<uint32_t>(newCount), static_cast<uint32_t>(target));
    } catch (const LException&) {
      SetStorageSize(static_cast<uint32_t>(newCount), static_cast<uint32_t>(newBytes));
    }
  } else if (countChange < 0) {
    // Gives back just the bytes of the removed items and keeps the spare room: with 80 allocated
    // and 40 used, removing two 4-byte items leaves 72 allocated and 32 used.
    SetStorageSize(static_cast<uint32_t>(newCount),
                   bytesAllocated_ - (bytesUsed_ - static_cast<uint32_t>(newBytes)));
  }
  // Changed only after the storage succeeded, so an exception leaves count and bytes matching the
  // old storage.
  count_ = static_cast<uint32_t>(newCount);
  bytesUsed_ = static_cast<uint32_t>(newBytes);
}

void LArray::ShiftItems(int32_t first, int32_t last, int32_t places, int32_t) {
  size_t bytes = static_cast<size_t>(last - first + 1) * itemSize_;
  // Source and target usually overlap, hence memmove. Counts and cursors are the caller's
  // business.
  std::memmove(ItemPtr(first + places), ItemPtr(first), bytes);
}

void LArray::StoreNewItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
  for (uint32_t k = 0; k < count; ++k) WriteItemData(index + static_cast<int32_t>(k), item, size);
}

// The scratch buffer must hold item a, which is saved before b is copied over it.
void LArray::SwapItemData(int32_t a, int32_t b, void* scratch) {
  uint32_t sizeA = GetItemSizeUnchecked(a);
  ReadItemData(a, scratch);
  CopyItemData(b, a);
  WriteItemData(b, scratch, sizeA);
}

void LArray::MoveItemData(int32_t from, int32_t to, void* scratch) {
  uint32_t size = GetItemSizeUnchecked(from);
  ReadItemData(from, scratch);
  auto bytes = static_cast<int32_t>(size);
  // The items between close up towards the gap: moving 2 to 5 shifts 3 to 5 down by one, moving 5
  // to 2 shifts 2 to 4 up by one. The saved item then fills the free place.
  if (from < to)
    ShiftItems(from + 1, to, -1, -bytes);
  else
    ShiftItems(to, from - 1, 1, bytes);
  WriteItemData(to, scratch, size);
}

void LArray::CopyItemData(int32_t from, int32_t to) { std::memmove(ItemPtr(to), ItemPtr(from), itemSize_); }

uint32_t LArray::BytesInRange(int32_t first, int32_t last) const {
  // Both ends count: items 2 to 4 of 8 bytes make 24.
  return static_cast<uint32_t>(last - first + 1) * itemSize_;
}
