/*
 * Fills bit runs in 1-bit rows, masking the partly covered bytes at the ends and using memset
 * between them; MarkSpan maps its ends, finds the row in the growable mask and leaves the clipping
 * to MarkSpanBits.
 */
#include "engine/core/span_bits.h"

#include "engine/core/points.h"

#include <algorithm>
#include <cstring>

void MarkSpanBits(uint8_t* row, int32_t width, int32_t x0, int32_t x1, int32_t flag) {
  if (!row || width <= 0) return;
  if (x0 > x1) std::swap(x0, x1);
  if (x1 < 0 || x0 >= width) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width - 1);
  const int32_t first = x0 >> 3, last = x1 >> 3;
  // For x0 = 3 and x1 = 5, head is 0x1F and tail 0xFC; within one byte their overlap 0x1C covers
  // bits 3 to 5.
  const uint8_t head = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  auto apply = [&](uint8_t& byte, uint8_t mask) {
    byte = flag ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  };
  if (first == last) return apply(row[first], static_cast<uint8_t>(head & tail));
  apply(row[first], head);
  if (last - first > 1) std::memset(row + first + 1, flag ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
  apply(row[last], tail);
}

void MarkSpan(GROWARRAY<uint8_t>& mask, int32_t rowBytes, int32_t row, int32_t x0, int32_t x1, double factor,
              int32_t offset) {
  if (rowBytes <= 0 || row < 0) return;
  const int64_t end = (int64_t{row} + 1) * rowBytes;
  if (end > INT32_MAX) return;
  // Asking for the row's last byte first makes the array hold the whole row; the pointer then
  // steps back to the first byte.
  uint8_t* bytes = mask.At(static_cast<int32_t>(end - 1)) - (rowBytes - 1);
  const int32_t a = RoundToInt32(x0 * factor) + offset, b = RoundToInt32(x1 * factor) + offset;
  MarkSpanBits(bytes, rowBytes * 8, a, b, 1);
}
