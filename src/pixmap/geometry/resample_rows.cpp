// Row-by-row passes of the resampler.
#include "pixmap/geometry/resample_rows.h"

#include "pixmap/core/pix_map.h"
#include "pixmap/geometry/resample_kernels.h"
#include "pixmap/geometry/smart_scale.h"

#include <algorithm>
#include <cstring>

// Reads source rows as colours and scales them in two passes, holding no more than a window of
// horizontally scaled rows at a time. CResampler::Run goes down the output rows: it first tries
// the fused halving, which reads the source directly, and otherwise asks for the row's window of
// horizontal rows, made on demand and kept in a ring, and combines them vertically. Where
// PrepareTable gave null, that pass runs in doubles. The image is held by reference and the tables
// by pointer, so they must outlive the resampler.
CSourceRows::CSourceRows(const CPixMap& image, int32_t x0, int32_t y0, int32_t width)
    : image(image),
      x0(x0),
      y0(y0),
      width(width),
      inPlace(image.GetDepth() == 32 && image.GetPixels() != nullptr && x0 >= 0 &&
              int64_t{x0} + width <= image.Width()) {
  // inPlace settles depth, pixels and columns once for all rows; whether a given row lies in the
  // image is tested in InPlace.
  if (!inPlace) buffer.resize(static_cast<size_t>(std::max(width, 0)));
}

const SColorRGBA* CSourceRows::InPlace(int32_t y) const {
  const int64_t row = int64_t{y0} + y;
  if (!inPlace || row < 0 || row >= image.Height()) return nullptr;
  return reinterpret_cast<const SColorRGBA*>(
             image.RowAddress(image.GetBounds().top + static_cast<int32_t>(row))) +
         x0;
}

const SColorRGBA* CSourceRows::Row(int32_t y) {
  const int64_t row = int64_t{y0} + y;
  if (const SColorRGBA* p = InPlace(y)) return p;
  // The buffer is still empty here when the columns fit but this row lies above or below the
  // image. Later buffered rows overwrite it.
  if (buffer.empty()) buffer.resize(static_cast<size_t>(std::max(width, 0)));
  image.GetRowRGBA(x0, static_cast<int32_t>(row), width, buffer.data());
  return buffer.data();
}

CResampler::CResampler(const CPixMap& source, int32_t x0, int32_t y0, int32_t srcWidth, int32_t srcHeight,
                       const SContributionTable* horizontal, const SContributionTable* vertical,
                       int32_t destWidth, int32_t destHeight)
    : rows(source, x0, y0, srcWidth),
      srcHeight(srcHeight),
      destWidth(destWidth),
      destHeight(destHeight),
      horizontal(horizontal),
      vertical(vertical) {
  if (horizontal != nullptr) preparedH = PrepareTable(*horizontal, srcWidth, srcHeight);
  if (vertical != nullptr) preparedV = PrepareTable(*vertical, srcHeight, destWidth);
  // A window spans at most windowSize consecutive rows, so a ring of that size never has two of
  // them in one slot.
  ringSize = vertical != nullptr ? vertical->windowSize : 1;
  ring.resize(static_cast<size_t>(ringSize) * destWidth);
  // No row is numbered -1, so every slot starts out as unfilled.
  ringRow.assign(static_cast<size_t>(ringSize), -1);
}

CResampler::~CResampler() = default;

const SColorRGBA* CResampler::HorizontalRow(int32_t y) {
  // With a ring of 5, row 7 goes to slot 2 and replaces row 2. A window that holds row 7 starts at
  // row 3 or later, and windows only move down, so row 2 is no longer wanted.
  const int32_t slot = y % ringSize;
  SColorRGBA* out = ring.data() + static_cast<size_t>(slot) * destWidth;
  if (ringRow[static_cast<size_t>(slot)] != y) {
    const SColorRGBA* in = rows.Row(y);
    if (preparedH)
      HorizontalPassRow(*preparedH, *horizontal, in, out, rows.InPlace(y + 2));
    else if (horizontal != nullptr)
      ScaleRowWith(*horizontal, in, out);
    else
      std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(destWidth) * sizeof(SColorRGBA));
    ringRow[static_cast<size_t>(slot)] = y;
  }
  return out;
}

void CResampler::Run(SColorRGBA* dest, ptrdiff_t destStride) {
  if (vertical == nullptr) {
    for (int32_t i = 0; i < destHeight && i < srcHeight; ++i)
      std::memcpy(static_cast<void*>(dest + i * destStride), HorizontalRow(i),
                  static_cast<size_t>(destWidth) * sizeof(SColorRGBA));
    return;
  }
  std::vector<const SColorRGBA*> window(static_cast<size_t>(vertical->windowSize));
  std::vector<SColorRGBA> column(static_cast<size_t>(vertical->windowSize));
  const bool fuse = preparedH && preparedV && CanFuseHalving(*preparedH, *preparedV);
  std::vector<int16_t> halves(fuse ? static_cast<size_t>(8) * destWidth : 0);
  int32_t kept = -1;
  for (int32_t i = 0; i < vertical->lineLength; ++i) {
    const SContributor& c = vertical->contributors[static_cast<size_t>(i)];
    const int32_t n = c.right - c.left + 1;
    if (fuse && FusedRow(i, dest + i * destStride, halves, kept, column)) continue;
    if (preparedV && preparedV->halfCopies && i >= preparedV->halfBegin && i < preparedV->halfEnd) {
      // The output row is its middle input row: the others are not needed.
      std::fill(window.begin(), window.begin() + n, nullptr);
      // 2i - left is the middle row's place in the window wherever the window starts: for i = 3
      // and left = 4 it is entry 2. The other entries are null and must not be read for such a
      // row.
      window[static_cast<size_t>(2 * i - c.left)] = HorizontalRow(2 * i);
    } else {
      for (int32_t k = 0; k < n; ++k) window[static_cast<size_t>(k)] = HorizontalRow(c.left + k);
    }
    SColorRGBA* out = dest + i * destStride;
    if (preparedV) {
      VerticalPassRow(*preparedV, *vertical, i, window.data(), out, destWidth);
      continue;
    }
    // Without a prepared table each column is gathered from the window and summed in doubles.
    for (int32_t x = 0; x < destWidth; ++x) {
      for (int32_t k = 0; k < n; ++k) column[static_cast<size_t>(k)] = window[static_cast<size_t>(k)][x];
      out[x] = ApplyContributor(c, column.data(), 1);
    }
  }
}

bool CResampler::FusedRow(int32_t i, SColorRGBA* out, std::vector<int16_t>& halves, int32_t& kept,
                          std::vector<SColorRGBA>& column) {
  // A false return leaves halves and kept as they were, and Run builds the row from the ring
  // instead.
  if (i < preparedV->halfBegin || i >= preparedV->halfEnd) return false;
  const SContributor& c = vertical->contributors[static_cast<size_t>(i)];
  // The whole window must be in place, not just the three halving rows, because the columns
  // outside the run read all of it below.
  for (int32_t y = c.left; y <= c.right; ++y)
    if (rows.InPlace(y) == nullptr) return false;
  // The two halves swap roles by parity. Output row 3 reads source row 5 from half 1 and leaves
  // row 7 in half 0, where output row 4 looks for it.
  int16_t* previous = halves.data() + static_cast<size_t>(i % 2) * 4 * destWidth;
  int16_t* next = halves.data() + static_cast<size_t>((i + 1) % 2) * 4 * destWidth;
  // Row 2i - 1 is computed here only if the output row before did not leave it, as at the first
  // fused row.
  if (kept != i) HalvingRow16(*preparedH, rows.InPlace(2 * i - 1), previous);
  FusedHalvingRow(*preparedH, *preparedV, rows.InPlace(2 * i), rows.InPlace(2 * i + 1), previous, next, out,
                  rows.InPlace(2 * i + 2), rows.InPlace(2 * i + 3));
  kept = i + 1;
  // The outputs outside the horizontal run through the doubles.
  const int32_t n = c.right - c.left + 1;
  for (int32_t x = 0; x < destWidth; ++x) {
    // The run is already written, so x jumps past it. The jump comes after the loop's own test and
    // may land on destWidth, hence the second test.
    if (x == preparedH->halfBegin) x = preparedH->halfEnd;
    if (x >= destWidth) break;
    const SContributor& h = horizontal->contributors[static_cast<size_t>(x)];
    // The horizontal result is rounded to bytes before the vertical sum, as in the separate
    // passes.
    for (int32_t k = 0; k < n; ++k)
      column[static_cast<size_t>(k)] = ApplyContributor(h, rows.InPlace(c.left + k) + h.left, 1);
    out[x] = ApplyContributor(c, column.data(), 1);
  }
  return true;
}
