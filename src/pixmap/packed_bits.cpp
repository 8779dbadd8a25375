/*
 * Copies or fills runs of bits at any bit offset, bit 0 being the top bit of byte 0. Both
 * functions step singly to a destination byte boundary, handle whole bytes, then finish singly, so
 * neighbouring bits in the end bytes survive.
 */
#include "pixmap/packed_bits.h"

#include <cstring>

namespace {

inline bool GetBit(const uint8_t* p, int64_t i) { return (p[i >> 3] >> (7 - (i & 7))) & 1; }
inline void PutBit(uint8_t* p, int64_t i, bool v) {
  const uint8_t m = static_cast<uint8_t>(0x80u >> (i & 7));
  p[i >> 3] = v ? static_cast<uint8_t>(p[i >> 3] | m) : static_cast<uint8_t>(p[i >> 3] & ~m);
}

}  // namespace

void CopyBits(uint8_t* dst, int64_t d, const uint8_t* src, int64_t s, int64_t n) {
  if (n <= 0) return;
  // Up to the destination's next byte boundary, bit by bit.
  for (; n > 0 && (d & 7) != 0; --n) PutBit(dst, d++, GetBit(src, s++));
  // With d = 5, s = 2, n = 20, three single steps leave d = 8, s = 5, n = 17: two whole bytes at
  // shift 5, then one last bit.
  const int64_t bytes = n >> 3;
  uint8_t* out = dst + (d >> 3);
  const uint8_t* in = src + (s >> 3);
  const unsigned shift = static_cast<unsigned>(s & 7);
  if (shift == 0) {
    std::memmove(out, in, static_cast<size_t>(bytes));
  } else {
    // Each destination byte spans two source bytes, both of which hold bits of the run.
    for (int64_t k = 0; k < bytes; ++k)
      out[k] = static_cast<uint8_t>((in[k] << shift) | (in[k + 1] >> (8 - shift)));
  }
  d += bytes * 8;
  s += bytes * 8;
  n -= bytes * 8;
  for (; n > 0; --n) PutBit(dst, d++, GetBit(src, s++));
}

void FillBits(uint8_t* dst, int64_t d, int64_t n, bool set) {
  if (n <= 0) return;
  for (; n > 0 && (d & 7) != 0; --n) PutBit(dst, d++, set);
  const int64_t bytes = n >> 3;
  std::memset(dst + (d >> 3), set ? 0xff : 0, static_cast<size_t>(bytes));
  d += bytes * 8;
  n -= bytes * 8;
  for (; n > 0; --n) PutBit(dst, d++, set);
}
