/*
 * Keeps a copy of a few consecutive image rows in one of three layouts and computes weighted sums
 * over it for square kernels. The constructors fill the window, ConvolveRow turns its current
 * contents into one output row, and Advance shifts it down the image by one row. Advance reads
 * just the one new bottom row, so a pass over an image fetches a row per step, not a whole window.
 * The base class holds the position and works out which part of the window overlaps the image; the
 * sums are limited to that part.
 */
#include "pixmap/core/multi_row_buffer.h"

#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cstring>

// Negative sizes become 0 here, before the derived classes size their vectors from width and rows.
// Only the address of the image is kept, so the image must outlive the window.
CPixMapMultiRowBase::CPixMapMultiRowBase(const CPixMap& pm, int32_t x0, int32_t y0, int32_t w, int32_t n)
    : image(&pm), x(x0), y(y0), width(std::max(w, 0)), rows(std::max(n, 0)) {}

// For x = -2, width 5 and an image 10 wide this gives [2, 5). Using first as the lower bound of
// last makes a window wholly beside the image yield an empty range, not a reversed one: x = 12
// gives [0, 0).
void CPixMapMultiRowBase::InsideColumns(int32_t& first, int32_t& last) const {
  first = std::clamp(-x, 0, width);
  last = std::clamp(image->Width() - x, first, width);
}

void CPixMapMultiRowBase::InsideRows(int32_t& first, int32_t& last) const {
  first = std::clamp(-y, 0, rows);
  last = std::clamp(image->Height() - y, first, rows);
}

CPixMapMultiRowBuffer::CPixMapMultiRowBuffer(const CPixMap& pm, int32_t x0, int32_t y0, int32_t w, int32_t n)
    : CPixMapMultiRowBase(pm, x0, y0, w, n), window(static_cast<size_t>(width) * rows) {
  image->GetRectRGBA(x, y, width, rows, window.data());
}

// Without rows the early return matters: window.size() - width would wrap around as an unsigned
// value.
void CPixMapMultiRowBuffer::Advance() {
  if (rows == 0) return;
  std::memmove(window.data(), window.data() + width, (window.size() - width) * sizeof(SColorRGBA));
  // y moves before the read, so that y + rows - 1 names the image row that has just come into the
  // window.
  ++y;
  image->GetRowRGBA(x, y + rows - 1, width, window.data() + static_cast<size_t>(rows - 1) * width);
}

CPixMapMultiRowDirect8Buffer::CPixMapMultiRowDirect8Buffer(const CPixMap& pm, int32_t x0, int32_t y0,
                                                           int32_t w, int32_t n)
    : CPixMapMultiRowBase(pm, x0, y0, w, n),
      window(static_cast<size_t>(width) * rows),
      inkValue(pm.GetInkValue()) {
  for (int32_t k = 0; k < rows; ++k) ReadRow(k);
}

void CPixMapMultiRowDirect8Buffer::ReadRow(int32_t k) {
  image->GetRowIndices(x, y + k, width, window.data() + static_cast<size_t>(k) * width);
}

void CPixMapMultiRowDirect8Buffer::Advance() {
  if (rows == 0) return;
  std::memmove(window.data(), window.data() + width, window.size() - width);
  ++y;
  ReadRow(rows - 1);
}

void CPixMapMultiRowDirect8Buffer::ConvolveRow(uint8_t* out, const int16_t* kernel, int32_t offset) const {
  int32_t c0, c1, r0, r1;
  InsideColumns(c0, c1);
  InsideRows(r0, r1);
  const int32_t n = rows;
  for (int32_t i = 0; i < width - n; ++i) {
    // Kernel columns whose pixel, window column i + c, lies inside the image. With c0 = 2 and n =
    // 3, output 0 uses kernel column 2 alone and output 2 uses all three.
    const int32_t a = std::max(c0 - i, 0), b = std::min(c1 - i, n);
    int64_t sum = 0, weights = 0;
    for (int32_t r = r0; r < r1; ++r) {
      const int16_t* k = kernel + static_cast<ptrdiff_t>(r) * n;
      const uint8_t* v = Row(r) + i;
      for (int32_t c = a; c < b; ++c) {
        sum += int64_t{k[c]} * v[c];
        weights += k[c];
      }
    }
    // Only weights that met a pixel are in the divisor, so borders keep their level: with nine
    // weights of 1 and offset 0, a corner that sees 4 pixels divides by 4. Kernels whose weights
    // cancel out give 0 and stay undivided.
    const int64_t divisor = weights + offset;
    if (divisor != 0 && divisor != 1) sum /= divisor;
    out[i] = static_cast<uint8_t>(std::clamp<int64_t>(sum, 0, inkValue));
  }
}

CPixMapMultiRowSeparatedBuffer::CPixMapMultiRowSeparatedBuffer(const CPixMap& pm, int32_t x0, int32_t y0,
                                                               int32_t w, int32_t n)
    : CPixMapMultiRowBase(pm, x0, y0, w, n),
      reading(static_cast<size_t>(width)),
      planes(static_cast<size_t>(width) * rows * 4) {
  for (int32_t k = 0; k < rows; ++k) ReadRow(k);
}

void CPixMapMultiRowSeparatedBuffer::ReadRow(int32_t k) {
  image->GetRowRGBA(x, y + k, width, reading.data());
  // The planes lie one after another, each of rows x width bytes. With 3 rows of width 10, green
  // row 1 starts at (2 * 3 + 1) * 10 = 70.
  uint8_t* a = planes.data() + (static_cast<size_t>(kAlpha) * rows + k) * width;
  uint8_t* r = planes.data() + (static_cast<size_t>(kRed) * rows + k) * width;
  uint8_t* g = planes.data() + (static_cast<size_t>(kGreen) * rows + k) * width;
  uint8_t* b = planes.data() + (static_cast<size_t>(kBlue) * rows + k) * width;
  for (int32_t i = 0; i < width; ++i) {
    const SColorRGBA c = reading[static_cast<size_t>(i)];
    a[i] = c.alpha;
    r[i] = c.red;
    g[i] = c.green;
    b[i] = c.blue;
  }
}

void CPixMapMultiRowSeparatedBuffer::Advance() {
  if (rows == 0) return;
  // Each plane scrolls up within its own bytes; its bottom row is stale until ReadRow fills it.
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = planes.data() + static_cast<size_t>(p) * rows * width;
    std::memmove(plane, plane + width, static_cast<size_t>(rows - 1) * width);
  }
  ++y;
  ReadRow(rows - 1);
}

void CPixMapMultiRowSeparatedBuffer::ConvolveRow(SColorRGBA* out, const int16_t* kernel,
                                                 int32_t offset) const {
  int32_t c0, c1, r0, r1;
  InsideColumns(c0, c1);
  InsideRows(r0, r1);
  const int32_t n = rows;
  const auto channel = [](int64_t sum, int64_t divisor) {
    if (divisor != 0 && divisor != 1) sum /= divisor;
    return static_cast<uint8_t>(std::clamp<int64_t>(sum, 0, 255));
  };
  for (int32_t i = 0; i < width - n; ++i) {
    const int32_t a0 = std::max(c0 - i, 0), b0 = std::min(c1 - i, n);
    // Two weights are kept: all for alpha, coloured for the colours. With nine weights of 1,
    // offset 0, three opaque pixels of red 200 and six transparent ones, red is 600 / 3 = 200
    // while alpha is 765 / 9 = 85.
    int64_t all = 0, coloured = 0, sr = 0, sg = 0, sb = 0, sa = 0;
    for (int32_t r = r0; r < r1; ++r) {
      const int16_t* k = kernel + static_cast<ptrdiff_t>(r) * n;
      const uint8_t* pa = PlaneRow(kAlpha, r) + i;
      const uint8_t* pr = PlaneRow(kRed, r) + i;
      const uint8_t* pg = PlaneRow(kGreen, r) + i;
      const uint8_t* pb = PlaneRow(kBlue, r) + i;
      for (int32_t c = a0; c < b0; ++c) {
        const int64_t w = k[c];
        all += w;
        // Transparent neighbours give no colour, so soft edges do not darken towards white.
        if (pa[c] == 0) continue;
        coloured += w;
        // Colours are not scaled by alpha: a neighbour of alpha 1 counts as much as an opaque one.
        sr += w * pr[c];
        sg += w * pg[c];
        sb += w * pb[c];
        sa += w * pa[c];
      }
    }
    // The offset enters the colour divisor only; alpha is divided by the plain weight sum.
    const int64_t d = coloured + offset;
    out[i] = SColorRGBA(channel(sa, all), channel(sr, d), channel(sg, d), channel(sb, d));
  }
}
