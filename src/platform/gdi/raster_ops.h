// Row kernels of the raster engine. Rows hold one 32-bit value a pixel: a colour target's
// surface words, or 0 / ~0 for each pixel of a mono target. Kernels compute on every bit the
// caller's `keep`/`out` masks let through, so colour results keep 24 bits and a zero fourth
// byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::detail {

// Bit i of a ternary code is the result for pattern, source, destination bits (i >> 2, i >> 1,
// i) & 1.
inline uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  if (code & 0x01) r |= ~p & ~s & ~d;
  if (code & 0x02) r |= ~p & ~s & d;
  if (code & 0x04) r |= ~p & s & ~d;
  if (code & 0x08) r |= ~p & s & d;
  if (code & 0x10) r |= p & ~s & ~d;
  if (code & 0x20) r |= p & ~s & d;
  if (code & 0x40) r |= p & s & ~d;
  if (code & 0x80) r |= p & s & d;
  return r;
}

// Colour word c over d at coverage a (0..255), channel by channel, rounded; the fourth byte
// comes out 0.
inline uint32_t BlendWord(uint32_t d, uint32_t c, uint32_t a) {
  uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t dv = (d >> shift) & 0xFF;
    const uint32_t cv = (c >> shift) & 0xFF;
    r |= ((dv * (255 - a) + cv * a + 127) / 255) << shift;
  }
  return r;
}

constexpr bool RopUsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
constexpr bool RopUsesPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// A binary mix mode (1..16) as a ternary code that ignores the source.
constexpr uint8_t Rop2ToRop3(int32_t mode) {
  const uint32_t t = static_cast<uint32_t>(mode - 1) & 0xF;  // bit (P * 2 + D)
  uint8_t code = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1;
    const int d = i & 1;
    if ((t >> (p * 2 + d)) & 1) code = static_cast<uint8_t>(code | (1 << i));
  }
  return code;
}

// For a code that ignores the source and one pattern value, the result is (d & a) ^ x.
struct AndXor {
  uint32_t a;
  uint32_t x;
};
inline AndXor PatternAndXor(uint8_t code, uint32_t p) {
  const uint32_t r0 = Rop3(code, p, 0, 0);    // d = 0
  const uint32_t r1 = Rop3(code, p, 0, ~0u);  // d = ~0
  return {r0 ^ r1, r0};
}

// Pattern of a row: eight values starting at x & 7 == 0 (already phased), and the pixels the
// pattern leaves alone (hatch background in transparent mode).
struct PatternRow {
  uint32_t v[8];
  uint8_t transparent;  // bit k: entry k leaves the destination
  bool solid;           // all entries equal, none transparent
};

// d[i] = rop(pattern at (x0 + i) & 7, s[i], d[i]) for n pixels, masked by `out`.
void BlitRow(uint8_t code, uint32_t* d, const uint32_t* s, const PatternRow* pat, int32_t x0, int32_t n,
             uint32_t out);

// BlitRow over `rows` rows of n pixels for a code that ignores the pattern; false when the code
// has no fast path here (the caller then goes row by row). Strides are in words.
bool BlitRect(uint8_t code, uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t sStride, int32_t n,
              int32_t rows, uint32_t out);

// d[i] = (d[i] & a) ^ x with a/x from the pattern entry at (x0 + i) & 7.
void AndXorRow(const AndXor* ax8, bool uniform, uint32_t* d, int32_t x0, int32_t n);

}  // namespace plat::detail
