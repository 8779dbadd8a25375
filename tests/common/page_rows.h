// A grey page of print as a scanner gives it, made row by row at any size without holding it:
// paper with a little noise and lines of letter-like stems and bars from 300 rows down.
#pragma once

#include <cstdint>

namespace lumitest {

inline uint32_t PageHash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

inline void ScannedPageRow(int32_t y, int32_t width, uint8_t* row) {
  const int32_t ly = (y - 300) % 90, line = (y - 300) / 90;
  for (int32_t x = 0; x < width; ++x) {
    int v =
        244 + static_cast<int>(PageHash(static_cast<uint32_t>(y) * 40503u + static_cast<uint32_t>(x)) & 7);
    if (y >= 300 && ly < 50 && x > 200 && x < width - 200) {
      const int32_t cx = (x - 200) % 42, cell = (x - 200) / 42;
      const uint32_t shape = PageHash(static_cast<uint32_t>(line * 1000 + cell));
      const int32_t stemAt = 4 + static_cast<int32_t>(shape % 8);
      const bool stem = cx >= stemAt && cx < stemAt + 6;
      const bool bar =
          (ly < 6 && (shape & 16)) || (ly >= 44 && (shape & 32)) || (ly >= 22 && ly < 28 && (shape & 64));
      if (cell % 7 != 6 && (stem || (bar && cx < 30)))
        v = 20 + static_cast<int>(PageHash(static_cast<uint32_t>(x * 7 + y)) & 15);
    }
    row[x] = static_cast<uint8_t>(v);
  }
}

}  // namespace lumitest
