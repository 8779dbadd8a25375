// Dynamic array of items stored back to back in one memory handle.
//
// Indices run from 1 to the count; kLastIndex stands for the last item wherever an existing
// item is named, and searches answer 0 for "not found". A comparator orders the items for
// sorting and binary searches; a keep-sorted array inserts every item at its sorted place.
// While the lock count is above 0, adding, inserting, removing and assigning are refused
// silently (the operation answers 0 or false). Attached cursors are told of every insertion
// and removal so that walks stay right while the array changes.
//
// Public operations validate and keep flags and cursors right; they move bytes only through
// the protected storage operations, which a derived array with items of different sizes
// replaces.
#pragma once

#include <cstdint>

#include "foundation/lcomparator.h"
#include "foundation/memhandle.h"

class LArrayCursor;

class LArray {
public:
  static constexpr int32_t kLastIndex = 0x7FFFFFFF;

  // Item size 4 with the shared 32-bit comparator.
  LArray();
  // Owns the comparator when one is given; otherwise shares the default for the item size.
  explicit LArray(uint32_t itemSize, LComparator* comparator = nullptr, bool keepSorted = false);
  // The same with storage reserved for initialCount items.
  LArray(uint32_t initialCount, uint32_t itemSize, LComparator* comparator, bool keepSorted);
  // Adopts a handle holding whole items.
  LArray(uint32_t itemSize, MemHandle* storage, LComparator* comparator, bool isSorted, bool keepSorted);
  // Copies items and flags; an owned comparator is cloned, a shared one shared. The copy is
  // unlocked and has no cursors.
  LArray(const LArray& other);
  // Refused while locked. Cursors of the old contents are cut off.
  LArray& operator=(const LArray& other);
  virtual ~LArray();

  uint32_t GetCount() const { return count_; }
  bool IsSorted() const { return isSorted_; }
  bool IsKeptSorted() const { return keepSorted_; }
  bool IsLocked() const { return lockCount_ > 0; }
  LComparator* GetComparator() const { return comparator_; }

  void Lock() { ++lockCount_; }
  void Unlock() {
    if (lockCount_) --lockCount_;
  }
  void SetAutoSort(bool keepSorted);
  // Refused for null. Deletes an owned old comparator.
  void ChangeComparator(LComparator* comparator, bool owns);
  // kLastIndex becomes the count; true for 1 <= index <= count.
  bool ValidIndex(int32_t& index) const;
  // Trims the storage to the items and returns it; the array keeps owning it.
  MemHandle* GetItemsHandle();

  void AttachCursor(LArrayCursor* cursor);
  void DetachCursor(LArrayCursor* cursor);
  void ItemsInserted(uint32_t count, int32_t index);
  void ItemsRemoved(uint32_t count, int32_t index);

  virtual uint32_t GetItemSize(int32_t index) const;
  virtual uint32_t GetItemSizeUnchecked(int32_t index) const;
  // Copies at most size bytes and reports how many; false (size 0) for a bad index.
  virtual bool GetItemSized(int32_t index, void* buffer, uint32_t& size) const;
  virtual bool GetItem(int32_t index, void* buffer) const;
  // Size 0 means the item size.
  virtual int32_t FindIndexOf(const void* item, uint32_t size = 0) const;
  virtual int32_t Append(const void* item, uint32_t size = 0);
  // Inserts count copies of the item (new slots zeroed for a null item). The index is
  // clamped into 1..count+1; a keep-sorted array ignores it and uses the sorted place.
  virtual int32_t InsertItems(uint32_t count, int32_t index, const void* item, uint32_t size = 0);
  virtual void RemoveItems(uint32_t count, int32_t index);
  virtual bool RemoveLastSized(void* buffer, uint32_t& size);
  virtual bool RemoveLast(void* buffer);
  // Overwrites existing items only; a keep-sorted array removes them and inserts the copies
  // at their sorted place.
  virtual int32_t SetItems(uint32_t count, int32_t index, const void* item, uint32_t size = 0);
  // Both are ignored in a keep-sorted array; neither tells the cursors.
  virtual void SwapItems(int32_t a, int32_t b);
  virtual void MoveItem(int32_t from, int32_t to);
  virtual void RemoveItem(const void* item, uint32_t size = 0);
  // Unchecked.
  virtual void* ItemPtr(int32_t index) const;
  // Storage for exactly count more items (bytes: for items of different sizes).
  virtual void Reserve(uint32_t count, uint32_t bytes = 0);
  // Shell sort; equal items keep the order the gap sequence gives them.
  virtual void Sort();
  virtual int32_t FindIndexOfKey(const void* key) const;
  // Where the item would go: the first equal item met by the binary search, else the place
  // after the last probe when it sorted before the item. kLastIndex when not sorted.
  virtual int32_t FindInsertIndex(const void* item, uint32_t size = 0) const;
  virtual int32_t FindInsertIndexOfKey(const void* key) const;

protected:
  // Storage operations: never validate.
  virtual void ReadItemData(int32_t index, void* buffer) const;
  virtual void WriteItemData(int32_t index, const void* item, uint32_t size);
  virtual void SetStorageSize(uint32_t items, uint32_t bytes);
  virtual void AdjustStorage(int32_t countChange, int32_t byteChange);
  virtual void ShiftItems(int32_t first, int32_t last, int32_t places, int32_t bytes);
  virtual void StoreNewItems(uint32_t count, int32_t index, const void* item, uint32_t size);
  virtual void SwapItemData(int32_t a, int32_t b, void* scratch);
  virtual void MoveItemData(int32_t from, int32_t to, void* scratch);
  virtual void CopyItemData(int32_t from, int32_t to);
  virtual uint32_t BytesInRange(int32_t first, int32_t last) const;

  // Shell sort over items 1..count with the gaps 1, 4, 13, 40, ..., starting at the first not
  // below count / 9. Ops: Hold(i) takes item i out, HeldBefore(j) compares it with item j,
  // Move(from, to) copies an item, Put(j) writes the held item back. Equal items do not pass
  // each other within a pass.
  template <typename Ops>
  static void ShellSort(uint32_t count, Ops& ops) {
    uint32_t first = 1;
    while (first < count / 9) first = 3 * first + 1;
    for (uint32_t gap = first; gap > 0; gap /= 3) {
      for (uint32_t i = gap + 1; i <= count; ++i) {
        ops.Hold(i);
        uint32_t j = i;
        for (; j > gap && ops.HeldBefore(j - gap); j -= gap) ops.Move(j - gap, j);
        ops.Put(j);
      }
    }
  }
  // Throws out of memory for byte counts the array cannot address.
  static int32_t CheckedBytes(uint64_t bytes);

  // Raises the lock count for the length of a search or sort.
  class ScopedLock {
  public:
    explicit ScopedLock(const LArray& array) : array_(array) { ++array_.lockCount_; }
    ~ScopedLock() { --array_.lockCount_; }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    const LArray& array_;
  };

  // Set while the storage operations are LArray's own, so that searches and sorts may address
  // items directly; an array that replaces them clears it.
  bool plainStorage_ = true;
  uint32_t itemSize_ = 4;
  uint32_t count_ = 0;
  uint32_t bytesUsed_ = 0;
  uint32_t bytesAllocated_ = 0;
  MemHandle* storage_ = nullptr;
  mutable uint32_t lockCount_ = 0;
  LArrayCursor* cursors_ = nullptr;
  LComparator* comparator_ = nullptr;
  bool ownsComparator_ = false;
  bool isSorted_ = true;
  bool keepSorted_ = false;

private:
  struct Probe {
    int32_t found;
    int32_t lastMid;
    int32_t lastCompare;
  };
  template <typename Cmp>
  Probe BinarySearch(Cmp compareMidTo) const;
  Probe SearchSorted(const void* item, uint32_t size) const;
  // 32-bit items under the plain 32-bit comparator, compared without a virtual call.
  bool PlainLongItems() const;
  template <typename Eq>
  int32_t LinearSearch(Eq equals) const;
  void ReleaseState();
  void CopyState(const LArray& other);
};
