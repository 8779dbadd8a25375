// Scanning a row of 1-bit pixels (the most significant bit of a byte first) a byte at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// The first pixel at or after p whose bit is set (wantSet) or clear; length when there is none
// before length. Bits past length are never looked at as pixels.
inline int32_t NextPixelWithBit(const uint8_t* row, int32_t p, int32_t length, bool wantSet) {
  const uint8_t flip = wantSet ? 0 : 0xff;
  while (p < length) {
    const uint8_t b = static_cast<uint8_t>((row[p >> 3] ^ flip) & (0xffu >> (p & 7)));
    if (b) return std::min(length, (p & ~7) + std::countl_zero(b));
    p = (p & ~7) + 8;
  }
  return length;
}
