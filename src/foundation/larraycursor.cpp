/*
 * Moves a position through an array by keeping two values, the current index and the next one,
 * with negative states for places that are not an item. Each step first moves the position, then
 * reads through it, so a new cursor needs a step before it yields anything. The array's insertion
 * and removal calls shift both values, and the follower is worked out from the array's count,
 * which must already include the change.
 */
#include "foundation/larraycursor.h"

#include <algorithm>

LArrayCursor::LArrayCursor(LArray& array, int32_t position) : array_(&array) {
  array.AttachCursor(this);
  ResetTo(position);
}

LArrayCursor::~LArrayCursor() {
  // Once the array is gone, array_ dangles and there is no list left to leave.
  if (current_ != kArrayGone) array_->DetachCursor(this);
}

void LArrayCursor::ResetTo(int32_t position) {
  if (current_ == kArrayGone) return;
  if (static_cast<uint32_t>(position) > array_->GetCount())  // negative too
    current_ = kAfterLast;
  else
    current_ = position;
  RecomputeNext();
}

void LArrayCursor::RecomputeNext() {
  if (current_ == kArrayGone || current_ == kCurrentRemoved) return;
  if (current_ == kAfterLast || static_cast<uint32_t>(current_) + 1 > array_->GetCount())
    next_ = kAfterLast;
  else
    next_ = current_ + 1;
}

void LArrayCursor::StepForward() {
  if (current_ == kArrayGone) return;
  current_ = next_;
  RecomputeNext();
}

void LArrayCursor::StepBack() {
  switch (current_) {
    case kBeforeFirst:
    case kArrayGone:
      return;
    case kCurrentRemoved:
      // With items 3 and 4 removed under a cursor on 3, next_ is 3, so stepping back lands on 2.
      current_ = next_ == kAfterLast ? static_cast<int32_t>(array_->GetCount()) : next_ - 1;
      break;
    case kAfterLast:
      current_ = static_cast<int32_t>(array_->GetCount());
      break;
    default:
      // From item 1 this gives 0, which is kBeforeFirst.
      --current_;
  }
  RecomputeNext();
}

bool LArrayCursor::Next(void* buffer) {
  StepForward();
  return Current(buffer);
}

bool LArrayCursor::NextSized(void* buffer, uint32_t& size) {
  StepForward();
  return CurrentSized(buffer, size);
}

void* LArrayCursor::NextPtr() {
  StepForward();
  return CurrentPtr();
}

void* LArrayCursor::NextPtrSized(uint32_t& size) {
  StepForward();
  return CurrentPtrSized(size);
}

bool LArrayCursor::Previous(void* buffer) {
  StepBack();
  return Current(buffer);
}

bool LArrayCursor::PreviousSized(void* buffer, uint32_t& size) {
  StepBack();
  return CurrentSized(buffer, size);
}

void* LArrayCursor::PreviousPtr() {
  StepBack();
  return CurrentPtr();
}

void* LArrayCursor::PreviousPtrSized(uint32_t& size) {
  StepBack();
  return CurrentPtrSized(size);
}

bool LArrayCursor::Current(void* buffer) const { return OnItem() && array_->GetItem(current_, buffer); }

bool LArrayCursor::CurrentSized(void* buffer, uint32_t& size) const {
  if (OnItem()) return array_->GetItemSized(current_, buffer, size);
  size = 0;
  return false;
}

void* LArrayCursor::CurrentPtr() const { return OnItem() ? array_->ItemPtr(current_) : nullptr; }

void* LArrayCursor::CurrentPtrSized(uint32_t& size) const {
  if (!OnItem()) {
    size = 0;
    return nullptr;
  }
  size = array_->GetItemSizeUnchecked(current_);
  return array_->ItemPtr(current_);
}

void LArrayCursor::ItemsInserted(uint32_t count, int32_t index) {
  auto n = static_cast<int32_t>(count);
  if (current_ == kCurrentRemoved) {
    // Items put where the current one was count as before it: the walk goes on with the
    // item that followed the removed one.
    if (next_ != kAfterLast && index <= next_) next_ += n;
    return;
  }
  // The cursor follows its item, not its index: on item 3, two items inserted at 3 move it to 5.
  if (current_ >= 1 && index <= current_) current_ += n;
  RecomputeNext();
}

void LArrayCursor::ItemsRemoved(uint32_t count, int32_t index) {
  auto n = static_cast<int32_t>(count);
  // Tested against the count left after the removal, so a follower past the end becomes
  // kAfterLast.
  auto followerIndex = [&](int32_t i) {
    return static_cast<uint32_t>(i) > array_->GetCount() ? kAfterLast : i;
  };
  if (current_ == kCurrentRemoved) {
    // The item that followed the removed current one moves down with the items before it.
    if (next_ != kAfterLast && index <= next_) next_ = followerIndex(std::max(index, next_ - n));
    return;
  }
  if (current_ < 1 || index > current_) {
    RecomputeNext();
    return;
  }
  // The current item lies in the removed range. Its follower has slid down to index, where the
  // next forward step lands.
  if (index + n > current_) {
    next_ = followerIndex(index);
    current_ = kCurrentRemoved;
    return;
  }
  current_ -= n;
  RecomputeNext();
}

void LArrayCursor::ArrayDestroyed() {
  // OnItem tests current_ before using array_, so reads after this fail without touching the
  // destroyed array.
  current_ = kArrayGone;
  next_ = kArrayGone;
  nextCursor_ = nullptr;
}
