// ARRAY: the growable array template shared with the engine and the raster library. Items are
// plain records stored back to back in one heap block; the array never owns what they point to.
#pragma once

#include "foundation/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

// The search key of an item: a number is its own key, a record's is its `key` field.
template <class T>
auto ArrayItemKey(const T& item) {
  if constexpr (std::is_arithmetic_v<T> || std::is_pointer_v<T>)
    return item;
  else
    return item.key;
}

template <class T>
class ARRAY {
  static_assert(std::is_trivially_copyable_v<T>, "ARRAY moves its items with memmove");

public:
  // Blocks stay below 2 GB so that byte counts fit the int32 sizes used around them.
  static constexpr int64_t kMaxBlockBytes = INT32_MAX;

  explicit ARRAY(int32_t initialCapacity = 0, int32_t growStep = 10) : growStep_(growStep) {
    Grow(initialCapacity);
  }
  virtual ~ARRAY() { Free(); }

  ARRAY(const ARRAY&) = delete;
  ARRAY& operator=(const ARRAY&) = delete;
  ARRAY(ARRAY&& other)
  noexcept
      : count_(std::exchange(other.count_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        growStep_(other.growStep_),
        items_(std::exchange(other.items_, nullptr)) {}
  ARRAY& operator=(ARRAY&& other) noexcept {
    if (this != &other) {
      Free();
      count_ = std::exchange(other.count_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      growStep_ = other.growStep_;
      items_ = std::exchange(other.items_, nullptr);
    }
    return *this;
  }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t GrowStep() const { return growStep_; }
  T* Items() { return items_; }
  const T* Items() const { return items_; }
  T& operator[](int32_t i) { return items_[i]; }
  const T& operator[](int32_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

  // Makes room for n items: the capacity becomes max(n, capacity + grow step). Throws 2005,
  // leaving the array as it was, when the block cannot be had.
  void Grow(int32_t n) {
    if (n <= capacity_) return;
    const int64_t wanted = std::max<int64_t>(n, int64_t{capacity_} + std::max(growStep_, 0));
    const int64_t newCapacity = std::min<int64_t>(wanted, INT32_MAX);
    if (newCapacity * static_cast<int64_t>(sizeof(T)) > kMaxBlockBytes)
      throw EngineException(ErrCode::kMemFullError);
    void* block = std::realloc(static_cast<void*>(items_), static_cast<size_t>(newCapacity) * sizeof(T));
    if (block == nullptr) throw EngineException(ErrCode::kMemFullError);
    items_ = static_cast<T*>(block);
    capacity_ = static_cast<int32_t>(newCapacity);
  }

  // Adds one item at the end; without an item the new slot is zeroed. Returns the slot.
  T& Append(const T* item = nullptr) {
    if (count_ == INT32_MAX) throw EngineException(ErrCode::kMemFullError);
    Grow(count_ + 1);
    T* slot = items_ + count_;
    if (item != nullptr)
      std::memcpy(static_cast<void*>(slot), item, sizeof(T));
    else
      std::memset(static_cast<void*>(slot), 0, sizeof(T));
    ++count_;
    return *slot;
  }
  T& Append(const T& item) { return Append(&item); }

  // Opens n slots at index (clamped into 0..count) and copies the items in when given, else
  // zeroes the slots.
  void InsertAt(int32_t index, int32_t n, const T* items = nullptr) {
    if (n <= 0) return;
    if (int64_t{count_} + n > INT32_MAX) throw EngineException(ErrCode::kMemFullError);
    Grow(count_ + n);
    index = std::clamp(index, 0, count_);
    std::memmove(static_cast<void*>(items_ + index + n), items_ + index,
                 static_cast<size_t>(count_ - index) * sizeof(T));
    if (items != nullptr)
      std::memcpy(static_cast<void*>(items_ + index), items, static_cast<size_t>(n) * sizeof(T));
    else
      std::memset(static_cast<void*>(items_ + index), 0, static_cast<size_t>(n) * sizeof(T));
    count_ += n;
  }

  // Removes up to n items from index and closes the gap; the capacity stays.
  void RemoveAt(int32_t index, int32_t n = 1) {
    if (index < 0 || index >= count_ || n <= 0) return;
    n = std::min(n, count_ - index);
    std::memmove(static_cast<void*>(items_ + index), items_ + index + n,
                 static_cast<size_t>(count_ - index - n) * sizeof(T));
    count_ -= n;
  }

  void RemoveAll() { count_ = 0; }

  // Frees the item block; count and capacity become 0.
  void Free() {
    std::free(static_cast<void*>(items_));
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

  // The other array becomes a copy of this one, its block exactly as large as its count (freed
  // when empty).
  void CopyTo(ARRAY& other) const {
    if (&other == this) return;
    other.count_ = 0;
    other.Grow(count_);
    if (count_ > 0) std::memcpy(static_cast<void*>(other.items_), items_, static_cast<size_t>(count_) * sizeof(T));
    other.count_ = count_;
    other.growStep_ = growStep_;
    other.Trim();
  }

  // The block shrinks to the count (freed when empty).
  void Trim() {
    if (count_ == capacity_) return;
    if (count_ == 0) {
      Free();
      return;
    }
    if (void* block = std::realloc(static_cast<void*>(items_), static_cast<size_t>(count_) * sizeof(T))) {
      items_ = static_cast<T*>(block);
      capacity_ = count_;
    }
  }

  // Binary search of items low..high (inclusive) kept in ascending key order. Found: true and
  // the item's index. Not found: false and the index at which the key would keep the order.
  template <class K>
  bool Find(const K& key, int32_t low, int32_t high, int32_t& index) const {
    low = std::max(low, 0);
    high = std::min(high, count_ - 1);
    while (low <= high) {
      const int32_t mid = low + (high - low) / 2;
      const auto midKey = ArrayItemKey(items_[mid]);
      if (midKey == key) {
        index = mid;
        return true;
      }
      if (midKey < key)
        low = mid + 1;
      else
        high = mid - 1;
    }
    index = low;
    return false;
  }
  template <class K>
  bool Find(const K& key, int32_t& index) const {
    return Find(key, 0, count_ - 1, index);
  }

private:
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t growStep_ = 10;
  T* items_ = nullptr;
};
