// LArray of items of different sizes: the items lie back to back in the storage handle and a
// second handle holds count + 1 offsets (entry 0 is 0; item i spans entries i - 1 to i).
// Only the storage operations differ from LArray; every public operation works through them.
#pragma once

#include "foundation/larray.h"

class LVariableArray : public LArray {
public:
  // Shares the byte comparator when none is given.
  explicit LVariableArray(LComparator* comparator = nullptr, bool keepSorted = false);
  // Adopts both handles (as GetItemsHandle and GetOffsetTable hand them out). Throws
  // LException(kBadFormat), adopting nothing, when the table does not describe the storage.
  LVariableArray(MemHandle* storage, MemHandle* offsets, LComparator* comparator, bool isSorted,
                 bool keepSorted);
  LVariableArray(const LVariableArray& other);
  // Refused while locked.
  LVariableArray& operator=(const LVariableArray& other);
  ~LVariableArray() override;

  void DisposeOffsetTable();
  // Trims both handles to their contents; the array keeps owning the table.
  MemHandle* GetOffsetTable();
  // Unchecked.
  void* ItemAddress(int32_t index) const { return ItemPtr(index); }

  uint32_t GetItemSize(int32_t index) const override;
  uint32_t GetItemSizeUnchecked(int32_t index) const override;
  // Always removes the items and inserts the copies, sorted or not.
  int32_t SetItems(uint32_t count, int32_t index, const void* item, uint32_t size = 0) override;
  void* ItemPtr(int32_t index) const override;
  void Reserve(uint32_t count, uint32_t bytes = 0) override;
  void Sort() override;

protected:
  void WriteItemData(int32_t index, const void* item, uint32_t size) override;
  void SetStorageSize(uint32_t items, uint32_t bytes) override;
  void AdjustStorage(int32_t countChange, int32_t byteChange) override;
  void ShiftItems(int32_t first, int32_t last, int32_t places, int32_t bytes) override;
  void StoreNewItems(uint32_t count, int32_t index, const void* item, uint32_t size) override;
  void CopyItemData(int32_t from, int32_t to) override;
  uint32_t BytesInRange(int32_t first, int32_t last) const override;

private:
  struct SortOps;
  uint32_t* Offsets() const { return reinterpret_cast<uint32_t*>(offsets_->data); }
  uint32_t Entry(int32_t i) const { return Offsets()[i]; }
  // Gives an item a new size, moving the items after it.
  void ResizeItem(int32_t index, uint32_t size);

  MemHandle* offsets_ = nullptr;
  uint32_t offsetCapacity_ = 0;  // items the table has room for
};
