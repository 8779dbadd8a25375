// Comparison objects of the arrays: how items sort, match and find their sorted place.
#pragma once

#include <cstdint>
#include <cstring>

// Compares items byte by byte. Derived comparators override Compare and, for arrays searched
// by key, the key operations; every derived class must answer Clone with its own kind.
// A negative result means a sorts before b.
class LComparator {
public:
  LComparator() = default;
  virtual ~LComparator();

  virtual int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const;
  virtual bool IsEqual(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const;
  // The base knows no keys: every item is greater than any key, so key searches find nothing.
  virtual int32_t CompareToKey(const void* item, uint32_t size, const void* key) const;
  virtual bool IsEqualToKey(const void* item, uint32_t size, const void* key) const;
  virtual LComparator* Clone() const;
};

// Signed 32-bit items, compared three-way (a subtraction would wrap for values far apart).
class LLongComparator : public LComparator {
public:
  ~LLongComparator() override;
  int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
  bool IsEqual(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
  LComparator* Clone() const override;
};

// Shared instances for arrays built without a comparator, made on first use. Arrays never
// delete them; deleting one makes the next call build a new one.
LComparator* GetDefaultComparator();
LComparator* GetDefaultLongComparator();

template <typename T>
int32_t ThreeWay(const T& a, const T& b) {
  return (b < a) - (a < b);
}

// Items lie back to back at any byte offset, so they are read by copy, not through a cast.
template <typename T>
T LoadUnaligned(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
