// Resampling of colour rows: the filter kernels, the separable two-pass scaler TSmartScale
// (one instance per kernel) and the simple nearest-pixel scaler. CPixMap::ScaleInto picks one
// by kind: 1 box, 2 bilinear, 3 Gaussian, 4 Hamming, 5 Blackman, anything else simple.
//
// Output pixel 0 sits on input pixel 0 (no half-pixel offset); every pass rounds each channel
// of each colour word as ceil(sum - 0.5), clamped to 0..255, and alpha is resampled like the
// colours (not premultiplied). A pass whose input and output lengths are equal copies.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPixMap;

// A kernel of half-width `width` pixels: its default scaled by 1 + 0.01 p for the strength
// p (-100..100) of the Scale dialog.
class CGenericFilter {
public:
  CGenericFilter(double defaultWidth, int32_t parameter) : width(defaultWidth * (1 + 0.01 * parameter)) {}
  virtual ~CGenericFilter() = default;
  virtual double Filter(double x) const = 0;

  double width;
};

class CBoxFilter : public CGenericFilter {
public:
  explicit CBoxFilter(int32_t parameter) : CGenericFilter(0.5, parameter) {}
  double Filter(double x) const override;
};

class CBilinearFilter : public CGenericFilter {
public:
  explicit CBilinearFilter(int32_t parameter) : CGenericFilter(1, parameter) {}
  double Filter(double x) const override;
};

class CGaussianFilter : public CGenericFilter {
public:
  explicit CGaussianFilter(int32_t parameter) : CGenericFilter(3, parameter) {}
  double Filter(double x) const override;
};

class CHammingFilter : public CGenericFilter {
public:
  explicit CHammingFilter(int32_t parameter) : CGenericFilter(0.5, parameter) {}
  double Filter(double x) const override;
};

class CBlackmanFilter : public CGenericFilter {
public:
  explicit CBlackmanFilter(int32_t parameter) : CGenericFilter(0.5, parameter) {}
  double Filter(double x) const override;
};

// What one output pixel of a pass reads: inputs left..right with their weights.
struct SContributor {
  double* weights = nullptr;  // windowSize entries in the table's store, from input `left` on
  int32_t left = 0;
  int32_t right = -1;
};

struct SContributionTable {
  int32_t lineLength = 0;  // output pixels
  int32_t windowSize = 0;  // the most inputs one output reads
  std::vector<SContributor> contributors;
  std::vector<double> weightStore;
};

// The table with lineLength contributors of windowSize zero weights each (freed with it).
std::unique_ptr<SContributionTable> AllocContributions(int32_t lineLength, int32_t windowSize);

// Contributors of lineLength outputs from srcLength inputs at the scale (output / input) for
// the kernel: the kernel's support stretched by 1 / scale when shrinking, weights normalised
// to a sum of 1 (equal weights when they sum to nothing). An output whose window holds no input
// (a kernel narrower than half the input spacing) reads the input nearest its centre.
std::unique_ptr<SContributionTable> CalcContributionTable(const CGenericFilter& kernel, int32_t lineLength,
                                                          int32_t srcLength, double scale);

// One output colour from the inputs at `in` spaced `stride` words apart (in[0] is input
// `left`), exactly as a pass computes it.
SColorRGBA ApplyContributor(const SContributor& c, const SColorRGBA* in, ptrdiff_t stride);

// The passes without their kernel. A row: the contributors along it, srcLength inputs; a
// column: `count` columns side by side, each input row `sourceStride` words after the last.
void ScaleRowWith(const SContributionTable& table, const SColorRGBA* sourceRow, SColorRGBA* dest);
void ScaleColumnsWith(const SContributionTable& table, const SColorRGBA* source, ptrdiff_t sourceStride,
                      SColorRGBA* dest, ptrdiff_t destStride, int32_t count);

// Both passes from the image's rows (x0, y0 relative, srcWidth x srcHeight) into dest, rows
// destStride words apart. The kernels are given as tables (null for a pass that copies).
void SmartScaleImage(const CPixMap& source, int32_t x0, int32_t y0, int32_t srcWidth, int32_t srcHeight,
                     const SContributionTable* horizontal, const SContributionTable* vertical,
                     SColorRGBA* dest, int32_t destWidth, int32_t destHeight, ptrdiff_t destStride);

template <class Kernel>
class TSmartScale {
public:
  explicit TSmartScale(int32_t parameter = 0, int32_t originX = 0, int32_t originY = 0)
      : parameter(parameter), originX(originX), originY(originY) {}
  virtual ~TSmartScale() = default;

  // The srcWidth x srcHeight pixels of the source from (originX, originY) into dest, a buffer
  // of destHeight rows of destWidth colour words (rows destStride words apart, 0: destWidth).
  // An empty source or destination scales nothing.
  void Scale(const CPixMap& source, int32_t srcWidth, int32_t srcHeight, SColorRGBA* dest, int32_t destWidth,
             int32_t destHeight, ptrdiff_t destStride = 0) const;
  // The horizontal pass alone: `rows` source rows into dest, destWidth words a row.
  void HorizScale(const CPixMap& source, int32_t srcWidth, int32_t srcHeight, SColorRGBA* dest,
                  int32_t destWidth, int32_t rows) const;
  // The vertical pass alone on a buffer of width x srcHeight words into destWidth x destHeight.
  void VertScale(const SColorRGBA* source, int32_t width, int32_t srcHeight, SColorRGBA* dest,
                 int32_t destWidth, int32_t destHeight) const;
  std::unique_ptr<SContributionTable> CalcContributions(int32_t lineLength, int32_t srcLength,
                                                        double scale) const {
    return CalcContributionTable(Kernel(parameter), lineLength, srcLength, scale);
  }
  void ScaleRow(const SColorRGBA* sourceRow, int32_t srcLength, SColorRGBA* dest, int32_t destWidth,
                int32_t row, const SContributionTable& contributors) const;
  void ScaleCol(const SColorRGBA* source, ptrdiff_t sourceStride, SColorRGBA* dest, ptrdiff_t destStride,
                int32_t count, int32_t column, const SContributionTable& contributors) const;

  int32_t parameter;
  int32_t originX;
  int32_t originY;
};

extern template class TSmartScale<CBoxFilter>;
extern template class TSmartScale<CBilinearFilter>;
extern template class TSmartScale<CGaussianFilter>;
extern template class TSmartScale<CHammingFilter>;
extern template class TSmartScale<CBlackmanFilter>;

// Nearest-pixel scaling: destination row i reads source row floor(i x (1 / (destHeight /
// srcHeight))), column j likewise, each word copied unchanged. Source rows are read from
// (x0, y0 + row) relative to the image, each once. Rows of dest are destStride words apart
// (0: destWidth).
void SimpleScale(int32_t srcHeight, const CPixMap& source, int32_t x0, int32_t y0, int32_t srcWidth,
                 SColorRGBA* dest, int32_t destWidth, int32_t destHeight, ptrdiff_t destStride = 0);

// ceil(width) of the kernel of kinds 1 to 5 for the parameter; 0 for other kinds.
int32_t KernelRadiusForKind(int16_t kind, int16_t parameter);

// The scaler of the kind (1..5 as above, anything else simple) from (x0, y0) relative to the
// source, srcWidth x srcHeight, into dest.
void ResampleByKind(int16_t kind, int16_t parameter, const CPixMap& source, int32_t x0, int32_t y0,
                    int32_t srcWidth, int32_t srcHeight, SColorRGBA* dest, int32_t destWidth,
                    int32_t destHeight, ptrdiff_t destStride);
