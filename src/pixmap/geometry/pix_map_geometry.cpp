// Geometry of an image: moving and mirroring its bounds, flips, quarter and half turns,
// sub-pixel sampling at 16.16 positions, free rotation, shear, scaling, emboldening and the
// subpixel reduction of glyph bitmaps.
//
// Operations that rebuild the image from its neighbourhood fill a new image of the bounds the
// result needs from this one, then take over its pixels.
#include "foundation/errors.h"
#include "foundation/numbers.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/core/row_buffer.h"
#include "pixmap/core/vector_limit.h"
#include "pixmap/geometry/smart_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A double as an int32, saturated (a huge tangent or factor must not be undefined).
int32_t SaturatedInt(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t RoundHalfDown(double v) { return SaturatedInt(NearestHalfDown(v)); }

// The four bilinear weights of a 16.16 fraction pair, each rounded up.
struct SBilinearWeights {
  uint64_t w00, w10, w01, w11;
  SBilinearWeights(uint64_t fx, uint64_t fy)
      : w00(((0x10000 - fy) * (0x10000 - fx) + 0xffff) >> 16),
        w10(((0x10000 - fy) * fx + 0xffff) >> 16),
        w01(((0x10000 - fx) * fy + 0xffff) >> 16),
        w11((fx * fy + 0xffff) >> 16) {}
};

// Positions beyond the int32 16.16 range lie far outside any image.
constexpr int64_t kFarOutside = int64_t{1} << 47;

// A transform's result holds every pixel of it: sides no image can have are refused before
// anything changes, so the caller can report it and keep the image.
void RequireResultSides(int64_t width, int64_t height, int depth) {
  bool fits = width <= GetMaxRowPixels(depth) && height <= 0x7fff;
  if (fits && width > 0) {
    try {
      RowBytesForWidth(static_cast<int32_t>(width), depth);
    } catch (const PixMapException&) {
      fits = false;
    }
  }
  if (!fits) throw PixMapException(ErrCode::kNoPixels, "The result would be larger than an image can be.");
}

// An empty image of the result's bounds in the format of the image it replaces.
std::unique_ptr<CPixMap> BlankResult(const CPixMap& pm, const plat::Rect& r) {
  RequireResultSides(int64_t{r.right} - r.left, int64_t{r.bottom} - r.top, pm.GetDepth());
  auto out = std::make_unique<CPixMap>(r, pm.GetDepth(), pm.GetPalette());
  out->directValues = pm.directValues;
  out->coverageFlag = pm.coverageFlag;
  out->foreColor = pm.foreColor;
  out->backColor = pm.backColor;
  return out;
}

}  // namespace

void CPixMap::Offset(int32_t dx, int32_t dy) { bounds.Offset(dx, dy); }

void CPixMap::MirrorBounds(bool horizontal, bool vertical) {
  if (horizontal) bounds = plat::Rect{-bounds.right, bounds.top, -bounds.left, bounds.bottom};
  if (vertical) bounds = plat::Rect{bounds.left, -bounds.bottom, bounds.right, -bounds.top};
}

namespace {

// Pixels of whole bytes: rows and columns can be moved as plain values of their size.
bool WholeBytePixels(int depth) { return depth == 8 || depth == 16 || depth == 32; }

// The first n values of a row in reverse order, eight bytes at a time from both ends.
void ReverseBytes(uint8_t* row, int32_t n) {
  int32_t i = 0, j = n;
  for (; j - i >= 16; i += 8, j -= 8) {
    uint64_t a, b;
    std::memcpy(&a, row + i, 8);
    std::memcpy(&b, row + j - 8, 8);
    a = __builtin_bswap64(a);
    b = __builtin_bswap64(b);
    std::memcpy(row + i, &b, 8);
    std::memcpy(row + j - 8, &a, 8);
  }
  std::reverse(row + i, row + j);
}

template <class T>
void ReverseValues(uint8_t* row, int32_t n) {
  // Through memcpy: rows of odd row bytes need not be aligned for T.
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
    T a, b;
    std::memcpy(&a, row + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    std::memcpy(&b, row + static_cast<size_t>(j) * sizeof(T), sizeof(T));
    std::memcpy(row + static_cast<size_t>(i) * sizeof(T), &b, sizeof(T));
    std::memcpy(row + static_cast<size_t>(j) * sizeof(T), &a, sizeof(T));
  }
}

}  // namespace

void CPixMap::FlipHorizontal() {
  if (!HasPixels()) return;
  const int32_t w = Width();
  if (WholeBytePixels(depth)) {
    for (int32_t y = 0; y < Height(); ++y) {
      uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * GetRowBytes();
      if (depth == 8)
        ReverseBytes(row, w);
      else if (depth == 16)
        ReverseValues<uint16_t>(row, w);
      else
        ReverseValues<uint32_t>(row, w);
    }
    return;
  }
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRaw(0, y, w, row.data(), 0);
    std::reverse(row.begin(), row.end());
    PutRowRaw(0, y, w, row.data());
  }
}

void CPixMap::FlipVertical() {
  if (!HasPixels()) return;
  // Whole rows carry the same pixels as a pixel-by-pixel exchange would move.
  const size_t rb = static_cast<size_t>(GetRowBytes());
  std::vector<uint8_t> keep(rb);
  for (int32_t i = 0, j = Height() - 1; i < j; ++i, --j) {
    uint8_t* a = pixels + static_cast<ptrdiff_t>(i) * GetRowBytes();
    uint8_t* b = pixels + static_cast<ptrdiff_t>(j) * GetRowBytes();
    std::memcpy(keep.data(), a, rb);
    std::memcpy(a, b, rb);
    std::memcpy(b, keep.data(), rb);
  }
}

void CPixMap::Rotate180() {
  FlipVertical();
  FlipHorizontal();
}

namespace {

#if defined(__x86_64__)
// Sixteen source rows of 16 bytes from column x0, rows y0 to y0 + 15, turned: each source
// column becomes 16 bytes of its destination row. Turning right reads the rows bottom first, so
// that every destination row comes out in its own order.
void TurnBlock16(const uint8_t* s, size_t srb, uint8_t* d, size_t drb, int32_t w, int32_t h, int32_t x0, int32_t y0,
                 bool left) {
  __m128i r[16];
  for (int32_t k = 0; k < 16; ++k)
    r[k] = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(s + static_cast<size_t>(left ? y0 + k : y0 + 15 - k) * srb + x0));
  // Four rounds of interleaving transpose the 16 x 16 bytes.
  for (int32_t round = 0; round < 4; ++round) {
    __m128i t[16];
    for (int32_t k = 0; k < 8; ++k) {
      const __m128i a = r[2 * k], b = r[2 * k + 1];
      switch (round) {
        case 0: t[k] = _mm_unpacklo_epi8(a, b), t[k + 8] = _mm_unpackhi_epi8(a, b); break;
        case 1: t[k] = _mm_unpacklo_epi16(a, b), t[k + 8] = _mm_unpackhi_epi16(a, b); break;
        case 2: t[k] = _mm_unpacklo_epi32(a, b), t[k + 8] = _mm_unpackhi_epi32(a, b); break;
        default: t[k] = _mm_unpacklo_epi64(a, b), t[k + 8] = _mm_unpackhi_epi64(a, b); break;
      }
    }
    std::copy(t, t + 16, r);
  }
  // After the rounds r[k] holds source column x0 + c for c the bits of k reversed.
  const int32_t column = left ? y0 : h - 16 - y0;
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t c = (k & 1) << 3 | (k & 2) << 1 | (k & 4) >> 1 | (k & 8) >> 3;
    const int32_t x = x0 + c;
    uint8_t* out = d + static_cast<size_t>(left ? w - 1 - x : x) * drb + column;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r[k]);
  }
}
#endif

// A quarter turn of whole-byte pixels into a destination of the turned size, in tiles that
// stay in the cache.
template <class T>
void TurnTiles(const CPixMap& src, CPixMap& dest, bool left) {
  constexpr int32_t kTile = 64;
  const int32_t w = src.Width(), h = src.Height();
  const size_t srb = static_cast<size_t>(src.GetRowBytes()), drb = static_cast<size_t>(dest.GetRowBytes());
  const uint8_t* s = src.GetPixels();
  uint8_t* d = dest.GetPixels();
  for (int32_t x0 = 0; x0 < w; x0 += kTile) {
    const int32_t x1 = std::min(w, x0 + kTile);
    for (int32_t y0 = 0; y0 < h; y0 += kTile) {
      const int32_t y1 = std::min(h, y0 + kTile);
#if defined(__x86_64__)
      if (sizeof(T) == 1 && x1 - x0 == kTile && y1 - y0 == kTile) {
        for (int32_t bx = x0; bx < x1; bx += 16)
          for (int32_t by = y0; by < y1; by += 16) TurnBlock16(s, srb, d, drb, w, h, bx, by, left);
        continue;
      }
#endif
      for (int32_t x = x0; x < x1; ++x) {
        // Source column x becomes destination row w - 1 - x (left) or row x (right).
        uint8_t* out = d + static_cast<size_t>(left ? w - 1 - x : x) * drb;
        const uint8_t* in = s + static_cast<size_t>(x) * sizeof(T);
        if (left) {
          for (int32_t y = y0; y < y1; ++y)
            std::memcpy(out + static_cast<size_t>(y) * sizeof(T), in + static_cast<size_t>(y) * srb, sizeof(T));
        } else {
          for (int32_t y = y0; y < y1; ++y)
            std::memcpy(out + static_cast<size_t>(h - 1 - y) * sizeof(T), in + static_cast<size_t>(y) * srb,
                        sizeof(T));
        }
      }
    }
  }
}

// Whole-byte pixels into an image of exactly the turned size; false for anything else.
bool TurnFast(const CPixMap& src, CPixMap& dest, bool left) {
  if (!WholeBytePixels(src.GetDepth()) || dest.Width() != src.Height() || dest.Height() != src.Width())
    return false;
  if (src.GetDepth() == 8)
    TurnTiles<uint8_t>(src, dest, left);
  else if (src.GetDepth() == 16)
    TurnTiles<uint16_t>(src, dest, left);
  else
    TurnTiles<uint32_t>(src, dest, left);
  return true;
}

}  // namespace

void CPixMap::RotateLeftPixels(CPixMap& dest) const {
  if (!HasPixels() || !dest.HasPixels()) return;
  if (dest.GetDepth() != depth)
    throw PixMapException(ErrCode::kInternalCheck, "quarter turn into another depth");
  if (TurnFast(*this, dest, true)) return;
  const int32_t h = Height(), dh = dest.Height();
  std::vector<uint32_t> column(static_cast<size_t>(h));
  for (int32_t i = 0; i < Width() && i < dh; ++i) {
    GetColumnRaw(i, 0, h, column.data(), dest.GetEmptyValue());
    dest.PutRowRaw(0, dh - 1 - i, h, column.data());
  }
}

void CPixMap::RotateRightPixels(CPixMap& dest) const {
  if (!HasPixels() || !dest.HasPixels()) return;
  if (dest.GetDepth() != depth)
    throw PixMapException(ErrCode::kInternalCheck, "quarter turn into another depth");
  if (TurnFast(*this, dest, false)) return;
  const int32_t h = Height();
  std::vector<uint32_t> column(static_cast<size_t>(h));
  for (int32_t i = 0; i < Width() && i < dest.Height(); ++i) {
    GetColumnRaw(i, 0, h, column.data(), dest.GetEmptyValue());
    std::reverse(column.begin(), column.end());
    dest.PutRowRaw(0, i, h, column.data());
  }
}

bool CPixMap::RotatedBounds(double cx, double cy, double angle, plat::Rect& rect, bool fromBounds) const {
  plat::Rect r = bounds;
  if (!fromBounds && !GetContentBounds(r, true)) {
    rect = plat::Rect{};
    return false;
  }
  const double c = std::cos(angle), s = std::sin(angle);
  const int32_t xs[4] = {r.left, r.right, r.left, r.right}, ys[4] = {r.top, r.bottom, r.bottom, r.top};
  for (int k = 0; k < 4; ++k) {
    const double dx = xs[k] - cx, dy = ys[k] - cy;
    // The turn RotatePixels gives the pixels: the inverse of its sampling map.
    const int32_t x = RoundHalfDown(cx + dx * c - dy * s), y = RoundHalfDown(cy + dy * c + dx * s);
    if (k == 0) {
      rect = plat::Rect{x, y, x, y};
    } else {
      rect.left = std::min(rect.left, x);
      rect.right = std::max(rect.right, x);
      rect.top = std::min(rect.top, y);
      rect.bottom = std::max(rect.bottom, y);
    }
  }
  return true;
}

namespace {

uint32_t SampleValue(const CPixMap& pm, int64_t x, int64_t y) {
  if (x <= -kFarOutside || x >= kFarOutside || y <= -kFarOutside || y >= kFarOutside) return 0;
  const auto xi = static_cast<int32_t>(x >> 16), yi = static_cast<int32_t>(y >> 16);
  const uint64_t fx = static_cast<uint64_t>(x & 0xffff), fy = static_cast<uint64_t>(y & 0xffff);
  const plat::Rect& b = pm.GetBounds();
  const auto inside = [&](int32_t px, int32_t py) {
    return pm.GetPixels() != nullptr && px >= b.left && px < b.right && py >= b.top && py < b.bottom;
  };
  if (fx == 0 && fy == 0) return inside(xi, yi) ? pm.GetPixel(xi, yi) : 0;
  const SBilinearWeights w(fx, fy);
  uint64_t sum = 0;
  if (inside(xi, yi)) sum += pm.GetPixel(xi, yi) * w.w00;
  if (inside(xi + 1, yi)) sum += pm.GetPixel(xi + 1, yi) * w.w10;
  if (inside(xi, yi + 1)) sum += pm.GetPixel(xi, yi + 1) * w.w01;
  if (inside(xi + 1, yi + 1)) sum += pm.GetPixel(xi + 1, yi + 1) * w.w11;
  return sum != 0 ? static_cast<uint32_t>((sum + 0x8000) >> 16) : 0;
}

SColorRGBA SampleColor(const CPixMap& pm, int64_t x, int64_t y) {
  if (x <= -kFarOutside || x >= kFarOutside || y <= -kFarOutside || y >= kFarOutside)
    return SColorRGBA::FromWord(pm.directValues ? 0 : kColorEmpty);
  const auto xi = static_cast<int32_t>(x >> 16), yi = static_cast<int32_t>(y >> 16);
  const uint64_t fx = static_cast<uint64_t>(x & 0xffff), fy = static_cast<uint64_t>(y & 0xffff);
  if (fx == 0 && fy == 0) return pm.GetPixelColor(xi, yi);
  const SBilinearWeights w(fx, fy);
  uint64_t b = 0, g = 0, r = 0, a = 0;
  const auto add = [&](int32_t px, int32_t py, uint64_t weight) {
    SColorRGBA c = pm.GetPixelColor(px, py);
    // A transparent neighbour counts as white, so that edges do not darken.
    if (c.alpha == 0) c = SColorRGBA(0, 255, 255, 255);
    b += c.blue * weight;
    g += c.green * weight;
    r += c.red * weight;
    a += c.alpha * weight;
  };
  add(xi, yi, w.w00);
  add(xi + 1, yi, w.w10);
  add(xi, yi + 1, w.w01);
  add(xi + 1, yi + 1, w.w11);
  const auto channel = [](uint64_t sum) {
    return static_cast<uint8_t>(std::min<uint64_t>(255, (sum + 0xffff) >> 16));
  };
  return SColorRGBA(channel(a), channel(r), channel(g), channel(b));
}

#if defined(__x86_64__)
// This compiler's 512-bit shifts, minima and narrowings start from undefined vectors, which
// its own warnings then flag.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The bilinear weight (a x b + 0xffff) >> 16 of 16-bit fractions.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i Weight512(__m512i a, __m512i b) {
  return _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(a, b), _mm512_set1_epi32(0xffff)), 16);
}

[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i GreyChannel512(__m512i sum) {
  return _mm512_min_epu32(_mm512_srli_epi32(_mm512_add_epi32(sum, _mm512_set1_epi32(0xffff)), 16),
                          _mm512_set1_epi32(255));
}

// Adds w x the alpha and level the table gives each index.
[[gnu::target("avx512f"), gnu::always_inline]] inline void WeighGrey512(const int32_t* table, __m512i index, __m512i w,
                                                                        __m512i& alpha, __m512i& level) {
  const __m512i g = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xffff, index, table, 4);
  alpha = _mm512_add_epi32(alpha, _mm512_mullo_epi32(_mm512_srli_epi32(g, 16), w));
  level = _mm512_add_epi32(level, _mm512_mullo_epi32(_mm512_and_si512(g, _mm512_set1_epi32(0xffff)), w));
}

// Grey samples of interior positions 16 at a time: `count` positions from (sx, sy) relative
// to the image's corner, stepping by (dx, dy); tables of alpha << 16 | level per index (as
// weighed, and as read at whole positions), `pixel` indexed by alpha << 8 | level, 3 bytes of
// room after it. Stops before a vector whose 32-bit reads would leave the rows' `size` bytes;
// answers how many it wrote.
[[gnu::target("avx512f")]] int32_t SampleInteriorAvx512(const uint8_t* bits, int32_t rb, int64_t size, int64_t sx,
                                                        int64_t sy, int64_t dx, int64_t dy, int32_t count,
                                                        const int32_t* weighed, const int32_t* exact,
                                                        const uint8_t* pixel, uint8_t* out) {
  const __mmask16 all = 0xffff;
  const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i stepX = _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int32_t>(dx)));
  const __m512i stepY = _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int32_t>(dy)));
  const __m512i low16 = _mm512_set1_epi32(0xffff), one = _mm512_set1_epi32(0x10000), byte = _mm512_set1_epi32(0xff);
  const __m512i rowBytes = _mm512_set1_epi32(rb);
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512i x = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(sx + k * dx)), stepX);
    const __m512i y = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(sy + k * dy)), stepY);
    const __m512i fx = _mm512_and_si512(x, low16), fy = _mm512_and_si512(y, low16);
    const __m512i at =
        _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(y, 16), rowBytes), _mm512_srli_epi32(x, 16));
    if (int64_t{_mm512_reduce_max_epi32(at)} + rb + 4 > size) break;
    const __m512i top = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, at, bits, 1);
    const __m512i below =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, _mm512_add_epi32(at, rowBytes), bits, 1);
    const __m512i i00 = _mm512_and_si512(top, byte), i10 = _mm512_and_si512(_mm512_srli_epi32(top, 8), byte);
    const __m512i i01 = _mm512_and_si512(below, byte),
                  i11 = _mm512_and_si512(_mm512_srli_epi32(below, 8), byte);
    const __m512i ifx = _mm512_sub_epi32(one, fx), ify = _mm512_sub_epi32(one, fy);
    const __m512i w00 = Weight512(ify, ifx), w10 = Weight512(ify, fx), w01 = Weight512(ifx, fy),
                  w11 = Weight512(fx, fy);
    __m512i alpha = _mm512_setzero_si512(), level = _mm512_setzero_si512();
    WeighGrey512(weighed, i00, w00, alpha, level);
    WeighGrey512(weighed, i10, w10, alpha, level);
    WeighGrey512(weighed, i01, w01, alpha, level);
    WeighGrey512(weighed, i11, w11, alpha, level);
    alpha = GreyChannel512(alpha);
    level = GreyChannel512(level);
    // Whole positions read the pixel itself.
    const __mmask16 whole = _mm512_cmpeq_epi32_mask(_mm512_or_si512(fx, fy), _mm512_setzero_si512());
    if (whole != 0) {
      const __m512i g = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), whole, i00, exact, 4);
      alpha = _mm512_mask_mov_epi32(alpha, whole, _mm512_srli_epi32(g, 16));
      level = _mm512_mask_mov_epi32(level, whole, _mm512_and_si512(g, low16));
    }
    const __m512i index = _mm512_or_si512(_mm512_slli_epi32(alpha, 8), level);
    const __m512i result = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, index, pixel, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm512_cvtepi32_epi8(result));
  }
  return k;
}
#pragma GCC diagnostic pop
#endif

// SampleColor and ColorToPixel for 8-bit palette images whose colours are all grey, through
// tables: what each index reads as, and the pixel of each alpha and grey. False (nothing
// done) for other images.
template <class Start>
bool FillGreyFromSamples(CPixMap& dest, const CPixMap& source, Start&& rowStart, int64_t dx, int64_t dy) {
  const auto indexed = [](const CPixMap& pm) {
    return pm.GetDepth() == 8 && !pm.directValues && pm.GetPalette() != nullptr;
  };
  if (!indexed(source) || !indexed(dest)) return false;
  struct Grey {
    uint32_t alpha, level;
  };
  std::array<Grey, 256> exact{}, weighed{};
  for (uint32_t i = 0; i < 256; ++i) {
    const SColorRGBA c = source.PixelToColor(i);
    if (c.red != c.green || c.green != c.blue) return false;
    exact[i] = Grey{c.alpha, c.red};
    // A transparent neighbour counts as white, so that edges do not darken.
    weighed[i] = c.alpha == 0 ? Grey{0, 255} : exact[i];
  }
  const Grey empty{0, 255};  // outside, and what a transparent neighbour weighs as
  std::vector<uint8_t> pixel(65536 + 3);  // room for the last entry read as a 32-bit word
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t v = 0; v < 256; ++v)
      pixel[a << 8 | v] = static_cast<uint8_t>(dest.ColorToPixel(SColorRGBA(
          static_cast<uint8_t>(a), static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v))));
  const plat::Rect& b = source.GetBounds();
  const int32_t rb = source.GetRowBytes();
  const uint8_t* bits = source.GetPixels();
  const auto at = [&](int32_t px, int32_t py) {
    return px >= b.left && px < b.right && py >= b.top && py < b.bottom
               ? weighed[bits[static_cast<ptrdiff_t>(py - b.top) * rb + (px - b.left)]]
               : empty;
  };
  const auto channel = [](uint32_t sum) { return std::min<uint32_t>(255, (sum + 0xffff) >> 16); };
  // Alpha in the high word and level in the low: the weights sum to less than 65540, so a
  // weighed level stays below 2^32 and one multiply weighs both.
  std::array<uint64_t, 256> packed{};
  for (size_t i = 0; i < 256; ++i) packed[i] = uint64_t{weighed[i].alpha} << 32 | weighed[i].level;
  const auto sample = [&](int64_t sx, int64_t sy) {
    if (sx <= -kFarOutside || sx >= kFarOutside || sy <= -kFarOutside || sy >= kFarOutside)
      return pixel[empty.alpha << 8 | empty.level];
    const auto xi = static_cast<int32_t>(sx >> 16), yi = static_cast<int32_t>(sy >> 16);
    const auto fx = static_cast<uint32_t>(sx & 0xffff), fy = static_cast<uint32_t>(sy & 0xffff);
    Grey g;
    if (fx == 0 && fy == 0) {
      const bool inside = xi >= b.left && xi < b.right && yi >= b.top && yi < b.bottom;
      g = inside ? exact[bits[static_cast<ptrdiff_t>(yi - b.top) * rb + (xi - b.left)]] : empty;
    } else {
      const SBilinearWeights k(fx, fy);
      const Grey g00 = at(xi, yi), g10 = at(xi + 1, yi), g01 = at(xi, yi + 1), g11 = at(xi + 1, yi + 1);
      const auto w00 = static_cast<uint32_t>(k.w00), w10 = static_cast<uint32_t>(k.w10),
                 w01 = static_cast<uint32_t>(k.w01), w11 = static_cast<uint32_t>(k.w11);
      g = Grey{channel(g00.alpha * w00 + g10.alpha * w10 + g01.alpha * w01 + g11.alpha * w11),
               channel(g00.level * w00 + g10.level * w10 + g01.level * w01 + g11.level * w11)};
    }
    return pixel[g.alpha << 8 | g.level];
  };
  // Positions whose four neighbours all lie in the image.
  const int64_t left = int64_t{b.left} * 65536, right = (int64_t{b.right} - 1) * 65536;
  const int64_t top = int64_t{b.top} * 65536, bottom = (int64_t{b.bottom} - 1) * 65536;
  const auto interior = [&](int64_t sx, int64_t sy) { return sx >= left && sx < right && sy >= top && sy < bottom; };
  const int32_t w = dest.Width();
#if defined(__x86_64__)
  // Interior positions relative to the corner fit 32 bits, and 15 steps too.
  const int64_t rowsSize = int64_t{rb} * source.Height();
  const bool vectors = UseVectors512() && rowsSize + rb < (int64_t{1} << 31) && std::abs(dx) < (int64_t{1} << 24) &&
                       std::abs(dy) < (int64_t{1} << 24);
  std::array<int32_t, 256> weighedWords{}, exactWords{};
  for (size_t i = 0; i < 256; ++i) {
    weighedWords[i] = static_cast<int32_t>(weighed[i].alpha << 16 | weighed[i].level);
    exactWords[i] = static_cast<int32_t>(exact[i].alpha << 16 | exact[i].level);
  }
#endif
  for (int32_t y = 0; y < dest.Height(); ++y) {
    int64_t sx, sy;
    rowStart(dest.GetBounds().top + y, sx, sy);
    uint8_t* out = dest.RowAddress(dest.GetBounds().top + y);
    // The interior is one run of the row: estimated in doubles, then trimmed until both its
    // ends pass the exact test.
    double from = 0, to = w;
    const auto clip = [&](double start, double step, double low, double high) {
      if (step == 0) {
        if (!(start >= low && start < high)) to = from;
        return;
      }
      double a = (low - start) / step, c = (high - start) / step;
      if (a > c) std::swap(a, c);
      from = std::max(from, std::floor(a));
      to = std::min(to, std::ceil(c) + 1);
    };
    clip(static_cast<double>(sx), static_cast<double>(dx), static_cast<double>(left), static_cast<double>(right));
    clip(static_cast<double>(sy), static_cast<double>(dy), static_cast<double>(top), static_cast<double>(bottom));
    auto lo = static_cast<int32_t>(std::clamp(from, 0.0, static_cast<double>(w)));
    auto hi = static_cast<int32_t>(std::clamp(to, static_cast<double>(lo), static_cast<double>(w)));
    while (lo < hi && !interior(sx + lo * dx, sy + lo * dy)) ++lo;
    while (hi > lo && !interior(sx + (hi - 1) * dx, sy + (hi - 1) * dy)) --hi;
    int32_t x = 0;
    for (; x < lo; ++x, sx += dx, sy += dy) out[x] = sample(sx, sy);
#if defined(__x86_64__)
    if (vectors) {
      const int32_t done = SampleInteriorAvx512(bits, rb, rowsSize, sx - left, sy - top, dx, dy, hi - x,
                                                weighedWords.data(), exactWords.data(), pixel.data(), out + x);
      x += done;
      sx += done * dx;
      sy += done * dy;
    }
#endif
    for (; x < hi; ++x, sx += dx, sy += dy) {
      const auto fx = static_cast<uint32_t>(sx & 0xffff), fy = static_cast<uint32_t>(sy & 0xffff);
      const uint8_t* p = bits + static_cast<ptrdiff_t>((sy >> 16) - b.top) * rb + ((sx >> 16) - b.left);
      if (fx == 0 && fy == 0) {
        const Grey g = exact[p[0]];
        out[x] = pixel[g.alpha << 8 | g.level];
        continue;
      }
      const SBilinearWeights k(fx, fy);
      const uint64_t sum =
          packed[p[0]] * k.w00 + packed[p[1]] * k.w10 + packed[p[rb]] * k.w01 + packed[p[rb + 1]] * k.w11;
      out[x] = pixel[channel(static_cast<uint32_t>(sum >> 32)) << 8 | channel(static_cast<uint32_t>(sum))];
    }
    for (; x < w; ++x, sx += dx, sy += dy) out[x] = sample(sx, sy);
  }
  return true;
}

// Fills `dest` row by row from samples of the source at 16.16 positions that start at
// (x, y) on each row's first pixel and step by (dx, dy) along it.
template <class Start>
void FillFromSamples(CPixMap& dest, const CPixMap& source, Start&& rowStart, int64_t dx, int64_t dy) {
  if (FillGreyFromSamples(dest, source, rowStart, dx, dy)) return;
  const int32_t w = dest.Width();
  std::vector<uint32_t> row(static_cast<size_t>(w));
  const bool numeric = dest.GetDepth() == 1 || dest.directValues;
  if (numeric) dest.Clear();
  for (int32_t y = 0; y < dest.Height(); ++y) {
    int64_t sx, sy;
    rowStart(dest.GetBounds().top + y, sx, sy);
    if (numeric) {
      dest.GetRowRaw(0, y, w, row.data(), 0);
      for (int32_t x = 0; x < w; ++x, sx += dx, sy += dy)
        if (const uint32_t v = SampleValue(source, sx, sy); v != 0) row[static_cast<size_t>(x)] = v;
    } else {
      for (int32_t x = 0; x < w; ++x, sx += dx, sy += dy)
        row[static_cast<size_t>(x)] = dest.ColorToPixel(SampleColor(source, sx, sy));
    }
    dest.PutRowRaw(0, y, w, row.data());
  }
}

}  // namespace

uint32_t CPixMap::SampleBilinear(int32_t x, int32_t y) const { return SampleValue(*this, x, y); }

SColorRGBA CPixMap::SampleBilinearRGBA(int32_t x, int32_t y) const { return SampleColor(*this, x, y); }

void CPixMap::ShearPixels(const CPixMap& source, double angle) {
  if (!HasPixels()) return;
  const int64_t k = SaturatedInt(std::tan(angle) * 65536);
  FillFromSamples(
      *this, source,
      [&](int32_t y, int64_t& sx, int64_t& sy) {
        sx = int64_t{bounds.left} * 65536 - k * y;
        sy = int64_t{y} * 65536;
      },
      65536, 0);
}

void CPixMap::RotatePixels(const CPixMap& source, double cx, double cy, double angle) {
  if (!HasPixels()) return;
  if (std::fabs(angle) <= 1e-10) {
    CopyFrom(source);
    return;
  }
  const int64_t c = SaturatedInt(std::cos(angle) * 65536), s = SaturatedInt(std::sin(angle) * 65536);
  const int64_t x0 = RoundHalfDown(cx * 65536), y0 = RoundHalfDown(cy * 65536);
  const double left = bounds.left - cx;
  FillFromSamples(
      *this, source,
      [&](int32_t y, int64_t& sx, int64_t& sy) {
        const double dy = y - cy;
        sx = static_cast<int64_t>(
                 NearestHalfDown(left * static_cast<double>(c) + dy * static_cast<double>(s))) +
             x0;
        sy = static_cast<int64_t>(
                 NearestHalfDown(dy * static_cast<double>(c) - left * static_cast<double>(s))) +
             y0;
      },
      c, -s);
}

void CPixMap::Rotate(double cx, double cy, double angle) {
  if (!HasPixels() || !std::isfinite(angle) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  plat::Rect r;
  RotatedBounds(cx, cy, angle, r, true);
  const auto out = BlankResult(*this, r);
  out->RotatePixels(*this, cx, cy, angle);
  TakePixelsOf(*out);
}

void CPixMap::QuarterTurn(bool left) {
  if (!HasPixels()) return;
  const int32_t w = Width(), h = Height(), hw = w / 2, hh = h / 2;
  const int32_t nl = bounds.left + hw - hh, nt = bounds.top + hh - hw;
  const auto out = BlankResult(*this, plat::Rect{nl, nt, nl + h, nt + w});
  if (left)
    RotateLeftPixels(*out);
  else
    RotateRightPixels(*out);
  TakePixelsOf(*out);
}

void CPixMap::RotateLeft() { QuarterTurn(true); }

void CPixMap::RotateRight() { QuarterTurn(false); }

void CPixMap::Shear(double angle, bool whole) {
  if (!HasPixels() || !std::isfinite(angle)) return;
  plat::Rect r = bounds;
  // Without content there is nothing to slant; the bounds alone stay.
  if (!whole && !GetContentBounds(r, true)) r = bounds;
  const double t = std::tan(angle);
  const int32_t a = RoundHalfDown(t * r.top), b = RoundHalfDown(t * r.bottom);
  // 16-bit sums, as the coordinates of the glyph bitmaps this serves.
  r.left = std::min<int32_t>(r.left, static_cast<int16_t>(r.left + std::min(a, b)));
  r.right = std::max<int32_t>(r.right, static_cast<int16_t>(r.right + std::max(a, b)));
  r.left = std::min(r.left, bounds.left);
  r.top = std::min(r.top, bounds.top);
  r.right = std::max(r.right, bounds.right);
  r.bottom = std::max(r.bottom, bounds.bottom);
  const auto out = BlankResult(*this, r);
  out->ShearPixels(*this, angle);
  TakePixelsOf(*out);
}

void CPixMap::Embolden(int32_t n) {
  // A negative width would shrink the image and lose pixels; nothing asks for it.
  if (!HasPixels() || n < 0) return;
  RequireResultSides(int64_t{Width()} + n, Height(), depth);
  const auto out = BlankResult(*this, plat::Rect{bounds.left, bounds.top, bounds.right + n, bounds.bottom});
  if (depth != 1) {
    ScaleInto(*out, 5, 0);
    TakePixelsOf(*out);
    return;
  }
  // Smeared as plain ink: direct values would blit as numbers.
  const int32_t keep = directValues;
  directValues = 0;
  out->directValues = 0;
  for (int32_t shift = 0; shift <= n; ++shift) {
    plat::Rect r = bounds;
    r.Offset(shift, 0);
    r = plat::Intersect(r, out->GetBounds());
    if (!r.IsEmpty()) out->BlitRect(r, -shift, 0, *this, nullptr, kModeCopyNonEmpty);
  }
  directValues = keep;
  TakePixelsOf(*out);
}

void CPixMap::SubpixelReduce(int order) {
  if (!HasPixels()) return;
  const int32_t w = Width();
  // What a pixel past the right edge reads as: empty white counts as set.
  const uint32_t outside = directValues ? 0 : kColorEmpty;
  std::vector<uint32_t> row(static_cast<size_t>(w)), out(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRaw(0, y, w, row.data(), 0);
    std::fill(out.begin(), out.end(), 0u);
    for (int32_t k = 0; 3 * k < w; ++k) {
      int bits = 0;
      for (int32_t p = 0; p < 3; ++p) {
        const int32_t x = 3 * k + p;
        const uint32_t v = x < w ? row[static_cast<size_t>(x)] : outside;
        bits = bits << 1 | (v != 0 ? 1 : 0);
      }
      SColorRGBA c;
      c.SetSubpixels(order, bits);
      out[static_cast<size_t>(k)] = ColorToPixel(c);
    }
    PutRowRaw(0, y, w, out.data());
  }
}

void CPixMap::ScaleInto(CPixMap& target, int16_t kind, int16_t parameter) const {
  const int32_t sw = Width(), sh = Height(), dw = target.Width(), dh = target.Height();
  // An empty side on either image (a factor that rounds it to nothing) scales nothing.
  if (!HasPixels() || !target.HasPixels() || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (target.GetDepth() == 32 && target.GetRowBytes() >= 4 * dw) {
    // Row by row at the target's row bytes: rows may carry padding under wider alignments.
    ResampleByKind(kind, parameter, *this, 0, 0, sw, sh, reinterpret_cast<SColorRGBA*>(target.pixels), dw, dh,
                   target.GetRowBytes() / 4);
    return;
  }
  std::vector<SColorRGBA> buffer(static_cast<size_t>(dw) * dh);
  ResampleByKind(kind, parameter, *this, 0, 0, sw, sh, buffer.data(), dw, dh, dw);
  target.PutRectRGBA(0, 0, dw, dh, buffer.data());
}

void CPixMap::ScaleRectInto(CPixMap& target, const plat::Rect& destRect, double sx, double sy, int16_t kind,
                            int16_t parameter) const {
  if (!HasPixels() || !target.HasPixels() || !(sx > 0) || !(sy > 0) || !std::isfinite(sx) ||
      !std::isfinite(sy))
    return;
  plat::Rect d{std::min(destRect.left, destRect.right), std::min(destRect.top, destRect.bottom),
               std::max(destRect.left, destRect.right), std::max(destRect.top, destRect.bottom)};
  plat::Rect src{RoundHalfDown(d.left / sx), RoundHalfDown(d.top / sy), RoundHalfDown(d.right / sx),
                 RoundHalfDown(d.bottom / sy)};
  src = plat::Intersect(src, bounds);
  if (src.IsEmpty()) return;
  if (sx < 1 || sy < 1) {
    const uint32_t background = target.GetBackgroundValue();
    // The rectangle's own columns: its right edge is exclusive like every other.
    for (int32_t y = d.top; y < d.bottom; ++y) target.FillRowSpan(d.left, d.right - 1, y, background);
    if (sx < 1) {
      d.left = RoundHalfDown(sx * src.left);
      d.right = RoundHalfDown(sx * src.right);
    }
    if (sy < 1) {
      d.top = RoundHalfDown(sy * src.top);
      d.bottom = RoundHalfDown(sy * src.bottom);
    }
  }
  if (d.IsEmpty()) return;
  const int32_t dw = d.Width(), dh = d.Height();
  std::vector<SColorRGBA> buffer(static_cast<size_t>(dw) * dh);
  ResampleByKind(kind, parameter, *this, src.left - bounds.left, src.top - bounds.top, src.Width(),
                 src.Height(), buffer.data(), dw, dh, dw);
  target.PutRectRGBA(d.left - target.bounds.left, d.top - target.bounds.top, dw, dh, buffer.data());
}

void CPixMap::Scale(double fx, double fy, int16_t kind, int16_t parameter) {
  if (fx == 1 && fy == 1) return;
  if (!HasPixels() || !(fx > 0) || !(fy > 0) || !std::isfinite(fx) || !std::isfinite(fy)) return;
  // About the origin of the coordinates, not the image's corner.
  const int32_t l = RoundHalfDown(fx * bounds.left), t = RoundHalfDown(fy * bounds.top),
                r = RoundHalfDown(fx * bounds.right), b = RoundHalfDown(fy * bounds.bottom);
  const auto out = BlankResult(*this, plat::Rect{l, t, r, b});
  ScaleInto(*out, kind, parameter);
  TakePixelsOf(*out);
}
