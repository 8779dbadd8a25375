// The integer row scaler, bit planes and the pixel matrix.
#include "pixmap/core/pix_map_aux.h"

#include "foundation/errors.h"
#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cstring>

// Scales rows of indexed images by a whole factor, packs grey bytes into bit planes and back, and
// reads the colours around a pixel. The scaler borrows its image, which must outlive it; GetRow
// sets the position from which NextRow goes on, starting at row 0 if GetRow was not called. Bit
// planes are either owned or referenced, and only owned ones accept FromBytes, while ToBytes reads
// both kinds through the level table built at construction.
CContinuousScaler::CContinuousScaler(const CPixMap* image, int16_t factor, int32_t outputWidth,
                                     int16_t border)
    : source(image), border(border), outputWidth(std::max(outputWidth, 0)) {
  // Factor 0 would divide the rows by 0.
  if (image == nullptr || factor == 0 || image->GetDepth() > 8)
    throw PixMapException(ErrCode::kInternalCheck, "continuous scaler of factor 0 or of a deep image");
  sourceWidth = image->Width();
  rowBuffer.resize(static_cast<size_t>(std::max(sourceWidth, 0)));
  enlarge = factor > 0;
  // Widened before abs, so that factor -32768 gives 32768 instead of overflowing 16 bits.
  step = std::abs(int32_t{factor});
  binarise = image->GetDepth() > 1;
}

void CContinuousScaler::ReadSourceRow(int32_t sourceRow, uint8_t* output) {
  // At depth 4 half is 8, so index 8 becomes 0 and index 9 becomes 1.
  const uint32_t half = (1u << source->GetDepth()) / 2;
  const auto binary = [&](uint8_t v) { return binarise ? static_cast<uint8_t>(v > half ? 1 : 0) : v; };
  // At factor 1 no bytes are repeated or skipped, so the row goes straight into output; with the
  // border the read covers one column more on either side.
  if (enlarge && step == 1) {
    const int32_t n = border ? outputWidth + 2 : outputWidth;
    source->GetRowIndices(border ? -1 : 0, sourceRow, n, output);
    for (int32_t x = 0; x < n; ++x) output[x] = binary(output[x]);
    return;
  }
  source->GetRowIndices(0, sourceRow, sourceWidth, rowBuffer.data());
  uint8_t* out = output;
  if (border) *out++ = 0;
  for (int32_t x = 0; x < outputWidth; ++x) {
    // Factor 3 takes output bytes 0 to 2 from source byte 0, and factor -3 takes byte 2 from
    // source byte 6. Positions past the source width become 0.
    const int64_t from = enlarge ? x / step : int64_t{x} * step;
    out[x] = from < sourceWidth ? binary(rowBuffer[static_cast<size_t>(from)]) : 0;
  }
  if (border) out[outputWidth] = 0;
}

void CContinuousScaler::GetRow(int32_t outputRow, uint8_t* output) {
  const int32_t row = enlarge ? outputRow / step : outputRow * step;
  ReadSourceRow(row, output);
  lastSourceRow = row;
  currentOutputRow = outputRow;
}

void CContinuousScaler::NextRow(uint8_t* output) {
  started = 1;
  ++currentOutputRow;
  const int32_t row = enlarge ? currentOutputRow / step : currentOutputRow * step;
  // The skipped read relies on the caller passing the same buffer with the previous row still in
  // it.
  if (enlarge && step > 1 && row == lastSourceRow) return;
  ReadSourceRow(row, output);
  lastSourceRow = row;
}

CPlanesPixMap::CPlanesPixMap(int32_t width, int32_t rows, int32_t bytesPerRow, int32_t planes,
                             const uint8_t* data, bool copy, bool forceCopy)
    : width(std::max(width, 0)),
      rows(std::max(rows, 0)),
      bytesPerRow(std::max(bytesPerRow, 0)),
      planes(planes) {
  // No plane, or more than a byte's worth, would divide by 0 in the level step.
  if (planes < 1 || planes > 8)
    throw PixMapException(ErrCode::kInternalCheck, "bit planes other than 1 to 8");
  const int32_t top = (1 << planes) - 1;
  levelStep = 255 / top;
  levelTable.resize(static_cast<size_t>(top) + 1);
  for (int32_t k = top; k >= 0; --k)
    levelTable[static_cast<size_t>(k)] = static_cast<uint8_t>(std::max(0, 255 - (top - k) * levelStep));
  // The table counts down from 255, so rounding can leave a rest at the bottom: 3 planes have step
  // 36 and would give level 0 the grey 255 - 7 * 36 = 3.
  levelTable[0] = 0;
  SetData(data, copy || forceCopy);
}

void CPlanesPixMap::SetData(const uint8_t* data, bool copy) {
  if (data == nullptr || copy) {
    owned.assign(PlaneBytes() * static_cast<size_t>(planes), 0);
    if (data != nullptr) std::memcpy(owned.data(), data, owned.size());
    plane = owned.data();
  } else {
    owned.clear();
    // The referenced planes must hold planes * PlaneBytes() bytes and stay alive as long as this
    // object reads them.
    plane = data;
  }
}

void CPlanesPixMap::FromBytes(int32_t pixelsPerRow, int32_t n, int32_t sourceStride, const uint8_t* bytes,
                              bool invert) {
  if (plane != owned.data()) return;  // a referenced plane is not ours to write
  const int32_t w = std::min(pixelsPerRow, bytesPerRow * 8), h = std::min(n, rows);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = bytes[static_cast<size_t>(y) * sourceStride + x];
      if (invert) v = static_cast<uint8_t>(~v);
      // Rounds to the nearest level: with 2 planes the step is 85, so byte 100 gives 142 / 85 = 1
      // and byte 128 gives 170 / 85 = 2.
      const int32_t level = (levelStep / 2 + v) / levelStep;
      const size_t at = static_cast<size_t>(y) * bytesPerRow + x / 8;
      // Pixel 10 lies in byte 1 of its row, under bit 0x20.
      const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
      for (int32_t k = 0; k < planes; ++k)
        if (level & (1 << k)) owned[PlaneBytes() * static_cast<size_t>(k) + at] |= bit;
    }
}

void CPlanesPixMap::ToBytes(int32_t destStride, uint8_t* bytes) const {
  const int32_t w = std::min(width, bytesPerRow * 8);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * bytesPerRow + x / 8;
      const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
      int32_t level = 0;
      for (int32_t k = 0; k < planes; ++k)
        if (plane[PlaneBytes() * static_cast<size_t>(k) + at] & bit) level |= 1 << k;
      bytes[static_cast<size_t>(y) * destStride + x] = levelTable[static_cast<size_t>(level)];
    }
}

// The names in the initialisers are the parameters, so each one repeats the clamp to 1, which
// keeps the centre word valid.
CPixMapMatrix::CPixMapMatrix(int32_t width, int32_t height)
    : words(static_cast<size_t>(std::max(width, 1)) * std::max(height, 1)),
      width(std::max(width, 1)),
      height(std::max(height, 1)) {}

SColorRGBA* CPixMapMatrix::Fill(const CPixMap& image, int32_t x, int32_t y) {
  // A 3 x 3 matrix at (10, 5) reads rows 4 to 6 from column 9. With an even width the extra column
  // lies to the left of the centre.
  for (int32_t r = 0; r < height; ++r)
    image.GetRowRGBA(x - width / 2, y - height / 2 + r, width, words.data() + static_cast<size_t>(r) * width);
  return Centre();
}
