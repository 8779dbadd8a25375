// Typed LArray for records and pointers that can be moved as plain bytes.
#pragma once

#include <type_traits>

#include "foundation/larray.h"

// Puts a typed face on LArray: sizeof(T) sets the item size, and the typed calls pass an item's
// address to the untyped ones. The using lines keep the base overloads visible, which the typed
// functions of the same names would otherwise hide.
template <typename T>
class TArray : public LArray {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");

public:
  TArray() : LArray(sizeof(T)) {}
  explicit TArray(LComparator* comparator, bool keepSorted = false)
      : LArray(sizeof(T), comparator, keepSorted) {}

  using LArray::Append;
  using LArray::FindIndexOf;
  using LArray::RemoveItem;
  int32_t FindIndexOf(const T& item) const { return LArray::FindIndexOf(&item, 0); }
  int32_t Append(const T& item) { return LArray::Append(&item, 0); }
  void RemoveItem(const T& item) { LArray::RemoveItem(&item, 0); }
  // Unchecked.
  T* ItemAt(int32_t index) const { return static_cast<T*>(ItemPtr(index)); }
};
