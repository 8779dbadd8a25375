// Operations on arrays whose elements hold one value per master (stems, guides): reordering,
// doubling and interpolating the masters. A value is a pair of int16 fields.
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/grow_array.h"
#include "engine/core/points.h"
#include "engine/glyph/small_records.h"

#include <algorithm>
#include <cstdint>

// New master i takes old master order[i]; an order naming a master that is not there does
// nothing.
template <typename T>
void ReorderPerMaster(GROWARRAY<T>& a, int32_t masters, const int32_t* order) {
  if (!order) return;
  for (int32_t m = 0; m < masters; ++m)
    if (order[m] < 0 || order[m] >= masters) return;
  T old[kMasterCapacity];
  for (int32_t i = 0; i < a.Count(); ++i) {
    T* v = a.Data() + static_cast<size_t>(i) * masters;
    std::copy(v, v + masters, old);
    for (int32_t m = 0; m < masters; ++m) v[m] = old[order[m]];
  }
}

// Appends every element of from with its values repeated for twice the masters.
template <typename T>
void AppendDoubled(const GROWARRAY<T>& from, int32_t masters, GROWARRAY<T>& to) {
  T values[kMasterCapacity];
  for (int32_t i = 0; i < from.Count(); ++i) {
    const T* v = from.Data() + static_cast<size_t>(i) * masters;
    std::copy(v, v + masters, values);
    std::copy(v, v + masters, values + masters);
    to.Append(values, 1);
  }
}

// The pairs name masters of an array of fromMasters masters.
inline bool PairsInRange(const NODEPAIR* pairs, int32_t masters, int32_t fromMasters) {
  if (!pairs || masters < 1 || masters > kMasterCapacity) return false;
  for (int32_t j = 0; j < masters; ++j)
    if (pairs[j].first < 0 || pairs[j].first >= fromMasters || pairs[j].second < 0 ||
        pairs[j].second >= fromMasters)
      return false;
  return true;
}

// Appends every element of from with `masters` values: value j is old master a plus
// round(t (old master b - old master a)), field by field, for (a, b) = pairs[j].
template <typename T, typename Field>
void AppendInterpolated(const GROWARRAY<T>& from, int32_t fromMasters, int32_t masters, const NODEPAIR* pairs,
                        double t, Field first, Field second, GROWARRAY<T>& to) {
  auto between = [t](int16_t a, int16_t b) { return Wrap16(a + RoundToInt32(t * (b - a))); };
  T values[kMasterCapacity];
  for (int32_t i = 0; i < from.Count(); ++i) {
    const T* v = from.Data() + static_cast<size_t>(i) * fromMasters;
    for (int32_t j = 0; j < masters; ++j) {
      const T& a = v[pairs[j].first];
      const T& b = v[pairs[j].second];
      values[j].*first = between(a.*first, b.*first);
      values[j].*second = between(a.*second, b.*second);
    }
    to.Append(values, 1);
  }
}

// For each pair (a, b): point a moved towards point b by t, rounded.
inline void InterpolatePointPairs(const PACKEDPOINT* points, const NODEPAIR* pairs, int32_t count, double t,
                                  PACKEDPOINT* out) {
  for (int32_t i = 0; i < count; ++i) {
    PACKEDPOINT a = points[pairs[i].first], b = points[pairs[i].second];
    out[i] = {Wrap16(RoundToInt32((b.x - a.x) * t) + a.x), Wrap16(RoundToInt32((b.y - a.y) * t) + a.y)};
  }
}
