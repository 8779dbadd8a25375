/*
 * Small helpers for integers and sorting: a swap, a nearest-distance search and comparison
 * functions that take untyped pointers.
 */
#include "outlinefont/records/small_values.h"

#include <cstdlib>
#include <cstring>
#include <utility>

int32_t* SwapInt32(int32_t* p, int32_t* q) {
  std::swap(*p, *q);
  return p;
}

// Returns 65536 for an empty list. Differences are taken in 64 bits, so extreme values cannot
// overflow.
int32_t NearestDistance(const int32_t* values, int32_t n, int32_t v) {
  int64_t best = 65536;
  for (int32_t i = 0; i < n; ++i) {
    int64_t d = std::llabs(int64_t{values[i]} - v);
    if (i == 0 || d < best) best = d;
  }
  return static_cast<int32_t>(best);
}

// Nulls come first, then shorter strings; byte order decides only between equal lengths.
int CompareStringsByLength(const void* a, const void* b) {
  const char* s = *static_cast<const char* const*>(a);
  const char* t = *static_cast<const char* const*>(b);
  if (!s) return t ? -1 : 0;  // two nulls are equal, so that the order stays consistent
  if (!t) return 1;
  size_t ls = std::strlen(s), lt = std::strlen(t);
  if (ls != lt) return ls < lt ? -1 : 1;
  int c = std::memcmp(s, t, ls);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The second byte weighs more, so little-endian codes sort by value.
int CompareCodes16(const void* a, const void* b) {
  const auto* p = static_cast<const uint8_t*>(a);
  const auto* q = static_cast<const uint8_t*>(b);
  if (p[1] != q[1]) return p[1] - q[1];
  return p[0] - q[0];
}

// Answers 1 or 0, not a three-way order.
int LessByMagnitude(const void* a, const void* b) {
  int64_t p = *static_cast<const int32_t*>(a), q = *static_cast<const int32_t*>(b);
  return std::llabs(p) < std::llabs(q) ? 1 : 0;
}

// Operands are promoted to int, so the subtraction cannot overflow.
int CompareInt16Descending(const void* a, const void* b) {
  return *static_cast<const int16_t*>(b) - *static_cast<const int16_t*>(a);
}

int CompareInt16Ascending(const void* a, const void* b) {
  return *static_cast<const int16_t*>(a) - *static_cast<const int16_t*>(b);
}
