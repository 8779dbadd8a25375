/*
 * Applies raster operations to runs of 32-bit pixel words. BlitRect handles common codes that need
 * no pattern and reports whether it knew the code; BlitRow tries it first, then goes on to loops
 * that take a pattern. Both AND each result with `out`, which drops bits the caller does not want
 * stored. AndXorRow is separate: it takes its operation as ready-made AND and XOR masks.
 */
#include "platform/gdi/raster_ops.h"

namespace plat::detail {

namespace {

// A solid pattern uses v[0] throughout and ignores the transparent bits. Otherwise the pattern
// entry follows the x position, not the start of the run: with x0 = 13 the first pixel takes entry
// 5. A set transparent bit leaves that destination word unwritten.
template <class F>
void PatternLoop(uint32_t* d, const uint32_t* s, const PatternRow& pat, int32_t x0, int32_t n, uint32_t out,
                 F f) {
  if (pat.solid) {
    const uint32_t p = pat.v[0];
    for (int32_t i = 0; i < n; ++i) d[i] = f(p, s[i], d[i]) & out;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int k = (x0 + i) & 7;
    if (!((pat.transparent >> k) & 1)) d[i] = f(pat.v[k], s[i], d[i]) & out;
  }
}

// Strides count words, not bytes, and may be negative to walk rows upwards.
template <class F>
void RectLoop(uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t sStride, int32_t n, int32_t rows,
              uint32_t out, F f) {
  for (int32_t r = 0; r < rows; ++r, d += dStride, s += sStride)
    for (int32_t i = 0; i < n; ++i) d[i] = f(s[i], d[i]) & out;
}

}  // namespace

// The code is a truth table indexed by P * 4 + S * 2 + D. In the codes listed here both hex digits
// are equal, which means the pattern does not affect the result. For example 0x88 has bits 3 and 7
// set, so the result is 1 only where source and destination are both 1: sv & dv. On false nothing
// has been written.
bool BlitRect(uint8_t code, uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t sStride, int32_t n,
              int32_t rows, uint32_t out) {
  switch (code) {
    case 0xCC:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t) { return sv; });
      return true;
    case 0x88:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return sv & dv; });
      return true;
    case 0xEE:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return sv | dv; });
      return true;
    case 0x66:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return sv ^ dv; });
      return true;
    case 0x99:
      // The complement also turns on bits above the colour; an `out` of 0xFFFFFF clears them
      // again.
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return ~(sv ^ dv); });
      return true;
    case 0x44:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return sv & ~dv; });
      return true;
    case 0x33:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t) { return ~sv; });
      return true;
    case 0x11:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return ~(sv | dv); });
      return true;
    case 0xBB:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return ~sv | dv; });
      return true;
    case 0x22:
      RectLoop(d, dStride, s, sStride, n, rows, out, [](uint32_t sv, uint32_t dv) { return ~sv & dv; });
      return true;
    default:
      return false;
  }
}

void BlitRow(uint8_t code, uint32_t* d, const uint32_t* s, const PatternRow* pat, int32_t x0, int32_t n,
             uint32_t out) {
  // The codes views use most, without the pattern.
  if (BlitRect(code, d, 0, s, 0, n, 1, out)) return;
  // Without a pattern, P counts as 0: a solid row of zeros lets the general loop run unchanged.
  if (!pat) {
    const PatternRow none{{0, 0, 0, 0, 0, 0, 0, 0}, 0, true};
    PatternLoop(d, s, none, x0, n, out,
                [code](uint32_t p, uint32_t sv, uint32_t dv) { return Rop3(code, p, sv, dv); });
    return;
  }
  switch (code) {
    case 0xC0:
      PatternLoop(d, s, *pat, x0, n, out, [](uint32_t p, uint32_t sv, uint32_t) { return p & sv; });
      return;
    case 0xB8:  // pattern where the source is clear, destination where it is set
      PatternLoop(d, s, *pat, x0, n, out,
                  [](uint32_t p, uint32_t sv, uint32_t dv) { return (sv & dv) | (~sv & p); });
      return;
    // The reverse of 0xB8: pattern where the source is set, destination where it is clear.
    case 0xE2:
      PatternLoop(d, s, *pat, x0, n, out,
                  [](uint32_t p, uint32_t sv, uint32_t dv) { return (sv & p) | (~sv & dv); });
      return;
    // Other codes are worked out from the truth table by Rop3 for each pixel.
    default:
      PatternLoop(d, s, *pat, x0, n, out,
                  [code](uint32_t p, uint32_t sv, uint32_t dv) { return Rop3(code, p, sv, dv); });
      return;
  }
}

// Each pixel becomes (d & a) ^ x. With a = 0xFFFFFF and x = 0x0000FF, 0x123456 turns into
// 0x1234A9; a = 0 simply stores x. There is no `out` mask here, so the masks themselves decide the
// top byte. When `uniform` is set only ax8[0] is read, otherwise eight entries are needed.
void AndXorRow(const AndXor* ax8, bool uniform, uint32_t* d, int32_t x0, int32_t n) {
  if (uniform) {
    const uint32_t a = ax8[0].a;
    const uint32_t x = ax8[0].x;
    if (a == 0) {
      for (int32_t i = 0; i < n; ++i) d[i] = x;
    } else {
      for (int32_t i = 0; i < n; ++i) d[i] = (d[i] & a) ^ x;
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    // Entries are picked by x position modulo 8, as in PatternLoop, so neighbouring runs of a row
    // line up.
    const AndXor& e = ax8[(x0 + i) & 7];
    d[i] = (d[i] & e.a) ^ e.x;
  }
}

}  // namespace plat::detail
