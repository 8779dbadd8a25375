// Appending to the engine's growable arrays while reading files: the arrays grow by a fixed
// step, so a long file would reallocate them once per few rows. Doubling keeps it linear.
#pragma once

#include "engine/core/grow_array.h"

#include <algorithm>

template <typename Unit>
void AppendDoubling(GROWARRAY<Unit>& array, const Unit& item) {
  if (array.Count() >= array.Capacity()) array.Reserve(std::max(array.Capacity(), int32_t{1}));
  array.Append(&item, 1);
}
