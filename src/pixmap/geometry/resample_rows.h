// The machinery under TSmartScale and the simple scaler: source rows as colours, and the two
// passes run row by row, so that the horizontal pass keeps only the rows the vertical pass
// still needs instead of a whole destWidth x srcHeight buffer.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPixMap;
struct SContributionTable;

// Rows x0 .. x0 + width - 1 of an image as colours (outside the image empty white). A 32-bit
// row that lies inside is handed out in place; others are read into a buffer. A row pointer
// stays valid until the next call.
class CSourceRows {
public:
  CSourceRows(const CPixMap& image, int32_t x0, int32_t y0, int32_t width);
  const SColorRGBA* Row(int32_t y);
  // Row y where it lies in the image, without reading it; null for rows read into the buffer.
  const SColorRGBA* InPlace(int32_t y) const;

private:
  const CPixMap& image;
  int32_t x0, y0, width;
  bool inPlace;
  std::vector<SColorRGBA> buffer;
};

// A contribution table prepared for the vector passes (see resample_rows.cpp).
struct SPreparedTable;

class CResampler {
public:
  // Null tables copy their pass.
  CResampler(const CPixMap& source, int32_t x0, int32_t y0, int32_t srcWidth, int32_t srcHeight,
             const SContributionTable* horizontal, const SContributionTable* vertical, int32_t destWidth,
             int32_t destHeight);
  ~CResampler();
  void Run(SColorRGBA* dest, ptrdiff_t destStride);

private:
  // The horizontally scaled source row y, kept in a ring of rows.
  const SColorRGBA* HorizontalRow(int32_t y);
  // Output row i with the passes fused (see CanFuseHalving), when its source rows lie in the
  // image. `halves` holds two horizontal rows in 16 bits, the one before output row `kept`
  // among them; `column` has room for a vertical window.
  bool FusedRow(int32_t i, SColorRGBA* out, std::vector<int16_t>& halves, int32_t& kept,
                std::vector<SColorRGBA>& column);

  CSourceRows rows;
  int32_t srcHeight, destWidth, destHeight;
  const SContributionTable* horizontal;
  const SContributionTable* vertical;
  std::unique_ptr<SPreparedTable> preparedH, preparedV;
  int32_t ringSize = 1;
  std::vector<SColorRGBA> ring;
  std::vector<int32_t> ringRow;
};
