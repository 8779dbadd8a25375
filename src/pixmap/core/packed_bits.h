// Copies and fills of bit runs inside packed rows (1-, 2- and 4-bit pixels are runs of
// depth x count bits, the leftmost pixel in the most significant bits). Only bytes that hold
// bits of the run are read or written.
#pragma once

#include <cstdint>

void CopyBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t srcBit, int64_t count);
void FillBits(uint8_t* dst, int64_t dstBit, int64_t count, bool set);

// The run [bit, bit + count) at the top of a word, the bits below it clear; needs
// (bit & 7) + count <= 64.
inline uint64_t LoadBits64(const uint8_t* src, int64_t bit, int32_t count) {
  if (count <= 0) return 0;
  const uint8_t* p = src + (bit >> 3);
  const auto shift = static_cast<int32_t>(bit & 7);
  const int32_t bytes = (shift + count + 7) >> 3;
  uint64_t w = 0;
  for (int32_t k = 0; k < bytes; ++k) w |= uint64_t{p[k]} << (56 - 8 * k);
  w <<= shift;
  return count >= 64 ? w : w & ~(~uint64_t{0} >> count);
}

// f(y, word) for rows y = 0 .. rows - 1 of a block, each word as LoadBits64 gives the run of that
// row. The row's byte count is fixed once, so that each row is a few loads.
template <class F>
void ForEachRunWord(const uint8_t* src, int64_t rowBytes, int64_t bit, int32_t count, int64_t rows, F&& f) {
  if (count <= 0) {
    for (int64_t y = 0; y < rows; ++y) f(y, uint64_t{0});
    return;
  }
  const uint8_t* first = src + (bit >> 3);
  const auto shift = static_cast<int32_t>(bit & 7);
  const uint64_t mask = count >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> count);
  const auto rowsOf = [&]<int B>() {
    for (int64_t y = 0; y < rows; ++y) {
      const uint8_t* p = first + y * rowBytes;
      uint64_t w = 0;
      for (int k = 0; k < B; ++k) w |= uint64_t{p[k]} << (56 - 8 * k);
      f(y, (w << shift) & mask);
    }
  };
  switch ((shift + count + 7) >> 3) {
    case 1: rowsOf.template operator()<1>(); break;
    case 2: rowsOf.template operator()<2>(); break;
    case 3: rowsOf.template operator()<3>(); break;
    case 4: rowsOf.template operator()<4>(); break;
    case 5: rowsOf.template operator()<5>(); break;
    case 6: rowsOf.template operator()<6>(); break;
    case 7: rowsOf.template operator()<7>(); break;
    default: rowsOf.template operator()<8>(); break;
  }
}

// The same run of each of `rows` rows, placed at the start of the destination's rows.
void CopyBitRows(uint8_t* dst, int64_t dstRowBytes, const uint8_t* src, int64_t srcRowBytes, int64_t srcBit,
                 int64_t count, int64_t rows);
