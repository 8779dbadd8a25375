// Oracles shared by the raster library's tests.
#pragma once

#include "pixmap/palette.h"

#include <cstdint>

namespace pixtest {

// The nearest palette entry straight from the definition: empty white is index 0; otherwise
// the colour on white against every entry, weights 77, 150, 28, the first of equal errors,
// reported in 8 bits.
inline int BruteForceNearest(const LogPalette& p, uint32_t colour) {
  if (colour == 0x00ffffffu) return 0;
  const int a = static_cast<int>(colour >> 24);
  const auto onWhite = [a](int c) { return (255 * (255 - a) + a * c) / 255; };
  const int r = onWhite((colour >> 16) & 255), g = onWhite((colour >> 8) & 255), b = onWhite(colour & 255);
  long best = -1;
  int bestIndex = 0;
  for (int k = 0; k < p.Count(); ++k) {
    const PaletteEntry& e = p.Entry(k);
    const long err = 77L * (e.red - r) * (e.red - r) + 150L * (e.green - g) * (e.green - g) +
                     28L * (e.blue - b) * (e.blue - b);
    if (best < 0 || err < best) {
      best = err;
      bestIndex = k;
    }
  }
  return bestIndex & 0xff;
}

}  // namespace pixtest
