/*
 * Keeps items of differing sizes packed in one handle and their boundaries as running offsets in a
 * second. Indexes are 1-based, so item i ends at entry i and starts at entry i - 1. Data and table
 * must change together: AdjustStorage resizes both handles through SetStorageSize, ShiftItems
 * moves a run of items with its offsets, and StoreNewItems fills the gap. ResizeItem does the same
 * for one item and serves both writing and sorting. Once a change is complete, entry count_ equals
 * bytesUsed_.
 */
#include "foundation/lvariablearray.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A copy of the first count + 1 entries of a table, or null for none.
MemHandle* CopyTable(const MemHandle* table, uint32_t count) {
  if (!table) return nullptr;
  // Takes only the entries in use, so spare room in the source table is dropped: 3 items copy 16
  // bytes.
  MemHandle* copy = NewMemHandleOrThrow((count + 1) * 4);
  std::memcpy(copy->data, table->data, (count + 1) * 4);
  return copy;
}

// Accepts offsets that start at 0, never fall and end at the storage size. For 10 bytes of
// storage, 0, 4, 4, 10 passes and describes items of 4, 0 and 6 bytes.
bool TableFits(const MemHandle* storage, const MemHandle* offsets) {
  if (!storage || !offsets || offsets->size < 4 || offsets->size % 4) return false;
  uint32_t entries = offsets->size / 4;
  uint32_t previous = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t e;
    std::memcpy(&e, offsets->data + 4 * i, 4);
    if ((i == 0 && e != 0) || e < previous) return false;
    previous = e;
  }
  return previous == storage->size;
}

}  // namespace

LVariableArray::LVariableArray(LComparator* comparator, bool keepSorted) : LArray(0, comparator, keepSorted) {
  plainStorage_ = false;
}

LVariableArray::LVariableArray(MemHandle* storage, MemHandle* offsets, LComparator* comparator, bool isSorted,
                               bool keepSorted)
    : LArray(0, comparator, keepSorted) {
  plainStorage_ = false;
  // Tested before either handle is stored, so after the throw both still belong to the caller.
  if (!TableFits(storage, offsets)) throw LException(ErrCode::kBadFormat);
  storage_ = storage;
  offsets_ = offsets;
  bytesUsed_ = bytesAllocated_ = storage->size;
  // One entry more than items: a 16-byte table has 4 entries and describes 3 items.
  count_ = offsetCapacity_ = offsets->size / 4 - 1;
  isSorted_ = isSorted;
}

LVariableArray::LVariableArray(const LVariableArray& other)
    : LArray(other),
      offsets_(CopyTable(other.offsets_, other.count_)),
      offsetCapacity_(offsets_ ? count_ : 0) {
  plainStorage_ = false;
}

LVariableArray& LVariableArray::operator=(const LVariableArray& other) {
  if (this == &other || IsLocked()) return *this;  // "Can't assign to a locked VariableArray"
  // The table is copied before the base changes, so running out of memory here leaves this array
  // as it was. The holder frees the copy if the base assignment throws.
  LHandleHolder table(CopyTable(other.offsets_, other.count_));
  LArray::operator=(other);
  DisposeMemHandle(std::exchange(offsets_, table.Release()));
  offsetCapacity_ = offsets_ ? count_ : 0;
  return *this;
}

LVariableArray::~LVariableArray() { DisposeOffsetTable(); }

// ItemPtr answers null while the table is gone. SetStorageSize builds a new one in which only
// entry 0 is set.
void LVariableArray::DisposeOffsetTable() {
  DisposeMemHandle(std::exchange(offsets_, nullptr));
  offsetCapacity_ = 0;
}

MemHandle* LVariableArray::GetOffsetTable() {
  // Reserving nothing extra cuts the table to count_ + 1 entries and the storage to bytesUsed_,
  // the exact fit that the adopting constructor demands.
  Reserve(0, 0);
  return offsets_;
}

uint32_t LVariableArray::GetItemSize(int32_t index) const {
  if (!ValidIndex(index)) return 0;
  return GetItemSizeUnchecked(index);
}

uint32_t LVariableArray::GetItemSizeUnchecked(int32_t index) const { return Entry(index) - Entry(index - 1); }

int32_t LVariableArray::SetItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
  if (!ValidIndex(index) || count == 0) return 0;
  RemoveItems(count, index);
  return InsertItems(count, index, item, size);
}

void* LVariableArray::ItemPtr(int32_t index) const {
  if (!storage_ || !offsets_) return nullptr;
  return storage_->data + Entry(index - 1);
}

// Both amounts count from what is in use, not from the present capacity. The sums are made in 64
// bits so that they cannot wrap before CheckedBytes sees them.
void LVariableArray::Reserve(uint32_t count, uint32_t bytes) {
  SetStorageSize(static_cast<uint32_t>(CheckedBytes(uint64_t{count_} + count)),
                 static_cast<uint32_t>(CheckedBytes(uint64_t{bytesUsed_} + bytes)));
}

// Each held item is read into a scratch block of its own size; moving an item resizes the
// place it moves to.
struct LVariableArray::SortOps {
  LVariableArray& array;
  LTempBuffer held{64};
  uint32_t heldSize = 0;
  void Hold(uint32_t i) {
    heldSize = array.GetItemSizeUnchecked(static_cast<int32_t>(i));
    // The scratch block only grows. Its old bytes need no copying, because the read below
    // overwrites them.
    if (heldSize > held.Size()) {
      LTempBuffer bigger(heldSize);
      held.Adopt(bigger.Release(), heldSize);
    }
    array.ReadItemData(static_cast<int32_t>(i), held.Get());
  }
  // Fetches the item's address anew for each comparison, since Move and Put can resize items and
  // so relocate the storage.
  bool HeldBefore(uint32_t j) const {
    auto at = static_cast<int32_t>(j);
    return array.comparator_->Compare(held.Get(), array.ItemPtr(at), heldSize,
                                      array.GetItemSizeUnchecked(at)) < 0;
  }
  void Move(uint32_t from, uint32_t to) {
    array.CopyItemData(static_cast<int32_t>(from), static_cast<int32_t>(to));
  }
  void Put(uint32_t j) { array.WriteItemData(static_cast<int32_t>(j), held.Get(), heldSize); }
};

void LVariableArray::Sort() {
  if (!isSorted_ && count_ >= 2) {
    ScopedLock lock(*this);
    SortOps ops{*this};
    ShellSort(count_, ops);
  }
  isSorted_ = true;
}

// ---- storage operations

void LVariableArray::ResizeItem(int32_t index, uint32_t size) {
  uint32_t present = GetItemSizeUnchecked(index);
  if (size == present) return;
  int32_t d = CheckedBytes(size) - static_cast<int32_t>(present);
  uint32_t end = Entry(index);
  // Measured before AdjustStorage changes bytesUsed_. Growing item 1 of 0, 4, 4, 10 to 7 bytes
  // gives d = 3, end = 4 and after = 6; the tail moves to offset 7 and the table becomes 0, 7, 7,
  // 13.
  uint32_t after = bytesUsed_ - end;
  // Growth needs the room before the tail moves up; shrinking must move the tail down before the
  // room is given back, or its last bytes would be lost.
  if (d > 0) AdjustStorage(0, d);
  if (after) std::memmove(storage_->data + end + d, storage_->data + end, after);
  // Stops short of entry count_, which AdjustStorage writes itself; including it would add d twice
  // when growing.
  for (auto k = static_cast<uint32_t>(index); k < count_; ++k) Offsets()[k] += static_cast<uint32_t>(d);
  if (d < 0) AdjustStorage(0, d);
}

void LVariableArray::WriteItemData(int32_t index, const void* item, uint32_t size) {
  // Must come before ItemPtr is asked, as resizing can move the block.
  ResizeItem(index, size);
  if (size == 0) return;
  if (item)
    std::memcpy(ItemPtr(index), item, size);
  else
    std::memset(ItemPtr(index), 0, size);
}

void LVariableArray::SetStorageSize(uint32_t items, uint32_t bytes) {
  LArray::SetStorageSize(items, bytes);
  if (items == offsetCapacity_ && offsets_) return;
  auto tableBytes = static_cast<uint32_t>(CheckedBytes(uint64_t{items} * 4 + 4));
  if (offsets_) {
    // A table too short for one entry has no valid entry 0 yet, so it is written after the resize.
    bool wasEmpty = offsets_->size < 4;
    ResizeMemHandle(offsets_, tableBytes);
    if (wasEmpty) Offsets()[0] = 0;
  } else {
    offsets_ = NewMemHandleOrThrow(tableBytes);
    Offsets()[0] = 0;
    // Gives an empty array a storage handle too, because the shifting and storing code uses
    // storage_ without testing it.
    if (!storage_) {
      storage_ = NewMemHandleOrThrow(0);
      bytesAllocated_ = 0;
    }
  }
  offsetCapacity_ = items;
}

void LVariableArray::AdjustStorage(int32_t countChange, int32_t byteChange) {
  auto newCount = static_cast<uint32_t>(CheckedBytes(static_cast<uint64_t>(int64_t{count_} + countChange)));
  auto newBytes =
      static_cast<uint32_t>(CheckedBytes(static_cast<uint64_t>(int64_t{bytesUsed_} + byteChange)));
  // Storage changes by exactly the bytes changed: items of different sizes leave no pattern
  // worth reserving for.
  uint32_t items =
      newCount > offsetCapacity_ ? newCount : offsetCapacity_ + static_cast<uint32_t>(countChange);
  // Spare room is carried along: with 3 items in a table for 5, adding one makes room for 6.
  SetStorageSize(items, static_cast<uint32_t>(
                            CheckedBytes(static_cast<uint64_t>(int64_t{bytesAllocated_} + byteChange))));
  // Counts change only after the resize has succeeded, so a throw from it leaves them as they
  // were.
  count_ = newCount;
  bytesUsed_ = newBytes;
  Offsets()[count_] = bytesUsed_;
}

void LVariableArray::ShiftItems(int32_t first, int32_t last, int32_t places, int32_t bytes) {
  uint32_t start = Entry(first - 1);
  uint32_t length = Entry(last) - start;
  if (length) std::memmove(storage_->data + start + bytes, storage_->data + start, length);
  uint32_t* e = Offsets();
  // Opening a gap moves start offsets, last first so that none is overwritten before it is read;
  // AdjustStorage has to have set the final end already. Shifting items 2 to 3 of 0, 4, 4, 10 by
  // one place and 5 bytes gives 0, 4, 9, 9, 15.
  if (places > 0) {
    for (int32_t i = last; i >= first; --i) e[i + places - 1] = e[i - 1] + static_cast<uint32_t>(bytes);
  } else {
    // Closing a gap moves end offsets, first one first. Dropping item 1 from 0, 4, 4, 10 moves
    // items 2 to 3 by -1 place and -4 bytes, giving 0, 0, 6.
    for (int32_t i = first; i <= last; ++i) e[i + places] = e[i] + static_cast<uint32_t>(bytes);
  }
}

void LVariableArray::StoreNewItems(uint32_t count, int32_t index, const void* item, uint32_t size) {
  uint32_t* e = Offsets();
  // Writes only the boundaries between the new items; the first start and the last end must
  // already be in place. Three items of 5 bytes at index 2, starting at offset 4, get 9 and 14
  // here.
  for (uint32_t k = 1; k < count; ++k) e[index - 1 + k] = e[index - 2 + k] + size;
  for (uint32_t k = 0; k < count && size; ++k) {
    uint8_t* p = storage_->data + e[index - 1 + k];
    if (item)
      std::memcpy(p, item, size);
    else
      std::memset(p, 0, size);
  }
}

void LVariableArray::CopyItemData(int32_t from, int32_t to) {
  uint32_t size = GetItemSizeUnchecked(from);
  // May move the block and the source item with it, so both addresses are taken afterwards.
  ResizeItem(to, size);
  if (size) std::memmove(ItemPtr(to), ItemPtr(from), size);
}

uint32_t LVariableArray::BytesInRange(int32_t first, int32_t last) const {
  return Entry(last) - Entry(first - 1);
}
