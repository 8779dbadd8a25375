// The embosser.
#include "pixmap/ops/pix_map_embosser.h"

#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cmath>

// Negative radii are taken as 0. The side is odd for every radius, so the kernel has a centre
// cell.
CPixMapEmbosser::CPixMapEmbosser(double angle, int16_t r)
    : size(2 * std::max<int32_t>(r, 0) + 1), radius(std::max<int32_t>(r, 0)), radiusCopy(radius) {
  kernel.resize(static_cast<size_t>(size) * size);
  const double s = std::sin(-angle), c = std::cos(-angle);
  // Each weight is the cell's offset from the centre projected on the light direction. Opposite
  // cells cancel, so a wholly painted or wholly empty window sums to about 0. At angle 0 each row
  // of a 3 x 3 kernel reads -1, 0, 1.
  for (int32_t i = -radius; i <= radius; ++i)
    for (int32_t j = -radius; j <= radius; ++j)
      kernel[static_cast<size_t>((i + radius) * size + j + radius)] = s * i + c * j;
  divisor = static_cast<double>(size) * size - 1;
}

std::vector<uint8_t> CPixMapEmbosser::BuildMask(const CPixMap& image) const {
  const int32_t w = image.Width(), h = image.Height(), pw = w + size;
  std::vector<uint8_t> plane(static_cast<size_t>(pw) * (h + size), 0);
  std::vector<SColorRGBA> row(static_cast<size_t>(pw));
  for (int32_t k = 0; k < h + size; ++k) {
    const int32_t y = k - radius;
    if (y < 0 || y >= h) continue;  // outside counts as empty
    image.GetRowRGBA(-radius, y, pw, row.data());
    uint8_t* p = plane.data() + static_cast<size_t>(k) * pw;
    for (int32_t x = 0; x < pw; ++x) p[x] = row[static_cast<size_t>(x)].IsEmpty() ? 0 : 255;
  }
  return plane;
}

std::vector<int8_t> CPixMapEmbosser::Convolve(const uint8_t* plane, int32_t width, int32_t height) const {
  const int32_t pw = width + size;
  std::vector<int8_t> relief(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      double sum = 0;
      for (int32_t i = 0; i < size; ++i) {
        // Plane position (x, y) is image position (x - radius, y - radius), so a window starting
        // there is centred on pixel (x, y).
        const uint8_t* p = plane + static_cast<size_t>(y + i) * pw + x;
        const double* k = kernel.data() + static_cast<size_t>(i) * size;
        for (int32_t j = 0; j < size; ++j) sum += p[j] * k[j];
      }
      // With radius 1, angle 0 and only the left column empty, the sum is 3 x 255 = 765, and 765 /
      // 8 truncates to 95.
      const double r = std::trunc(sum / divisor);
      relief[static_cast<size_t>(y) * width + x] = static_cast<int8_t>(std::clamp(r, -128.0, 127.0));
    }
  return relief;
}

void CPixMapEmbosser::Run(CPixMap& image, int32_t depth) const {
  // Radius 0 would divide by n x n - 1 = 0.
  if (radius < 1 || !image.HasPixels()) return;
  const int32_t w = image.Width(), h = image.Height();
  // Mask and relief are complete before any row is written back, so changed colours cannot affect
  // the relief of later rows.
  const std::vector<uint8_t> plane = BuildMask(image);
  const std::vector<int8_t> relief = Convolve(plane.data(), w, h);
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    image.GetRowRGBA(0, y, w, row.data());
    const int8_t* r = relief.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      // A relief of 95 at depth 50 gives 4750 / 100, truncated to 47; a negative depth swaps light
      // and dark. Alpha stays as it is.
      const auto e = static_cast<int16_t>(depth * r[x] / 100);
      SColorRGBA& c = row[static_cast<size_t>(x)];
      const auto shift = [e](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + e, 0, 255)); };
      c.red = shift(c.red);
      c.green = shift(c.green);
      c.blue = shift(c.blue);
    }
    image.PutRowRGBA(0, y, w, row.data());
  }
}

void CPixMap::Emboss(double angle, int16_t radius, int32_t depth) {
  CPixMapEmbosser(angle, radius).Run(*this, depth);
}
