// Walks an LArray forward or backward and stays right while the array changes: the array
// tells every attached cursor of insertions and removals, so a walk neither skips nor repeats
// items, and of its own destruction, after which every step answers false.
#pragma once

#include <cstdint>

#include "foundation/larray.h"

class LArrayCursor {
public:
  // Position 0 stands before the first item (walk with Next); -1 after the last (walk back
  // with Previous); 1..count on that item.
  explicit LArrayCursor(LArray& array, int32_t position = 0);
  ~LArrayCursor();
  LArrayCursor(const LArrayCursor&) = delete;
  LArrayCursor& operator=(const LArrayCursor&) = delete;

  void ResetTo(int32_t position);

  bool Next(void* buffer);
  bool NextSized(void* buffer, uint32_t& size);
  void* NextPtr();
  void* NextPtrSized(uint32_t& size);
  bool Previous(void* buffer);
  bool PreviousSized(void* buffer, uint32_t& size);
  void* PreviousPtr();
  void* PreviousPtrSized(uint32_t& size);
  bool Current(void* buffer) const;
  bool CurrentSized(void* buffer, uint32_t& size) const;
  void* CurrentPtr() const;
  void* CurrentPtrSized(uint32_t& size) const;

  // Index of the item the cursor stands on, or one of the states below.
  int32_t GetCurrentIndex() const { return current_; }
  bool ArrayIsGone() const { return current_ == kArrayGone; }

  // Called by the array.
  void ItemsInserted(uint32_t count, int32_t index);
  void ItemsRemoved(uint32_t count, int32_t index);
  void ArrayDestroyed();

  static constexpr int32_t kBeforeFirst = 0;
  static constexpr int32_t kAfterLast = -2;
  static constexpr int32_t kCurrentRemoved = -4;  // next_ holds the item that followed it
  static constexpr int32_t kArrayGone = -6;

private:
  friend class LArray;
  void StepForward();
  void StepBack();
  void RecomputeNext();
  bool OnItem() const { return current_ >= 1 && static_cast<uint32_t>(current_) <= array_->GetCount(); }

  LArrayCursor* nextCursor_ = nullptr;
  LArray* array_;
  int32_t current_ = kBeforeFirst;
  int32_t next_ = kAfterLast;
};

// Cursor over a TArray that hands out elements of its type.
template <typename T>
class TArrayCursor : public LArrayCursor {
public:
  using LArrayCursor::LArrayCursor;
  bool Next(T& item) { return LArrayCursor::Next(&item); }
  bool Previous(T& item) { return LArrayCursor::Previous(&item); }
  bool Current(T& item) const { return LArrayCursor::Current(&item); }
};
