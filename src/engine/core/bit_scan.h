// Scanning a row of 1-bit pixels (the most significant bit of a byte first), eight bytes at a
// time where the row allows.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The first pixel at or after p whose bit is set (wantSet) or clear; length when there is none
// before length. Bits past length are never looked at as pixels, and no byte past the one
// holding pixel length - 1 is read.
inline int32_t NextPixelWithBit(const uint8_t* row, int32_t p, int32_t length, bool wantSet) {
  const uint8_t flip = wantSet ? 0 : 0xff;
  if (p >= length) return length;
  // The rest of the first byte.
  if (p & 7) {
    const uint8_t b = static_cast<uint8_t>((row[p >> 3] ^ flip) & (0xffu >> (p & 7)));
    if (b) return std::min(length, (p & ~7) + std::countl_zero(b));
    p = (p & ~7) + 8;
  }
  const uint64_t flip64 = wantSet ? 0 : ~uint64_t{0};
  const int32_t bytes = (length + 7) >> 3;
  while ((p >> 3) + 8 <= bytes) {
    uint64_t w;
    std::memcpy(&w, row + (p >> 3), 8);
    w = (std::endian::native == std::endian::little ? __builtin_bswap64(w) : w) ^ flip64;
    if (w) return std::min(length, p + std::countl_zero(w));
    p += 64;
  }
  while (p < length) {
    const uint8_t b = static_cast<uint8_t>(row[p >> 3] ^ flip);
    if (b) return std::min(length, p + std::countl_zero(b));
    p += 8;
  }
  return length;
}
