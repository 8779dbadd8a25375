// Sliding windows of n image rows for square kernels: as colour words, as index bytes, or as
// four channel planes. A window holds its own copy of the rows, so a convolution can write its
// result back into the image it reads, one row behind the window.
//
// The window starts at column x and row y (relative to the image's top-left corner) and is
// `width` pixels wide; an output row of a kernel of n x n weights (n = rows) has width - rows
// pixels, output i covering window columns i .. i + n - 1. The kernel's top-left weight applies
// to the window's top-left pixel (a correlation). Only positions inside the image take part.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPixMap;

class CPixMapMultiRowBase {
public:
  virtual ~CPixMapMultiRowBase() = default;
  CPixMapMultiRowBase(const CPixMapMultiRowBase&) = delete;
  CPixMapMultiRowBase& operator=(const CPixMapMultiRowBase&) = delete;

  int32_t X() const { return x; }
  int32_t Y() const { return y; }
  int32_t Width() const { return width; }
  int32_t Rows() const { return rows; }

protected:
  CPixMapMultiRowBase(const CPixMap& image, int32_t x, int32_t y, int32_t width, int32_t rows);
  // Window columns [first, last) and rows [firstRow, lastRow) that lie inside the image.
  void InsideColumns(int32_t& first, int32_t& last) const;
  void InsideRows(int32_t& first, int32_t& last) const;

  const CPixMap* image;
  int32_t x, y, width, rows;
};

// Rows as colour words.
class CPixMapMultiRowBuffer : public CPixMapMultiRowBase {
public:
  CPixMapMultiRowBuffer(const CPixMap& image, int32_t x, int32_t y, int32_t width, int32_t rows);
  void Advance();
  const SColorRGBA* Row(int32_t k) const { return window.data() + static_cast<size_t>(k) * width; }

private:
  std::vector<SColorRGBA> window;
};

// Rows as index bytes (0/1 or the index; 0 outside).
class CPixMapMultiRowDirect8Buffer : public CPixMapMultiRowBase {
public:
  CPixMapMultiRowDirect8Buffer(const CPixMap& image, int32_t x, int32_t y, int32_t width, int32_t rows);
  // Reads image row y + k into window row k.
  void ReadRow(int32_t k);
  void Advance();
  // sum(w x value) / (sum(w) + offset), undivided when that divisor is 0 or 1, clamped to
  // 0 .. the image's ink value.
  void ConvolveRow(uint8_t* out, const int16_t* kernel, int32_t offset) const;
  const uint8_t* Row(int32_t k) const { return window.data() + static_cast<size_t>(k) * width; }

private:
  std::vector<uint8_t> window;
  uint32_t inkValue;
};

// Rows split into alpha, red, green and blue planes.
class CPixMapMultiRowSeparatedBuffer : public CPixMapMultiRowBase {
public:
  CPixMapMultiRowSeparatedBuffer(const CPixMap& image, int32_t x, int32_t y, int32_t width, int32_t rows);
  // Reads image row y + k (outside the image 0x00ffffff) into plane row k.
  void ReadRow(int32_t k);
  void Advance();
  // Colours: sums over the positions whose alpha is not 0, divided by their weight plus the
  // offset; alpha: its sum over the weight of every position inside. A divisor of 0 or 1 does
  // not divide; divisions truncate toward zero; channels are clamped to 0..255.
  void ConvolveRow(SColorRGBA* out, const int16_t* kernel, int32_t offset) const;

private:
  enum Plane { kAlpha, kRed, kGreen, kBlue };
  const uint8_t* PlaneRow(int plane, int32_t k) const {
    return planes.data() + (static_cast<size_t>(plane) * rows + k) * width;
  }

  std::vector<SColorRGBA> reading;
  std::vector<uint8_t> planes;  // four planes of rows x width bytes
};
