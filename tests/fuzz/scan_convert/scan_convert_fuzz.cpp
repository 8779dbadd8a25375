// Feeds the scan converter random outlines, pools, grey buffers and bitmaps, each buffer
// allocated to its exact size so the sanitizer sees any write outside; 1-bit rows must stay
// clear beyond the bitmap's width.
// Input: mode byte (bit 0 high precision, bit 1 grey, bits 2-4 drop-out mode), pool entries
// (u16), rows, width, bytes per row, grey buffer bytes, coordinate shift, contour count, then
// per contour a point count and its points (x, y as int16 little-endian, flag byte).

#include "truetype/raster/scan_convert.h"

#include "../fuzz_bytes.h"
#include "../fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  const uint8_t mode = in.U8();
  const int32_t poolEntries = in.U8() | ((in.U8() & 0x0F) << 8);
  const int32_t rows = in.U8() & 63, width = in.U8() & 127, rowBytes = in.U8() & 31;
  const int32_t greyBytes = in.U8();
  const int32_t shift = in.U8() % 24;
  const int32_t contours = in.U8() & 7;

  std::vector<int32_t> x, y;
  std::vector<uint8_t> flags;
  std::vector<int16_t> ends;
  for (int32_t c = 0; c < contours; ++c) {
    const int32_t n = 1 + (in.U8() & 31);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t vx = int64_t{in.S16()} << shift, vy = int64_t{in.S16()} << shift;
      x.push_back(static_cast<int32_t>(std::clamp<int64_t>(vx, INT32_MIN, INT32_MAX)));
      y.push_back(static_cast<int32_t>(std::clamp<int64_t>(vy, INT32_MIN, INT32_MAX)));
      flags.push_back(in.U8());
    }
    ends.push_back(static_cast<int16_t>(x.size() - 1));
  }
  const SCANOUTLINE outline{contours, ends.data(), static_cast<int32_t>(x.size()), x.data(), y.data(), flags.data()};

  std::vector<int32_t> pool(static_cast<size_t>(std::max(poolEntries, 1)));
  std::vector<uint8_t> grey(static_cast<size_t>(std::max(greyBytes, 1)));
  Check(ScanConvInit(pool.data(), poolEntries * 4, grey.data(), greyBytes) == 1);
  ScanConvSetHighPrecision(mode & 1);
  std::vector<uint8_t> bits(static_cast<size_t>(rows) * rowBytes);
  SCANBITMAP bm{rows, rowBytes, width, 1, bits.empty() ? nullptr : bits.data(), static_cast<int32_t>(bits.size())};
  const int32_t dropMode = (mode >> 2) & 7;
  if (mode & 2) {
    const uint8_t palette[5] = {0, 1, 2, 3, 4};
    const int32_t ok = ScanConvRenderGray(&outline, &bm, dropMode, palette);
    Check(ok == 0 || ok == 1);
    for (uint8_t v : bits) Check(v <= 4);
  } else {
    const int32_t ok = ScanConvRender(&outline, &bm, dropMode);
    Check(ok == 0 || ok == 1);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t px = width; px < rowBytes * 8; ++px)
        Check(!(bits[static_cast<size_t>(r) * rowBytes + px / 8] & (0x80 >> (px % 8))));
  }
  return 0;
}
