// Feeds the outline scan converter (the one under the rasterisers for what FreeType refuses)
// random polygons: its centre fill must give the very bits of the per-row sort of crossings,
// over rows that already hold ink and bytes past the width that must stay as they were; the
// coverage fill must stay within its rows.
// Input: width, rows, x and y scale exponents, contour count, then per contour a point count
// and its points (x, y as int16 little-endian). A coordinate is v * 2^(exponent - 10), up to
// 2^83: far ends round the crossings of the rows into steps.

#include "outlineview/scan_converter.h"

#include "../fuzz_bytes.h"
#include "../fuzz_check.h"
#include "sorted_crossings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  const int32_t width = 1 + in.U8() % 150, rows = 1 + in.U8() % 150;
  const int32_t xShift = in.U8() % 79 - 10, yShift = in.U8() % 79 - 10;
  const int32_t contours = in.U8() & 7;
  scantest::Shape shape;
  for (int32_t c = 0; c < contours; ++c) {
    scantest::Contour contour;
    const int32_t n = 1 + (in.U8() & 63);
    for (int32_t i = 0; i < n; ++i) {
      const double x = std::ldexp(in.S16(), xShift), y = std::ldexp(in.S16(), yShift);
      contour.emplace_back(x, y);
    }
    shape.push_back(contour);
  }

  const int32_t rowBytes = (width + 7) / 8 + 1;
  std::vector<uint8_t> start(static_cast<size_t>(rowBytes) * rows);
  for (size_t i = 0; i < start.size(); ++i) start[i] = i % 5 == 2 ? static_cast<uint8_t>(0x93 * i) : 0;
  std::vector<uint8_t> ours = start, former = start;
  CScanConverter scan;
  scantest::Feed(shape, scan);
  scan.FillCentres(ours.data(), rowBytes, width, rows);
  scantest::SortedCrossingsFill(shape, former.data(), rowBytes, width, rows);
  Check(ours == former);

  std::vector<uint8_t> grey(static_cast<size_t>(width) * rows);
  scan.FillCoverage(grey.data(), width, width, rows);
  return 0;
}
