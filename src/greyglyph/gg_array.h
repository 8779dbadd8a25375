// The Greyglyph growable row array: rows of `width` elements that grow and shrink in steps,
// with flags that decide what a bad index does. Rows are moved as objects, never as bytes, so
// elements may own memory.
#pragma once

#include "greyglyph/gg_error.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace gg {

// Holds count_ constructed rows at the front of one aligned block with room for capacity_ rows;
// the storage past them is raw, so rows are built and destroyed in place. SetCount raises and
// lowers the count, and Append, AppendFilled and a growing At go through it, while RemoveAt closes
// the gap itself. Capacity changes happen in Reallocate, which moves the rows to a new block, so
// pointers from At, Row or Last do not outlive a call that grows or shrinks the array. A bad index
// ends in an exception or a null pointer, as the flags say.
template <typename T>
class ggArray {
public:
  static constexpr uint8_t kShrink = 0x80;
  static constexpr uint8_t kThrowOnBadIndex = 0x40;
  static constexpr uint8_t kGrowOnAccess = 0x20;
  // Shrinking and throwing are on and growing on access is off: 0xDF has the bits 0x80 and 0x40
  // but lacks 0x20.
  static constexpr uint8_t kDefaultFlags = 0xDF;

  explicit ggArray(int32_t width = 1, int32_t step = 16, uint8_t flags = kDefaultFlags)
      : width_(std::max(width, 1)), step_(std::max(step, 1)), flags_(flags) {}
  ggArray(const ggArray&) = delete;
  ggArray& operator=(const ggArray&) = delete;
  ggArray(ggArray&& other) noexcept { Take(other); }
  ggArray& operator=(ggArray&& other) noexcept {
    if (this != &other) {
      Destroy();
      Take(other);
    }
    return *this;
  }
  ~ggArray() { Destroy(); }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t Width() const { return width_; }
  int32_t Step() const { return step_; }
  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  void SetStep(int32_t step) { step_ = std::max(step, 1); }

  void Grow(int32_t k) {
    if (k <= 0) return;
    Reallocate(int64_t{capacity_} + k);
  }

  void Shrink() {
    if (count_ <= 0) {
      count_ = 0;
      return;
    }
    // Leaves one step of spare rows: with 10 rows, a step of 16 and room for 64, the new capacity
    // is 26.
    if (int64_t{count_} + step_ < capacity_) Reallocate(int64_t{count_} + step_);
  }

  void SetCount(int32_t n) {
    n = std::max(n, 0);
    // Growth ends at n + step_ - 1 rows, so a first row with step 16 gives room for 16. The sum is
    // done in 64 bits because a large step could overflow 32.
    if (n > capacity_) Grow(static_cast<int32_t>(std::min<int64_t>(int64_t{step_} + n - capacity_ - 1, INT32_MAX)));
    for (int32_t r = count_; r < n; ++r) ConstructRow(r);
    for (int32_t r = n; r < count_; ++r) DestroyRow(r);
    count_ = n;
    if (int64_t{n} < int64_t{capacity_} - step_ && (flags_ & kShrink)) Shrink();
  }

  int32_t Append(int32_t n) {
    const int32_t first = count_;
    if (n > INT32_MAX - count_) throw std::bad_alloc();
    SetCount(count_ + n);
    return first;
  }

  int32_t AppendFilled(const T& value, int32_t n) {
    const int32_t first = Append(n);
    std::fill(data_ + int64_t{first} * width_, data_ + int64_t{count_} * width_, value);
    return first;
  }

  // An n that runs past the end is clipped: with 5 rows, first 3 and n 10 remove rows 3 and 4. An
  // n of zero or less counts as a bad index.
  void RemoveAt(int32_t first, int32_t n) {
    if (first < 0 || first >= count_ || n <= 0) {
      if (flags_ & kThrowOnBadIndex) throw error(ErrCode::kBadIndex);
      return;
    }
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(count_, int64_t{first} + n));
    for (int32_t r = first; r < last; ++r) DestroyRow(r);
    const int64_t gap = int64_t{last - first} * width_;
    // Goes upward from the lowest element, so each target slot is already raw: destroyed above, or
    // emptied by an earlier pass of this loop.
    for (int64_t i = int64_t{last} * width_; i < int64_t{count_} * width_; ++i) {
      ::new (static_cast<void*>(data_ + i - gap)) T(std::move(data_[i]));
      data_[i].~T();
    }
    count_ -= last - first;
    if (flags_ & kShrink) Shrink();
  }

  void RemoveLast() { RemoveAt(count_ - 1, 1); }

  T* At(int32_t row, int32_t column = 0) {
    if (column < 0 || column >= width_ || row < 0) return Bad();
    if (row >= count_) {
      if (flags_ & kGrowOnAccess) {
        SetCount(row + 1);
      } else {
        return Bad();
      }
    }
    return data_ + int64_t{row} * width_ + column;
  }

  // The fallback is one object per T, reached only when At returns null; a value written to it is
  // still there at the next bad index.
  T& Row(int32_t row) {
    T* e = At(row, 0);
    if (e != nullptr) return *e;
    static T fallback{};
    return fallback;
  }

  T* Last() { return At(count_ - 1, 0); }

  // Takes the rows (a multiple of the width elements) as the whole array.
  void Adopt(std::vector<T>&& elements) {
    Destroy();
    const int32_t n = static_cast<int32_t>(elements.size() / static_cast<size_t>(width_));
    Reallocate(n);
    for (int64_t i = 0; i < int64_t{n} * width_; ++i)
      ::new (static_cast<void*>(data_ + i)) T(std::move(elements[static_cast<size_t>(i)]));
    count_ = n;
    elements.clear();
  }

  void Destroy() {
    for (int32_t r = 0; r < count_; ++r) DestroyRow(r);
    ::operator delete(data_, std::align_val_t{alignof(T)});
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }

private:
  T* Bad() {
    if (flags_ & kThrowOnBadIndex) throw error(ErrCode::kBadIndex);
    return nullptr;
  }

  void ConstructRow(int32_t r) {
    T* row = data_ + int64_t{r} * width_;
    for (int32_t c = 0; c < width_; ++c) ::new (static_cast<void*>(row + c)) T{};
  }

  void DestroyRow(int32_t r) {
    T* row = data_ + int64_t{r} * width_;
    for (int32_t c = 0; c < width_; ++c) row[c].~T();
  }

  // New storage of `rows` rows, with the rows in use moved over.
  void Reallocate(int64_t rows) {
    if (rows > INT32_MAX || rows * width_ > int64_t{PTRDIFF_MAX} / static_cast<int64_t>(sizeof(T)))
      throw std::bad_alloc();
    // The block is obtained before a row is moved, so a failed allocation leaves the array as it
    // was. Asking for at least one element covers zero rows.
    T* fresh = static_cast<T*>(
        ::operator new(static_cast<size_t>(std::max<int64_t>(rows * width_, 1)) * sizeof(T), std::align_val_t{alignof(T)}));
    for (int64_t i = 0; i < int64_t{count_} * width_; ++i) {
      ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
      data_[i].~T();
    }
    ::operator delete(data_, std::align_val_t{alignof(T)});
    data_ = fresh;
    capacity_ = static_cast<int32_t>(rows);
  }

  // Overwrites data_ without releasing it, so the caller must hold no block. The source stays
  // usable, empty but with its width, step and flags.
  void Take(ggArray& other) {
    data_ = std::exchange(other.data_, nullptr);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    width_ = other.width_;
    step_ = other.step_;
    flags_ = other.flags_;
  }

  T* data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t width_ = 1;
  int32_t step_ = 16;
  uint8_t flags_ = kDefaultFlags;
};

}  // namespace gg
