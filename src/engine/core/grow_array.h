// The engines' growable array: no virtual functions, 0-based, and an element is `width`
// units of a trivially copyable unit type, so one instance serves single values, per-master
// tuples and records. Touching an index past the end grows the array (also on read), and
// every newly allocated element starts as the fill value.
#pragma once

#include "foundation/errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

template <typename Unit>
class GROWARRAY {
  static_assert(std::is_trivially_copyable_v<Unit>, "elements are moved as raw bytes");

public:
  // quantum set: grow in 64-byte blocks (64 / element bytes elements, 4 for larger
  // elements); clear: one element at a time.
  explicit GROWARRAY(int32_t width = 1, int32_t quantum = 1) : width_(width < 1 ? 1 : width) {
    Init(quantum);
  }
  ~GROWARRAY() { std::free(data_); }
  GROWARRAY(const GROWARRAY&) = delete;
  GROWARRAY& operator=(const GROWARRAY&) = delete;
  // Moves hand the storage over; the source is left empty.
  GROWARRAY(GROWARRAY&& other) noexcept { TakeFrom(other); }
  GROWARRAY& operator=(GROWARRAY&& other) noexcept {
    if (&other != this) {
      std::free(data_);
      TakeFrom(other);
    }
    return *this;
  }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t Width() const { return width_; }
  int32_t Step() const { return step_; }
  int32_t ElementBytes() const { return elementBytes_; }
  Unit* Data() { return data_; }
  const Unit* Data() const { return data_; }
  const Unit& Fill() const { return fill_; }
  void SetFill(const Unit& fill) { fill_ = fill; }

  // Empties the array and sets the element size and step; the fill becomes zero.
  void Init(int32_t quantum) {
    Clear();
    elementBytes_ = width_ * static_cast<int32_t>(sizeof(Unit));
    std::memset(static_cast<void*>(&fill_), 0, sizeof fill_);
    step_ = !quantum ? 1 : (elementBytes_ <= 64 ? 64 / elementBytes_ : 4);
  }

  // Room for count + n elements; new elements hold the fill. Throws 2005 when memory runs
  // out or the array would pass 2^31 - 1 bytes.
  void Reserve(int32_t n) { Grow(n); }

  void ReserveTotal(int32_t n) {
    if (n >= count_) Reserve(n - count_);
  }

  // Zeroes elements first..last, then stores the fill value into each of their units.
  void FillRange(int32_t first, int32_t last, const Unit& fill) {
    if (first < 0) first = 0;
    if (last >= capacity_) last = capacity_ - 1;
    if (last < first) return;
    Unit* p = data_ + static_cast<size_t>(first) * width_;
    size_t units = static_cast<size_t>(last - first + 1) * width_;
    std::memset(static_cast<void*>(p), 0, units * sizeof(Unit));
    for (size_t i = 0; i < units; ++i) p[i] = fill;
  }

  // Copies n elements after the last one; returns the first of them.
  Unit* Append(const Unit* source, int32_t n) {
    if (n <= 0) return data_ ? ElementAt(count_) : nullptr;
    Reserve(n);
    Unit* at = ElementAt(count_);
    std::memcpy(static_cast<void*>(at), source, static_cast<size_t>(n) * elementBytes_);
    count_ += n;
    return at;
  }

  // A negative index reaches the fill; an index at or past the count grows the array to it.
  Unit* At(int32_t index) {
    if (index < 0) return &fill_;
    if (index >= count_) {
      Grow(int64_t{index} + 1 - count_);
      count_ = index + 1;
    }
    return ElementAt(index);
  }
  Unit* operator[](int32_t index) { return At(index); }

  // Overwrites elements index..index + n - 1 within the allocation; nothing outside it.
  void Store(const Unit* source, int32_t index, int32_t n) {
    if (index < 0 || n <= 0 || int64_t{index} + n > capacity_) return;
    std::memcpy(static_cast<void*>(ElementAt(index)), source, static_cast<size_t>(n) * elementBytes_);
  }

  // Inserts n elements before index (appends at or past the count); returns the new count.
  int32_t Insert(const Unit* source, int32_t index, int32_t n) {
    if (n <= 0) return count_;
    if (index < 0) index = 0;
    if (index >= count_) {
      Append(source, n);
      return count_;
    }
    Reserve(n);
    std::memmove(static_cast<void*>(ElementAt(index + n)), ElementAt(index),
                 static_cast<size_t>(count_ - index) * elementBytes_);
    std::memcpy(static_cast<void*>(ElementAt(index)), source, static_cast<size_t>(n) * elementBytes_);
    count_ += n;
    return count_;
  }

  // Adds value to the first unit of elements first..last.
  void AddToRange(Unit value, int32_t first, int32_t last) {
    if (first < 0) first = 0;
    if (last >= count_) last = count_ - 1;
    if (first > last) return;  // also an emptied array, whose storage may be gone
    if (width_ == 1) {
      // The common case of single values, in one pass the compiler can vectorise.
      for (Unit *p = data_ + first, *end = data_ + last + 1; p < end; ++p) *p = static_cast<Unit>(*p + value);
      return;
    }
    for (int32_t i = first; i <= last; ++i) *ElementAt(i) = static_cast<Unit>(*ElementAt(i) + value);
  }

  // Removes n elements at index; a range past the end cuts the array at index.
  void RemoveRange(int32_t index, int32_t n, int32_t trim) {
    if (index < 0 || index >= count_ || n <= 0) return;
    if (int64_t{index} + n < count_) {
      std::memmove(static_cast<void*>(ElementAt(index)), ElementAt(index + n),
                   static_cast<size_t>(count_ - index - n) * elementBytes_);
      count_ -= n;
    } else {
      count_ = index;
    }
    if (trim) Compact(1);
  }
  void Remove(int32_t index, int32_t n, int32_t trim) { RemoveRange(index, n, trim); }

  // Takes the other array's elements; this array keeps its growth step and fill.
  GROWARRAY& Assign(const GROWARRAY& other) {
    if (&other == this) return *this;
    if (other.width_ != width_) {
      Clear();
      width_ = other.width_;
      elementBytes_ = other.elementBytes_;
    }
    if (other.count_ > count_) {
      Reserve(other.count_ - count_);
      count_ = other.count_;
    } else {
      count_ = other.count_;
      Compact(1);
    }
    if (count_ > 0)
      std::memcpy(static_cast<void*>(data_), other.data_, static_cast<size_t>(count_) * elementBytes_);
    return *this;
  }

  // Trims the storage: to the count rounded up to the step when more than a step is spare
  // (quantum set), or to the count exactly.
  void Compact(int32_t quantum) {
    if (count_ == 0) {
      Clear();
      return;
    }
    int32_t newCapacity;
    if (quantum) {
      if (capacity_ - count_ <= step_) return;
      newCapacity = static_cast<int32_t>(int64_t{step_} * ((int64_t{step_} + count_ - 1) / step_));
    } else {
      if (capacity_ <= count_) return;
      newCapacity = count_;
    }
    void* block = std::realloc(data_, static_cast<size_t>(newCapacity) * elementBytes_);
    if (!block) return;  // a block that cannot shrink stays as it is
    data_ = static_cast<Unit*>(block);
    capacity_ = newCapacity;
  }

  void Clear() {
    std::free(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

private:
  void TakeFrom(GROWARRAY& other) {
    count_ = other.count_;
    capacity_ = other.capacity_;
    width_ = other.width_;
    step_ = other.step_;
    fill_ = other.fill_;
    data_ = other.data_;
    elementBytes_ = other.elementBytes_;
    other.data_ = nullptr;
    other.count_ = other.capacity_ = 0;
  }

  void Grow(int64_t n) {
    if (n <= 0 || int64_t{capacity_} >= int64_t{count_} + n) return;
    // Growing by half the capacity at least keeps long runs of appends linear.
    const int64_t extra = std::max<int64_t>(n, capacity_ / 2);
    int64_t newCapacity = int64_t{step_} * ((int64_t{capacity_} + step_ + extra - 1) / step_);
    const int64_t limit = std::numeric_limits<int32_t>::max() / elementBytes_;
    if (int64_t{count_} + n > limit) OutOfMemory();
    newCapacity = std::min(newCapacity, limit);
    size_t bytes = static_cast<size_t>(newCapacity) * static_cast<size_t>(elementBytes_);
    void* block = data_ ? std::realloc(data_, bytes)
                        : std::calloc(static_cast<size_t>(newCapacity), static_cast<size_t>(elementBytes_));
    if (!block) OutOfMemory();
    data_ = static_cast<Unit*>(block);
    int32_t oldCapacity = capacity_;
    capacity_ = static_cast<int32_t>(newCapacity);
    FillRange(oldCapacity, capacity_ - 1, fill_);
  }

  Unit* ElementAt(int32_t index) const { return data_ + static_cast<size_t>(index) * width_; }
  [[noreturn]] static void OutOfMemory() { throw EngineException(ErrCode::kMemFullError, "growable array"); }

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t width_ = 1;
  int32_t step_ = 16;
  Unit fill_{};
  Unit* data_ = nullptr;
  int32_t elementBytes_ = 0;
};

// The 16-bit instance: kerning rows, per-master 16-bit values.
using GROWARRAY16 = GROWARRAY<int16_t>;
