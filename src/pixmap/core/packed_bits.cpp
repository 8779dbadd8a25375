#include "pixmap/core/packed_bits.h"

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
  // Runs are mostly short: the end bytes by masks, whatever lies between at once.
  const int64_t first = d >> 3, last = (d + n - 1) >> 3;
  const auto head = static_cast<uint8_t>(0xffu >> (d & 7));
  const auto tail = static_cast<uint8_t>(0xffu << (7 - ((d + n - 1) & 7)));
  const auto put = [&](int64_t at, uint8_t m) {
    dst[at] = set ? static_cast<uint8_t>(dst[at] | m) : static_cast<uint8_t>(dst[at] & ~m);
  };
  if (first == last) {
    put(first, static_cast<uint8_t>(head & tail));
    return;
  }
  put(first, head);
  if (last - first > 1) std::memset(dst + first + 1, set ? 0xff : 0, static_cast<size_t>(last - first - 1));
  put(last, tail);
}
