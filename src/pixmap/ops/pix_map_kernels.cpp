// Convolution with small square kernels of 16-bit weights: Sharpen, Soften, Find Edges and
// the Gaussian blur, through the multi-row buffers.
#include "pixmap/ops/pix_map_kernels.h"

#include "pixmap/core/multi_row_buffer.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The search of both kernel sizes: weight(i, n) sums the weights of an n-wide kernel, edge(n)
// is its edge weight.
template <class Sum, class Edge>
int32_t SearchSize(double sigma, Sum&& sum, Edge&& edge) {
  if (sigma == 0 || !std::isfinite(sigma)) return 1;
  for (int32_t n = 5; n < 0x7fff; n += 2)
    if (static_cast<int64_t>(edge(n) / sum(n) * 255) == 0) return n - 2;
  return 0x7fff;
}

std::vector<int16_t> Kernel(int32_t size, int16_t centre, int16_t edge, int16_t corner) {
  std::vector<int16_t> k(static_cast<size_t>(size) * size, corner);
  if (size == 3) {
    k[1] = k[3] = k[5] = k[7] = edge;
  } else {
    std::fill(k.begin(), k.end(), edge);
  }
  k[k.size() / 2] = centre;
  return k;
}

}  // namespace

int32_t GaussianKernelSize2D(double radius, double sigma) {
  if (radius > 0) return 2 * static_cast<int32_t>(std::ceil(radius)) + 1;
  const double s2 = sigma * sigma;
  return SearchSize(
      sigma,
      [&](int32_t n) {
        double total = 0;
        for (int32_t i = -n / 2; i <= n / 2; ++i)
          for (int32_t j = -n / 2; j <= n / 2; ++j) total += std::exp(-(i * i + j * j) / s2);
        return total;
      },
      [&](int32_t n) { return std::exp(-(n / 2) * (n / 2) / s2); });
}

int32_t GaussianKernelSize1D(double radius, double sigma) {
  if (radius > 0) return 2 * static_cast<int32_t>(std::ceil(radius)) + 1;
  const double s2 = 2 * sigma * sigma;
  return SearchSize(
      sigma,
      [&](int32_t n) {
        double total = 0;
        for (int32_t i = -n / 2; i <= n / 2; ++i) total += std::exp(-(i * i) / s2);
        return total;
      },
      [&](int32_t n) { return std::exp(-(n / 2) * (n / 2) / s2); });
}

void LevelPropagationStep(int32_t dx, int32_t dy, bool raise, int32_t width, int32_t rows, uint8_t* level,
                          uint8_t* scratch) {
  const int32_t stride = width + 2;
  const ptrdiff_t d = static_cast<ptrdiff_t>(dy) * stride + dx;
  const auto inner = [&](auto&& f) {
    for (int32_t y = 1; y <= rows; ++y) {
      const ptrdiff_t row = static_cast<ptrdiff_t>(y) * stride;
      for (int32_t x = 1; x <= width; ++x) f(row + x);
    }
  };
  // Comparisons with a neighbour plus one are made in int: a byte 255 + 1 wrapping to 0
  // would wear every plateau of 255 down (opaque alpha turning translucent).
  if (raise) {
    inner([&](ptrdiff_t i) {
      scratch[i] = level[i] < level[i + d] ? static_cast<uint8_t>(level[i] + 1) : level[i];
    });
    inner([&](ptrdiff_t i) {
      const int v = scratch[i];
      level[i] = static_cast<uint8_t>(v < scratch[i - d] + 1 && v < scratch[i + d] ? v + 1 : v);
    });
  } else {
    inner([&](ptrdiff_t i) {
      scratch[i] = level[i + d] + 1 < level[i] ? static_cast<uint8_t>(level[i] - 1) : level[i];
    });
    inner([&](ptrdiff_t i) {
      const int v = scratch[i];
      level[i] = static_cast<uint8_t>(scratch[i - d] + 1 < v && scratch[i + d] < v ? v - 1 : v);
    });
  }
}

namespace {

// Convolves the content of the source grown by size / 2 + 1 through a window of `size` rows
// that starts size / 2 above and left of it, writing each row into dest with put(x, y, n, row).
template <class Window, class Value, class Put>
int32_t ConvolveContent(const CPixMap& source, const CPixMap& dest, const int16_t* kernel, int32_t offset,
                        int32_t size, Put&& put) {
  plat::Rect r;
  if (size < 1 || !source.GetContentBounds(r, true)) return 0;
  const int32_t half = size / 2;
  r.Inflate(half + 1, half + 1);
  // Outside the image nothing is written: rows there need no convolving.
  const plat::Rect& b = source.GetBounds();
  r = plat::Intersect(r, b);
  const int32_t w = r.Width();
  Window window(source, r.left - b.left - half, r.top - b.top - half, w + size, size);
  std::vector<Value> out(static_cast<size_t>(w));
  const plat::Rect& d = dest.GetBounds();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    window.ConvolveRow(out.data(), kernel, offset);
    put(r.left - d.left, y - d.top, w, out.data());
    window.Advance();
  }
  return 1;
}

}  // namespace

int32_t CPixMap::ApplyKernel(CPixMap& dest, const int16_t* kernel, int32_t offset, int32_t size) const {
  return ConvolveContent<CPixMapMultiRowSeparatedBuffer, SColorRGBA>(
      *this, dest, kernel, offset, size,
      [&](int32_t x, int32_t y, int32_t n, const SColorRGBA* row) { dest.PutRowRGBA(x, y, n, row); });
}

int32_t CPixMap::ApplyKernelDouble(CPixMap& dest, const double* weights, int32_t size) const {
  std::vector<int16_t> k(static_cast<size_t>(std::max(size, 0)) * std::max(size, 0));
  for (size_t i = 0; i < k.size(); ++i)
    k[i] = static_cast<int16_t>(std::clamp(std::ceil(256 * weights[i] - 0.5), -32768.0, 32767.0));
  return ApplyKernel(dest, k.data(), 0, size);
}

int32_t CPixMap::ConvolveGrey8(CPixMap& dest, const int16_t* kernel, int32_t offset, int32_t size) const {
  return ConvolveContent<CPixMapMultiRowDirect8Buffer, uint8_t>(
      *this, dest, kernel, offset, size,
      [&](int32_t x, int32_t y, int32_t n, const uint8_t* row) { dest.PutRowIndices(x, y, n, row); });
}

void CPixMap::Sharpen(int32_t amount) {
  const int32_t centre = 115 - amount;
  const auto k = Kernel(3, static_cast<int16_t>(centre), static_cast<int16_t>(-(centre / 10) - 1), -1);
  ApplyKernel(*this, k.data(), 0, 3);
}

void CPixMap::Soften(int32_t amount) {
  const auto k = Kernel(5, static_cast<int16_t>(26 - amount / 4), 1, 1);
  ApplyKernel(*this, k.data(), 0, 5);
}

void CPixMap::FindEdges() {
  const auto k = Kernel(3, 40, -5, -5);
  ApplyKernel(*this, k.data(), 0, 3);
}

void CPixMap::GaussianBlur(double radius) {
  const int32_t n = GaussianKernelSize2D(radius, radius);
  const double s2 = radius * radius;
  std::vector<double> w(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = 0; k < n; ++k) {
      const int32_t dj = j - n / 2, dk = k - n / 2;
      w[static_cast<size_t>(j) * n + k] = s2 > 0 ? std::exp(-(dj * dj + dk * dk) / s2) : 1.0;
    }
  ApplyKernelDouble(*this, w.data(), n);
}

void SpeckleReducePlane(int32_t width, int32_t rows, uint8_t* plane) {
  std::vector<uint8_t> scratch(static_cast<size_t>(width + 2) * (rows + 2), 0);
  constexpr int32_t kDirections[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};
  for (const auto& d : kDirections) {
    LevelPropagationStep(d[0], d[1], true, width, rows, plane, scratch.data());
    LevelPropagationStep(-d[0], -d[1], true, width, rows, plane, scratch.data());
    LevelPropagationStep(-d[0], -d[1], false, width, rows, plane, scratch.data());
    LevelPropagationStep(d[0], d[1], false, width, rows, plane, scratch.data());
  }
}
