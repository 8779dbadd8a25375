/*
 * Orders and matches array items through virtual calls on one comparator object. In the base
 * class, equality and key equality both mean that the matching comparison gives 0, so overriding a
 * comparison changes them too. The shared instances are built on demand and held in raw pointers
 * that their destructors clear.
 */
#include "foundation/lcomparator.h"

#include "foundation/memhandle.h"

namespace {
LComparator* g_byteComparator = nullptr;
LComparator* g_longComparator = nullptr;
}  // namespace

// Also runs for derived comparators, so the pointer is cleared only when the object being
// destroyed is the shared one itself.
LComparator::~LComparator() {
  if (g_byteComparator == this) g_byteComparator = nullptr;
}

int32_t LComparator::Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const {
  return CompareBytes(a, b, sizeA, sizeB);
}

bool LComparator::IsEqual(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const {
  return Compare(a, b, sizeA, sizeB) == 0;
}

int32_t LComparator::CompareToKey(const void*, uint32_t, const void*) const { return 1; }

bool LComparator::IsEqualToKey(const void* item, uint32_t size, const void* key) const {
  return CompareToKey(item, size, key) == 0;
}

LComparator* LComparator::Clone() const { return new LComparator; }

LLongComparator::~LLongComparator() {
  if (g_longComparator == this) g_longComparator = nullptr;
}

int32_t LLongComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
  return ThreeWay(LoadUnaligned<int32_t>(a), LoadUnaligned<int32_t>(b));
}

bool LLongComparator::IsEqual(const void* a, const void* b, uint32_t, uint32_t) const {
  return LoadUnaligned<int32_t>(a) == LoadUnaligned<int32_t>(b);
}

LComparator* LLongComparator::Clone() const { return new LLongComparator; }

LComparator* GetDefaultComparator() {
  if (!g_byteComparator) g_byteComparator = new LComparator;
  return g_byteComparator;
}

LComparator* GetDefaultLongComparator() {
  if (!g_longComparator) g_longComparator = new LLongComparator;
  return g_longComparator;
}
