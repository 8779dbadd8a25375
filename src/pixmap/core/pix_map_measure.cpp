// Pixel counts, content bounds, baselines and image statistics. Separators call these on every
// cell of a page, so each depth scans its rows directly instead of converting them to colours.
#include "foundation/numbers.h"
#include "pixmap/core/packed_bits.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/random15.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Painted test of pixel i of a row of depth D (D 2..32; 1-bit rows take the bit paths).
template <int D>
inline bool PaintedAt(const uint8_t* row, int32_t i) {
  if constexpr (D == 2) {
    return ((row[i >> 2] >> (6 - 2 * (i & 3))) & 3) != 0;
  } else if constexpr (D == 4) {
    return ((row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15) != 0;
  } else if constexpr (D == 8) {
    return row[i] != 0;
  } else if constexpr (D == 16) {
    return ((row[2 * i] | row[2 * i + 1] << 8) & 0x7fff) != 0x7fff;
  } else {
    return row[4 * i + 3] != 0;
  }
}

inline bool BitAt(const uint8_t* row, int32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

// First painted column in [a, b) of a row, or b.
template <int D>
int32_t FirstPaintedOf(const uint8_t* row, int32_t a, int32_t b) {
  if constexpr (D == 1) {
    // A byte at a time, masked to the columns of the range.
    for (int32_t i = a; i < b;) {
      const int32_t base = i & ~7;
      const int32_t end = std::min(b, base + 8);
      const auto v = static_cast<uint8_t>(row[i >> 3] & (0xffu >> (i & 7)) & (0xff00u >> (end - base)));
      if (v) return base + std::countl_zero(v);
      i = end;
    }
    return b;
  } else {
    for (int32_t i = a; i < b; ++i)
      if (PaintedAt<D>(row, i)) return i;
    return b;
  }
}

// Last painted column in [a, b) of a row, or a - 1.
template <int D>
int32_t LastPaintedOf(const uint8_t* row, int32_t a, int32_t b) {
  if constexpr (D == 1) {
    for (int32_t i = b - 1; i >= a;) {
      const int32_t base = i & ~7;
      const int32_t start = std::max(a, base);
      const auto v = static_cast<uint8_t>(row[i >> 3] & (0xff00u >> ((i & 7) + 1)) & (0xffu >> (start - base)));
      if (v) return base + 7 - std::countr_zero(v);
      i = start - 1;
    }
    return a - 1;
  } else {
    for (int32_t i = b - 1; i >= a; --i)
      if (PaintedAt<D>(row, i)) return i;
    return a - 1;
  }
}

template <int D>
int32_t CountPaintedOf(const uint8_t* row, int32_t a, int32_t b) {
  if constexpr (D == 1) {
    return CountBits(row, a, b - a - 1);
  } else {
    int32_t n = 0;
    for (int32_t i = a; i < b; ++i) n += PaintedAt<D>(row, i);
    return n;
  }
}

// Calls f.template operator()<D>() for the image's depth; unsupported depths do nothing.
template <class F>
void WithDepth(int depth, F&& f) {
  switch (depth) {
    case 1:
      f.template operator()<1>();
      break;
    case 2:
      f.template operator()<2>();
      break;
    case 4:
      f.template operator()<4>();
      break;
    case 8:
      f.template operator()<8>();
      break;
    case 16:
      f.template operator()<16>();
      break;
    case 32:
      f.template operator()<32>();
      break;
    default:
      break;
  }
}

// The rectangle's part inside the image, relative to its top-left corner.
bool RelativeOverlap(const CPixMap& pm, plat::Rect r, plat::Rect& out) {
  if (!pm.HasPixels()) return false;
  out = plat::Intersect(r, pm.GetBounds());
  if (out.IsEmpty()) return false;
  out.Offset(-pm.GetBounds().left, -pm.GetBounds().top);
  return true;
}

const uint8_t* RelRow(const CPixMap& pm, int32_t y) {
  return pm.GetPixels() + static_cast<ptrdiff_t>(y) * pm.GetRowBytes();
}

// Hue, lightness and saturation to red, green and blue, each truncated to a byte.
SColorRGBA HlsToRgb(double hue, double lightness, double saturation) {
  const auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v * 255, 0.0, 255.0)); };
  if (saturation == 0) {
    const uint8_t g = byte(lightness);
    return SColorRGBA(255, g, g, g);
  }
  const double m2 =
      lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  const double m1 = 2 * lightness - m2;
  const auto value = [m1, m2](double h) {
    h -= std::floor(h);
    if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
    if (h < 0.5) return m2;
    if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
  };
  return SColorRGBA(255, byte(value(hue + 1.0 / 3)), byte(value(hue)), byte(value(hue - 1.0 / 3)));
}

}  // namespace

int32_t CountBits(const uint8_t* row, int32_t firstBit, int32_t lastOffset) {
  if (lastOffset < 0) return 0;
  int64_t i = firstBit;
  const int64_t end = int64_t{firstBit} + lastOffset + 1;
  int32_t n = 0;
  for (; i < end && (i & 7) != 0; ++i) n += BitAt(row, static_cast<int32_t>(i));
  for (; i + 64 <= end; i += 64) {
    uint64_t w;
    std::memcpy(&w, row + i / 8, 8);
    n += std::popcount(w);
  }
  for (; i + 8 <= end; i += 8) n += std::popcount(static_cast<unsigned>(row[i / 8]));
  if (i < end) n += std::popcount(static_cast<unsigned>(row[i / 8] & (0xff00u >> (end - i)) & 0xff));
  return n;
}

int32_t CPixMap::CountRowPixels(int32_t x0, int32_t x1, int32_t y) const {
  plat::Rect r;
  if (x1 < x0 ||
      !RelativeOverlap(*this,
                       plat::Rect{x0, y, int32_t(std::min<int64_t>(int64_t{x1} + 1, INT32_MAX)), y + 1}, r))
    return 0;
  int32_t n = 0;
  WithDepth(depth, [&]<int D>() { n = CountPaintedOf<D>(RelRow(*this, r.top), r.left, r.right); });
  return n;
}

int32_t CPixMap::CountColumnPixels(int32_t y0, int32_t y1, int32_t x) const {
  plat::Rect r;
  if (y1 < y0 ||
      !RelativeOverlap(*this,
                       plat::Rect{x, y0, x + 1, int32_t(std::min<int64_t>(int64_t{y1} + 1, INT32_MAX))}, r))
    return 0;
  int32_t n = 0;
  WithDepth(depth, [&]<int D>() {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      if constexpr (D == 1)
        n += BitAt(RelRow(*this, y), r.left);
      else
        n += PaintedAt<D>(RelRow(*this, y), r.left);
    }
  });
  return n;
}

int32_t CPixMap::CountPixelsInRect(const plat::Rect& rect, int32_t& emptyColumns, int32_t& emptyRows) const {
  emptyColumns = std::max(rect.Width(), 0);
  emptyRows = std::max(rect.Height(), 0);
  plat::Rect r;
  if (rect.IsEmpty() || !RelativeOverlap(*this, rect, r)) return 0;
  // Columns painted in any row, as bits from the rectangle's first column inside the image.
  std::vector<uint8_t> columns(static_cast<size_t>(r.Width() + 7) / 8 + 8, 0);
  int32_t total = 0, paintedRows = 0;
  WithDepth(depth, [&]<int D>() {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* row = RelRow(*this, y);
      const int32_t n = CountPaintedOf<D>(row, r.left, r.right);
      if (n == 0) continue;
      total += n;
      ++paintedRows;
      if constexpr (D == 1) {
        // Or the bytes over the rectangle, shifted so that its first column is bit 0.
        const int32_t shift = r.left & 7;
        const uint8_t* p = row + (r.left >> 3);
        const int32_t bytes = (r.Width() + 7) / 8;
        const int32_t available = (GetRowBytes() - (r.left >> 3));
        for (int32_t k = 0; k < bytes; ++k) {
          const uint32_t hi = k < available ? p[k] : 0;
          const uint32_t lo = k + 1 < available ? p[k + 1] : 0;
          columns[k] |= static_cast<uint8_t>(((hi << 8 | lo) << shift) >> 8);
        }
      } else {
        for (int32_t i = r.left; i < r.right; ++i)
          if (PaintedAt<D>(row, i))
            columns[(i - r.left) >> 3] |= static_cast<uint8_t>(0x80 >> ((i - r.left) & 7));
      }
    }
  });
  // Only the rectangle's width counts: bits past it may have come from the pixel next to it.
  emptyColumns -= CountBits(columns.data(), 0, r.Width() - 1);
  emptyRows -= paintedRows;
  return total;
}

bool CPixMap::GetContentBounds(plat::Rect& rect, bool fromBounds) const {
  plat::Rect start = fromBounds ? bounds : rect;
  if (!fromBounds) {
    if (start.left > start.right) std::swap(start.left, start.right);
    if (start.top > start.bottom) std::swap(start.top, start.bottom);
  }
  plat::Rect r;
  if (!RelativeOverlap(*this, start, r)) {
    rect = plat::Rect{};
    return false;
  }
  bool found = false;
  if (depth == 1 && (r.left & 7) + r.Width() <= 64) {
    // A narrow image in one pass: the union of its rows gives the columns.
    const int32_t n = r.Width();
    uint64_t columns = 0;
    int32_t top = -1, bottom = -1;
    ForEachRunWord(RelRow(*this, r.top), GetRowBytes(), r.left, n, r.Height(), [&](int64_t y, uint64_t v) {
      if (!v) return;
      if (top < 0) top = r.top + static_cast<int32_t>(y);
      bottom = r.top + static_cast<int32_t>(y) + 1;
      columns |= v;
    });
    if (top < 0) {
      rect = plat::Rect{};
      return false;
    }
    rect = plat::Rect{r.left + std::countl_zero(columns), top, r.left + 64 - std::countr_zero(columns), bottom};
    rect.Offset(bounds.left, bounds.top);
    return true;
  }
  WithDepth(depth, [&]<int D>() {
    int32_t top = r.top, bottom = r.bottom;
    while (top < bottom && FirstPaintedOf<D>(RelRow(*this, top), r.left, r.right) == r.right) ++top;
    if (top == bottom) return;
    while (FirstPaintedOf<D>(RelRow(*this, bottom - 1), r.left, r.right) == r.right) --bottom;
    // Per row, look only beyond the columns already known to be painted.
    int32_t left = r.right, right = r.left;
    for (int32_t y = top; y < bottom; ++y) {
      const uint8_t* row = RelRow(*this, y);
      left = std::min(left, FirstPaintedOf<D>(row, r.left, left));
      right = std::max(right, LastPaintedOf<D>(row, right, r.right) + 1);
    }
    rect = plat::Rect{left, top, right, bottom};
    rect.Offset(bounds.left, bounds.top);
    found = true;
  });
  if (!found) rect = plat::Rect{};
  return found;
}

int32_t CPixMap::FindBaseline(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  const int64_t rows = int64_t{bottom} - top;
  if (rows < 4) return bottom;
  // Rows of ruled lines (nine tenths of the width and more) are left out: the end of a box's top
  // edge is not where letters stand.
  const int64_t lineInk = (int64_t{right} - left) * 9 / 10;
  std::vector<int32_t> count, at;
  for (int32_t y = top; y < bottom; ++y) {
    const int32_t c = CountRowPixels(left, right, y);
    if (lineInk > 0 && c >= lineInk) continue;
    count.push_back(c);
    at.push_back(y);
  }
  const auto n = static_cast<int32_t>(count.size());
  if (n < 4) return bottom;
  const int32_t w = std::min(n / 50, 3);
  if (w >= 2) {
    // Each window starts at the entry it replaces, so it only sums entries not yet replaced.
    for (int32_t i = 0; i + w <= n - 1; ++i) {
      int64_t sum = 0;
      for (int32_t k = 0; k < w; ++k) sum += count[i + k];
      count[i] = static_cast<int32_t>(NearestHalfDown(static_cast<double>(sum) / w));
    }
  }
  double total = 0;
  for (int32_t c : count) total += c;
  const double mean = total / n;
  int32_t i0 = 0;
  while (i0 < n - 1 && count[i0] < mean) ++i0;
  // Only a drop of ink going down can be a baseline; a rise is the top of the letters.
  int32_t best = 0, candidate = i0, prev = count[i0];
  for (int32_t j = i0 + 1; j < n; ++j) {
    int32_t jump = std::max(prev - count[j], 0);
    if (j < n / 3) jump = jump * 2 / 3;
    prev = count[j];
    if (jump >= best) candidate = j;
    best = std::max(best, jump);
  }
  if (2 * int64_t{best} < count[n - 1]) return bottom;
  return at[candidate];
}

SColorRGBA CPixMap::GetDominantColor() const {
  constexpr int kWhite = 256, kBlack = 257;
  std::array<int64_t, 258> bins{};
  if (HasPixels()) {
    const int32_t w = Width();
    const int32_t step = std::max(1, w / 500);
    std::vector<SColorRGBA> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < Height(); y += step) {
      GetRowRGBA(0, y, w, row.data());
      for (SColorRGBA c : row) {
        SColorHLS hls;
        c.GetHLS(hls, true);
        const int32_t L = static_cast<int32_t>(NearestHalfDown(hls.lightness * 255));
        if (L >= 254) {
          ++bins[kWhite];
        } else if (L <= 2) {
          ++bins[kBlack];
        } else {
          const int32_t S = static_cast<int32_t>(NearestHalfDown(hls.saturation * 255));
          const int32_t H = hls.hue < 0 ? 0 : static_cast<int32_t>(NearestHalfDown(hls.hue * 255));
          const int32_t t = ((H + 8) / 16) & 15;
          ++bins[(S / 64 + (L / 64) * 4) * 16 + t];
        }
      }
    }
  }
  // The first of equal counts wins: colour bins, then white, then black.
  const int b = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
  if (b == kWhite) return SColorRGBA(255, 255, 255, 255);
  if (b == kBlack) return SColorRGBA(255, 0, 0, 0);
  constexpr double kStep = 1 / 3.3;
  return HlsToRgb((b & 15) / 15.0, (b >> 6) * kStep, ((b >> 4) & 3) * kStep);
}

bool CPixMap::IsBlackAndWhite() const {
  if (depth == 1) return true;
  if (!HasPixels()) return true;
  const int32_t w = Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < Height(); ++y) {
    GetRowRGBA(0, y, w, row.data());
    for (SColorRGBA c : row) {
      const uint32_t rgb = c.Word() & 0x00ffffff;
      if ((rgb != 0 && rgb != 0x00ffffff) || (c.alpha != 0 && c.alpha != 255)) return false;
    }
  }
  return true;
}

int32_t RandomUpTo(int32_t a) { return static_cast<int32_t>(int64_t{a} * plat::Rand15() / 0x7fff); }

void PlaceRect(const plat::Rect& b, plat::Rect& r, int mode) {
  r.Offset(b.left - r.left, b.top - r.top);
  const int32_t freeW = b.Width() - r.Width(), freeH = b.Height() - r.Height();
  int32_t dx = 0, dy = 0;
  switch (mode) {
    case 0: {
      const auto offset = [](int32_t space) {
        const int32_t v = RandomUpTo(std::abs(space));
        return space < 0 ? -v : v;
      };
      dx = offset(freeW);
      dy = offset(freeH);
      break;
    }
    case 1:
      r = b;
      return;
    default:
      if (mode >= 2 && mode <= 10) {
        const int column = (mode - 2) % 3, row = (mode - 2) / 3;
        dx = column == 0 ? 0 : (column == 1 ? freeW / 2 : freeW);
        dy = row == 0 ? 0 : (row == 1 ? freeH / 2 : freeH);
      }
      break;
  }
  r.Offset(dx, dy);
}

void CPixMap::RandomErase(int32_t level) {
  const int32_t limit = (level + 4) / 5;
  ForEachPixelColor([&](SColorRGBA& c) {
    if (c.alpha != 0 && RandomUpTo(level) < limit) c = SColorRGBA::FromWord(kColorEmpty);
  });
}

void CPixMap::AdjustColors(const SColorHLS& adjustment) {
  if (depth == 1) return;
  ForEachPixelColor([&](SColorRGBA& c) { c.AdjustHLS(adjustment); });
}

void CPixMap::AdjustLevels(int16_t brightness, int16_t contrast, int16_t transparency) {
  if (depth == 1) return;
  ForEachPixelColor([&](SColorRGBA& c) { c.AdjustLevels(contrast, brightness, transparency); });
}
