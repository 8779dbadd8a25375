// Bit runs of 1-bit rows, most significant bit first, and gathering of indexed items: the
// small helpers of the rasterisers and of the glyph copy code.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>

// Sets (flag) or clears the bits x0 .. x1 (inclusive) of a row of width bits, clipped to it.
void MarkSpanBits(uint8_t* row, int32_t width, int32_t x0, int32_t x1, int32_t flag);

// Sets the bits from x0 to x1, each mapped to round(x * factor) + offset, in row `row` of a
// mask kept as rows of rowBytes bytes in a growable array (grown to hold the row).
void MarkSpan(GROWARRAY<uint8_t>& mask, int32_t rowBytes, int32_t row, int32_t x0, int32_t x1, double factor,
              int32_t offset);

// out[k] = source[indices[k]] for k < count.
template <typename T>
void GatherByIndex(const T* source, const int32_t* indices, int32_t count, T* out) {
  for (int32_t k = 0; k < count; ++k) out[k] = source[indices[k]];
}
