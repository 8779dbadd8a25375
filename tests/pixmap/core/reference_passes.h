// The passes as they were first written, pixel by pixel through the image's rows: the
// oracles the faster passes of the library must match bit for bit.
#pragma once

#include "foundation/numbers.h"
#include "pixmap/core/multi_row_buffer.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pixref {

// Rows pass through the buffer as raw values, so no colour conversion can alter them: 1, 2, 3 goes
// back as 3, 2, 1.
inline void FlipHorizontal(CPixMap& pm) {
  if (!pm.HasPixels()) return;
  const int32_t w = pm.Width();
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < pm.Height(); ++y) {
    pm.GetRowRaw(0, y, w, row.data(), 0);
    std::reverse(row.begin(), row.end());
    pm.PutRowRaw(0, y, w, row.data());
  }
}

// Quarter turns into dest of the turned size.
inline void Turn(const CPixMap& src, CPixMap& dest, bool left) {
  // A left turn puts source column i into row dh - 1 - i, top pixel first. A right turn puts it
  // into row i, bottom pixel first. For a 3 x 2 source and a 2 x 3 dest, pixel (0, 0) lands at (0,
  // 2) on a left turn and at (1, 0) on a right turn.
  const int32_t h = src.Height(), dh = dest.Height();
  std::vector<uint32_t> column(static_cast<size_t>(h));
  for (int32_t i = 0; i < src.Width() && i < dh; ++i) {
    src.GetColumnRaw(i, 0, h, column.data(), dest.GetEmptyValue());
    if (!left) std::reverse(column.begin(), column.end());
    dest.PutRowRaw(0, left ? dh - 1 - i : i, h, column.data());
  }
}

// The median over darkness through colour rows, outside read as empty white.
inline void MedianFilter(CPixMap& pm, int16_t size) {
  if (!pm.HasPixels() || size < 1) return;
  // The stride leaves n spare columns on either side, so the n x n neighbourhood of every x stays
  // inside the row buffer. An even size reaches one further to the left and up: n = 4 covers x - 2
  // to x + 1.
  const int32_t n = size, half = n / 2, w = pm.Width(), h = pm.Height(), stride = w + 2 * n;
  // Results go to a copy because pm is still read for the rows below; writing in place would feed
  // filtered pixels into later neighbourhoods.
  CPixMap out(pm, true);
  std::vector<std::vector<SColorRGBA>> rows(static_cast<size_t>(n), std::vector<SColorRGBA>(stride));
  const auto load = [&](int32_t k, int32_t y) { pm.GetRowRGBA(-n, y, stride, rows[static_cast<size_t>(k)].data()); };
  // After this, rows[k] holds image row k - half, the neighbourhood of y = 0.
  for (int32_t k = 0; k < n; ++k) load(k, k - half);
  struct Entry {
    uint16_t key;
    SColorRGBA colour;
  };
  std::vector<Entry> entries(static_cast<size_t>(n) * n);
  std::vector<SColorRGBA> result(static_cast<size_t>(w));
  // The iterator stays valid for the whole pass because entries never changes its size. For n = 3
  // it points at index 4 of 9. For an even n it takes the second of the two middle entries in
  // descending key order, so turning the comparison round would change the result.
  const auto middle = entries.begin() + static_cast<ptrdiff_t>(entries.size() / 2);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      size_t e = 0;
      for (int32_t j = 0; j < n; ++j) {
        const SColorRGBA* row = rows[static_cast<size_t>(j)].data() + n + x - half;
        for (int32_t k = 0; k < n; ++k) entries[e++] = Entry{ColorDarkness(row[k]), row[k]};
      }
      std::nth_element(entries.begin(), middle, entries.end(),
                       [](const Entry& a, const Entry& b) { return a.key > b.key; });
      result[static_cast<size_t>(x)] = middle->colour;
    }
    out.PutRowRGBA(0, y, w, result.data());
    // The oldest row moves to the end and is overwritten with the last row the next y needs: (y +
    // 1) + (n - 1) - half = y + n - half. With n = 3, y = 0 uses rows -1 to 1 and then loads row
    // 2.
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    load(n - 1, y + n - half);
  }
  pm.CopyFrom(out);
}

// Convolution of the content grown by size / 2 + 1 through the separated-plane window.
inline int32_t ApplyKernel(const CPixMap& source, CPixMap& dest, const int16_t* kernel, int32_t offset,
                           int32_t size) {
  // Without content, or with a size below 1, the result is 0 and dest is left untouched.
  plat::Rect r;
  if (size < 1 || !source.GetContentBounds(r, true)) return 0;
  const int32_t half = size / 2;
  r.Inflate(half + 1, half + 1);
  const plat::Rect& b = source.GetBounds();
  // Growing may pass the image's edge, so the area is cut back to the source bounds before its
  // width sizes the buffers.
  r = plat::Intersect(r, b);
  const int32_t w = r.Width();
  // The window takes positions counted from the image's corner, hence the subtraction of b. It
  // begins half a kernel to the left and above, so that the first output pixel sits under the
  // kernel's centre.
  CPixMapMultiRowSeparatedBuffer window(source, r.left - b.left - half, r.top - b.top - half, w + size, size);
  std::vector<SColorRGBA> out(static_cast<size_t>(w));
  const plat::Rect& d = dest.GetBounds();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // The window already stands on the first row, so it advances only after the row has been
    // convolved and stored.
    window.ConvolveRow(out.data(), kernel, offset);
    // Rows are matched by absolute position, so source and dest may have different bounds.
    dest.PutRowRGBA(r.left - d.left, y - d.top, w, out.data());
    window.Advance();
  }
  return 1;
}

// The weights are exp(-d^2 / radius^2) in units of 1/256, not normalised to a fixed sum. Radius 1
// gives a 3 x 3 kernel with 256 in the centre, 94 beside it and 35 on the diagonals. Radius 0
// gives the single weight 256, the guard on s2 avoiding 0 / 0.
inline std::vector<int16_t> GaussianKernel(double radius) {
  const int32_t n = 2 * static_cast<int32_t>(std::ceil(radius)) + 1;
  const double s2 = radius * radius;
  std::vector<int16_t> k(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      const int32_t dj = j - n / 2, di = i - n / 2;
      const double weight = s2 > 0 ? std::exp(-(dj * dj + di * di) / s2) : 1.0;
      k[static_cast<size_t>(j) * n + i] =
          static_cast<int16_t>(std::clamp(std::ceil(256 * weight - 0.5), -32768.0, 32767.0));
    }
  return k;
}

// Bilinear samples at 16.16 positions, as the free rotation takes them.
inline uint32_t SampleValue(const CPixMap& pm, int64_t x, int64_t y) {
  // 2^47 >> 16 is 2^31, so past this check the whole part fits an int32_t.
  constexpr int64_t far = int64_t{1} << 47;
  if (x <= -far || x >= far || y <= -far || y >= far) return 0;
  // The shift rounds towards minus infinity and the mask keeps a non-negative fraction: -0x8000
  // splits into -1 and 0x8000, halfway between columns -1 and 0.
  const auto xi = static_cast<int32_t>(x >> 16), yi = static_cast<int32_t>(y >> 16);
  const uint64_t fx = static_cast<uint64_t>(x & 0xffff), fy = static_cast<uint64_t>(y & 0xffff);
  const plat::Rect& b = pm.GetBounds();
  const auto inside = [&](int32_t px, int32_t py) {
    return pm.GetPixels() != nullptr && px >= b.left && px < b.right && py >= b.top && py < b.bottom;
  };
  if (fx == 0 && fy == 0) return inside(xi, yi) ? pm.GetPixel(xi, yi) : 0;
  // Each weight is rounded up to a whole 1/65536, so the four can sum to as much as 3 above
  // 0x10000.
  const uint64_t w00 = ((0x10000 - fy) * (0x10000 - fx) + 0xffff) >> 16, w10 = ((0x10000 - fy) * fx + 0xffff) >> 16,
                 w01 = ((0x10000 - fx) * fy + 0xffff) >> 16, w11 = (fx * fy + 0xffff) >> 16;
  uint64_t sum = 0;
  if (inside(xi, yi)) sum += pm.GetPixel(xi, yi) * w00;
  if (inside(xi + 1, yi)) sum += pm.GetPixel(xi + 1, yi) * w10;
  if (inside(xi, yi + 1)) sum += pm.GetPixel(xi, yi + 1) * w01;
  if (inside(xi + 1, yi + 1)) sum += pm.GetPixel(xi + 1, yi + 1) * w11;
  // Adding 0x8000 rounds to the nearest value: in a 1-bit image a pixel weighted 0x8000 gives 1,
  // one weighted 0x4000 gives 0.
  return sum != 0 ? static_cast<uint32_t>((sum + 0x8000) >> 16) : 0;
}

inline SColorRGBA SampleColor(const CPixMap& pm, int64_t x, int64_t y) {
  constexpr int64_t far = int64_t{1} << 47;
  if (x <= -far || x >= far || y <= -far || y >= far) return SColorRGBA::FromWord(pm.directValues ? 0 : kColorEmpty);
  const auto xi = static_cast<int32_t>(x >> 16), yi = static_cast<int32_t>(y >> 16);
  const uint64_t fx = static_cast<uint64_t>(x & 0xffff), fy = static_cast<uint64_t>(y & 0xffff);
  if (fx == 0 && fy == 0) return pm.GetPixelColor(xi, yi);
  const uint64_t w00 = ((0x10000 - fy) * (0x10000 - fx) + 0xffff) >> 16, w10 = ((0x10000 - fy) * fx + 0xffff) >> 16,
                 w01 = ((0x10000 - fx) * fy + 0xffff) >> 16, w11 = (fx * fy + 0xffff) >> 16;
  uint64_t b = 0, g = 0, r = 0, a = 0;
  const auto add = [&](int32_t px, int32_t py, uint64_t weight) {
    SColorRGBA c = pm.GetPixelColor(px, py);
    // A fully transparent pixel counts as white with alpha 0, whatever colour its word carries, so
    // hidden colours do not bleed into the blend.
    if (c.alpha == 0) c = SColorRGBA(0, 255, 255, 255);
    b += c.blue * weight;
    g += c.green * weight;
    r += c.red * weight;
    a += c.alpha * weight;
  };
  add(xi, yi, w00);
  add(xi + 1, yi, w10);
  add(xi, yi + 1, w01);
  add(xi + 1, yi + 1, w11);
  // Channels round up, unlike SampleValue, and the cap is needed because the weights may sum past
  // 0x10000.
  const auto channel = [](uint64_t sum) { return static_cast<uint8_t>(std::min<uint64_t>(255, (sum + 0xffff) >> 16)); };
  return SColorRGBA(channel(a), channel(r), channel(g), channel(b));
}

// Fills dest row by row from samples at 16.16 positions starting where rowStart says and
// stepping by (dx, dy).
template <class Start>
void FillFromSamples(CPixMap& dest, const CPixMap& source, Start&& rowStart, int64_t dx, int64_t dy) {
  const int32_t w = dest.Width();
  std::vector<uint32_t> row(static_cast<size_t>(w));
  // Numeric targets take interpolated raw values; the others take blended colours converted to the
  // target's format.
  const bool numeric = dest.GetDepth() == 1 || dest.directValues;
  if (numeric) dest.Clear();
  for (int32_t y = 0; y < dest.Height(); ++y) {
    int64_t sx, sy;
    rowStart(dest.GetBounds().top + y, sx, sy);
    if (numeric) {
      // The cleared row is read back so that positions whose sample is 0 keep the value Clear left
      // there.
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

inline int64_t Saturated(double v) {
  // The negated comparison also catches NaN, which would otherwise reach the cast. Values in range
  // are cut towards zero.
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Fills dest (bounds already set) with the source turned about (cx, cy).
inline void RotatePixels(CPixMap& dest, const CPixMap& source, double cx, double cy, double angle) {
  if (!dest.HasPixels()) return;
  if (std::fabs(angle) <= 1e-10) {
    dest.CopyFrom(source);
    return;
  }
  // Sine and cosine become 16.16 steps. One pixel to the right in dest moves the source position
  // by (c, -s), the inverse of the turn.
  const int64_t c = Saturated(std::cos(angle) * 65536), s = Saturated(std::sin(angle) * 65536);
  const int64_t x0 = Saturated(NearestHalfDown(cx * 65536)), y0 = Saturated(NearestHalfDown(cy * 65536));
  const double left = dest.GetBounds().left - cx;
  FillFromSamples(
      dest, source,
      [&](int32_t y, int64_t& sx, int64_t& sy) {
        // Each row's start is computed afresh from its distance to the centre, so rounding errors
        // do not add up from row to row.
        const double dy = y - cy;
        sx = static_cast<int64_t>(NearestHalfDown(left * static_cast<double>(c) + dy * static_cast<double>(s))) + x0;
        sy = static_cast<int64_t>(NearestHalfDown(dy * static_cast<double>(c) - left * static_cast<double>(s))) + y0;
      },
      c, -s);
}

// Fills dest (bounds already set) with the source slanted: row y moves right by y tan(angle).
inline void ShearPixels(CPixMap& dest, const CPixMap& source, double angle) {
  if (!dest.HasPixels()) return;
  const int64_t k = Saturated(std::tan(angle) * 65536);
  const int32_t left = dest.GetBounds().left;
  FillFromSamples(
      dest, source,
      [&](int32_t y, int64_t& sx, int64_t& sy) {
        // Reading further left moves the content right: with k = 32768, row 6 reads 3 pixels to
        // the left. The vertical position is a whole row, so only horizontal neighbours are
        // blended.
        sx = int64_t{left} * 65536 - k * y;
        sy = int64_t{y} * 65536;
      },
      65536, 0);
}

}  // namespace pixref
