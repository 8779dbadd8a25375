// The embosser: a relief from the shape of the painted pixels, measured along a light
// direction with a square kernel, that brightens or darkens each pixel's colour.
#pragma once

#include <cstdint>
#include <vector>

class CPixMap;

class CPixMapEmbosser {
public:
  // Light from the angle (radians); kernel side 2 radius + 1.
  CPixMapEmbosser(double angle, int16_t radius);
  virtual ~CPixMapEmbosser() = default;

  // Embosses the image in place by the depth in percent. A radius below 1 changes nothing.
  void Run(CPixMap& image, int32_t depth) const;
  // (height + n) rows of (width + n) bytes: 255 where the image (read from -r on every side)
  // is not empty white, else 0.
  std::vector<uint8_t> BuildMask(const CPixMap& image) const;
  // The relief of every image pixel from the mask plane, clamped to -128..127, row by row.
  std::vector<int8_t> Convolve(const uint8_t* plane, int32_t width, int32_t height) const;

private:
  int32_t size;
  int32_t radius;
  int32_t radiusCopy;
  std::vector<double> kernel;  // rows i = -r..r, columns j = -r..r
  double divisor;
};
