#include "pixmap/core/packed_bits.h"

#include <algorithm>
#include <cstring>

namespace {

// The k bits (1 to 8) from bit i of p, at the top of a byte; reads the next byte only when
// the run reaches into it.
inline uint8_t BitsAt(const uint8_t* p, int64_t i, int64_t k) {
  const uint8_t* q = p + (i >> 3);
  const auto shift = static_cast<unsigned>(i & 7);
  unsigned w = unsigned{q[0]} << 8;
  if (shift + k > 8) w |= q[1];
  return static_cast<uint8_t>((w << shift) >> 8);
}

// Stores the top k bits of v from bit i of p, all within one byte.
inline void PutBitsInByte(uint8_t* p, int64_t i, uint8_t v, int64_t k) {
  const auto at = static_cast<unsigned>(i & 7);
  const auto mask = static_cast<uint8_t>(((0xff00u >> k) & 0xffu) >> at);
  p[i >> 3] = static_cast<uint8_t>((p[i >> 3] & ~mask) | ((v >> at) & mask));
}

}  // namespace

void CopyBits(uint8_t* dst, int64_t d, const uint8_t* src, int64_t s, int64_t n) {
  if (n <= 0) return;
  // Up to the destination's next byte boundary; glyph rows are short, so the ends are masked
  // rather than copied bit by bit.
  if ((d & 7) != 0) {
    const int64_t k = std::min<int64_t>(n, 8 - (d & 7));
    PutBitsInByte(dst, d, BitsAt(src, s, k), k);
    d += k;
    s += k;
    n -= k;
  }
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
  if (n > 0) PutBitsInByte(dst, d, BitsAt(src, s, n), n);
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

void CopyBitRows(uint8_t* dst, int64_t dstRowBytes, const uint8_t* src, int64_t srcRowBytes, int64_t srcBit,
                 int64_t count, int64_t rows) {
  if (count <= 0 || rows <= 0) return;
  if ((srcBit & 7) + count > 64) {
    for (int64_t y = 0; y < rows; ++y) CopyBits(dst + y * dstRowBytes, 0, src + y * srcRowBytes, srcBit, count);
    return;
  }
  // Narrow rows (glyphs at text sizes) go a word at a time.
  const auto n = static_cast<int32_t>(count);
  const int32_t whole = n >> 3;
  const int32_t rest = n & 7;
  const auto keep = static_cast<uint8_t>(0xffu >> rest);
  ForEachRunWord(src, srcRowBytes, srcBit, n, rows, [&](int64_t y, uint64_t v) {
    uint8_t* out = dst + y * dstRowBytes;
    for (int32_t k = 0; k < whole; ++k) out[k] = static_cast<uint8_t>(v >> (56 - 8 * k));
    if (rest) out[whole] = static_cast<uint8_t>((out[whole] & keep) | (v >> (56 - 8 * whole)));
  });
}
